// The value tree, the parser's messages and limits, and the number and string writers.
#include "velbase/document/json.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>

using namespace velbase::json;

namespace {

// Parses short JSON texts into value trees and checks the trees, the exact error messages with
// their line and column, and the text that the number, string and tree writers produce. Several
// tests run a table of cases through one loop and print the failing case, so a new case there is
// one more row. Objects come out of the parser sorted by key bytes with repeated keys merged, and
// the layout test relies on that order. The number tests also go the other way and feed written
// text back to the parser. The tests share no state, so their order does not matter.
TEST(JsonParse, ObjectsKeepTheLastOfRepeatedKeysInByteOrder) {
    auto v = parse(R"({"b": 1, "a": 2, "B": 3, "b": 4, "a": 5})");
    ASSERT_TRUE(v.ok()) << v.error();
    const Object &o = v->as_object();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].key, "B");
    EXPECT_EQ(o[1].key, "a");
    EXPECT_EQ(o[1].value.as_uint(), 5u);
    EXPECT_EQ(o[2].key, "b");
    EXPECT_EQ(o[2].value.as_uint(), 4u);

    // many keys out of order, each given three times: the last value of each survives
    std::string text = "{";
    // Each round writes all 2000 keys in falling order, so the parser has to sort and merge 6000
    // members. The size check leaves out the comma only before the very first key, while the text
    // is still just the opening brace.
    for (int round = 0; round < 3; ++round)
        for (int k = 2000; k > 0; --k)
            text += fmt::format("{}\"k{:05}\": {}", text.size() > 1 ? ", " : "", k, round);
    auto many = parse(text + "}");
    ASSERT_TRUE(many.ok());
    const Object &m = many->as_object();
    ASSERT_EQ(m.size(), 2000u);
    // Zero padding to five digits makes byte order agree with number order, so index 0 holds
    // k00001. Round 2 was written last, so 2 is the value left under each key.
    for (std::size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(m[i].key, fmt::format("k{:05}", i + 1));
        ASSERT_EQ(m[i].value.as_uint(), 2u) << m[i].key;
    }
}

TEST(JsonParse, RepeatedKeysCanBeRefused) {
    EXPECT_TRUE(parse(R"({"a": 1, "a": 2})").ok());
    // Repeats count within one object only, so two objects in a list may share a key even when
    // repeats are refused.
    EXPECT_TRUE(parse(R"([{"a": 1}, {"a": 2}])", RepeatedKeys::Refuse).ok());
    auto v = parse("{\"b\": {\"a\": 1,\n \"\\u0061\": 2}}", RepeatedKeys::Refuse);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error(), "duplicate key `a` at line 2 column 13");
}

TEST(JsonParse, KeysSortByBytesNotByLocale) {
    // The first bytes are 0x5a for Z, 0x5f for the underscore, 0x7a for z and 0xc3 for the
    // accented letter. Comparing them as signed chars would move the last one to the front.
    auto v = parse("{\"\xc3\xa9\": 1, \"z\": 2, \"_\": 3, \"Z\": 4}");
    ASSERT_TRUE(v.ok());
    const Object &o = v->as_object();
    EXPECT_EQ(o[0].key, "Z");
    EXPECT_EQ(o[1].key, "_");
    EXPECT_EQ(o[2].key, "z");
    EXPECT_EQ(o[3].key, "\xc3\xa9");
}

TEST(JsonParse, NumberClasses) {
    // The rows sit on both sides of each limit: an integer stays exact up to 2^64 - 1 and down to
    // -2^63, and one step beyond becomes a float. A point or an exponent makes a float whatever
    // the value, so 1e3 is not an integer.
    struct Case {
        const char *text;
        Kind kind;
    } cases[] = {
        {"0", Kind::UInt},
        {"18446744073709551615", Kind::UInt},
        {"18446744073709551616", Kind::Float}, // too large for u64
        {"-1", Kind::Int},
        {"-9223372036854775808", Kind::Int},
        {"-9223372036854775809", Kind::Float},
        {"-0", Kind::UInt}, // zero is not negative: the sign is dropped
        {"-0.0", Kind::Float},
        {"-0e0", Kind::Float},
        {"1.0", Kind::Float},
        {"1e3", Kind::Float},
        {"1E-3", Kind::Float},
    };
    for (const Case &c : cases) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.ok()) << c.text;
        EXPECT_EQ(v->kind(), c.kind) << c.text;
    }
    EXPECT_EQ(parse("-0")->as_uint(), 0u);
    // Comparing with 0.0 would not show the sign, because -0.0 == 0.0; only the sign bit tells
    // them apart.
    EXPECT_TRUE(std::signbit(parse("-0.0")->as_float()));
    // A number too small for a double quietly becomes zero, while one too large, such as 1e400, is
    // an error.
    EXPECT_EQ(parse("1e-400")->as_float(), 0.0);
}

TEST(JsonParse, ErrorsNameTheirPlace) {
    // Lines count from 1. A column is the number of bytes read on the current line, the offending
    // one included, so it is 0 when the text ends right after a newline. In the row with two
    // newlines, two spaces and six characters of number give column 8.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{\n", "EOF while parsing an object at line 2 column 0"},
        {"[1,\n 2", "EOF while parsing a list at line 2 column 2"},
        {"x", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{1: 2}", "key must be a string at line 1 column 2"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "invalid number at line 1 column 1"},
        {"1.", "invalid number at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\n\n  -1e999", "number out of range at line 3 column 8"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                     "column 3"},
        {"\"\\q\"", "invalid escape at line 1 column 3"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul!", "expected ident at line 1 column 4"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
    };
    for (const Case &c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v.ok()) << c.text;
        EXPECT_EQ(v.error(), c.message) << c.text;
    }
}

TEST(JsonParse, NestingIsLimited) {
    // Exactly max_depth open lists must parse and one more must fail, which pins the limit from
    // both sides.
    std::string ok(max_depth, '['), deep(max_depth + 1, '[');
    ok += std::string(max_depth, ']');
    deep += std::string(max_depth + 1, ']');
    EXPECT_TRUE(parse(ok).ok());
    auto v = parse(deep);
    ASSERT_FALSE(v.ok());
    // Finding the text at position 0 makes this a prefix check, so the column is left open and the
    // test holds for other values of max_depth.
    EXPECT_EQ(v.error().rfind("recursion limit exceeded at line 1 column", 0), 0u) << v.error();
    // a hostile depth is refused without exhausting the stack
    EXPECT_FALSE(parse(std::string(1 << 20, '[')).ok());
}

TEST(JsonParse, StringEscapesDecode) {
    // The last two escapes are a surrogate pair for one character: 0x10000 + 0x3d * 0x400 + 0x200
    // = 0x1f600, which takes four bytes in UTF-8.
    auto v = parse(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00")");
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->as_string(), "a\"b\\c/d\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
    // Half of a surrogate pair is no character, so a lone high half and a lone low half are both
    // refused.
    EXPECT_FALSE(parse(R"("\ud83d")").ok());
    EXPECT_FALSE(parse(R"("\ude00")").ok());
}

TEST(JsonNumbers, FloatsAtBothWidths) {
    // The rows fix where plain digits give way to an exponent, and the two widths differ: f64
    // switches at 1e16 and at 1e-6, f32 at 1e13 and at 1e-7. Whole numbers keep a trailing .0 so
    // that they read back as floats, and values JSON cannot express become null.
    struct Case {
        double value;
        bool f32;
        const char *text;
    } cases[] = {
        {0.1, false, "0.1"},
        {100, false, "100.0"},
        {1e16, false, "1e+16"},
        {1e15, false, "1000000000000000.0"},
        {0.00001, false, "0.00001"},
        {0.000001, false, "1e-6"},
        {0.000001, true, "0.000001"},
        {0.0000001, true, "1e-7"},
        {1e13, true, "1e+13"},
        {1e12, true, "1000000000000.0"},
        {0.0, false, "0.0"},
        {-0.0, false, "-0.0"},
        {-0.0, true, "-0.0"},
        {0.92, true, "0.92"},
        // the shortest digits would round halfway through the double and narrow to a neighbour
        {0x1.5c87fap-84, true, "7.0385307e-26"},
        {-0x1.5c87fap-84, true, "-7.0385307e-26"},
        {0.92, false, "0.92"},
        {12.5, false, "12.5"},
        {-12.5, false, "-12.5"},
        {0.00042, false, "0.00042"},
        {1.5e20, false, "1.5e+20"},
        {2.5e-7, false, "2.5e-7"},
        {123456789.125, false, "123456789.125"},
        {5e-324, false, "5e-324"},
        {1.7976931348623157e308, false, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), false, "null"},
        {std::numeric_limits<double>::infinity(), false, "null"},
        {-std::numeric_limits<double>::infinity(), true, "null"},
    };
    for (const Case &c : cases) {
        std::string s = c.f32 ? format_f32(static_cast<float>(c.value)) : format_f64(c.value);
        EXPECT_EQ(s, c.text) << c.value << (c.f32 ? " f32" : " f64");
    }
}

TEST(JsonNumbers, ShortestFormReadsBackExactly) {
    // A fixed start value gives the same sequence on every run, so a failure can be repeated. The
    // unsigned multiplication wraps modulo 2^64 by definition.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Using the raw bits as a double reaches tiny, huge and subnormal values alike, which a
        // uniform range of numbers would hardly touch.
        double d = std::bit_cast<double>(state);
        if (!std::isfinite(d))
            continue;
        auto back = parse(format_f64(d));
        ASSERT_TRUE(back.ok()) << format_f64(d);
        double r = back->kind() == Kind::Float ? back->as_float() : double(back->as_uint());
        // Comparing bits instead of values also catches a lost sign on zero and an error in the
        // last place.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(r), std::bit_cast<std::uint64_t>(d))
            << format_f64(d);
    }
}

TEST(JsonStrings, WriterEscapes) {
    std::string out;
    // Control characters with a short escape use it, the others get four lower-case hex digits.
    // The slash and the UTF-8 bytes pass through unchanged.
    append_string(out, "q\"b\\/\b\t\n\f\r\x1b\x01 \xc3\xa9");
    EXPECT_EQ(out, "\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u001b\\u0001 \xc3\xa9\"");
}

TEST(JsonDescribe, NamesUnexpectedValues) {
    // Each text must be valid JSON, because the loop dereferences the parse result without
    // checking it.
    struct Case {
        const char *text;
        const char *named;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"-1", "integer `-1`"},
        {"40000", "integer `40000`"},
        {"7.0", "floating point `7.0`"},
        {"1e16", "floating point `1e+16`"},
        {"[]", "sequence"},
        {"{}", "map"},
        {R"("a\"b\\c\td\n\r\u0000\u001b\u00e9")",
         "string \"a\\\"b\\\\c\\td\\n\\r\\0\\u{1b}\xc3\xa9\""},
        // separators, format characters, private use and noncharacters are non-printable
        {R"("\u00a0x\u00ad\u200b\u2028\u3000\ufeff\ue000\uffff\udb40\udc01 \u00e9")",
         "string \"\\u{a0}x\\u{ad}\\u{200b}\\u{2028}\\u{3000}\\u{feff}\\u{e000}\\u{ffff}\\u{e0001} "
         "\xc3\xa9\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(*parse(c.text)), c.named) << c.text;
}

// A quoted string stops after 200 characters, counted as code points, and "…" marks the cut.
TEST(JsonDescribe, QuotesAtMost200Characters) {
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string e_acute = "\xc3\xa9";
    auto times = [](int n, const std::string &s) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        const char *what;
        std::string value;
        std::string quoted; // between the double quotes of describe()
    } cases[] = {
        {"200 characters stay whole", times(200, "a"), times(200, "a")},
        {"201 characters are cut", times(201, "a"), times(200, "a") + ellipsis},
        {"a two-byte character at the cut stays whole", times(199, "a") + e_acute + "b",
         times(199, "a") + e_acute + ellipsis},
        {"200 two-byte characters stay whole", times(200, e_acute), times(200, e_acute)},
        {"four-byte characters count once", times(201, "\xf0\x9f\x98\x80"),
         times(200, "\xf0\x9f\x98\x80") + ellipsis},
        {"an escaped character counts once", times(199, "a") + "\x01" + "bc",
         times(199, "a") + "\\u{1}" + ellipsis},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(Value(c.value)), "string \"" + c.quoted + "\"") << c.what;
    }
    EXPECT_EQ(quote_excerpt(times(199, "a") + e_acute + "b"), times(199, "a") + e_acute + ellipsis);
    EXPECT_EQ(quote_excerpt(times(200, e_acute)), times(200, e_acute));

    // the repeated key of a refused object is quoted the same way
    auto v = parse("{\"" + times(300, "k") + "\": 1, \"" + times(300, "k") + "\": 2}",
                   RepeatedKeys::Refuse);
    ASSERT_FALSE(v.ok());
    // The column is again that of the closing brace: the first key with its quotes ends at 303,
    // the second at 610, and the colon, space and value bring the brace to 614.
    EXPECT_EQ(v.error(), "duplicate key `" + times(200, "k") + ellipsis + "` at line 1 column 614");
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
    auto v = parse(R"({"b": [1, {"c": []}, {}], "a": -2.5, "s": "x"})");
    ASSERT_TRUE(v.ok());
    std::string pretty, compact;
    Writer p(pretty, true), c(compact, false);
    p.value(*v);
    c.value(*v);
    // The members appear as a, b, s because the parsed tree is sorted. Empty lists and objects
    // stay on one line even in the pretty layout.
    EXPECT_EQ(pretty, "{\n  \"a\": -2.5,\n  \"b\": [\n    1,\n    {\n      \"c\": []\n    },\n"
                      "    {}\n  ],\n  \"s\": \"x\"\n}");
    EXPECT_EQ(compact, R"({"a":-2.5,"b":[1,{"c":[]},{}],"s":"x"})");
}

} // namespace
