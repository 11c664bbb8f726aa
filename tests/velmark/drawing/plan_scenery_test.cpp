// The scenery layer as recorded: discs in the kinds' colours, dots past 12,000 pieces in view,
// the pieces near the view only, the picked piece's ring and the brush circle.
#include "velmark/drawing/plan_scenery.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/velmark/plan_fixtures.h"
#include "velmark/paint/icons.h"
#include "velmark/drawing/plan_paint.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;
using velmark::paint::Call;
using velmark::paint::Pt;
using velmark::paint::RecordingPainter;
using velmark::paint::Stroke;

// Lays the pieces out 200 to a row, 0.3 m apart, starting at (-30, -20). 12,001 pieces make 60
// full rows and one piece in the next, so they reach x = 29.7 and y = -2. At 10 points a metre the
// plan covers x from -40 to 40 and y from -30 to 30, which keeps every piece in view and makes n
// the count in view as well.
std::vector<Scenery> rows_of(std::size_t n, SceneryKind kind = SceneryKind::RoundTree) {
    std::vector<Scenery> items;
    for (std::size_t i = 0; i < n; ++i)
        items.push_back({kind, {double(i % 200) * 0.3 - 30, double(i / 200) * 0.3 - 20}, 1, 0});
    return items;
}

// Gives the radii in the order the circles were painted, whatever they stand for: discs, dots,
// rings and brush circles all come out as Call::Circle.
std::vector<float> radii(const RecordingPainter &p) {
    std::vector<float> out;
    for (const auto *r : p.of(Call::Circle))
        out.push_back(r->radius);
    return out;
}

TEST(PlanScenery, FullDiscsUpTo12000PiecesInViewAndDotsBeyond) {
    for (std::size_t n : {std::size_t(12000), std::size_t(12001)}) {
        SCOPED_TRACE(n);
        MapDoc doc;
        doc.scenery = rows_of(n);
        RecordingPainter p;
        // With the tool inactive no brush circle is painted, so the circles counted below are the
        // pieces alone.
        paint_scenery(p, view_at(10), PlanState{}, doc, false);
        std::vector<float> r = radii(p);
        ASSERT_EQ(r.size(), n);
        // a round tree of size 1 is 1.6 m across its footprint: 16 points at 10 a metre
        const float each = n == 12000 ? 16.0f : 1.5f;
        EXPECT_EQ(std::count(r.begin(), r.end(), each), long(n));
    }
}

// The limit includes its own edge: -440 is exactly 40 points outside and is drawn, -441 is not.
// The margin holds for each axis on its own, since (439, -339) is drawn although it lies about 55
// points from the plan's corner.
TEST(PlanScenery, OnlyPiecesWithin40PointsOfThePlanAreDrawn) {
    // At 1 point a metre the plan spans x from -400 to 400 and y from -300 to 300.
    struct Case {
        Vec2 at;
        bool drawn;
    };
    const Case cases[] = {{{-440, 0}, true},  {{-441, 0}, false}, {{440, 0}, true},
                          {{0, 340}, true},   {{0, 341}, false},  {{0, -341}, false},
                          {{439, -339}, true}};
    for (const Case &c : cases) {
        MapDoc doc;
        doc.scenery = {{SceneryKind::Rock, c.at, 1, 0}};
        RecordingPainter p;
        paint_scenery(p, view_at(1), PlanState{}, doc, false);
        EXPECT_EQ(p.of(Call::Circle).size(), c.drawn ? 1u : 0u) << c.at.x << ", " << c.at.y;
    }
}

// An idle tool changes every byte of the colour, not just the top one: for the tree 0xe6 becomes
// 0x96 and 0x3f becomes 0x29.
TEST(PlanScenery, DiscsTakeTheirKindsColourBrighterWhileTheToolIsActive) {
    MapDoc doc;
    doc.scenery = {{SceneryKind::RoundTree, {0, 0}, 1, 0}, {SceneryKind::Flowers, {5, 0}, 1, 0}};
    struct Case {
        bool active;
        velmark::paint::Colour tree, flowers;
    };
    PlanState pick; // no brush circle in the way
    pick.scenery.mode = SceneryMode::Pick;
    for (const Case &c :
         {Case{false, 0x96295829, 0x96584185}, Case{true, 0xe63f873f, 0xe68763cc}}) {
        RecordingPainter p;
        paint_scenery(p, view_at(10), pick, doc, c.active);
        auto circles = p.of(Call::Circle);
        // Discs are painted in list order, so circle 0 is the tree and circle 1 the flowers. The
        // assert stops the test before it indexes a shorter list.
        ASSERT_EQ(circles.size(), 2u);
        EXPECT_EQ(circles[0]->fill, c.tree) << c.active;
        EXPECT_EQ(circles[1]->fill, c.flowers) << c.active;
        EXPECT_FALSE(circles[0]->stroke.visible());
    }
    EXPECT_EQ(scenery_colour(SceneryKind::Log), 0xff3c648cu); // the last of the kinds
}

TEST(PlanScenery, DiscRadiusIsTheFootprintClampedTo1_5And60Points) {
    struct Case {
        SceneryKind kind;
        double size, scale;
        float radius;
    };
    // Grass falls below the lower limit and is raised to 1.5, the bush lies between the limits
    // with 0.8 m times 10 = 8 points, and the palm goes over the upper limit and is held at 60.
    const Case cases[] = {{SceneryKind::Grass, 0.3, 1, 1.5f},
                          {SceneryKind::Bush, 1, 10, 8.0f},
                          {SceneryKind::Palm, 4, 10, 60.0f}};
    for (const Case &c : cases) {
        MapDoc doc;
        doc.scenery = {{c.kind, {0, 0}, c.size, 0}};
        RecordingPainter p;
        paint_scenery(p, view_at(c.scale), PlanState{}, doc, false);
        // Comparing the whole list also checks that the piece gives exactly one circle.
        EXPECT_EQ(radii(p), std::vector<float>{c.radius}) << int(c.kind);
    }
}

TEST(PlanScenery, PickedPieceHasARingOutsideItsDisc) {
    struct Case {
        SceneryKind kind;
        double scale;
        float ring;
    };
    // clamp(footprint, 6, 80) + 3
    for (const Case &c : {Case{SceneryKind::RoundTree, 10, 19}, Case{SceneryKind::Grass, 1, 9},
                          Case{SceneryKind::Palm, 50, 83}}) {
        MapDoc doc;
        // The rock comes first so that the picked index 1 has to be looked up in the list; a ring
        // around the wrong piece would show in its centre.
        doc.scenery = {{SceneryKind::Rock, {-5, 0}, 1, 0}, {c.kind, {2, 1}, 1, 0}};
        PlanState plan;
        plan.scenery.picked = 1;
        RecordingPainter p;
        paint_scenery(p, view_at(c.scale), plan, doc, false);
        auto circles = p.of(Call::Circle);
        // Two discs and then the ring, which is painted after both so that neither covers it.
        ASSERT_EQ(circles.size(), 3u);
        EXPECT_EQ(circles[2]->radius, c.ring);
        EXPECT_EQ(circles[2]->stroke, (Stroke{2.0f, 0xffffa06e}));
        EXPECT_EQ(circles[2]->fill, 0u);
        // The map's origin sits at (400, 300) on the plan. At 10 points a metre the piece at (2,
        // 1) has its centre at (420, 310).
        EXPECT_EQ(circles[2]->points[0], (Pt{400 + 2 * float(c.scale), 300 + float(c.scale)}));
    }
    // a pick past the end of the list, as after an undo, draws no ring
    MapDoc doc;
    doc.scenery = {{SceneryKind::Rock, {0, 0}, 1, 0}};
    PlanState plan;
    plan.scenery.picked = 1;
    RecordingPainter p;
    paint_scenery(p, view_at(10), plan, doc, false);
    EXPECT_EQ(p.of(Call::Circle).size(), 1u);
}

TEST(PlanScenery, BrushCircleSaysWhatAPressWouldDo) {
    struct Case {
        const char *name;
        SceneryMode mode;
        bool shift, stroke, active;
        velmark::paint::Colour colour; // 0: no circle
    };
    // Shift turns painting into erasing and takes the erase colour. A stroke in progress changes
    // the colour of Paint, while Erase looks the same with one. Pick mode and an inactive tool
    // leave the circle out even though the cursor is on the plan.
    const Case cases[] = {
        {"paint", SceneryMode::Paint, false, false, true, 0xff96cc5c},
        {"painting", SceneryMode::Paint, false, true, true, 0xff3cc4ff},
        {"shift", SceneryMode::Paint, true, false, true, 0xff6262f0},
        {"erase", SceneryMode::Erase, false, true, true, 0xff6262f0},
        {"pick", SceneryMode::Pick, false, false, true, 0},
        {"another tool", SceneryMode::Paint, false, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlanState plan;
        plan.cursor = Vec2{1, 2};
        plan.scenery.mode = c.mode;
        plan.scenery.shift_held = c.shift;
        // Only the presence of a stroke matters here, so a default one is enough.
        if (c.stroke)
            plan.scenery.stroke.emplace();
        RecordingPainter p;
        // An empty map leaves the brush as the only source of circles.
        paint_scenery(p, view_at(10), plan, MapDoc{}, c.active);
        auto circles = p.of(Call::Circle);
        if (c.colour == 0) {
            EXPECT_TRUE(circles.empty());
            continue;
        }
        // The brush is two circles of one radius and centre: first the outline without a fill,
        // then the faint fill without an outline.
        ASSERT_EQ(circles.size(), 2u);
        for (const auto *r : circles) {
            EXPECT_EQ(r->radius, 120.0f); // 12 m at 10 points a metre
            // The cursor at (1, 2) m is 10 points right and 20 points down from (400, 300).
            EXPECT_EQ(r->points[0], (Pt{410, 320}));
        }
        EXPECT_EQ(circles[0]->stroke, (Stroke{1.5f, c.colour}));
        EXPECT_EQ(circles[0]->fill, 0u);
        EXPECT_EQ(circles[1]->fill, velmark::paint::at_alpha(c.colour, 26));
        EXPECT_FALSE(circles[1]->stroke.visible());
    }
}

TEST(PlanScenery, PlanHintFollowsTheScenerysMode) {
    velmark::editor::Editor editor;
    velmark::intersections::Intersections is;
    velmark::rebuild::Rebuild rebuild;
    PlanState plan;
    plan.scenery.mode = SceneryMode::Pick;
    RecordingPainter p;
    paint_plan_view(p, view_at(10), plan, editor, velmark::ui::PlanTool::Scenery, is, rebuild,
                    plan_roads(editor.doc));
    // The hint is the last text the plan paints, so back() finds it without knowing what other
    // texts there are.
    EXPECT_EQ(p.texts().back(),
              "Click a piece to select it · drag to move it · Del: delete · Esc: let go");
}

} // namespace
