// The shared helpers: the UTF-8 decoder that the parser, the read messages and the load checks
// all go through.
#include "velbase/geometry/util.h"

#include <gtest/gtest.h>

using namespace velbase;

namespace {

TEST(Utf8Decode, ValidSequencesAndEveryRefusedForm) {
    struct Case {
        const char *what;
        std::string_view bytes;
        std::size_t length; // 0: refused
        char32_t cp;
    } cases[] = {
        {"ASCII", "A", 1, 0x41},
        {"NUL", std::string_view("\0", 1), 1, 0},
        {"two bytes", "\xc3\xa9", 2, 0xE9},
        {"three bytes", "\xe2\x80\xa6", 3, 0x2026},
        {"last before the surrogates", "\xed\x9f\xbf", 3, 0xD7FF},
        {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
        {"the last code point", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"stray continuation byte", "\x80", 0, 0},
        {"overlong two bytes", "\xc0\x80", 0, 0},
        {"overlong C1", "\xc1\xbf", 0, 0},
        {"overlong three bytes", "\xe0\x9f\xbf", 0, 0},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0, 0},
        {"surrogate", "\xed\xa0\x80", 0, 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
        {"lead byte F5", "\xf5\x80\x80\x80", 0, 0},
        {"cut short", "\xe2\x80", 0, 0},
        {"second continuation missing", "\xe2\x80x", 0, 0},
        {"lead byte FF", "\xff", 0, 0},
    };
    for (const Case &c : cases) {
        char32_t cp = 0xDEAD;
        EXPECT_EQ(decode_utf8(c.bytes, 0, cp), c.length) << c.what;
        if (c.length != 0) {
            EXPECT_EQ(cp, c.cp) << c.what;
        }
    }
    // a sequence is judged by the bytes of the view only, not by what lies past its end
    char32_t cp = 0;
    EXPECT_EQ(decode_utf8(std::string_view("x\xc3\xa9", 2), 1, cp), 0u);
    EXPECT_EQ(decode_utf8("x\xc3\xa9", 1, cp), 2u);
}

} // namespace
