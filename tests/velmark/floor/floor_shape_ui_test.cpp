// The floor shape and roof sections driven by row events: the building and the history after
// each run of frames, where the roof section shows, and which rows it offers.
#include "velmark/floor/floor_shape_ui.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/velmark/floor/floor_fixture.h"
#include "velbase/generate/buildings/floorshape.h"

namespace velmark::floor_panel {
namespace {

using velbase::Building;
using velbase::RoofShape;
using velmark_test::HouseRig;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A change complete within one frame, such as a click on a button. Only the first flag, a new
// value in this frame, is set; nothing is held, so the rig commits at the end of the same frame.
ShapeEvent pick(ShapeRow row, double v) {
    return {row, v, {true, false, false}, std::nullopt};
}
// The second flag says that the field is still held. The frame counts as busy and the edit stays
// open for the next one.
ShapeEvent drag(ShapeRow row, double v) {
    return {row, v, {true, true, false}, std::nullopt};
}
// The end of a drag: no new value, as the last drag frame has already applied it, and nothing held
// any more, so the commit goes through.
ShapeEvent release(ShapeRow row, double v) {
    return {row, v, {false, false, true}, std::nullopt};
}
// A value entered and finished in the same frame, so it is applied and recorded at once.
ShapeEvent typed(ShapeRow row, double v) {
    return {row, v, {true, false, true}, std::nullopt};
}
// The material id travels in its own optional field; the 0 given to pick is only a filler.
ShapeEvent material(std::optional<velbase::MaterialId> m) {
    ShapeEvent e = pick(ShapeRow::RoofMaterial, 0);
    e.material = m;
    return e;
}

enum class Section { Shape, Roof };

struct Case {
    const char *name;
    Section section;
    std::uint64_t storey;
    viewport2d::FloorSpan span; // left from earlier
    std::vector<std::vector<ShapeEvent>> frames;
    // Applied to a copy of the starting house to get the expected one. The whole building is
    // compared, so a row that also changes something else fails.
    std::function<void(Building &)> change; // from the house as it began
    std::vector<std::string> steps;
};

// Plays each inner list of events as one frame of the rig, then compares the building, the
// recorded steps and the pending edit. Frames matter for the history: two changes in separate
// frames give two steps, and a drag gives one because its frames are busy until the release.
void run(const Case &c) {
    SCOPED_TRACE(c.name);
    HouseRig rig;
    rig.interior().storey = c.storey;
    rig.interior().copy_shape_span = c.span;
    Building expected = rig.house();
    // Worked out before the frames run, from the untouched house.
    c.change(expected);
    for (const std::vector<ShapeEvent> &events : c.frames)
        rig.frame([&](PanelInputs &in) {
            if (c.section == Section::Shape)
                floor_shape_events(in, events);
            else
                roof_events(in, events);
        });
    EXPECT_EQ(rig.house(), expected);
    EXPECT_EQ(rig.steps(), c.steps);
    // Each case has to end with its edit closed, whether it was recorded or changed nothing.
    EXPECT_FALSE(rig.interior().pending_building);
}

TEST(FloorShapeSection, RowEvents) {
    const std::vector<std::string> none;
    // Builds the expected house with the same copy function from velbase, so these cases check
    // which floors are reached and not how a shape is copied.
    auto copy_to = [](std::size_t from, std::vector<std::size_t> to) {
        // Captured by value, because from and to are gone by the time the case runs the returned
        // function.
        return [=](Building &b) { velbase::geom::copy_floor_shape(b, from, to); };
    };
    // Several events in one list share a frame, so GiveShape has to see the count a dial has just
    // set, not the one in the frame's copy. On floor 1 of four, 100 above and 64 below come down
    // to floors 2 and 3 and floor 0. On a floor without its own shape the dial events are ignored,
    // but a span already in the state is still used.
    const Case cases[] = {
        {"two floors above get floor 1's shape",
         Section::Shape,
         1,
         {},
         {{pick(ShapeRow::SpanAbove, 2), pick(ShapeRow::GiveShape, 0)}},
         copy_to(1, {2, 3}),
         {"Copy floor shape"}},
        {"the dials reach no further than the building",
         Section::Shape,
         1,
         {},
         {{pick(ShapeRow::SpanAbove, 100), pick(ShapeRow::SpanBelow, 64),
           pick(ShapeRow::GiveShape, 0)}},
         copy_to(1, {0, 2, 3}),
         {"Copy floor shape"}},
        {"with both dials at 0 there is nothing to give",
         Section::Shape,
         1,
         {},
         {{pick(ShapeRow::GiveShape, 0)}},
         [](Building &) {},
         none},
        {"back to the building's shape",
         Section::Shape,
         1,
         {},
         {{pick(ShapeRow::ResetShape, 0)}},
         [](Building &b) { velbase::geom::reset_floor_shape(b, 1); },
         {"Reset floor shape"}},
        {"a floor on the building's shape has nothing to reset",
         Section::Shape,
         2,
         {},
         {{pick(ShapeRow::ResetShape, 0)}},
         [](Building &) {},
         none},
        {"a floor on the building's shape shows no dials",
         Section::Shape,
         0,
         {},
         {{pick(ShapeRow::SpanAbove, 1), pick(ShapeRow::GiveShape, 0)}},
         [](Building &) {},
         none},
        {"a span left from earlier still gives the shape",
         Section::Shape,
         0,
         {1, 0},
         {{pick(ShapeRow::GiveShape, 0)}},
         copy_to(0, {1}),
         {"Copy floor shape"}},
        {"a dial count that is not a number keeps the count",
         Section::Shape,
         1,
         {1, 0},
         {{pick(ShapeRow::SpanAbove, nan), pick(ShapeRow::GiveShape, 0)}},
         copy_to(1, {2}),
         {"Copy floor shape"}},
    };
    for (const Case &c : cases)
        run(c);
}

TEST(FloorShapeSection, DialsGoIntoTheInteriorStateAndTheButtonCountsWhatTheyReach) {
    HouseRig rig;
    rig.interior().storey = 1;
    rig.frame([](PanelInputs &in) {
        floor_shape_events(in,
                           std::vector{pick(ShapeRow::SpanAbove, 5), pick(ShapeRow::SpanBelow, 3)});
    });
    // Kept as dialled, although floor 1 has only two floors above and one below. The count is cut
    // when it is used, not when it is stored.
    EXPECT_EQ(rig.interior().copy_shape_span, (viewport2d::FloorSpan{5, 3}));
    EXPECT_TRUE(rig.steps().empty());
    // the second-highest of four floors with 2 above: one floor
    Building b = velmark_test::four_storey_house();
    // Above floor 2 there is only floor 3, so 2 becomes 1.
    EXPECT_EQ(shape_reach(b, 2, {2, 0}), (ShapeReach{1, 0}));
    EXPECT_EQ(give_shape_text(1), "Give this shape to 1 other floor");
    EXPECT_EQ(give_shape_text(3), "Give this shape to 3 other floors");
    // Nothing lies above the top floor, so 7 becomes 0; below it are floors 0 to 2, so 9 becomes
    // 3.
    EXPECT_EQ(shape_reach(b, 3, {7, 9}), (ShapeReach{0, 3}));
    // The range 0 to 3 with the giving floor 2 itself left out.
    EXPECT_EQ(span_floors(2, 0, 3), (std::vector<std::size_t>{0, 1, 3}));
    // A range that starts after its end is empty and does not run backwards.
    EXPECT_TRUE(span_floors(2, 3, 1).empty());
}

TEST(RoofSection, RowEvents) {
    const std::vector<std::string> one{"Change"};
    const std::vector<std::string> none;
    // On the top floor the events change the building's own roof, and its material goes to
    // materials.roof while roof.material stays 3. On a lower floor they change the roof stored
    // with that floor, and only where it is open to the sky. An edit that leaves the building
    // equal to what it was records no step, as with a pitch that is not a number. 81.6 is above
    // the limit and becomes 70.
    const Case cases[] = {
        {"the top floor's roof is the building's",
         Section::Roof,
         3,
         {},
         {{pick(ShapeRow::RoofShape, 1)}},
         [](Building &b) { b.roof.shape = RoofShape::Gable; },
         one},
        {"a pitch drag of many frames is one step",
         Section::Roof,
         3,
         {},
         {{drag(ShapeRow::Pitch, 31)},
          {drag(ShapeRow::Pitch, 35)},
          {drag(ShapeRow::Pitch, 40)},
          {release(ShapeRow::Pitch, 40)}},
         [](Building &b) { b.roof.pitch = 40; },
         one},
        {"a pitch is cut to 70 and whole",
         Section::Roof,
         3,
         {},
         {{typed(ShapeRow::Pitch, 81.6)}},
         [](Building &b) { b.roof.pitch = 70; },
         one},
        {"a pitch that is not a number changes nothing",
         Section::Roof,
         3,
         {},
         {{typed(ShapeRow::Pitch, nan)}},
         [](Building &) {},
         none},
        {"an infinite overhang is none",
         Section::Roof,
         3,
         {},
         {{typed(ShapeRow::Overhang, std::numeric_limits<double>::infinity())}},
         [](Building &) {},
         none},
        {"the top floor's overhang",
         Section::Roof,
         3,
         {},
         {{typed(ShapeRow::Overhang, 0.6)}},
         [](Building &b) { b.roof.overhang = 0.6; },
         one},
        {"the top floor's material is the building's roof material",
         Section::Roof,
         3,
         {},
         {{material(1004)}},
         [](Building &b) { b.materials.roof = 1004; },
         one},
        {"ridge across",
         Section::Roof,
         3,
         {},
         {{pick(ShapeRow::RidgeAcross, 1)}},
         [](Building &b) { b.roof.turned = true; },
         one},
        {"a low wall on the open part of the ground floor",
         Section::Roof,
         0,
         {},
         {{typed(ShapeRow::LowWall, 0.5)}},
         [](Building &b) {
             // The ground floor has no roof stored at first. Editing one row stores a complete
             // roof, made of the defaults plus the new value.
             velbase::Roof r = floor_roof_default;
             r.parapet = 0.5;
             b.floors[0].roof = r;
         },
         one},
        {"Gable and back to Flat leaves no roof stored",
         Section::Roof,
         0,
         {},
         {{pick(ShapeRow::RoofShape, 1)}, {pick(ShapeRow::RoofShape, 0)}},
         [](Building &) {},
         {"Change", "Change"}},
        {"a lower floor has no overhang",
         Section::Roof,
         0,
         {},
         {{typed(ShapeRow::Overhang, 1)}},
         [](Building &) {},
         none},
        {"a lower floor's material goes with its roof",
         Section::Roof,
         0,
         {},
         {{material(1002)}},
         [](Building &b) {
             // Unlike on the top floor, the material is part of the floor's stored roof, so
             // setting it alone is enough to store one.
             velbase::Roof r = floor_roof_default;
             r.material = 1002;
             b.floors[0].roof = r;
         },
         one},
        {"a floor covered by the one above has no roof to edit",
         Section::Roof,
         1,
         {},
         {{pick(ShapeRow::RoofShape, 2)}},
         [](Building &) {},
         none},
        {"no such shape",
         Section::Roof,
         3,
         {},
         {{pick(ShapeRow::RoofShape, 7)}},
         [](Building &) {},
         none},
    };
    for (const Case &c : cases)
        run(c);
}

TEST(RoofSection, ADragRecordsNothingUntilItEndsAndAShapeClickAtOnce) {
    HouseRig rig;
    rig.interior().storey = 3;
    for (double pitch : {32.0, 36.0}) {
        rig.frame(
            [&](PanelInputs &in) { roof_events(in, std::vector{drag(ShapeRow::Pitch, pitch)}); });
        EXPECT_TRUE(rig.steps().empty());
        // The drag writes straight to the map in each frame, and only the recording waits.
        EXPECT_DOUBLE_EQ(rig.house().roof.pitch, pitch); // live in the map
    }
    ASSERT_TRUE(rig.interior().pending_building);
    // Still the pitch from before the first drag frame. If each frame replaced it, with 32 here,
    // undo would go back only to the middle of the drag.
    EXPECT_DOUBLE_EQ(rig.interior().pending_building->roof.pitch, 30);
    // The release brings no new value, but its frame is no longer busy, so the whole drag from 30
    // to 36 becomes one step.
    rig.frame([](PanelInputs &in) { roof_events(in, std::vector{release(ShapeRow::Pitch, 36)}); });
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"Change"}));
    rig.frame([](PanelInputs &in) { roof_events(in, std::vector{pick(ShapeRow::RoofShape, 2)}); });
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"Change", "Change"}));
    velbase::undo_edit(rig.editor.history, rig.editor.doc);
    velbase::undo_edit(rig.editor.history, rig.editor.doc);
    // One undo for the shape and one for the pitch give back the entire starting house, not just
    // the two fields.
    EXPECT_EQ(rig.house(), velmark_test::four_storey_house());
}

TEST(RoofSection, ShownOnTheTopFloorAndOverAnOpenPartOfAtLeastASquareMetre) {
    Building b = velmark_test::four_storey_house();
    std::optional<RoofShown> top = roof_shown(b, 3);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->top);
    EXPECT_EQ(top->roof, b.roof);
    std::optional<RoofShown> ground = roof_shown(b, 0);
    ASSERT_TRUE(ground);
    EXPECT_FALSE(ground->top);
    // The ground floor covers 10 x 8 = 80 m² and floor 1 above it 10 x 4 = 40 m², which leaves 40
    // m² open.
    EXPECT_NEAR(ground->open_area, 40, 1e-6);
    // This floor has no roof stored, so the section shows the defaults without writing them to the
    // building.
    EXPECT_EQ(ground->roof, floor_roof_default);
    // Floor 2 has the building's full 10 x 8 m outline, which covers the 10 x 4 m of floor 1
    // completely.
    EXPECT_FALSE(roof_shown(b, 1)); // the floor above covers it
    EXPECT_FALSE(roof_shown(b, 2));
    // 0.5 m² open is too little for a roof
    b.floors[1].footprint = std::vector<velbase::Shape>{{{{0, 0}, {10, 0}, {10, 7.95}, {0, 7.95}}}};
    EXPECT_FALSE(roof_shown(b, 0));
    // one storey: the building's own roof
    b.stories = 1;
    // The list still holds four floor plans; the number of storeys decides which floor is the top
    // one. The footprint of floor 1 no longer counts.
    EXPECT_TRUE(roof_shown(b, 0)->top);

    // In these three calls the first flag is set for the two pitched shapes, the second for Flat
    // and the fourth for Gable, while the third follows the second argument.
    EXPECT_EQ(floor_roof_rows_shown(RoofShape::Flat, true),
              (FloorRoofRows{false, true, true, false}));
    EXPECT_EQ(floor_roof_rows_shown(RoofShape::Gable, false),
              (FloorRoofRows{true, false, false, true}));
    EXPECT_EQ(floor_roof_rows_shown(RoofShape::Hip, true),
              (FloorRoofRows{true, false, true, false}));
}

} // namespace
} // namespace velmark::floor_panel
