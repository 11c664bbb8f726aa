/*
 * Paints one storey of a small made-up building on a recording painter and checks the records for
 * order, colour, stroke, position and text. `house` builds the building, `inside` picks the storey
 * and tool, and `paint` runs the interior painter and returns its records. The search helpers then
 * pick records out by colour, stroke or exact text, so the colour constants double as names for
 * the drawing steps. Furniture is also painted on its own, and the closing tests check the hint
 * texts, alone and as part of the whole plan view.
 */
#include "velmark/drawing/plan_interior.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/velmark/plan_fixtures.h"
#include "velmark/drawing/plan_paint.h"
#include "velmark/paint/icons.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;
using velmark::paint::Call;
using velmark::paint::Colour;
using velmark::paint::Pt;
using velmark::paint::Record;
using velmark::paint::RecordingPainter;
using velmark::paint::Stroke;

// `first_in` tells the drawing steps apart by colour alone, so these values must stay distinct
// from one another. If two steps shared a colour, the order test would find the earlier one for
// both.
constexpr Colour shade = 0xb2130f0d, floor_fill = 0xff483a34, wood = 0x46152230,
                 wall_below = 0x3225211f, floor_opening = 0xd70c0807, railing = 0xffd0c4be,
                 neighbour_outline = 0x46342f2c, outer_wall = 0xffe4dad6, wall = 0xffe8f0f4,
                 window_pane = 0xfffabe58, stair_fill = 0x1c191817, stair_hole = 0xdc34a9dc,
                 other_column = 0x5a4c4743, column = 0xffd4d0ce, furniture_fill = 0x28181f23,
                 drawn_line = 0xc85264b6, room_name = 0xffeee6e2, header = 0xffece3de,
                 selection = 0xffffa06e;

// A 10 x 8 m house of `stories` custom storeys of 3 m.
Building house(std::uint32_t stories) {
    // The id 7 is the one `inside` looks for. `floors` gets one plan per storey, so tests may
    // index `floors[0]` up to `floors[stories - 1]`, and each is marked custom.
    Building b;
    b.id = 7;
    b.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
    b.stories = stories;
    b.storey_height = 3;
    b.ground_height = 3;
    b.floors.resize(stories);
    for (FloorPlan &f : b.floors)
        f.custom = true;
    return b;
}

// Storeys count from zero: 0 is headed "Ground floor" and 1 "Floor 1". A test that wants the
// building to be missing changes `building` afterwards.
InteriorState inside(std::uint64_t storey, InteriorTool tool = {}) {
    InteriorState in;
    in.building = 7;
    in.storey = storey;
    in.tool = tool;
    return in;
}

// The default centre (5, 4) is the middle of the 10 x 8 m house, which puts that point at (400,
// 300) on screen. Tests with another outline or a close-up pass their own centre and scale.
RecordingPainter paint(const Building &b, const InteriorState &in, double scale = 20,
                       std::optional<Vec2> cursor = {}, Vec2 centre = {5, 4}) {
    PlanState plan;
    plan.interior = in;
    plan.cursor = cursor;
    RecordingPainter p;
    paint_interior(p, view_at(scale, centre), plan, {b});
    return p;
}

// Index of the first record drawn in this colour (fill, stroke, corner or text colour), or -1.
long first_in(const RecordingPainter &p, Colour c) {
    // Records are kept in drawing order, so the index says when something was painted. The fill,
    // the stroke and the first corner colour are compared, whatever the kind of call.
    for (std::size_t i = 0; i < p.records.size(); ++i) {
        const Record &r = p.records[i];
        if (r.fill == c || r.stroke.colour == c || (!r.colours.empty() && r.colours[0] == c))
            return long(i);
    }
    return -1;
}

// Width and colour must both match exactly, which separates marks that share a colour, such as a
// door leaf 2 points wide and a wall line of 3.5.
std::vector<const Record *> stroked(const RecordingPainter &p, Call call, Stroke s) {
    std::vector<const Record *> out;
    for (const Record *r : p.of(call))
        if (r->stroke == s)
            out.push_back(r);
    return out;
}

// Looks for a whole text, not a part of one: "Kitchen" would not match "Kitchen counter".
bool has_text(const RecordingPainter &p, const std::string &text) {
    const std::vector<std::string> texts = p.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(InteriorPaint, NothingAtAllWithoutAStoreyToShow) {
    Building flat = house(1);
    // All three corners lie on the line y = 0, so they enclose no area.
    flat.points = {{0, 0}, {10, 0}, {20, 0}}; // cleans away to no outline
    InteriorState gone = inside(0);
    gone.building = 99;
    struct Case {
        const char *name;
        std::optional<InteriorState> in;
        Building b;
    };
    // Three separate reasons to draw nothing: no interior state, an id that no building has, and
    // an outline that comes to nothing. Even the shade over the map and the header must be left
    // out.
    const Case cases[] = {{"outdoors", std::nullopt, house(1)},
                          {"building gone", gone, house(1)},
                          {"no outline", inside(0), flat}};
    for (const Case &c : cases) {
        PlanState plan;
        plan.interior = c.in;
        RecordingPainter p;
        paint_interior(p, view_at(20, {5, 4}), plan, {c.b});
        EXPECT_TRUE(p.records.empty()) << c.name;
    }
}

TEST(InteriorPaint, StepsComeInTheirDrawingOrder) {
    // Three storeys with the middle one shown, so that there is a storey below to show through and
    // neighbours on both sides.
    Building b = house(3);
    b.floors[0].walls = {{{1, 1}, {4, 1}, {}}};
    b.floors[0].stairs = {{{1.5, 6.5}, 0, 1.1, StairShape::Straight, false}};
    b.floors[0].columns = {{{8, 1}, ColumnShape::Round, 0.4, 0, {}}};
    FloorPlan &f = b.floors[1];
    // This matches the building's outline in shape, but it counts as the storey's own footprint,
    // and without one in these storeys no neighbour outlines would be drawn.
    f.footprint = std::vector<Shape>{{{{0, 0}, {10, 0}, {10, 8}, {0, 8}}}};
    f.rooms = {{{2, 2}, "Kitchen", FloorFinish::Wood, {}}};
    f.voids = {{{7, 5}, {9, 5}, {9, 7}, {7, 7}}};
    f.walls = {{{5, 0}, {5, 5}, {{OpeningKind::Window, 2, 1.2, 1.2, 0.9}}}};
    f.stairs = {{{6, 1.5}, 0, 1.1, StairShape::Straight, false}};
    f.columns = {{{3, 4}, ColumnShape::Square, 0.4, 0, {}}};
    f.furniture = {{FurnitureKind::Table, {2, 3}, 0, 1.6, 0.9}};
    // The wall tool with two points placed puts a line in progress on the plan. The last point is
    // (3, 7) and the pointer is at (5, 7), which gives the "2.00 m" checked at the end.
    InteriorState in = inside(1, {InteriorToolKind::Wall, 0});
    in.drawn_points = {{1, 7}, {3, 7}};
    RecordingPainter p = paint(b, in, 20, Vec2{5, 7});

    struct Step {
        const char *name;
        Colour colour;
    };
    // Only the first record of each colour is compared, so a step may use its colour again later
    // without upsetting the order.
    const Step steps[] = {{"shade", shade},
                          {"floor", floor_fill},
                          {"room finish", wood},
                          {"walls below", wall_below},
                          {"floor opening", floor_opening},
                          {"railing", railing},
                          {"neighbour outlines", neighbour_outline},
                          {"outer walls", outer_wall},
                          {"interior walls", wall},
                          {"window", window_pane},
                          {"stairs", stair_fill},
                          {"holes of the stairs below", stair_hole},
                          {"columns around", other_column},
                          {"columns", column},
                          {"furniture", furniture_fill},
                          {"points being drawn", drawn_line},
                          {"room label", room_name},
                          {"header", header}};
    // Starting at -1 also catches a step that was never drawn: `first_in` returns -1 for it, which
    // is not greater.
    long last = -1;
    for (const Step &s : steps) {
        long at = first_in(p, s.colour);
        EXPECT_GT(at, last) << s.name;
        // The maximum keeps a missing step from pulling the mark back to -1, so the steps after it
        // are still held to the order reached so far.
        last = std::max(last, at);
    }
    const std::vector<std::string> texts = p.texts();
    ASSERT_GE(texts.size(), 2u);
    // The header's two texts close the list. Later tests rely on this when they cut them off the
    // end.
    EXPECT_EQ(texts[texts.size() - 2], "Inside the building · Floor 1");
    EXPECT_EQ(texts.back(), "Esc to leave");
    EXPECT_TRUE(has_text(p, "Kitchen"));
    EXPECT_TRUE(has_text(p, "2.00 m")); // from the last drawn point to the cursor
}

TEST(InteriorPaint, OnlyStoreysThatExistAroundThisOneShowThrough) {
    Building b = house(2);
    b.floors[0].walls = {{{1, 1}, {4, 1}, {}}};
    b.floors[0].stairs = {{{1.5, 6.5}, 0, 1.1, StairShape::Straight, false}};
    b.floors[0].columns = {{{8, 1}, ColumnShape::Round, 0.4, 0, {}}};
    b.floors[1].columns = {{{8, 6}, ColumnShape::Round, 0.4, 0, {}}};
    struct Case {
        std::uint64_t storey;
        bool below_shown;
        std::size_t other_columns;
    };
    // Each storey has just one neighbour here. From the ground floor the column above shows; from
    // the top floor the column below does, along with the walls and stair holes. The storey's own
    // columns use another colour and are not counted.
    for (const Case &c : {Case{0, false, 1}, Case{1, true, 1}}) {
        RecordingPainter p = paint(b, inside(c.storey));
        EXPECT_EQ(first_in(p, wall_below) >= 0, c.below_shown) << c.storey;
        EXPECT_EQ(first_in(p, stair_hole) >= 0, c.below_shown) << c.storey;
        EXPECT_EQ(stroked(p, Call::Polyline, {1.2f, other_column}).size(), c.other_columns)
            << c.storey;
    }
}

TEST(InteriorPaint, NeighbourOutlinesNeedAFootprintOfTheirOwn) {
    const std::vector<Shape> smaller{{{{0, 0}, {6, 0}, {6, 8}, {0, 8}}}};
    struct Case {
        const char *name;
        std::vector<std::size_t> own; // storeys with a footprint of their own
        std::uint64_t storey;
        std::size_t outlines;
    };
    // A neighbour's outline is drawn when either that neighbour or the shown storey has its own
    // footprint. With {1} and storey 1 shown, both neighbours qualify although neither has one,
    // giving 2; with {0} only the lower one does, giving 1.
    const Case cases[] = {{"all on the building's outline", {}, 1, 0},
                          {"this storey its own", {1}, 1, 2},
                          {"only the one below", {0}, 1, 1},
                          {"only the one above", {2}, 1, 1},
                          {"ground floor, its own: above only", {0}, 0, 1},
                          {"top floor, its own: below only", {2}, 2, 1}};
    for (const Case &c : cases) {
        Building b = house(3);
        for (std::size_t s : c.own)
            b.floors[s].footprint = smaller;
        RecordingPainter p = paint(b, inside(c.storey));
        EXPECT_EQ(stroked(p, Call::Polyline, {1.5f, neighbour_outline}).size(), c.outlines)
            << c.name;
    }
}

TEST(InteriorPaint, RoomsGetALabelOnlyWhenTheyShowBigEnough) {
    Building b = house(1);
    // The whole 2 x 2 m floor is one room, so it measures 24 points across at 12 points a metre
    // and 40 at 20, and its area reads 4.0 m².
    b.points = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    Building named = b;
    named.floors[0].rooms = {{{1, 1}, "Hall", FloorFinish::Plain, {}}};
    struct Case {
        const char *name;
        // Held by reference, so `b` and `named` have to outlive the table.
        const Building &b;
        double scale;
        std::vector<std::string> labels;
    };
    const Case cases[] = {{"24 points", b, 12, {}},
                          {"40 points", b, 20, {"4.0 m²"}},
                          {"named, 40 points", named, 20, {"Hall", "4.0 m²"}},
                          {"named, 24 points", named, 12, {}}};
    for (const Case &c : cases) {
        RecordingPainter p = paint(c.b, inside(0), c.scale, {}, {1, 1});
        std::vector<std::string> texts = p.texts();
        // The size is checked first because subtracting 2 from a shorter list would wrap round to
        // a huge number.
        ASSERT_GE(texts.size(), 2u) << c.name;
        texts.resize(texts.size() - 2); // the header
        EXPECT_EQ(texts, c.labels) << c.name;
    }
}

TEST(InteriorPaint, ADoorHingesAtTheSpansStartAndOpensToItsLeft) {
    struct Case {
        const char *name;
        Vec2 a, b;
        Vec2 hinge, free_end, leaf_dir;
    };
    // At 20 points per metre round (5, 4): x = 300 + 20 wx, y = 220 + 20 wy.
    const Case cases[] = {{"west to east", {1, 4}, {9, 4}, {2.5, 4}, {3.5, 4}, {0, 1}},
                          {"east to west", {9, 4}, {1, 4}, {7.5, 4}, {6.5, 4}, {0, -1}}};
    for (const Case &c : cases) {
        Building b = house(1);
        b.floors[0].walls = {{c.a, c.b, {{OpeningKind::Door, 2, 1.0, 2.1, 0}}}};
        RecordingPainter p = paint(b, inside(0));
        auto screen = [](Vec2 w) { return Pt{float(300 + 20 * w.x), float(220 + 20 * w.y)}; };
        const Pt hinge = screen(c.hinge), free_end = screen(c.free_end);
        // The leaf is as long as the door is wide: 1 m, or 20 points. For the first case the hinge
        // is at (350, 300) and the tip at (350, 320).
        const Pt tip{hinge.x + 20 * float(c.leaf_dir.x), hinge.y + 20 * float(c.leaf_dir.y)};
        auto leaves = stroked(p, Call::Line, {2.0f, wall});
        ASSERT_EQ(leaves.size(), 1u) << c.name;
        EXPECT_EQ(leaves[0]->points[0], hinge) << c.name;
        EXPECT_NEAR(leaves[0]->points[1].x, tip.x, 1e-3) << c.name;
        EXPECT_NEAR(leaves[0]->points[1].y, tip.y, 1e-3) << c.name;
        auto swings = stroked(p, Call::Polyline, {1.0f, 0x96888d90});
        ASSERT_EQ(swings.size(), 1u) << c.name;
        // Eleven points make ten segments, running from the free end of the closed door to the tip
        // of the open leaf.
        ASSERT_EQ(swings[0]->points.size(), 11u) << c.name;
        EXPECT_NEAR(swings[0]->points.front().x, free_end.x, 1e-3) << c.name;
        EXPECT_NEAR(swings[0]->points.front().y, free_end.y, 1e-3) << c.name;
        EXPECT_NEAR(swings[0]->points.back().x, tip.x, 1e-3) << c.name;
        EXPECT_NEAR(swings[0]->points.back().y, tip.y, 1e-3) << c.name;
    }
}

TEST(InteriorPaint, SelectingOneFloorOpeningLightsEveryRailing) {
    Building b = house(1);
    // Two square openings with four edges each give the 8 railing lines. Selecting the second one
    // recolours the edges of both.
    b.floors[0].voids = {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}, {{6, 3}, {8, 3}, {8, 5}, {6, 5}}};
    for (std::optional<std::uint64_t> selected :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{1}}) {
        InteriorState in = inside(0);
        in.selected_floor_opening = selected;
        RecordingPainter p = paint(b, in);
        const Colour want = selected ? selection : railing, other = selected ? railing : selection;
        EXPECT_EQ(stroked(p, Call::Line, {2.5f, want}).size(), 8u) << selected.has_value();
        EXPECT_TRUE(stroked(p, Call::Line, {2.5f, other}).empty()) << selected.has_value();
    }
}

TEST(InteriorPaint, FurnitureShowsItsNameOnlyWhereItHasRoom) {
    struct Case {
        double width, depth;
        bool named;
    };
    // At 20 points per metre: the back edge must pass 34 points and the sides 18.
    for (const Case &c : {Case{2.0, 1.0, true}, Case{1.6, 1.0, false}, Case{2.0, 0.85, false},
                          Case{1.75, 0.95, true}}) {
        // At 20 points a metre 1.6 m is 32 points, too narrow, and 0.85 m is 17, too shallow. 1.75
        // x 0.95 m gives 35 and 19, just past both limits.
        RecordingPainter p;
        paint_furniture(p, view_at(20), {FurnitureKind::Counter, {0, 0}, 0.3, c.width, c.depth},
                        0xff96c4de, false);
        EXPECT_EQ(p.texts(), c.named ? std::vector<std::string>{"Kitchen counter"}
                                     : std::vector<std::string>{})
            << c.width << " x " << c.depth;
    }
}

TEST(InteriorPaint, TheBackOfFurnitureIsItsNegativeDepthSide) {
    RecordingPainter p;
    paint_furniture(p, view_at(10), {FurnitureKind::Bed, {0, 0}, 0, 2.0, 1.0}, 0xff96c4de, true);
    auto back = stroked(p, Call::Line, {3.0f, velmark::paint::at_alpha(0xff96c4de, 230)});
    ASSERT_EQ(back.size(), 1u);
    // The bed is centred on (400, 300) and measures 20 x 10 points at this scale, so its back edge
    // lies 5 points towards smaller y and runs 10 points to either side.
    EXPECT_EQ(back[0]->points[0], (Pt{390, 295}));
    EXPECT_EQ(back[0]->points[1], (Pt{410, 295}));
    const Record *rect = p.of(Call::Polygon).at(0);
    EXPECT_EQ(rect->fill, velmark::paint::at_alpha(0xff96c4de, 70));
    EXPECT_EQ(rect->stroke, (Stroke{1.8f, velmark::paint::at_alpha(0xff96c4de, 220)}));
}

TEST(InteriorPaint, TheOpeningToolShowsWhetherItsOpeningFitsTheWallUnderThePointer) {
    using velmark::paint::at_alpha;
    struct Case {
        const char *name;
        InteriorTool tool;
        Vec2 cursor;
        Colour line;
        const char *label;
    };
    // The tool's second number picks the opening, 0 for the door and 1 for the window. The first
    // pointer is 0.1 m off the outer wall along y = 0. The window needs 1.20 m, but its wall from
    // (2, 5) to (3, 5) is 1 m long. The last pointer is 2 m or more from any wall.
    const Case cases[] = {
        {"a door on the outer wall",
         {InteriorToolKind::Opening, 0},
         {5, 0.1},
         0xff96cc5c,
         "Door · 0.95 m"},
        {"a window on a wall too short",
         {InteriorToolKind::Opening, 1},
         {2.5, 5},
         0xff6262f0,
         "Window · 1.20 m"},
        {"nothing over the bare floor", {InteriorToolKind::Opening, 0}, {5, 3}, 0, nullptr}};
    for (const Case &c : cases) {
        Building b = house(1);
        b.floors[0].walls = {{{2, 5}, {3, 5}, {}}};
        RecordingPainter p = paint(b, inside(0, c.tool), 20, c.cursor);
        // the walls are 3 points wide at 20 points per metre: the mark is 4 more than 3.5
        auto marks = p.of(Call::Line);
        // The other lines, such as the walls themselves, are dropped by width. 7.5 has an exact
        // float value, so comparing for equality works.
        std::erase_if(marks, [](const Record *r) { return r->stroke.width != 7.5f; });
        std::vector<std::string> texts = p.texts();
        ASSERT_GE(texts.size(), 3u) << c.name;
        texts.resize(texts.size() - 3); // the room's area and the header
        // Without a wall under the pointer neither the mark nor its label may appear, and the
        // case's line colour plays no part.
        if (!c.label) {
            EXPECT_TRUE(marks.empty()) << c.name;
            EXPECT_TRUE(texts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(marks.size(), 1u) << c.name;
        EXPECT_EQ(marks[0]->stroke.colour, at_alpha(c.line, 150)) << c.name;
        EXPECT_EQ(texts, std::vector<std::string>{c.label}) << c.name;
    }
}

TEST(InteriorPaint, TheHolesOfTheStairsBelowAreDashedRings) {
    Building b = house(2);
    b.floors[0].stairs = {{{1.5, 6.5}, 0, 1.1, StairShape::Straight, false}};
    RecordingPainter p = paint(b, inside(1));
    auto holes = p.of(Call::DashedPolyline);
    // Guards the loop below, which would pass without checking anything if no rings were recorded.
    ASSERT_FALSE(holes.empty());
    for (const Record *r : holes) {
        EXPECT_EQ(r->dash, 6);
        EXPECT_EQ(r->gap, 4);
        EXPECT_EQ(r->stroke, (Stroke{1.6f, stair_hole}));
        EXPECT_EQ(r->points.front(), r->points.back()); // closed on itself
    }
}

TEST(InteriorPaint, ItemsWellOutsideThePlanAreNotDrawn) {
    Building b = house(2);
    // The outline is stretched to 200 m so that the far items still stand inside the building.
    // What leaves them out is then their distance from the view centred on (5, 4), not the floor's
    // edge.
    b.points = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    b.floors[0].walls = {{{2, 2}, {6, 2}, {}}, {{150, 150}, {160, 150}, {}}};
    b.floors[0].columns = {{{4, 4}, ColumnShape::Round, 0.4, 0, {}},
                           {{150, 155}, ColumnShape::Round, 0.4, 0, {}}};
    b.floors[0].furniture = {{FurnitureKind::Table, {6, 6}, 0, 1.6, 0.9},
                             {FurnitureKind::Table, {155, 160}, 0, 1.6, 0.9}};
    b.floors[0].stairs = {{{8, 8}, 0, 1.1, StairShape::Straight, false},
                          {{150, 170}, 0, 1.1, StairShape::Straight, false}};
    RecordingPainter p = paint(b, inside(0));
    EXPECT_EQ(stroked(p, Call::Line, {3.5f, wall}).size(), 1u);
    std::size_t columns = 0, tables = 0, arrows = 0;
    // Each comparison adds 1 or 0. Every kind has one item within a few metres of the centre and
    // one about 150 m away, so each count must be exactly 1.
    for (const Record *r : p.of(Call::Polygon)) {
        columns += r->fill == column;
        tables += r->fill == furniture_fill;
    }
    for (const Record *r : p.of(Call::Line))
        arrows += r->stroke == Stroke{2.0f, outer_wall};
    EXPECT_EQ(columns, 1u);
    EXPECT_EQ(tables, 1u);
    EXPECT_EQ(arrows, 1u);
    // Close in, a wall just beyond the edge still shows its thickness.
    Building near = house(1);
    // At 400 points a metre the second wall's centre line is 1.07 m from the view's centre, or 428
    // points, which is past the edge at 400. Its drawn width is 60, so its near side reaches back
    // to 398 and is still in view.
    near.floors[0].walls = {{{5.85, 0}, {5.85, 8}, {}}, {{5.97, 0}, {5.97, 8}, {}}};
    RecordingPainter close = paint(near, inside(0), 400, {}, {4.9, 4});
    EXPECT_EQ(stroked(close, Call::Line, {60.0f, wall}).size(), 2u); // 1 m each side of the centre
    // Selected items are drawn wherever they are.
    InteriorState in = inside(0);
    // Index 1 is the far wall, which runs from x = 150 to 160. Its line and its "10.00 m" label
    // must appear although the view has not moved.
    in.selected_wall = 1;
    in.selected_furniture = 1;
    RecordingPainter q = paint(b, in);
    EXPECT_EQ(stroked(q, Call::Line, {3.5f, selection}).size(), 1u);
    EXPECT_TRUE(has_text(q, "10.00 m"));
}

TEST(InteriorHint, EachToolTellsWhatItDoes) {
    using K = InteriorToolKind;
    struct Case {
        InteriorTool tool;
        bool drawing;
        const char *text;
    };
    // The texts are compared whole, separators included. For walls, areas and column rows the hint
    // changes once drawing has begun, and adding and cutting an area then share one text.
    const Case cases[] = {
        {{K::Select, 0},
         false,
         "Click a wall, door, window, column or piece of furniture to select it, or the floor of "
         "a room to name it · drag to move · Del: delete · Esc: leave"},
        {{K::Wall, 0},
         false,
         "Click to start a wall · it snaps to corners, wall ends and the outer wall · Esc: leave"},
        {{K::Wall, 0},
         true,
         "Click: next point · Enter / double-click: finish · Shift: 15° steps · Backspace: undo "
         "point · Esc: cancel"},
        {{K::Opening, 1},
         false,
         "Click on a wall to place it · green: fits, red: it would overlap or run off the wall · "
         "Esc: leave"},
        {{K::Stairs, 0},
         false,
         "Click to put the stairs down · they climb to the next floor and cut a hole in it · "
         "green: fits · click stairs already there to select them · Esc: leave"},
        {{K::Furniture, 0},
         false,
         "Click to put it down · it turns to stand against a wall when it is near one (hold "
         "Shift to place it freely) · green: fits · Esc: leave"},
        {{K::Area, 0},
         true,
         "Click: next corner · Enter / double-click: finish · Shift: 15° steps · Backspace: undo "
         "point · Esc: cancel"},
        {{K::Area, 1},
         true,
         "Click: next corner · Enter / double-click: finish · Shift: 15° steps · Backspace: undo "
         "point · Esc: cancel"},
        {{K::Area, 0},
         false,
         "Click the corners of the area to add to this floor and the floors above that share its "
         "shape (hold Shift when finishing: this floor only) · Esc: leave"},
        {{K::Area, 1},
         false,
         "Click the corners of the area to cut out · inside the floor it makes an opening with a "
         "railing, at the edge it changes the shape · applies to the floors above that share the "
         "shape (hold Shift when finishing: this floor only) · Esc: leave"},
        {{K::Column, 0},
         false,
         "Click to put a column down · green: fits · it holds up the floor above, and may stand "
         "under an overhang · Esc: leave"},
        {{K::ColumnRow, 0}, false, "Click where the row starts · Esc: leave"},
        {{K::ColumnRow, 0},
         true,
         "Click where the row ends · the columns are spread evenly between the two points · Esc: "
         "cancel"},
        {{K::Erase, 0}, false, "Click a wall, door or window to delete it · Esc: leave"}};
    for (const Case &c : cases) {
        InteriorState in = inside(0, c.tool);
        // A single placed point is enough to count as drawing.
        if (c.drawing)
            in.drawn_points = {{1, 1}};
        EXPECT_EQ(interior_hint(in), c.text) << int(c.tool.kind) << " " << c.drawing;
    }
}

TEST(InteriorHint, ThePlanShowsTheInteriorOverTheMapAndTheToolsHintLast) {
    velmark::editor::Editor editor;
    // The building must be in the editor's document, since the plan view takes no separate list
    // and the interior state refers to it by id.
    editor.doc.buildings = {house(1)};
    velmark::intersections::Intersections is;
    velmark::rebuild::Rebuild rebuild;
    PlanRoads roads = plan_roads(editor.doc);
    PlanState plan;
    plan.interior = inside(0, {InteriorToolKind::Erase, 0});
    RecordingPainter p;
    // The plan's own tool is Select while the interior tool is Erase. The hint expected below is
    // the one for Erase, so the interior tool decides the text while a storey is open.
    paint_plan_view(p, view_at(20, {5, 4}), plan, editor, velmark::ui::PlanTool::Select, is,
                    rebuild, roads);
    EXPECT_GE(first_in(p, shade), 0);
    EXPECT_TRUE(has_text(p, "Inside the building · Ground floor"));
    // Painting the interior alone ends with the header; here the hint follows it.
    EXPECT_EQ(p.texts().back(), "Click a wall, door or window to delete it · Esc: leave");
}

} // namespace
