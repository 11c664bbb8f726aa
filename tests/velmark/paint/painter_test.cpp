#include "velmark/paint/painter.h"

#include <vector>

#include <gtest/gtest.h>

namespace velmark::paint {
namespace {

TEST(PainterColour, ScalesAndUnpremultiplies) {
    struct Case {
        Colour in;
        float factor;
        Colour scaled;
    };
    for (const Case &c : {Case{0xffffa06e, 95.0f / 255, 0x5f5f3c29}, Case{0xff123456, 1, 0xff123456},
                          Case{0xff123456, 0, 0}, Case{0x80808080, 0.5f, 0x40404040}})
        EXPECT_EQ(scale_colour(c.in, c.factor), c.scaled) << std::hex << c.in;
    // Translucent orange (about 255, 180, 84 at alpha 50) as stored premultiplied.
    EXPECT_EQ(to_straight(0x32102332), 0x3252b3ffu);
    EXPECT_EQ(to_straight(0x00ffffff), 0u);
    EXPECT_EQ(to_straight(0xff6ea0ff), 0xff6ea0ffu);
}

TEST(PainterCalls, OpacityFadesEveryColourAndInvisibleStrokesDrawNothing) {
    RecordingPainter p;
    p.set_opacity(0.5f);
    p.line({0, 0}, {1, 1}, {1, 0xff0000ff});
    p.circle({0, 0}, 3, 0xff00ff00, {});
    p.line({0, 0}, {1, 1}, {0, 0xff0000ff}); // no width
    p.rect({0, 0}, {1, 1}, 0, 0, {1, 0});     // neither fill nor stroke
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
    EXPECT_EQ(lines[0]->points[1], (Pt{3, 0}));
    EXPECT_EQ(lines[2]->points[0], (Pt{8, 0}));
    EXPECT_EQ(lines[2]->points[1], (Pt{10, 0}));
    // A period that never advances draws the line once instead of looping.
    RecordingPainter q;
    q.dashed_line({0, 0}, {10, 0}, {1, 0xffffffff}, 0, 0);
    EXPECT_EQ(q.records.size(), 1u);
}

TEST(PainterRecords, PointsSurviveCopiesMovesAndTheListGrowing) {
    // Short lists are held in the record itself, long ones apart: both must come through the
    // records' list growing without room kept for it, and through copies and moves.
    auto points_of = [](int n, int k) {
        std::vector<Pt> p;
        for (int i = 0; i < n; ++i)
            p.push_back({float(k), float(i)});
        return p;
    };
    RecordingPainter p;
    const int sizes[] = {2, 4, 5, 9, 3};
    for (int k = 0; k < 200; ++k)
        p.polyline(points_of(sizes[k % 5], k), false, {1, 0xffffffff});
    ASSERT_EQ(p.records.size(), 200u);
    for (int k = 0; k < 200; ++k)
        EXPECT_EQ(p.records[k].points, points_of(sizes[k % 5], k)) << k;

    for (int k = 0; k < 5; ++k) {
        const std::vector<Pt> want = points_of(sizes[k], k);
        Record copy = p.records[k];
        EXPECT_EQ(copy.points, want) << k;
        Record moved = std::move(copy);
        EXPECT_EQ(moved.points, want) << k;
        // Assigning across the two forms, both ways.
        Record other = p.records[(k + 2) % 5];
        other = moved;
        EXPECT_EQ(other.points, want) << k;
        Record source = p.records[(k + 3) % 5];
        other = std::move(source);
        EXPECT_EQ(other.points, points_of(sizes[(k + 3) % 5], (k + 3) % 5)) << k;
    }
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
    EXPECT_EQ(p.text_size(10, "a×b").x, 3 * 5.5f); // characters, not bytes
}

} // namespace
} // namespace velmark::paint
