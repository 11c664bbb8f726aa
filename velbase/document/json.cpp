// JSON parsing into the sorted value tree, and the writer of the map file's layouts.
#include "velbase/document/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <type_traits>

namespace velbase::json {

// Non-negative numbers go to the unsigned alternative, so 5 is held the same way here as when the
// parser reads "5"; only a negative argument is stored signed.
Value Value::integer(std::int64_t i) {
    Value v;
    if (i < 0)
        v.v_ = i;
    else
        v.v_ = static_cast<std::uint64_t>(i);
    return v;
}

namespace {
// Binary search, so the members must be sorted by key. The result is the first member whose key is
// not less than the one sought, possibly the end, so callers still compare the key before using
// it.
auto lower_member(const Object &o, std::string_view key) {
    return std::lower_bound(o.begin(), o.end(), key,
                            [](const Member &m, std::string_view k) { return m.key < k; });
}
} // namespace

// A value that is not an object gives null just as an absent key does. The pointer leads into the
// member list, and a later set or take on the same object can leave it dangling.
const Value *Value::find(std::string_view key) const {
    if (!is_object())
        return nullptr;
    const Object &o = as_object();
    auto it = lower_member(o, key);
    return (it != o.end() && it->key == key) ? &it->value : nullptr;
}

Value *Value::find(std::string_view key) {
    return const_cast<Value *>(static_cast<const Value *>(this)->find(key));
}

// Unlike find and take, this does not test the kind first: the value must already be an object. A
// new member goes in at its lower bound, which keeps the keys sorted and unique for the binary
// search.
void Value::set(std::string_view key, Value v) {
    Object &o = as_object();
    auto it = lower_member(o, key);
    if (it != o.end() && it->key == key)
        o[static_cast<std::size_t>(it - o.begin())].value = std::move(v);
    else
        o.insert(o.begin() + (it - o.begin()), Member{std::string(key), std::move(v)});
}

// Moves the member's value out and removes the member. When it returns false, out is left as it
// was.
bool Value::take(std::string_view key, Value &out) {
    if (!is_object())
        return false;
    Object &o = as_object();
    auto it = lower_member(o, key);
    if (it == o.end() || it->key != key)
        return false;
    // lower_member takes the object as const and so returns a const iterator; its distance from
    // the start gives a position that can be moved from.
    auto pos = o.begin() + (it - o.begin());
    out = std::move(pos->value);
    o.erase(pos);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// Thrown at any depth of the parser's recursion and caught in parse, which turns the byte position
// into a line and column.
struct ParseFault {
    std::string message;
    std::size_t end; // index just past the offending byte, or the text length at its end
};

// Recursive descent over one cursor, p_: value() chooses a reader by the first byte, and array()
// and object() call back into it for their entries. A reader leaves p_ just past what it consumed.
// The text is held as a view and has to outlive the parser.
class Parser {
  public:
    Parser(std::string_view t, RepeatedKeys keys) : t_(t), keys_(keys) {}

    Value document() {
        skip_ws();
        Value v = value(0);
        skip_ws();
        // For "1 2" the cursor stops at index 2, so the end passed is 3 and the message names
        // column 3.
        if (p_ < t_.size())
            fail("trailing characters", p_ + 1);
        return v;
    }

  private:
    [[noreturn]] void fail(std::string msg, std::size_t end) {
        throw ParseFault{std::move(msg), end};
    }
    // For faults where p_ stands on the offending byte. Where a byte has already been consumed,
    // the callers use fail with p_ itself.
    [[noreturn]] void fail_here(const char *msg) { fail(msg, p_ < t_.size() ? p_ + 1 : t_.size()); }

    void skip_ws() {
        while (p_ < t_.size()) {
            char c = t_[p_];
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                ++p_;
            else
                break;
        }
    }

    bool at_end() const { return p_ >= t_.size(); }

    // The caller has skipped whitespace already. depth is the number of lists and objects open
    // around this value, 0 for the outermost.
    Value value(int depth) {
        if (at_end())
            fail("EOF while parsing a value", t_.size());
        char c = t_[p_];
        switch (c) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            ++p_;
            return Value(string());
        case 't':
            literal("true");
            return Value(true);
        case 'f':
            literal("false");
            return Value(false);
        case 'n':
            literal("null");
            return Value(nullptr);
        default:
            // Neither a plus sign nor a point can begin a number, so "+1" and ".5" end in
            // "expected value".
            if (c == '-' || (c >= '0' && c <= '9'))
                return number();
            fail_here("expected value");
        }
    }

    // Checks the word only, not what follows it: in "truex" the literal succeeds and the caller
    // then objects to the x.
    void literal(std::string_view word) {
        for (char w : word) {
            if (at_end())
                fail("EOF while parsing a value", t_.size());
            if (t_[p_] != w)
                fail_here("expected ident");
            ++p_;
        }
    }

    Value array(int depth) {
        // The limit bounds the recursion through value(), and with it the stack a deeply nested
        // text can use. Testing before the bracket is consumed makes the fault point at that
        // bracket.
        if (depth > max_depth)
            fail_here("recursion limit exceeded");
        ++p_; // [
        skip_ws();
        // The empty list is settled here because the loop below demands a value at the start of
        // each round.
        if (!at_end() && t_[p_] == ']') {
            ++p_;
            return Value(Array{});
        }
        // All open lists share items_, and this one owns the entries from index first on. In
        // [1,[2,3],4] the inner list starts at 1, pushes 2 and 3 and removes both before it
        // returns, so the outer one finds only its own 1 below the entry it pushes next.
        const std::size_t first = items_.size();
        for (;;) {
            skip_ws();
            Value item = value(depth);
            items_.push_back(std::move(item));
            skip_ws();
            if (at_end())
                fail("EOF while parsing a list", t_.size());
            char c = t_[p_];
            if (c == ',') {
                ++p_;
                skip_ws();
                // Without this look ahead the bracket would reach value() and be reported as
                // "expected value".
                if (!at_end() && t_[p_] == ']')
                    fail_here("trailing comma");
                continue;
            }
            if (c == ']') {
                ++p_;
                return Value(take_from(items_, first));
            }
            fail_here("expected `,` or `]`");
        }
    }

    // The entries pushed since `first`, moved into a list of just their size: a list grown in
    // place keeps up to half its room unused, and the tree of a big map is most of its load.
    template <class T> static std::vector<T> take_from(std::vector<T> &stack, std::size_t first) {
        // Callers keep an index and not an iterator, since nested entries may have reallocated the
        // stack in between. The erase leaves the stack its capacity for the lists still to come.
        auto from = stack.begin() + std::ptrdiff_t(first);
        std::vector<T> out(std::make_move_iterator(from), std::make_move_iterator(stack.end()));
        stack.erase(from, stack.end());
        return out;
    }

    Value object(int depth) {
        if (depth > max_depth)
            fail_here("recursion limit exceeded");
        ++p_; // {
        skip_ws();
        if (!at_end() && t_[p_] == '}') {
            ++p_;
            return Value(Object{});
        }
        const std::size_t first = members_.size();
        for (;;) {
            skip_ws();
            if (at_end())
                fail("EOF while parsing an object", t_.size());
            if (t_[p_] != '"')
                fail_here("key must be a string");
            ++p_;
            std::string key = string();
            skip_ws();
            if (at_end())
                fail("EOF while parsing an object", t_.size());
            if (t_[p_] != ':')
                fail_here("expected `:`");
            ++p_;
            skip_ws();
            Value v = value(depth);
            members_.push_back(Member{std::move(key), std::move(v)});
            skip_ws();
            if (at_end())
                fail("EOF while parsing an object", t_.size());
            char c = t_[p_];
            if (c == ',') {
                ++p_;
                skip_ws();
                if (!at_end() && t_[p_] == '}')
                    fail_here("trailing comma");
                continue;
            }
            if (c == '}') {
                ++p_;
                break;
            }
            fail_here("expected `,` or `}`");
        }
        Object members = take_from(members_, first);
        // find, set and take rely on this order. It waits for the closing brace, when the object's
        // members are complete.
        sort_members(members);
        return Value(std::move(members));
    }

    // Sorts by key (stable, so repeated keys stay in text order) and keeps the last of each key,
    // or refuses a repeated key when asked to. A merge sort, so that an object of very many keys
    // out of order cannot stall the load.
    void sort_members(Object &m) {
        std::stable_sort(m.begin(), m.end(),
                         [](const Member &a, const Member &b) { return a.key < b.key; });
        // out is the next slot to fill. With keys a, a, b the first a is skipped, the second moves
        // to slot 0 and b to slot 1, and the resize to 2 drops the rest.
        std::size_t out = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (i + 1 < m.size() && m[i + 1].key == m[i].key) {
                // The cursor is past the closing brace by now, so the position reported is that
                // brace and not the repeated key. With several repeated keys, the first in key
                // order is named.
                if (keys_ == RepeatedKeys::Refuse)
                    fail(fmt::format("duplicate key `{}`", quote_excerpt(m[i].key)), p_);
                continue; // a later occurrence follows
            }
            // Skips moving an element onto itself, which could lose its contents.
            if (out != i)
                m[out] = std::move(m[i]);
            ++out;
        }
        m.resize(out);
    }

    // Reads exactly four digits in either case: "00e9" runs through 0, 0, 14 and gives 233. The
    // result is at most 0xFFFF, so higher code points need two escapes.
    unsigned hex4() {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end())
                fail("EOF while parsing a string", t_.size());
            char c = t_[p_];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                fail_here("invalid escape");
            v = v * 16 + d;
            ++p_;
        }
        return v;
    }

    // The code point must be no surrogate and at most 0x10FFFF, which the escape handling in
    // string() ensures. U+20AC takes the three-byte branch and becomes E2 82 AC.
    static void put_utf8(std::string &s, unsigned cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // After the opening quote.
    std::string string() {
        std::string s;
        for (;;) {
            // Runs of plain ASCII are found first and appended in one piece; quotes, backslashes,
            // control bytes and non-ASCII bytes end a run.
            std::size_t start = p_;
            while (p_ < t_.size()) {
                unsigned char c = static_cast<unsigned char>(t_[p_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++p_;
            }
            s.append(t_.data() + start, p_ - start);
            if (at_end())
                fail("EOF while parsing a string", t_.size());
            unsigned char c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') {
                ++p_;
                return s;
            }
            if (c < 0x20)
                fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c >= 0x80) {
                char32_t cp = 0;
                // A length of 0 means the bytes form no valid sequence. Valid ones are copied
                // unchanged.
                std::size_t n = decode_utf8(t_, p_, cp);
                if (n == 0)
                    fail_here("invalid unicode code point");
                s.append(t_.data() + p_, n);
                p_ += n;
                continue;
            }
            ++p_; // backslash
            if (at_end())
                fail("EOF while parsing a string", t_.size());
            // The cursor moves past the escape letter at once, which is why the "invalid escape"
            // fault below passes p_ and not p_ + 1.
            char e = t_[p_++];
            switch (e) {
            case '"':
                s += '"';
                break;
            case '\\':
                s += '\\';
                break;
            case '/':
                s += '/';
                break;
            case 'b':
                s += '\b';
                break;
            case 'f':
                s += '\f';
                break;
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            case 't':
                s += '\t';
                break;
            case 'u': {
                unsigned cp = hex4();
                // A trailing surrogate cannot come first; only the branch below accepts one, right
                // after a leading surrogate.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    fail("invalid unicode code point", p_);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (p_ + 1 < t_.size() && t_[p_] == '\\' && t_[p_ + 1] == 'u') {
                        p_ += 2;
                        unsigned lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF)
                            fail("invalid unicode code point", p_);
                        // Each half supplies ten bits. For D83D DE00 this is 0x10000 + 0xF400 +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else {
                        fail_here("lone leading surrogate in hex escape");
                    }
                }
                put_utf8(s, cp);
                break;
            }
            default:
                fail("invalid escape", p_);
            }
        }
    }

    // The grammar is checked by hand before any conversion, because std::from_chars would also
    // take forms JSON forbids, such as "01" or "1.".
    Value number() {
        std::size_t start = p_;
        bool negative = false;
        if (t_[p_] == '-') {
            negative = true;
            ++p_;
        }
        auto digit = [&] { return !at_end() && t_[p_] >= '0' && t_[p_] <= '9'; };
        if (!digit())
            fail_here("invalid number");
        if (t_[p_] == '0') {
            ++p_;
            if (digit())
                fail_here("invalid number");
        } else {
            while (digit())
                ++p_;
        }
        // A fraction or an exponent makes the value a float even when it is whole: "1.0" and "1e2"
        // are floats, "100" is an integer.
        bool is_float = false;
        if (!at_end() && t_[p_] == '.') {
            is_float = true;
            ++p_;
            if (!digit())
                fail_here("invalid number");
            while (digit())
                ++p_;
        }
        if (!at_end() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            is_float = true;
            ++p_;
            if (!at_end() && (t_[p_] == '+' || t_[p_] == '-'))
                ++p_;
            if (!digit())
                fail_here("invalid number");
            while (digit())
                ++p_;
        }
        const char *b = t_.data() + start;
        const char *e = t_.data() + p_;
        // Integers keep all their digits up to 18446744073709551615 and down to
        // -9223372036854775808. One beyond either bound becomes the nearest double.
        if (!is_float) {
            if (!negative) {
                std::uint64_t u = 0;
                auto r = std::from_chars(b, e, u);
                if (r.ec == std::errc())
                    return Value(u);
            } else {
                std::int64_t i = 0;
                auto r = std::from_chars(b, e, i);
                // "-0" is zero, which is not negative: the unsigned integer 0, as for "0"
                if (r.ec == std::errc())
                    return Value::integer(i);
                // magnitudes beyond the 64-bit range fall through to a float
            }
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        // from_chars leaves d unchanged in this case. strtod gives infinity for "1e400", which is
        // refused below, and a zero for "1e-400", which is accepted.
        if (r.ec == std::errc::result_out_of_range) {
            // overflow or underflow: strtod tells them apart (the token is plain ASCII)
            std::string token(b, e);
            d = std::strtod(token.c_str(), nullptr);
        }
        if (!std::isfinite(d))
            fail("number out of range", p_);
        return Value(d);
    }

    std::string_view t_;
    RepeatedKeys keys_;
    std::size_t p_ = 0;
    // The entries of every list and object still open, innermost last.
    std::vector<Value> items_;
    std::vector<Member> members_;
};

// Lines and columns count from 1, columns in bytes. Messages that begin with "EOF" are placed at
// the end of the text whatever end says, so that prefix is part of how a fault is located.
std::string place(std::string_view text, const std::string &message, std::size_t end) {
    // `end` is just past the offending byte; at the end of the text it is the text's length
    // and the column counts the bytes of the last line
    bool at_eof = message.starts_with("EOF");
    // The offending byte itself is left out of the scan, so a raw newline inside a string is
    // reported on the line it ends and not on the next.
    std::size_t upto = at_eof ? text.size() : (end == 0 ? 0 : end - 1);
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < upto; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = at_eof ? text.size() - line_start : end - line_start;
    return fmt::format("{} at line {} column {}", message, line, column);
}

} // namespace

// Only ParseFault becomes a failure result; other exceptions, such as a failed allocation, pass
// through to the caller.
Result<Value> parse(std::string_view text, RepeatedKeys keys) {
    try {
        Parser p(text, keys);
        return p.document();
    } catch (const ParseFault &f) {
        return failure(place(text, f.message, f.end));
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers and strings

namespace {

// True when the digits read back to `v` the way the typed read takes an f32 field: parsed
// to the nearest double, then narrowed to the nearest float.
bool survives_f32_read(const char *first, const char *last, float v) {
    double d = 0;
    std::from_chars(first, last, d);
    return static_cast<float>(d) == v;
}

// Takes the digits and decimal exponent from std::to_chars and lays them out anew: plain when the
// exponent lies from plain_lo to plain_hi inclusive, scientific otherwise. Each finite number gets
// a point or an exponent, so it parses back as a float and not as an integer.
template <class F> void append_float(std::string &out, F v, int plain_lo, int plain_hi) {
    if (!std::isfinite(v)) {
        // JSON has no infinity or NaN, so these are written as null and do not read back as
        // numbers.
        out += "null";
        return;
    }
    if (v == 0) {
        // Zero compares equal to minus zero, so the sign has to be asked for separately to
        // survive.
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if constexpr (std::is_same_v<F, float>) {
        // The shortest digits of a float can round to a double that lies exactly halfway
        // between two floats, and the narrowing then picks the other one (0x1.5c87fap-84 as
        // 7.038531e-26). One digit more each time until they survive; nine digits always do.
        int digits = 0;
        for (const char *c = buf; c < r.ptr && *c != 'e'; ++c)
            digits += *c >= '0' && *c <= '9';
        for (int precision = digits; !survives_f32_read(buf, r.ptr, v) && precision < 9;
             ++precision)
            r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
    }
    const char *p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[32];
    int n = 0;
    // Gathers the digits without the point: "1.25e+01" gives 125, with p left on the e.
    while (p < r.ptr && *p != 'e') {
        if (*p != '.')
            digits[n++] = *p;
        ++p;
    }
    // Output of a fixed precision can end in zeros that carry nothing; at least one digit stays.
    while (n > 1 && digits[n - 1] == '0')
        --n;
    int exp = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, r.ptr, exp);
    if (exp >= plain_lo && exp <= plain_hi) {
        // The three plain layouts, by example: digits 123 with exponent -3 give 0.00123, digits 15
        // with exponent 3 give 1500.0, and digits 125 with exponent 1 give 12.5.
        if (exp < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits, static_cast<std::size_t>(n));
        } else if (n <= exp + 1) {
            out.append(digits, static_cast<std::size_t>(n));
            out.append(static_cast<std::size_t>(exp + 1 - n), '0');
            out += ".0";
        } else {
            out.append(digits, static_cast<std::size_t>(exp + 1));
            out += '.';
            out.append(digits + exp + 1, static_cast<std::size_t>(n - exp - 1));
        }
        return;
    }
    // The exponent is written without the zero padding of to_chars, which prints at least two
    // digits: 2.5e-07 becomes 2.5e-7, and 1e16 becomes 1e+16.
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp);
    out.append(eb, er.ptr);
}

} // namespace

// So 1e-5 is written 0.00001 but 1e-6 stays 1e-6, and 1e15 is written out in full while 1e16
// becomes 1e+16.
void append_f64(std::string &out, double v) {
    append_float(out, v, -5, 15);
}
// The plain range differs from that of doubles: 1e-6 is written 0.000001, and 1e13 already becomes
// 1e+13.
void append_f32(std::string &out, float v) {
    append_float(out, v, -6, 12);
}

std::string format_f64(double v) {
    std::string s;
    append_f64(s, v);
    return s;
}

std::string format_f32(float v) {
    std::string s;
    append_f32(s, v);
    return s;
}

// Unescaped runs are copied whole, from start up to the next byte that needs an escape. Bytes from
// 0x80 up pass unchanged and unchecked, so the output is valid UTF-8 only if the input is.
void append_string(std::string &out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(s.data() + start, s.size() - start);
    out += '"';
}

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::newline_indent() {
    out_ += '\n';
    out_.append(frames_.size() * 2, ' ');
}

// Puts the comma and line break due before a value. After a key there is nothing to add, as key()
// has already written the separator, and a value outside any list or object has none.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (frames_.empty())
        return;
    Frame &f = frames_.back();
    if (f.has_members)
        out_ += ',';
    f.has_members = true;
    if (pretty_)
        newline_indent();
}

// Needs an open object and must be followed by exactly one value, whose before_value clears
// after_key_.
void Writer::key(std::string_view k) {
    Frame &f = frames_.back();
    if (f.has_members)
        out_ += ',';
    f.has_members = true;
    if (pretty_)
        newline_indent();
    append_string(out_, k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_object() {
    // Has to come before the push: the comma and the indent belong to the enclosing frame.
    before_value();
    out_ += '{';
    frames_.push_back({});
}

void Writer::end_object() {
    bool had = frames_.back().has_members;
    // Popped before the line break, so that the brace lines up with the line that opened the
    // object. An empty object stays {} even in the pretty layout.
    frames_.pop_back();
    if (had && pretty_)
        newline_indent();
    out_ += '}';
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    frames_.push_back({});
}

// Mirrors end_object. The frames of lists and objects are pushed alike, so matching each begin
// with its own end is up to the caller.
void Writer::end_array() {
    bool had = frames_.back().has_members;
    frames_.pop_back();
    if (had && pretty_)
        newline_indent();
    out_ += ']';
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::u64(std::uint64_t v) {
    before_value();
    // The longest results, for the largest unsigned and the lowest signed 64-bit integer, take 20
    // characters each.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void Writer::i64(std::int64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void Writer::f64(double v) {
    before_value();
    append_f64(out_, v);
}

// Widening to f64 instead would expose the rounding of the float: 0.1f is written 0.1 here, but as
// a double it would be 0.10000000149011612.
void Writer::f32(float v) {
    before_value();
    append_f32(out_, v);
}

void Writer::string(std::string_view s) {
    before_value();
    append_string(out_, s);
}

// Writes a whole tree by recursion through the calls above, so commas and layout come from them.
// Members appear in their stored order, which for a parsed object is key order and not that of the
// text.
void Writer::value(const Value &v) {
    switch (v.kind()) {
    case Kind::Null:
        null();
        break;
    case Kind::Bool:
        boolean(v.as_bool());
        break;
    case Kind::UInt:
        u64(v.as_uint());
        break;
    case Kind::Int:
        i64(v.as_int());
        break;
    case Kind::Float:
        f64(v.as_float());
        break;
    case Kind::String:
        string(v.as_string());
        break;
    case Kind::Array:
        begin_array();
        for (const Value &e : v.as_array())
            value(e);
        end_array();
        break;
    case Kind::Object:
        begin_object();
        for (const Member &m : v.as_object()) {
            key(m.key);
            value(m.value);
        }
        end_object();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Naming unexpected values

namespace {

// U+2026, the horizontal ellipsis, where a quoted text is cut.
constexpr std::string_view cut_mark = "\xe2\x80\xa6";

// Characters a message shows by their code point: controls, format characters, separators
// other than the plain space, private use, noncharacters and the unassigned high planes.
bool non_printable(char32_t cp) {
    struct Range {
        unsigned lo, hi;
    };
    static constexpr Range ranges[] = {
        {0x0000, 0x001F},   {0x007F, 0x00A0},    {0x00AD, 0x00AD},   {0x0600, 0x0605},
        {0x061C, 0x061C},   {0x06DD, 0x06DD},    {0x070F, 0x070F},   {0x0890, 0x0891},
        {0x08E2, 0x08E2},   {0x1680, 0x1680},    {0x180E, 0x180E},   {0x2000, 0x200F},
        {0x2028, 0x202F},   {0x205F, 0x206F},    {0x3000, 0x3000},   {0xD800, 0xF8FF},
        {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0x323B0, 0xE00FF}, {0xE01F0, 0x10FFFF},
    };
    // The mask ignores the lowest bit and everything above bit 15, so 0xFFFE and 0x1FFFF both
    // match.
    if ((cp & 0xFFFE) == 0xFFFE)
        return true; // the last two code points of every plane
    for (const Range &r : ranges)
        if (cp >= r.lo && cp <= r.hi)
            return true;
    return false;
}

} // namespace

// The limit counts code points, not bytes, so the cut does not split a sequence.
std::string quote_excerpt(std::string_view s) {
    std::size_t end = 0;
    for (std::size_t shown = 0; end < s.size(); ++shown) {
        // Reached only while text remains, so a string of exactly quote_limit code points comes
        // back whole and without the mark.
        if (shown == quote_limit)
            return fmt::format("{}{}", s.substr(0, end), cut_mark);
        char32_t cp = 0;
        end += std::max<std::size_t>(decode_utf8(s, end, cp), 1); // a stray byte counts as one
    }
    return std::string(s);
}

std::string describe(const Value &v) {
    switch (v.kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return fmt::format("boolean `{}`", v.as_bool());
    case Kind::UInt:
        return fmt::format("integer `{}`", v.as_uint());
    case Kind::Int:
        return fmt::format("integer `{}`", v.as_int());
    case Kind::Float:
        // format_f64 keeps the ".0", so a message tells a floating point 1.0 from the integer 1.
        return fmt::format("floating point `{}`", format_f64(v.as_float()));
    case Kind::Array:
        return "sequence";
    case Kind::Object:
        return "map";
    case Kind::String:
        break;
    }
    // Cutting comes before escaping, so the limit applies to the original characters and no escape
    // is cut in half. The mark is printable by the table above and passes through as it is.
    const std::string s = quote_excerpt(v.as_string());
    std::string out = "string \"";
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = decode_utf8(s, i, cp);
        if (n == 0) {
            // a byte that starts no valid sequence (only texts built in code hold one)
            out += "\uFFFD";
            i += 1;
            continue;
        }
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (non_printable(cp))
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(cp));
            else
                out.append(s, i, n);
        }
        i += n;
    }
    out += '"';
    return out;
}

} // namespace velbase::json
