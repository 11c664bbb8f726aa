/*
 * Checks how icons are sized and drawn, without a display. A rectangle and a colour become
 * metrics: a centred square, two stroke widths and a translucent fill. Painting an icon turns
 * those metrics into calls on a painter, and the recording painter keeps every call as a record
 * whose shape, points, widths and fill the tests read back. Records are compared by position, so
 * reordering the shapes of an icon fails tests even when the picture looks the same.
 */
#include "velmark/paint/icons.h"

#include <cmath>

#include <gtest/gtest.h>

namespace velmark::paint {
namespace {

// Every stroke width drawn, in order.
std::vector<float> stroke_widths(const RecordingPainter &p) {
    std::vector<float> out;
    // Text and zero widths are skipped, so an empty result means that nothing was stroked, not
    // that nothing was recorded.
    for (const Record &r : p.records)
        if (r.call != Call::Text && r.stroke.width > 0)
            out.push_back(r.stroke.width);
    return out;
}

TEST(IconMetrics, SquareAndStrokesFollowTheSize) {
    struct Case {
        const char *name;
        Pt min, max;
        Colour colour;
        Pt origin;
        float side, main, thin;
    };
    // The main stroke is a twelfth of the side, held within 1.3 to 2.4, and the thin one is three
    // quarters of it but at least 1. A side of 20 gives 1.667 and 1.25; a side of 12 gives 1,
    // raised to 1.3, whose 0.975 becomes 1.0; a side of 48 gives 4, cut to 2.4, and 1.8.
    const Case cases[] = {
        {"wide rectangle centres a 12 px square",
         {0, 0},
         {24, 12},
         0xffffffff,
         {6, 0},
         12,
         1.3f,
         1.0f},
        {"48 px caps the main stroke", {10, 10}, {58, 58}, 0xffffffff, {10, 10}, 48, 2.4f, 1.8f},
        {"24 px", {0, 0}, {24, 24}, 0xff00ff00, {0, 0}, 24, 2.0f, 1.5f},
        {"colour 0 has no strokes", {0, 0}, {48, 48}, 0, {0, 0}, 48, 0, 0},
        {"NaN height takes the width",
         {0, 0},
         {20, NAN},
         0xffffffff,
         {0, NAN},
         20,
         1.6666666f,
         1.25f},
    };
    for (const Case &c : cases) {
        IconMetrics m = icon_metrics(c.min, c.max, c.colour);
        EXPECT_FLOAT_EQ(m.side, c.side) << c.name;
        EXPECT_FLOAT_EQ(m.origin.x, c.origin.x) << c.name;
        // A NaN height leaves the origin's y as NaN, which no equality check can accept.
        if (!std::isnan(c.origin.y))
            EXPECT_FLOAT_EQ(m.origin.y, c.origin.y) << c.name;
        EXPECT_FLOAT_EQ(m.main, c.main) << c.name;
        EXPECT_FLOAT_EQ(m.thin, c.thin) << c.name;
    }
}

TEST(IconMetrics, FillIsTheColourAtAlpha70) {
    // Each channel is scaled by 70/255: 0x54 (84) becomes 23, or 0x17, 0xb8 (184) becomes 51, or
    // 0x33, and 0xff becomes 70, or 0x46.
    EXPECT_EQ(icon_metrics({0, 0}, {1, 1}, 0xff54b8ff).fill, 0x46173346u);
    // whatever the colour's own alpha
    EXPECT_EQ(icon_metrics({0, 0}, {1, 1}, 0x2054b8ff).fill, 0x46173346u);
    EXPECT_EQ(at_alpha(0xffffa06e, 95), 0x5f5f3c29u);
    EXPECT_EQ(at_alpha(0xffffffff, 0), 0u);
}

TEST(IconPaint, StrokesOfARealIconUseTheMetrics) {
    RecordingPainter p;
    paint_icon(p, {0, 0}, {24, 12}, IconKind::Road, 0xffffffff);
    EXPECT_EQ(stroke_widths(p), (std::vector<float>{1.3f, 1.3f, 1.0f, 1.0f, 1.0f}));
    // (0.2, 0.95) of the 12 px square that starts at x = 6
    const Record &first = p.records.front();
    ASSERT_EQ(first.call, Call::Polyline);
    EXPECT_FLOAT_EQ(first.points[0].x, 6 + 0.2f * 12);
    EXPECT_FLOAT_EQ(first.points[0].y, 0.95f * 12);

    RecordingPainter big;
    paint_icon(big, {0, 0}, {48, 48}, IconKind::Terrain, 0xff54b8ff);
    // Terrain is a filled polygon with the main stroke, followed by one thin detail.
    ASSERT_EQ(big.records.size(), 2u);
    EXPECT_EQ(big.records[0].call, Call::Polygon);
    EXPECT_EQ(big.records[0].fill, 0x46173346u);
    EXPECT_FLOAT_EQ(big.records[0].stroke.width, 2.4f);
    EXPECT_FLOAT_EQ(big.records[1].stroke.width, 1.8f);
}

TEST(IconPaint, ColourZeroDrawsNoStroke) {
    // The fill check covers every record, so shapes made of strokes alone must leave no record at
    // all with this colour.
    for (int k = 0; k < icon_kind_count; ++k) {
        RecordingPainter p;
        paint_icon(p, {0, 0}, {48, 48}, IconKind(k), 0);
        EXPECT_TRUE(stroke_widths(p).empty()) << k;
        // fills keep the zero colour at alpha 70
        for (const Record &r : p.records)
            EXPECT_EQ(r.fill, 0x46000000u) << k;
    }
}

TEST(IconPaint, EveryKindDrawsAndUnknownKindsDrawThePointer) {
    RecordingPainter pointer;
    paint_icon(pointer, {0, 0}, {30, 30}, IconKind::Pointer, 0xffa6958b);
    ASSERT_EQ(pointer.records.size(), 1u);
    EXPECT_EQ(pointer.records[0].points.size(), 7u);
    // Numbers without an icon of their own must fall back to the pointer, point for point, instead
    // of drawing nothing.
    for (int k : {33, 100, 255}) {
        RecordingPainter p;
        paint_icon(p, {0, 0}, {30, 30}, IconKind(k), 0xffa6958b);
        ASSERT_EQ(p.records.size(), 1u) << k;
        EXPECT_EQ(p.records[0].points, pointer.records[0].points) << k;
    }
    // the shape counts of a few kinds, in drawing order
    struct Case {
        IconKind kind;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {IconKind::Building,
         {Call::Polyline, Call::Polyline, Call::Rect, Call::Rect, Call::Rect, Call::Rect,
          Call::Rect, Call::Rect, Call::Line}},
        {IconKind::Water, {Call::Polyline, Call::Polyline, Call::Polyline}},
        {IconKind::Crosshair, {Call::Line, Call::Line, Call::Circle}},
        {IconKind::Segment, {Call::Circle, Call::Circle, Call::Line}},
        {IconKind::Grid, {Call::Polyline, Call::Polyline, Call::Polyline, Call::Polyline}},
    };
    for (const Case &c : cases) {
        RecordingPainter p;
        paint_icon(p, {0, 0}, {30, 30}, c.kind, 0xffffffff);
        std::vector<Call> calls;
        for (const Record &r : p.records)
            calls.push_back(r.call);
        EXPECT_EQ(calls, c.calls) << int(c.kind);
    }
    for (int k = 0; k < icon_kind_count; ++k) {
        RecordingPainter p;
        paint_icon(p, {0, 0}, {30, 30}, IconKind(k), 0xffffffff);
        EXPECT_FALSE(p.records.empty()) << k;
    }
}

TEST(IconPaint, RectanglesWithoutASizeDrawNothing) {
    // The cases are NaN in both directions, no width, an infinite size and swapped corners. NaN in
    // the height alone is different: the metrics then use the width.
    for (auto [min, max] : {std::pair<Pt, Pt>{{0, 0}, {NAN, NAN}},
                            {{5, 5}, {5, 20}},
                            {{0, 0}, {INFINITY, INFINITY}},
                            {{10, 10}, {0, 0}}}) {
        RecordingPainter p;
        paint_icon(p, min, max, IconKind::Grid, 0xffffffff);
        EXPECT_TRUE(p.records.empty()) << min.x << "," << max.x;
    }
}

TEST(IconPaint, ShapesDetails) {
    RecordingPainter seg;
    paint_icon(seg, {0, 0}, {24, 24}, IconKind::Segment, 0xffffffff);
    // The main stroke is 2.0 at 24 px, so the connecting line is 3.2 wide. The end circles use the
    // full colour, not the translucent fill.
    EXPECT_FLOAT_EQ(seg.records[2].stroke.width, 1.6f * 2.0f);
    EXPECT_FLOAT_EQ(seg.records[0].radius, 0.08f * 24);
    EXPECT_EQ(seg.records[0].fill, 0xffffffffu);

    RecordingPainter ring;
    paint_icon(ring, {0, 0}, {24, 24}, IconKind::Info, 0xffffffff);
    EXPECT_EQ(ring.records[0].fill, 0u);
    EXPECT_FLOAT_EQ(ring.records[0].radius, 0.4f * 24);

    // the bricks are thin and the middle course reaches past the square
    RecordingPainter bricks;
    paint_icon(bricks, {0, 0}, {100, 100}, IconKind::Bricks, 0xffffffff);
    float right = 0;
    for (const Record &r : bricks.records) {
        EXPECT_TRUE(r.closed);
        EXPECT_FLOAT_EQ(r.stroke.width, std::max(0.75f * 2.4f, 1.0f));
        for (Pt q : r.points)
            right = std::max(right, q.x);
    }
    // The square ends at 100, so the middle course sticks out by one hundredth of the side.
    EXPECT_FLOAT_EQ(right, 101);
}

TEST(IconWave, ThirteenPointsInSinglePrecision) {
    // The 13 points run from x 0.1 to 0.9 around a base of 0.52, each a further 60 degrees along
    // the sine, which makes two full waves.
    std::array<Pt, 13> w = wave_icon_points(0.26f);
    EXPECT_EQ(w[0], (Pt{0.1f, 0.26f + 0.26f + 0.0f}));
    EXPECT_FLOAT_EQ(w[12].x, 0.9f);
    // The comparison is exact, so the same arithmetic must be done in float; working in double and
    // rounding at the end could differ in the last bit.
    EXPECT_EQ(w[3].y, 0.26f + 0.26f + 0.07f * std::sin(3.0f * 3.1415927f / 3.0f));
    EXPECT_FLOAT_EQ(w[3].y, 0.52f); // sin(pi) is about 0
    EXPECT_NEAR(w[1].y, 0.52f + 0.07f * 0.8660254f, 1e-6f);
}

} // namespace
} // namespace velmark::paint
