// The grounds layer: fill colours, outlines by selection and attachment, the numbered badges of
// a split ground and the "+" markers of empty regions, with their pointer test.
#include "velmark/drawing/plan_grounds.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/velbase/road_block.h"
#include "tests/velmark/plan_fixtures.h"
#include "velmark/drawing/plan_shapes.h"
#include "velmark/plan/plan_transform.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;
using velbase::geom::GroundSurface;
using velbase::geom::ShapeList;
using velmark::paint::Call;
using velmark::paint::Colour;
using velmark::paint::Pt;
using velmark::paint::Record;
using velmark::paint::RecordingPainter;
using velmark::paint::Stroke;

// The bytes run alpha, blue, green, red, with the colour channels already multiplied by alpha: 193
// * 235 / 255 rounds to 178 (b2), 175 gives 161 (a1) and 127 gives 117 (75). Records are compared
// by exact value, so a new expected colour has to be worked out in this form.
constexpr Colour sand_fill = 0xeb75a1b2; // (193, 175, 127) at alpha 235
const Stroke selected_outline{2.5f, 0xffffa95a}, detached_outline{1.0f, 0x46464646};

// One ring and no holes, starting at (x0, y0). The outline checks below compare the first recorded
// point, so they depend on this corner coming first.
velbase::CoordPolygon square(double x0, double y0, double x1, double y1) {
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// The area becomes a list of one polygon, and no material is set, so the fill follows `kind` until
// a test assigns `material` itself.
Ground ground(std::uint64_t id, velbase::CoordPolygon area, bool attached,
              GroundKind kind = GroundKind::Sand) {
    Ground g;
    g.id = id;
    g.kind = kind;
    g.attached = attached;
    g.area = {std::move(area)};
    return g;
}

// Stands in for what a build would hand over. The piece keeps the ground's id, which ties it to
// the document's ground so that the two are not both drawn.
GroundSurface piece_of(const Ground &g) {
    return {velbase::geom::ground_area_shapes(g.area), g.material, g.id, g.attached, g.kind};
}

std::vector<const Record *> outlines(const RecordingPainter &p) {
    return p.of(Call::Polyline);
}

TEST(PlanGrounds, FillsInMaterialOrKindColour) {
    MapDoc doc = empty_map_document();
    // Green 0.5 becomes 128 of 255, then 128 * 235 / 255 = 118 (76), and full red becomes 235
    // (eb). That gives the 0xeb0076eb expected for this material below.
    doc.materials = {{1000, "Red", "Ground", {1.0f, 0.5f, 0.0f}, 1, 0, {}}};
    struct Case {
        const char *name;
        GroundKind kind;
        std::optional<velbase::MaterialId> material;
        Colour fill;
    };
    const Case cases[] = {
        {"sand", GroundKind::Sand, {}, sand_fill},
        {"grass", GroundKind::Grass, {}, 0xeb3a7046},
        {"concrete", GroundKind::Concrete, {}, 0xeb8d9292},
        {"the map's own material", GroundKind::Grass, 1000, 0xeb0076eb},
        {"an unknown material keeps the kind", GroundKind::Sand, 987654, sand_fill},
    };
    for (const Case &c : cases) {
        Ground g = ground(1, square(0, 0, 10, 10), true, c.kind);
        g.material = c.material;
        // No build pieces are passed to the painter here, so the one fill must come from the
        // document's ground.
        doc.grounds = {g};
        RecordingPainter p;
        paint_grounds(p, view_at(4), PlanState{}, doc, {}, {}, false);
        auto fills = p.of(Call::Triangles);
        ASSERT_EQ(fills.size(), 1u) << c.name;
        EXPECT_EQ(fills[0]->colours[0], c.fill) << c.name;
    }
}

// The build's pieces first, then the document's grounds it has not shown yet: a ground that
// the build shows is drawn once, in the build's shape.
TEST(PlanGrounds, PiecesOfTheBuildThenNewGroundsOutlinedBySelection) {
    MapDoc doc = empty_map_document();
    doc.grounds = {ground(1, square(0, 0, 10, 10), true), ground(2, square(20, 0, 30, 10), false),
                   ground(3, square(40, 0, 50, 10), true)};
    // The build's version of ground 1 is a 5 m square where the document has 10 m, so the two
    // shapes differ while sharing an id.
    GroundSurface built = piece_of(doc.grounds[0]);
    built.polygons = {{{{0, 0}, {5, 0}, {5, 5}, {0, 5}}}};
    struct Case {
        const char *name;
        std::optional<std::uint64_t> selected;
        std::vector<std::pair<Pt, Stroke>> outlines; // first point and stroke
    };
    // At 4 points a metre the map origin lands on (400, 300), so x = 20 gives 400 + 80 = 480 and x
    // = 40 gives 560.
    const Pt built_start{400, 300}, detached_start{480, 300}, attached_start{560, 300};
    const Case cases[] = {
        {"nothing selected: only the detached ground", {}, {{detached_start, detached_outline}}},
        {"a selected attached ground",
         1,
         {{built_start, selected_outline}, {detached_start, detached_outline}}},
        {"a selected detached ground", 2, {{detached_start, selected_outline}}},
        {"a selected new ground",
         3,
         {{detached_start, detached_outline}, {attached_start, selected_outline}}},
    };
    for (const Case &c : cases) {
        PlanState plan;
        plan.ground = c.selected;
        RecordingPainter p;
        paint_grounds(p, view_at(4), plan, doc, {}, {built}, false);
        // One fill for the built piece plus one each for grounds 2 and 3. A fourth would mean that
        // ground 1 was painted again from the document.
        EXPECT_EQ(p.of(Call::Triangles).size(), 3u) << c.name;
        auto lines = outlines(p);
        // The counts must match before the loop indexes both lists. The order matters too: the
        // built piece's outline comes before those of the document's grounds, and a selected
        // detached ground gets the selection stroke in place of its own, not both.
        ASSERT_EQ(lines.size(), c.outlines.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i]->points[0], c.outlines[i].first) << c.name;
            EXPECT_EQ(lines[i]->stroke, c.outlines[i].second) << c.name;
        }
    }
}

TEST(PlanGrounds, SplitPiecesCarryNumberedBadges) {
    MapDoc doc = empty_map_document();
    Ground g = ground(1, square(0, 0, 30, 10), true);
    // The first two pieces have their label points at (5, 5) and (25, 5). The last has just two
    // corners and encloses nothing, so it must be passed over without a badge.
    g.issue = velbase::ground_issue::Split{{square(0, 0, 10, 10),
                                            square(20, 0, 30, 10),
                                            {{{40, 0}, {50, 0}}}}}; // a piece with no label point
    doc.grounds = {g};
    RecordingPainter p;
    paint_grounds(p, view_at(4), PlanState{}, doc, {}, {}, false);
    auto badges = p.of(Call::Circle);
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges[0]->points[0], (Pt{400 + 5 * 4, 300 + 5 * 4}));
    EXPECT_EQ(badges[1]->points[0], (Pt{400 + 25 * 4, 300 + 5 * 4}));
    for (const Record *b : badges) {
        EXPECT_EQ(b->radius, 11);
        EXPECT_EQ(b->fill, 0xff54b4ffu);
    }
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"1", "2"}));
    for (const Record *t : p.of(Call::Text))
        EXPECT_TRUE(t->radius == 13 && t->fill == 0xff000000u &&
                    t->anchor == velmark::paint::Anchor::Centre);
}

// The block of four roads closes in one region of about (4..96)^2.
struct EmptyRegions : ::testing::Test {
    // The declaration order counts: `regions` is computed from `doc`, and members are initialised
    // from top to bottom.
    MapDoc doc = velbase::geom::block_of_four_roads();
    ShapeList regions = velbase::geom::ground_regions(doc);
    // A fatal failure here keeps the test body from running, so `label()` can index `regions[0]`
    // and dereference its label point.
    void SetUp() override { ASSERT_EQ(regions.size(), 1u); }
    Vec2 label() const { return *label_point(regions[0]); }
};

TEST_F(EmptyRegions, AMarkerUnlessAGroundOrABuildingHoldsTheLabelPoint) {
    const Vec2 at = label();
    // A 4 m square centred on the label point. It covers a tiny part of the region, which is
    // enough: the point decides, not the area covered.
    Building b;
    b.id = 9;
    b.points = {
        {at.x - 2, at.y - 2}, {at.x + 2, at.y - 2}, {at.x + 2, at.y + 2}, {at.x - 2, at.y + 2}};
    // a piece with a hole around the label point leaves it empty
    GroundSurface holed = piece_of(ground(1, square(10, 10, 90, 90), true));
    // A second ring in the same polygon cuts a 2 m square hole, so the piece surrounds the label
    // point without holding it.
    holed.polygons[0].push_back(
        {{at.x - 1, at.y - 1}, {at.x + 1, at.y - 1}, {at.x + 1, at.y + 1}, {at.x - 1, at.y + 1}});
    struct Case {
        const char *name;
        std::vector<GroundSurface> pieces;
        bool building;
        bool marker;
    };
    const Case cases[] = {
        {"an empty region", {}, false, true},
        {"a ground piece over it",
         {piece_of(ground(1, square(10, 10, 90, 90), true))},
         false,
         false},
        {"the label point in a piece's hole", {holed}, false, true},
        {"a building over the label point", {}, true, false},
    };
    for (const Case &c : cases) {
        MapDoc d = doc;
        if (c.building)
            d.buildings = {b};
        // The regions stay the same in every case; only the pieces and the buildings decide
        // whether the marker survives.
        auto markers = empty_area_markers(regions, c.pieces, d);
        if (!c.marker) {
            EXPECT_TRUE(markers.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(markers.size(), 1u) << c.name;
        EXPECT_EQ(markers[0], (EmptyAreaMarker{0, at.x, at.y})) << c.name;
    }
}

TEST_F(EmptyRegions, MarkersAreDrawnWithTheSelectToolOnlyAndFoundWithinThirteenPoints) {
    const PlanTransform view = view_at(10, {50, 50});
    for (bool select : {false, true}) {
        RecordingPainter p;
        paint_grounds(p, view, PlanState{}, doc, regions, {}, select);
        // The regions are passed in both rounds, so an empty record list shows that the tool flag
        // alone holds back the outlines and the markers.
        if (!select) {
            EXPECT_TRUE(p.records.empty());
            continue;
        }
        const Pt at = to_screen(view, label());
        auto lines = outlines(p);
        // One outline per ring of the region, so a hole would get its own line.
        ASSERT_EQ(lines.size(), regions[0].size());
        EXPECT_EQ(lines[0]->stroke, (Stroke{1.0f, 0x78585f24}));
        auto circles = p.of(Call::Circle);
        // The marker is two circles on one centre, first the dark filled disc and then its rim,
        // with the plus drawn as two lines reaching 4 points each way.
        ASSERT_EQ(circles.size(), 2u);
        EXPECT_TRUE(circles[0]->points[0] == at && circles[0]->radius == 10 &&
                    circles[0]->fill == 0xdc171210u);
        EXPECT_EQ(circles[1]->stroke, (Stroke{1.5f, 0xffbcc94c}));
        auto plus = p.of(Call::Line);
        ASSERT_EQ(plus.size(), 2u);
        EXPECT_EQ(plus[0]->points, (std::vector<Pt>{{at.x - 4, at.y}, {at.x + 4, at.y}}));
        EXPECT_EQ(plus[1]->points, (std::vector<Pt>{{at.x, at.y - 4}, {at.x, at.y + 4}}));
        EXPECT_EQ(plus[0]->stroke, (Stroke{1.8f, 0xffbcc94c}));
    }
    // 13 points at 10 points a metre: 1.3 m
    const Vec2 m = label();
    // 1.29 m is 12.9 points and hits; 1.31 m is 13.1 and misses. A hit returns the marker's own
    // place on the map, not the pointer's. The last check points straight at the label point, but
    // a ground piece covers it, so there is no marker to find.
    EXPECT_EQ(ground_marker_at(doc, regions, {}, view, {m.x + 1.29, m.y}), m);
    EXPECT_EQ(ground_marker_at(doc, regions, {}, view, {m.x, m.y - 1.31}), std::nullopt);
    EXPECT_EQ(ground_marker_at(doc, regions, {piece_of(ground(1, square(10, 10, 90, 90), true))},
                               view, m),
              std::nullopt);
}

} // namespace
