/*
 * Checks what the plan view draws by painting small hand-built documents into a RecordingPainter
 * and reading its records back. A record's index is its place in the drawing order, so layering
 * tests compare the index at which each colour first appears, while other tests count calls or
 * compare points, radii and strokes. Expected colours and texts are written out literally, so a
 * changed palette or wording has to be changed here too. Most scenes use view_at(scale), which
 * puts the plan's origin at screen point (400, 300) of an 800 by 600 view.
 */
#include "velmark/drawing/plan_paint.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/velmark/plan_fixtures.h"
#include "velbase/generate/roads/elevation.h"
#include "velmark/drawing/plan_shapes.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;
using velmark::intersections::Intersections;
using velmark::intersections::JunctionPoint;
using velmark::paint::Call;
using velmark::paint::Colour;
using velmark::paint::Pt;
using velmark::paint::Record;
using velmark::paint::RecordingPainter;
using velmark::ui::PlanTool;

// Index of the first record drawn in this colour (fill, stroke or corner colour), or -1.
long first_in(const RecordingPainter &p, Colour c) {
    // Corner colours are compared by their first entry alone, so a mesh that has the colour only
    // at a later corner is not found. The emptiness check must stay ahead of the index, since
    // plain fills and strokes may carry no corner colours.
    for (std::size_t i = 0; i < p.records.size(); ++i) {
        const Record &r = p.records[i];
        if (r.fill == c || r.stroke.colour == c || (!r.colours.empty() && r.colours[0] == c))
            return long(i);
    }
    return -1;
}

TEST(PlanGrid, StepGrowsByTensUntilEightPoints) {
    // An empty step means there is no usable grid for this pair of values.
    struct Case {
        double grid_step, scale;
        std::optional<double> step;
    };
    // A step is kept once step x scale reaches 8, the limit included: 1 at scale 8 stays 1, while
    // 0.5 at scale 12 gives 6 points and grows to 5, or 60 points. In the last case the step
    // climbs from 1e300 to 1e308, still only 0.01 points wide, and the next factor of ten
    // overflows to infinity, so the result is empty rather than an endless search.
    for (const Case &c :
         {Case{1, 12, 1}, Case{1, 5, 10}, Case{1, 0.5, 100}, Case{1, 8, 1}, Case{0.5, 12, 5},
          Case{NAN, 12, {}}, Case{INFINITY, 12, {}}, Case{0, 12, {}}, Case{-1, 12, {}},
          Case{1, NAN, {}}, Case{1, 0, {}}, Case{1e300, 1e-310, {}}})
        EXPECT_EQ(visible_grid_step(c.grid_step, c.scale), c.step)
            << c.grid_step << " at " << c.scale;
}

TEST(PlanGrid, AxesAreBrightAndABrokenStepDrawsNothing) {
    RecordingPainter p;
    paint_grid(p, view_at(12), 1);
    auto lines = p.of(Call::Line);
    // 800 / 12 and 600 / 12 points of view: 67 + 1 and 50 + 1 lines, or one more at the edges.
    EXPECT_GE(lines.size(), 68u + 51u);
    EXPECT_LE(lines.size(), 70u + 53u);
    // Axes are told from ordinary grid lines by width and colour together. With the origin at
    // (400, 300) the upright axis has x = 400 and the level one y = 300, and exactly one of each
    // is expected.
    std::size_t axes = 0;
    for (const Record *r : lines)
        if (r->stroke == velmark::paint::Stroke{1.5f, 0xff7c665a}) {
            ++axes;
            EXPECT_TRUE(r->points[0].x == 400 || r->points[0].y == 300);
        }
    EXPECT_EQ(axes, 2u);
    // Each broken value gets a fresh painter, so records left from the valid grid above cannot
    // hide or fake a result.
    for (double broken : {double(NAN), double(INFINITY), 0.0, -2.0}) {
        RecordingPainter q;
        paint_grid(q, view_at(12), broken);
        EXPECT_TRUE(q.records.empty()) << broken;
    }
}

TEST(PlanBadges, LowClearancesAndBridgesInHillsNearThePlan) {
    using velbase::geom::BridgeInHill;
    using velbase::geom::LowClearance;
    // At 1 point per metre the plan spans x from -400 to 400 and y from -300 to 300.
    std::vector<LowClearance> low = {{1, 0, 2, 0, {0, 0}, 4.5},
                                     {1, 0, 2, 0, {10, 0}, 4.4},
                                     {1, 0, 2, 0, {415, 0}, 3.0},   // 15 outside: drawn
                                     {1, 0, 2, 0, {0, -325}, 3.0}}; // 25 outside: skipped
    // A bridge in a hill gets the same kind of disc with "!" as a low clearance, but a fixed text
    // instead of a height.
    std::vector<BridgeInHill> hills = {{{-20, 5}, 3, 1, 0.4}};
    RecordingPainter p;
    paint_warning_badges(p, view_at(1), {low, hills});
    // The clearance of exactly 4.5 leaves no text, so the limit is strict: 4.4 is warned about and
    // 4.5 is not. Low clearances come before hills, and each badge writes its "!" before its
    // label.
    EXPECT_EQ(p.texts(),
              (std::vector<std::string>{"!", "4.4 m", "!", "3.0 m", "!", "in the hill"}));
    auto discs = p.of(Call::Circle);
    ASSERT_EQ(discs.size(), 3u);
    // The first disc belongs to the 4.4 clearance at (10, 0), which at scale 1 lands on 400 + 10.
    // Its label starts at 423, which is the disc's centre plus its radius of 9 and a gap of 4.
    EXPECT_EQ(discs[0]->points[0], (Pt{410, 300}));
    EXPECT_EQ(discs[0]->radius, 9);
    EXPECT_EQ(discs[0]->fill, 0xff3cc4ffu);
    auto texts = p.of(Call::Text);
    EXPECT_EQ(texts[1]->points[0], (Pt{423, 300}));
    EXPECT_EQ(texts[1]->anchor, velmark::paint::Anchor::LeftCentre);
}

TEST(PlanLabels, CrossingLabels) {
    using velbase::geom::CrossingKind;
    // The overlap is optional because an Overlap crossing can lack its shared stretch; it is then
    // worded as a meeting point. With a stretch from (0, 0) to (3, 4) the label gives its length,
    // 5.0 m.
    struct Case {
        CrossingKind kind;
        std::optional<std::pair<Vec2, Vec2>> overlap;
        const char *text;
    };
    for (const Case &c :
         {Case{CrossingKind::Cross, {}, "Crossing of #3 × #7"},
          Case{CrossingKind::Meet, {}, "Meeting point of #3 × #7 (T-junction or end to end)"},
          Case{CrossingKind::Overlap, std::pair{Vec2{0, 0}, Vec2{3, 4}},
               "Overlap of #3 × #7: 5.0 m shared"},
          Case{CrossingKind::Overlap, {}, "Meeting point of #3 × #7 (T-junction or end to end)"}}) {
        JunctionPoint j;
        j.kind = c.kind;
        j.overlap = c.overlap;
        j.roads = {3, 7};
        EXPECT_EQ(crossing_label(j), c.text);
    }
    EXPECT_EQ(strip_overlap_label({{0, 0}, 2, 5, 3.26}),
              "Roads #2 and #5 merge in 3D: their strips overlap (3.3 m between centre lines) "
              "although the centre lines never meet.");
    // The second argument of the tooltip holds two optional indices, the first into
    // junction_points and the second into strip_overlaps. No index at all, or one past the end of
    // its list, gives no text. This junction sets no kind and is labelled as a crossing.
    Intersections is;
    JunctionPoint j;
    j.point = {10, 0};
    j.roads = {1, 2};
    is.junction_points = {j};
    is.strip_overlaps = {{{-10, 0}, 4, 6, 1.0}};
    EXPECT_EQ(plan_tooltip_text(is, {0, std::nullopt}), "Crossing of #1 × #2");
    EXPECT_EQ(plan_tooltip_text(is, {std::nullopt, 0})->substr(0, 18), "Roads #4 and #6 me");
    EXPECT_EQ(plan_tooltip_text(is, {}), std::nullopt);
    EXPECT_EQ(plan_tooltip_text(is, {5, std::nullopt}), std::nullopt); // a stale index
}

TEST(PlanLabels, HintsFollowTheToolAndItsDraft) {
    EXPECT_EQ(plan_hint(PlanTool::Road, false, SceneryMode::Paint), "Click to start a polyline");
    EXPECT_EQ(plan_hint(PlanTool::Road, true, SceneryMode::Paint),
              "Click: add point · Enter / double-click: finish · Esc: cancel · Backspace: undo "
              "point · Shift: 15° lock");
    EXPECT_EQ(plan_hint(PlanTool::Scenery, false, SceneryMode::Pick),
              "Click a piece to select it · drag to move it · Del: delete · Esc: let go");
    EXPECT_EQ(plan_hint(PlanTool::Pan, false, SceneryMode::Paint), "Drag to pan");
}

TEST(PlanShapes, LabelPointIsTheMiddleOfTheWidestSpan) {
    // An L: wide at the bottom, narrow at the top; the half-way line crosses the wide part.
    velbase::Shape l = {{{0, 0}, {10, 0}, {10, 4}, {2, 4}, {2, 10}, {0, 10}}};
    // Half-way up only the narrow stem; 0.3 of the height crosses the foot, and 0.2, as wide,
    // does not replace it.
    EXPECT_EQ(label_point(l), (Vec2{5, 3}));
    // These three points share y = 1, so the shape has no height and no line across it can have a
    // span. The empty shape must give the same empty answer.
    EXPECT_EQ(label_point({{{0, 1}, {5, 1}, {9, 1}}}), std::nullopt);
    EXPECT_EQ(label_point({}), std::nullopt);
}

TEST(PlanShapes, BuildingsRoofLinesOverlapsAndSelection) {
    MapDoc doc = empty_map_document();
    Building flat;
    flat.id = 5;
    flat.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
    flat.stories = 3;
    // The copy is taken after id, footprint and stories are filled in, so both buildings carry
    // "3F" and differ just in id, roof and position. The shift of 20 keeps the footprints apart.
    Building gable = flat;
    gable.id = 6;
    gable.roof.shape = RoofShape::Gable;
    for (auto &p : gable.points)
        p.x += 20;
    doc.buildings = {flat, gable};
    PlanState plan;
    // Selection and road overlap both refer to buildings by id, not by their place in the
    // document, and here both name the flat one.
    plan.buildings = {5};
    std::vector<std::uint64_t> on_roads = {5};
    RecordingPainter p;
    paint_buildings(p, view_at(4), plan, doc, PlanTool::Select, on_roads);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"3F", "3F"}));
    // The selected building's red overlap fill lies under its blue outline.
    long red = first_in(p, 0x5a15155a), blue = first_in(p, 0xffffa95a);
    // This has to stop the test: with red at -1 the next comparison would pass even though no
    // overlap fill was drawn.
    ASSERT_GE(red, 0);
    EXPECT_GT(blue, red);
    EXPECT_EQ(p.records[blue].stroke.width, 2.5f);
    EXPECT_EQ(p.of(Call::Rect).size(), 4u); // its corners, with the Select tool
    // Only the gable roof draws roof lines.
    std::size_t roof_lines = 0;
    for (const Record *r : p.of(Call::Polyline))
        roof_lines += r->stroke.colour == 0x96101215;
    EXPECT_GT(roof_lines, 0u);
    // Building 5 is still selected here, so the missing corner squares come from the Road tool and
    // not from a lost selection.
    doc.buildings = {flat};
    RecordingPainter q;
    paint_buildings(q, view_at(4), plan, doc, PlanTool::Road, {});
    EXPECT_EQ(first_in(q, 0x96101215), -1);
    EXPECT_TRUE(q.of(Call::Rect).empty());
}

TEST(PlanShapes, KeptBuildingShapesFollowEveryChange) {
    // the shapes kept between frames must never show a footprint or roof that is gone, even
    // when the document changed without a new revision
    MapDoc doc = empty_map_document();
    Building house;
    house.id = 5;
    house.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
    house.roof.shape = RoofShape::Hip;
    doc.buildings = {house};
    PlanState plan;
    // The lambda refers to doc and plan instead of copying them, so each call paints the document
    // as it stands at that moment. The painter is new each time, which keeps the counts of one
    // frame out of the next.
    auto frame = [&] {
        RecordingPainter p;
        paint_buildings(p, view_at(4), plan, doc, PlanTool::Road, {});
        return p;
    };
    auto roof_lines = [](const RecordingPainter &p) {
        std::size_t n = 0;
        for (const Record *r : p.of(Call::Polyline))
            n += r->stroke.colour == 0x96101215;
        return n;
    };
    // The second frame paints an unchanged document, so reused shapes must give the same sequence
    // of calls with the same number of points as freshly built ones.
    RecordingPainter first = frame(), again = frame();
    ASSERT_EQ(again.records.size(), first.records.size());
    for (std::size_t i = 0; i < first.records.size(); ++i) {
        EXPECT_EQ(again.records[i].call, first.records[i].call);
        EXPECT_EQ(again.records[i].points.size(), first.records[i].points.size());
    }
    EXPECT_EQ(roof_lines(first), 4u);
    // One edit to the building and what the next frame must show. Roof lines and outlines are both
    // polylines, so outlines are counted as the polylines left after taking away those in the roof
    // colour.
    struct Change {
        const char *name;
        void (*apply)(Building &);
        std::size_t roof_lines;
        std::size_t outlines;
    };
    // The edits build on one another, so their order matters: the roof made flat in the second
    // step stays flat, which is why the last two expect no roof lines. In the bow tie the edges
    // (0, 0)-(10, 10) and (10, 0)-(0, 10) cross at (5, 5), leaving two triangles and so two
    // outlines.
    const Change changes[] = {
        {"gable", [](Building &b) { b.roof.shape = RoofShape::Gable; }, 2, 1},
        {"flat", [](Building &b) { b.roof.shape = RoofShape::Flat; }, 0, 1},
        {"a bow tie stands as two pieces",
         [](Building &b) {
             b.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
         },
         0, 2},
        {"back to the square",
         [](Building &b) {
             b.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
         },
         0, 1},
    };
    for (const Change &c : changes) {
        c.apply(doc.buildings[0]);
        RecordingPainter p = frame();
        EXPECT_EQ(roof_lines(p), c.roof_lines) << c.name;
        EXPECT_EQ(p.of(Call::Polyline).size() - roof_lines(p), c.outlines) << c.name;
    }
    // a building added in front keeps the others' shapes and draws its own
    Building shed = house;
    shed.id = 9;
    for (auto &p : shed.points)
        p.y += 20;
    doc.buildings.insert(doc.buildings.begin(), shed);
    EXPECT_EQ(roof_lines(frame()), 4u);
}

TEST(PlanShapes, WaterDraftsFillLakesButNeverRivers) {
    PlanState plan;
    // Two fixed points cannot enclose an area, so the lake's fill depends on the cursor being
    // counted as a corner. Circles mark just the fixed points, hence 2 and not 3.
    plan.water_draft = {{0, 0}, {10, 0}};
    plan.cursor = Vec2{5, 8}; // the cursor makes the third point
    RecordingPainter lake;
    paint_water_draft(lake, view_at(4), plan);
    EXPECT_EQ(lake.of(Call::Triangles).size(), 1u);
    EXPECT_EQ(lake.of(Call::Circle).size(), 2u); // not at the cursor
    plan.new_water_river = true;
    RecordingPainter river;
    paint_water_draft(river, view_at(4), plan);
    EXPECT_TRUE(river.of(Call::Triangles).empty());
    EXPECT_EQ(first_in(river, 0x78785e2d), -1); // no closing segment either
}

TEST(PlanView, DrawingOrder) {
    velmark::editor::Editor editor;
    MapDoc &doc = editor.doc;
    doc.polylines = {road(1, {{-30, 0}, {30, 0}}, one_lane(7)),
                     road(2, {{0, -30}, {0, 30}}, one_lane(7))};
    Building b;
    b.id = 3;
    b.points = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    doc.buildings = {b};
    doc.waters = {{4, water_shape::Lake{{{-20, 10}, {-10, 10}, {-10, 20}, {-20, 20}}}, 0, 2}};
    doc.scenery = {{SceneryKind::RoundTree, {5, -20}, 1, 0}};
    Intersections is;
    // The document was filled in directly, so its parts are marked as changed before the
    // intersections are worked out. The two roads cross at the origin, and the junction entry in
    // the order below needs that crossing.
    velbase::mark_changed(editor.history, velbase::all_doc_parts);
    velmark::intersections::update_intersections(is, editor);
    ASSERT_FALSE(is.junction_points.empty());
    PlanState plan;
    // The draft and the selection box are set together so that a single frame contains every layer
    // in the list. The draft also decides which Road hint is expected at the end.
    plan.road_draft = {{5, 5}, {8, 5}};
    plan.box_rect = ScreenRect{10, 10, 50, 50};
    velmark::rebuild::Rebuild rebuild;
    PlanRoads roads = plan_roads(doc);
    RecordingPainter p;
    paint_plan_view(p, view_at(4), plan, editor, PlanTool::Road, is, rebuild, roads);
    ASSERT_FALSE(p.records.empty());
    EXPECT_EQ(p.records[0].call, Call::Rect);
    EXPECT_EQ(p.records[0].fill, 0xff1b1512u);
    const std::vector<std::pair<const char *, Colour>> order = {
        {"grid", 0xff30241e},       {"scenery", 0x96295829},      {"road casing", 0xff98887d},
        {"building", 0xd73d4e8c},   {"lake", 0x6969461e},         {"junction", 0xffa34fff},
        {"road draft", 0x5a1e405a}, {"selection box", 0x2424180d}};
    // Record 0 is the background, so starting from 0 demands that each layer comes strictly after
    // it. A layer that was not drawn gives -1 and fails the same comparison.
    long last = 0;
    for (const auto &[name, c] : order) {
        long at = first_in(p, c);
        EXPECT_GT(at, last) << name;
        last = at;
    }
    // The caption and then the hint are the last texts, and the very last record is a text, so
    // nothing may be painted over them.
    auto texts = p.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "2D · PLAN VIEW");
    EXPECT_EQ(texts.back(), plan_hint(PlanTool::Road, true, SceneryMode::Paint));
    EXPECT_EQ(p.records.back().call, Call::Text);
}

// The relief lies under the grid and the grounds under its contour lines; with the view
// setting off neither the relief nor its contours is drawn.
TEST(PlanView, ReliefUnderTheGridGroundsUnderTheContours) {
    velmark::editor::Editor editor;
    MapDoc &doc = editor.doc;
    velbase::set_terrain_sample(doc.terrain, 3, 3, 1200); // a 12 m peak at (6, 6)
    Ground g;
    g.id = 5;
    g.kind = GroundKind::Sand;
    // The sand square lies well away from the peak at (6, 6).
    g.area = {{{{-20, -20}, {-10, -20}, {-10, -10}, {-20, -10}}}};
    doc.grounds = {g};
    doc.scenery = {{SceneryKind::RoundTree, {5, -20}, 1, 0}};
    Intersections is;
    velmark::rebuild::Rebuild rebuild;
    PlanRoads roads = plan_roads(doc);
    const Colour sand = 0xeb75a1b2, contour = 0x966d848a;
    for (bool relief : {true, false}) {
        PlanState plan;
        plan.terrain_relief = relief;
        RecordingPainter p;
        paint_plan_view(p, view_at(4), plan, editor, PlanTool::Road, is, rebuild, roads);
        // The relief is found by the kind of call, as the first triangles whose first corner is
        // not sand, because grounds are painted as triangles too. Anything added to this scene
        // that paints other triangles would be mistaken for the relief and break the pass with the
        // setting off.
        long mesh = -1;
        for (std::size_t i = 0; i < p.records.size() && mesh < 0; ++i)
            if (p.records[i].call == Call::Triangles && p.records[i].colours[0] != sand)
                mesh = long(i);
        // With the setting off the sand must still be drawn: grounds do not depend on the relief.
        if (!relief) {
            EXPECT_EQ(mesh, -1);
            EXPECT_EQ(first_in(p, contour), -1);
            EXPECT_GT(first_in(p, sand), 0);
            continue;
        }
        long last = 0;
        for (const auto &[name, at] :
             {std::pair{"relief", mesh}, std::pair{"grid", first_in(p, 0xff30241e)},
              std::pair{"ground", first_in(p, sand)}, std::pair{"contour", first_in(p, contour)},
              std::pair{"scenery", first_in(p, 0x96295829)}}) {
            EXPECT_GT(at, last) << name;
            last = at;
        }
    }
}

TEST(PlanView, RoadsTakeTheColoursOfTheMapsOwnMaterials) {
    velmark::editor::Editor editor;
    MapDoc &doc = editor.doc;
    // The strip's 1000 is the id of the material defined below it, and this link is what replaces
    // the plain lane colour.
    doc.polylines = {
        road(1, {{-30, 0}, {30, 0}}, profile_of({strip(StripKind::LaneBoth, 7, 0.2, 1000)}))};
    doc.materials = {{1000, "Red", "Roads", {1.0f, 0.5f, 0.0f}, 1, 0, {}}};
    Intersections is;
    velmark::rebuild::Rebuild rebuild;
    PlanRoads roads = plan_roads(doc);
    RecordingPainter p;
    paint_plan_view(p, view_at(4), PlanState{}, editor, PlanTool::Road, is, rebuild, roads);
    // The material's red 1.0, green 0.5 and blue 0.0 become the bytes ff, 80 and 00, with 0.5 x
    // 255 = 127.5 rounded up to 128. Colours hold alpha, blue, green and red from the highest byte
    // down, so the result reads ff 00 80 ff.
    EXPECT_GE(first_in(p, 0xff0080ff), 0);
    EXPECT_EQ(first_in(p, 0xff50423b), -1); // not the plain lane fill
}

} // namespace

namespace {

TEST(PlanJunctions, SelectionComparesEachAxisAndRoundaboutArrowsClamp) {
    Intersections is;
    JunctionPoint j;
    j.point = {10, 10};
    j.roads = {1, 2};
    is.junction_points = {j};
    struct Case {
        Vec2 selected;
        std::size_t circles;
    };
    // The first selection is off by 0.005 on both axes and still matches. The second is just as
    // close in x but off by 0.02 in y, and one axis too far is enough to reject it. A selected
    // junction is drawn with two circles, the first of radius 7, and an unselected one with a
    // single circle of radius 5.
    for (const Case &c : {Case{{10.005, 9.995}, 2}, Case{{10.005, 10.02}, 1}}) {
        PlanState plan;
        plan.junction = c.selected;
        RecordingPainter p;
        paint_junction_points(p, view_at(4), plan, is);
        auto circles = p.of(Call::Circle);
        ASSERT_EQ(circles.size(), c.circles);
        EXPECT_EQ(circles[0]->radius, c.circles == 2 ? 7 : 5);
    }
    // Arrow size: ring width x scale x 0.25, kept between 3 and 7 points.
    for (auto [scale, size] :
         {std::pair{0.5, 3.0f}, std::pair{4.0, 7.0f}, std::pair{1.0, 1.75f * 2}}) {
        Intersections ra;
        // The ring has an inner radius of 8 and a width of 14. A quarter of the width gives 1.75
        // at scale 0.5, raised to 3; 14 at scale 4, cut to 7; and 3.5 at scale 1, kept as it is.
        ra.junction_nodes = {{{0, 0}, 8, 14, 0.3, 0.2, 4}};
        RecordingPainter p;
        paint_roundabouts(p, view_at(scale), ra, velbase::Traffic::Left);
        auto tris = p.of(Call::Polygon);
        ASSERT_EQ(tris.size(), 8u);
        // Triangle 0 sits at angle 0: its tip lies `size` along the clockwise tangent.
        Pt tip = tris[0]->points[0];
        // Arrows sit on the middle of the ring, at 8 + 14 / 2 = 15 metres from the centre.
        EXPECT_FLOAT_EQ(tip.x, 400 + float((8 + 7) * scale));
        EXPECT_FLOAT_EQ(tip.y, 300 + size) << scale;
    }
}

TEST(PlanMarks, BrushRingsTurnWarmDuringAStroke) {
    velmark::editor::Editor editor;
    Intersections is;
    velmark::rebuild::Rebuild rebuild;
    PlanState plan;
    plan.cursor = Vec2{0, 0};
    PlanRoads roads = plan_roads(editor.doc);
    for (bool running : {false, true}) {
        // Any mode other than no_stroke counts as a running stroke, and 0 is a real mode, so it
        // must not be used to mean "none".
        plan.stroke.mode = running ? 0 : no_stroke;
        RecordingPainter p;
        paint_plan_view(p, view_at(2), plan, editor, PlanTool::Terrain, is, rebuild, roads);
        // Only unfilled circles centred on the cursor's screen point are kept, which leaves other
        // circles in the frame out of the count. The outer ring comes first and the inner one has
        // half its radius.
        std::vector<const Record *> rings;
        for (const Record *r : p.of(Call::Circle))
            if (r->points[0] == (Pt{400, 300}) && r->fill == 0)
                rings.push_back(r);
        ASSERT_EQ(rings.size(), 2u);
        EXPECT_EQ(rings[0]->radius, 60); // 30 m at 2 points per metre
        EXPECT_EQ(rings[0]->stroke.colour, running ? 0xff3cc4ffu : 0xffeee2dcu);
        EXPECT_EQ(rings[1]->radius, 30);
        EXPECT_EQ(rings[1]->stroke.colour, running ? 0x66184e66u : 0x665f5a58u);
    }
}

TEST(PlanRamps, ChevronsEveryTwelveMetresFromFourUphill) {
    Polyline r = road(1, {{0, 0}, {100, 0}, {140, 0}, {240, 0}}, one_lane(7));
    // Overrides run parallel to the segments, so four points need three entries. Raising the
    // middle one to a bridge at 6 forces the road to climb before it and descend after it.
    r.overrides.assign(3, std::nullopt);
    r.overrides[1] = one_lane(7, level::Bridge{6});
    MapDoc doc = empty_map_document();
    doc.polylines = {r};
    // The expected number comes from the road's own height profile, so it follows changes to the
    // grade rules. A sloping piece has a chevron 4 m in and then every 12 m: a 30 m piece holds
    // them at 4, 16 and 28, and (30 - 4) / 12 = 2, plus 1, gives 3. Level pieces and those under 4
    // m add none.
    std::size_t expected = 0;
    velbase::geom::VerticalProfile vp = velbase::geom::road_vertical_profile(r);
    for (const auto &piece : velbase::geom::split_spans_at_grade_breaks(r, vp)) {
        double len = velbase::path_length(piece.path);
        if (std::fabs(piece.end_height - piece.start_height) > 1e-9 && len >= 4)
            expected += std::size_t((len - 4) / 12) + 1;
    }
    // Without a sloping piece the comparison below would be 0 with 0 and prove nothing.
    ASSERT_GT(expected, 0u);
    RecordingPainter p;
    paint_ramp_arrows(p, view_at(1), doc);
    // Each chevron is two strokes, one line call per arm.
    EXPECT_EQ(p.of(Call::Line).size(), 2 * expected);
    // Without a per-segment cross-section a road gets none.
    doc.polylines[0].overrides.clear();
    RecordingPainter q;
    paint_ramp_arrows(q, view_at(1), doc);
    EXPECT_TRUE(q.records.empty());
}

} // namespace

// A hint wider than the plan view keeps whole items: it never ends in half a key.
TEST(PlanView, AHintTooLongForTheViewDropsWholeItemsFromItsEnd) {
    // This hint has five items parted by " · ". A shortened hint loses the separator along with
    // the item, so it never ends in a dangling dot; just when the first item alone is too wide is
    // the text cut inside a word and closed with "…".
    const std::string hint = plan_hint(PlanTool::Road, true, SceneryMode::Paint);
    const std::string four = "Click: add point · Enter / double-click: finish · Esc: cancel · "
                             "Backspace: undo point";
    const std::string two = "Click: add point · Enter / double-click: finish";
    struct Case {
        const char *name;
        std::string room_for; // the view is just wide enough for this text
        std::string want;
    } cases[] = {
        {"it fits whole", hint, hint},
        {"one character short of whole", hint.substr(0, hint.size() - 1), four},
        {"room for four items and a half", four + " · Shift", four},
        {"room for two items and most of a third", two + " · Esc: canc", two},
        {"not even the first item", "Click: add", "Click: ad…"},
    };
    for (const Case &c : cases) {
        RecordingPainter p;
        // The hint has the view's width less 20 to itself. The extra half point keeps a text of
        // exactly the measured width from being dropped through float rounding.
        const float width = p.text_size(12, c.room_for).x + 20 + 0.5f;
        PlanTransform view{{0, 0, width, 600}, {0, 0}, 4};
        paint_caption_and_hint(p, view, hint);
        auto texts = p.texts();
        ASSERT_EQ(texts.size(), 2u) << c.name;
        EXPECT_EQ(texts.back(), c.want) << c.name;
        EXPECT_LE(p.text_size(12, texts.back()).x, width - 20) << c.name;
    }
}
