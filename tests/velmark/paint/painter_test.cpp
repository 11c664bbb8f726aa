#include "velmark/paint/painter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmark::paint {
namespace {

// Scaling multiplies all four channels, alpha included, and rounds to nearest: 0xa0 is 160, times
// 95/255 is 59.6, stored as 0x3c. Going back to straight divides by alpha: 0x23 is 35, times
// 255/50 is 178.5, stored as 0xb3. Zero alpha has nothing to divide by and gives 0.
TEST(PainterColour, ScalesAndUnpremultiplies) {
    struct Case {
        Colour in;
        float factor;
        Colour scaled;
    };
    for (const Case &c :
         {Case{0xffffa06e, 95.0f / 255, 0x5f5f3c29}, Case{0xff123456, 1, 0xff123456},
          Case{0xff123456, 0, 0}, Case{0x80808080, 0.5f, 0x40404040}})
        EXPECT_EQ(scale_colour(c.in, c.factor), c.scaled) << std::hex << c.in;
    // Translucent orange (about 255, 180, 84 at alpha 50) as stored premultiplied.
    EXPECT_EQ(to_straight(0x32102332), 0x3252b3ffu);
    EXPECT_EQ(to_straight(0x00ffffff), 0u);
    EXPECT_EQ(to_straight(0xff6ea0ff), 0xff6ea0ffu);
}

// Half of 255 is 127.5 and rounds up to 0x80. The two skipped calls leave no record, so index 1 is
// the circle.
TEST(PainterCalls, OpacityFadesEveryColourAndInvisibleStrokesDrawNothing) {
    RecordingPainter p;
    p.set_opacity(0.5f);
    p.line({0, 0}, {1, 1}, {1, 0xff0000ff});
    p.circle({0, 0}, 3, 0xff00ff00, {});
    p.line({0, 0}, {1, 1}, {0, 0xff0000ff}); // no width
    p.rect({0, 0}, {1, 1}, 0, 0, {1, 0});    // neither fill nor stroke
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0].stroke.colour, 0x80000080u);
    EXPECT_EQ(p.records[1].fill, 0x80008000u);
    EXPECT_FALSE(p.records[1].stroke.visible());
}

TEST(PainterCalls, DashedLineIsItsDashes) {
    RecordingPainter p;
    p.dashed_line({0, 0}, {10, 0}, {1, 0xffffffff}, 3, 1);
    auto lines = p.of(Call::Line);
    ASSERT_EQ(lines.size(), 3u);
    // The period is 3 + 1 = 4, so dashes start at 0, 4 and 8, and the last is cut at the line's
    // end, 10 instead of 11.
    EXPECT_EQ(lines[0]->points[1], (Pt{3, 0}));
    EXPECT_EQ(lines[2]->points[0], (Pt{8, 0}));
    EXPECT_EQ(lines[2]->points[1], (Pt{10, 0}));
    // A period that never advances draws the line once instead of looping.
    RecordingPainter q;
    q.dashed_line({0, 0}, {10, 0}, {1, 0xffffffff}, 0, 0);
    EXPECT_EQ(q.records.size(), 1u);
}

TEST(PainterRecords, CallsKeepTheirPointsColoursAndTextsAsTheRecordingGrows) {
    // Enough calls, some of them long, to fill several blocks of the painter's store and to grow
    // the records' list many times over without room kept for it.
    auto points_of = [](int n, int k) {
        // x holds the call's number and y the point's, so a point that landed in another record
        // shows up in the comparison.
        std::vector<Pt> p;
        for (int i = 0; i < n; ++i)
            p.push_back({float(k), float(i)});
        return p;
    };
    const int sizes[] = {1, 2, 5, 700, 3000, 9};
    RecordingPainter p;
    for (int k = 0; k < 600; ++k) {
        p.polyline(points_of(sizes[k % 6] + 1, k), false, {1, 0xffffffff});
        p.text({float(k), 0}, Anchor::Centre, 12, 0xffffffff, std::to_string(k) + "F");
        // The points, text and colours passed in are gone by the time the records are read, so the
        // records can't merely refer to the caller's memory.
        std::vector<Colour> colours(3, Colour(k + 1));
        p.triangles(points_of(3, k), colours);
    }
    // Moving the painter keeps its records readable.
    RecordingPainter moved = std::move(p);
    ASSERT_EQ(moved.records.size(), 1800u);
    for (int k = 0; k < 600; ++k) {
        const Record &line = moved.records[3 * k], &label = moved.records[3 * k + 1],
                     &tris = moved.records[3 * k + 2];
        EXPECT_EQ(line.points, points_of(sizes[k % 6] + 1, k)) << k;
        EXPECT_EQ(label.text, std::to_string(k) + "F") << k;
        EXPECT_EQ(label.points[0], (Pt{float(k), 0})) << k;
        ASSERT_EQ(tris.colours.size(), 3u) << k;
        EXPECT_EQ(tris.colours[2], Colour(k + 1)) << k;
        EXPECT_EQ(tris.points, points_of(3, k)) << k;
    }
    EXPECT_EQ(moved.texts().back(), "599F");
}

TEST(PainterText, AnchorsPlaceTheBox) {
    struct Case {
        Anchor anchor;
        Pt top_left;
    };
    for (const Case &c : {Case{Anchor::LeftTop, {10, 20}}, Case{Anchor::Centre, {5, 18}},
                          Case{Anchor::RightBottom, {0, 16}}, Case{Anchor::CentreTop, {5, 20}}})
        EXPECT_EQ(anchored_top_left({10, 20}, c.anchor, {10, 4}), c.top_left) << int(c.anchor);
    RecordingPainter p;
    // In UTF-8 the text is four bytes but three characters, each 5.5 wide at size 10.
    EXPECT_EQ(p.text_size(10, "a×b").x, 3 * 5.5f); // characters, not bytes
}

} // namespace
} // namespace velmark::paint
