// The floor span dial: what it shows for a count, what its clicks make of it, and the order it
// is painted in.
#include "velmark/floor/floor_span.h"

#include <gtest/gtest.h>

#include "velmark/paint/icons.h"

namespace velmark::floor_panel {
namespace {

// Passed to dial_bit_look and paint_span_dial as the colour for lit bits, so the expected fills
// below are derived from it with at_alpha instead of being repeated as numbers.
constexpr paint::Colour lit = span_dial::above_colour;

// Reads the count back through dial_bit_look, so a wrong lit flag shows up even when dial_click
// did its sums right. The values come out in rising order: 5 gives {1, 4}.
std::vector<std::uint32_t> lit_values(std::uint32_t count) {
    std::vector<std::uint32_t> out;
    for (std::size_t k = 0; k < span_dial::bit_count; ++k)
        if (dial_bit_look(count, k, lit, false, "").lit)
            out.push_back(1u << k);
    return out;
}

TEST(SpanDial, ClicksMakeTheCountFromTheLitBits) {
    struct Case {
        const char *name;
        std::uint32_t start;
        std::vector<DialTarget> clicks;
        std::uint32_t count;
    };
    // A click on a bit flips it and leaves the others: 5 is 4 + 1, so bit 2 leaves 1. 200 is 128 +
    // 64 + 8, so bit 3 takes off 8 and the 128, which has no place on the dial, survives. Bits run
    // from 0 to 6, which is why dial_bit(7) must leave 9 alone and not make it 137.
    const Case cases[] = {
        {"4 then 1 gives 5", 0, {dial_bit(2), dial_bit(0)}, 5},
        {"a lit bit clicked goes out", 5, {dial_bit(2)}, 1},
        {"the centre clears every bit", 127, {dial_centre}, 0},
        {"the centre then a bit, as in one frame", 6, {dial_centre, dial_bit(6)}, 64},
        {"every bit lit is the most the dial makes",
         0,
         {dial_bit(0), dial_bit(1), dial_bit(2), dial_bit(3), dial_bit(4), dial_bit(5),
          dial_bit(6)},
         127},
        {"a count passed in above 127 keeps its high bits", 200, {dial_bit(3)}, 192},
        {"no such bit changes nothing", 9, {dial_bit(7)}, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Carried from click to click, so the order within a case matters: the centre clears 6
        // first and bit 6 then gives 64, not 70.
        std::uint32_t count = c.start;
        for (DialTarget t : c.clicks)
            count = dial_click(count, t);
        EXPECT_EQ(count, c.count);
    }
    EXPECT_EQ(lit_values(5), (std::vector<std::uint32_t>{1, 4}));
    EXPECT_TRUE(lit_values(0).empty());
}

TEST(SpanDial, TheCentreShowsTheCount) {
    struct Case {
        std::uint32_t count;
        bool hovered;
        DialCentreLook look;
    };
    // The figures shrink from 15 to 12 between 99 and 100, where a third digit has to fit. A count
    // of 0 gets its own duller text colour, and hovering changes the fill alone.
    const Case cases[] = {
        {0, false, {"0", 15, 0xff1e1714, 0xffa6958b, "0 floors above — click to clear"}},
        {5, true, {"5", 15, 0xff4b3b34, 0xffffffff, "5 floors above — click to clear"}},
        {99, false, {"99", 15, 0xff1e1714, 0xffffffff, "99 floors above — click to clear"}},
        {100, false, {"100", 12, 0xff1e1714, 0xffffffff, "100 floors above — click to clear"}},
        {127, false, {"127", 12, 0xff1e1714, 0xffffffff, "127 floors above — click to clear"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(dial_centre_look(c.count, c.hovered, "floors above"), c.look);
    }
}

TEST(SpanDial, BitsSitOnTheRingClockwiseFromTheTop) {
    DialBitLook one = dial_bit_look(1, 0, lit, false, "floors below");
    // Offsets are from the dial's centre with y growing downwards, so -41 is the top of the ring.
    EXPECT_NEAR(one.offset.x, 0, 1e-4);
    EXPECT_NEAR(one.offset.y, -41, 1e-4);
    EXPECT_TRUE(one.lit);
    // lit: the colour at alpha 210, a white rim, black figures
    EXPECT_EQ(one.fill, paint::at_alpha(lit, 210));
    EXPECT_EQ(one.stroke, (paint::Stroke{1, 0xffffffff}));
    EXPECT_EQ(one.text_colour, 0xff000000u);
    EXPECT_EQ(one.hover, "1 floors below");
    // the next bit lies to the right of the top on screen
    DialBitLook two = dial_bit_look(1, 1, lit, false, "floors below");
    EXPECT_GT(two.offset.x, 0);
    EXPECT_FALSE(two.lit);
    EXPECT_EQ(two.fill, 0xff362b26u);
    EXPECT_EQ(two.stroke, (paint::Stroke{1, 0xff423630}));
    EXPECT_EQ(two.text_colour, 0xffece3deu);
    EXPECT_EQ(dial_bit_look(1, 1, lit, true, "").fill, 0xff4b3b34u);
    // The value belongs to the bit and not to the count: bit 6 is 64 even when nothing is lit.
    EXPECT_EQ(dial_bit_look(0, 6, lit, false, "").value, 64u);
}

TEST(SpanDial, PaintsTheRingThenTheCentreThenTheBits) {
    paint::RecordingPainter p;
    paint_span_dial(p, {100, 100}, 100, lit, dial_centre);
    std::vector<std::string> texts = p.texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"100", "1", "2", "4", "8", "16", "32", "64"}));
    auto circles = p.of(paint::Call::Circle);
    // One ring, one centre and seven bits. The checks below index up to circle 8, so a wrong
    // number must stop the test here.
    ASSERT_EQ(circles.size(), 9u);
    EXPECT_EQ(circles[0]->radius, 41); // the ring, unfilled
    EXPECT_EQ(circles[0]->fill, 0u);
    EXPECT_EQ(circles[1]->fill, 0xff4b3b34u); // the centre, hovered
    EXPECT_EQ(circles[1]->radius, 19);
    // Circles 0 and 1 are the ring and the centre, hence bit k is circle 2 + k.
    auto bits_lit = [&](std::size_t k) {
        return circles[2 + k]->fill == paint::at_alpha(lit, 210);
    };
    // 100 = 64 + 32 + 4
    EXPECT_TRUE(bits_lit(2));
    EXPECT_TRUE(bits_lit(5));
    EXPECT_TRUE(bits_lit(6));
    EXPECT_FALSE(bits_lit(0));
    EXPECT_EQ(p.of(paint::Call::Text)[0]->radius, 12); // three figures, the smaller size
}

} // namespace
} // namespace velmark::floor_panel
