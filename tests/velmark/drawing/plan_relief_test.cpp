// The terrain relief: vertex step, colour ramp and shading, contour pieces per cell, and the
// mesh of the chunks in view.
#include "velmark/drawing/plan_relief.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/velmark/plan_fixtures.h"
#include "velmark/plan/plan_transform.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;
using velmark::paint::Call;
using velmark::paint::Colour;
using velmark::paint::Pt;
using velmark::paint::RecordingPainter;
using velmark::paint::Stroke;

constexpr Stroke minor{1.0f, 0x966d848a}, major{1.8f, 0xebafdbe6};

TEST(ReliefVertexStep, KeepsVerticesFivePointsApart) {
    struct Case {
        double scale;
        int step;
    };
    // 2 m samples: 12 px/m puts 24 points between samples; 0.5 px/m one point, so 8 samples
    // make 8 points and 4 samples only 4
    for (const Case &c : {Case{12, 1}, Case{2.5, 1}, Case{2.4, 2}, Case{1.25, 2}, Case{0.5, 8},
                          Case{0.3, 16}, Case{0.1, 32}})
        EXPECT_EQ(relief_vertex_step(c.scale), c.step) << c.scale;
}

TEST(ReliefVertexColour, RampsFromBlueThroughGreenToTanAndFadesAtSeaLevel) {
    struct Case {
        const char *name;
        double h, dx, dy;
        Colour colour;
    };
    const Case cases[] = {
        {"flat land at 0 m is transparent", 0, 0, 0, 0},
        {"+40 m is tan at alpha 204", 40, 0, 0, 0xcc628898},
        {"higher stays tan", 90, 0, 0, 0xcc628898},
        {"-40 m is blue", -40, 0, 0, 0xcc5a331b},
        {"0.75 m is green at half of 204", 0.75, 0, 0, 0x66192d1d},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relief_vertex_colour(c.h, c.dx, c.dy), c.colour) << c.name;
    // a slope at sea level is opaque; one facing the light (up the x axis, lit from -x) is
    // brighter than the one facing away
    const Colour lit = relief_vertex_colour(0, 1, 0), shaded = relief_vertex_colour(0, -1, 0);
    EXPECT_EQ(lit >> 24, 204u);
    EXPECT_EQ(shaded >> 24, 204u);
    EXPECT_GT((lit >> 8) & 0xff, (shaded >> 8) & 0xff);
    EXPECT_GT((lit >> 8) & 0xff, (relief_vertex_colour(0.75, 0, 0) >> 8) & 0xff);
}

TEST(ReliefContours, CellsGiveOnePieceASaddleTwoEveryTwentyFiveMetresBold) {
    const std::array<Pt, 4> square = {Pt{0, 0}, Pt{10, 0}, Pt{10, 10}, Pt{0, 10}};
    struct Case {
        const char *name;
        std::array<double, 4> heights; // top-left, top-right, bottom-right, bottom-left
        std::vector<ContourSegment> want;
    };
    const Case cases[] = {
        {"flat", {0, 0, 0, 0}, {}},
        {"4, 6, 6, 4: one piece at 5 m", {4, 6, 6, 4}, {{{5, 0}, {5, 10}, minor}}},
        {"saddle 4, 6, 4, 6: two pieces",
         {4, 6, 4, 6},
         {{{5, 0}, {10, 5}, minor}, {{5, 10}, {0, 5}, minor}}},
        {"a corner on the level is no crossing", {5, 6, 6, 5}, {}},
        {"0 m is bold", {-1, 1, 1, -1}, {{{5, 0}, {5, 10}, major}}},
        {"below the sea", {-12, -8, -8, -12}, {{{5, 0}, {5, 10}, minor}}},
    };
    for (const Case &c : cases) {
        std::vector<ContourSegment> got;
        cell_contours(c.heights, square, got);
        EXPECT_EQ(got, c.want) << c.name;
    }
    std::vector<ContourSegment> climb;
    cell_contours({-1, 26, 26, -1}, square, climb);
    ASSERT_EQ(climb.size(), 6u); // 0, 5, 10, 15, 20 and 25 m
    for (std::size_t l = 0; l < climb.size(); ++l)
        EXPECT_EQ(climb[l].stroke, l == 0 || l == 5 ? major : minor) << l * 5 << " m";
}

// One sample at (20, 20) m: a chunk with a single peak.
velbase::Terrain one_peak(std::int16_t cm) {
    velbase::Terrain t;
    velbase::set_terrain_sample(t, 10, 10, cm);
    return t;
}

TEST(ReliefMesh, ChunksInViewAtTheirVertexStep) {
    velbase::Terrain t = one_peak(500);
    velbase::set_terrain_sample(t, 5 * 32, 0, 500); // chunk (5, 0): 320 m to the right
    struct Case {
        double scale;
        std::size_t corners; // of chunk (0, 0) alone
    };
    // 12 px/m: 32 x 32 cells; 0.5 px/m: 4 x 4 cells, and the view reaches chunk (5, 0) too
    for (const Case &c : {Case{12, 32 * 32 * 6}, Case{0.5, 2 * 4 * 4 * 6}}) {
        RecordingPainter p;
        paint_terrain_layer(p, view_at(c.scale), t);
        auto meshes = p.of(Call::Triangles);
        ASSERT_EQ(meshes.size(), 1u) << c.scale;
        EXPECT_EQ(meshes[0]->points.size(), c.corners) << c.scale;
    }
    RecordingPainter none;
    EXPECT_TRUE(paint_terrain_layer(none, view_at(12), velbase::Terrain{}).empty());
    EXPECT_TRUE(none.records.empty());
}

TEST(ReliefMesh, APeakShowsItsColourOnFlatLandThatStaysClear) {
    for (auto [cm, colour] : {std::pair{std::int16_t(4000), Colour(0xcc628898)},
                              std::pair{std::int16_t(-4000), Colour(0xcc5a331b)}}) {
        RecordingPainter p;
        const PlanTransform view = view_at(12);
        std::vector<ContourSegment> contours = paint_terrain_layer(p, view, one_peak(cm));
        const auto *mesh = p.of(Call::Triangles).at(0);
        const Pt peak{400 + 20 * 12, 300 + 20 * 12};
        std::size_t at_peak = 0;
        for (std::size_t i = 0; i < mesh->points.size(); ++i) {
            const Pt q = mesh->points[i];
            if (q == peak) {
                ++at_peak;
                EXPECT_EQ(mesh->colours[i], colour) << cm;
            } else if (std::abs(q.x - peak.x) > 24 || std::abs(q.y - peak.y) > 24) {
                // more than a sample away from the peak the land is flat at 0 m
                EXPECT_EQ(mesh->colours[i], 0u) << cm << " at " << q.x << ", " << q.y;
            }
        }
        EXPECT_EQ(at_peak, 6u); // a vertex inside the mesh is a corner of six triangles
        // one piece a level in each of the four cells around the peak: 5 .. 35 m, the peak
        // and the land at 0 m lying on their levels; 25 m bold
        EXPECT_EQ(contours.size(), 4u * 7u) << cm;
        EXPECT_EQ(std::count_if(contours.begin(), contours.end(),
                                [](const ContourSegment &s) { return s.stroke == major; }),
                  4)
            << cm;
    }
}

// Around chunk corners, with heights in every neighbouring chunk, each vertex takes the height
// and slope of `terrain_height` at its place.
TEST(ReliefMesh, VerticesFollowTheHeightsAcrossChunkBorders) {
    velbase::Terrain t;
    for (int row = -40; row < 40; ++row)
        for (int col = -40; col < 40; ++col)
            velbase::set_terrain_sample(t, col, row, std::int16_t((col * 37 + row * 91) % 700));
    const PlanTransform view = view_at(12);
    RecordingPainter p;
    paint_terrain_layer(p, view, t);
    const auto *mesh = p.of(Call::Triangles).at(0);
    ASSERT_EQ(mesh->points.size(), 4u * 32 * 32 * 6); // chunks (-1, -1) to (0, 0)
    for (std::size_t i = 0; i < mesh->points.size(); i += 5) {
        const velbase::Vec2 w = velmark::viewport2d::to_world(view, mesh->points[i]);
        const double x = 2 * std::round(w.x / 2), y = 2 * std::round(w.y / 2);
        auto h = [&](double px, double py) { return velbase::terrain_height(t, px, py); };
        const Colour want = relief_vertex_colour(h(x, y), (h(x + 2, y) - h(x - 2, y)) * 0.25,
                                                 (h(x, y + 2) - h(x, y - 2)) * 0.25);
        ASSERT_EQ(mesh->colours[i], want) << x << ", " << y;
    }
}

} // namespace
