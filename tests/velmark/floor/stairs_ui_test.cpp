// The stairs and opening-in-the-floor sections driven by row events: the shown stair, its copies
// on other floors, the template, the step count, the dials, deleting, and what bad values do.
#include "velmark/floor/stairs_ui.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/velmark/floor/section_rig.h"

namespace velmark::floor_panel {
namespace {

using velbase::Building;
using velbase::Stair;
using velbase::StairShape;
using velmark_test::FloorRig;
using velmark_test::three_storey_house;
using viewport2d::InteriorState;
using viewport2d::InteriorToolKind;

// Stands for a number field gone wrong, and for a storey without a usable height.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

// The flags are changed, held and finished. A typed value is changed and finished in one frame, so
// it is written and recorded together.
StairsEvent typed(StairsRow row, double v) {
    return {row, v, {true, false, true}};
}
// Writes the value but leaves the edit open; without a later release or another edit no step
// appears.
StairsEvent drag(StairsRow row, double v) {
    return {row, v, {true, true, false}};
}
// The field has the focus, but its value was not changed by the user. The number is only what the
// field shows, so it must not be written back.
StairsEvent held(StairsRow row, double v) {
    return {row, v, {false, true, false}};
}
// Ends the edit without changing the value. A step is due only if an earlier frame changed
// something.
StairsEvent release(StairsRow row, double v) {
    return {row, v, {false, false, true}};
}
StairsEvent click(StairsRow row, double v = 0) {
    return {row, v, clicked_row};
}

// A straight stair 1.1 m wide near the front wall, climbing along +x.
const Stair front_stair{{2, 1.2}, 0, 1.1, StairShape::Straight, false};

// The stair on the ground floor and its copy on floor 1, the ground floor's one selected.
FloorRig stair_rig(const Stair &stair = front_stair) {
    // Equal stairs at the same place on neighbouring floors count as copies of each other. Floor 2
    // gets none, as the run of copies ends at floor 1.
    Building b = three_storey_house();
    b.floors[0].stairs = {stair};
    b.floors[1].stairs = {stair};
    FloorRig rig(b);
    rig.interior().selected_stairs = 0;
    return rig;
}

// One call is one frame of the section, so a drag needs a call for each of its frames. Shift keeps
// an edit to the shown floor.
void run(FloorRig &rig, const std::vector<StairsEvent> &events, bool shift = false) {
    rig.frame([&](PanelInputs &in) { stairs_frame(in, events, shift); });
}

TEST(StairsText, StepsFollowTheStoreyHeight) {
    struct Case {
        double height;
        const char *text;
    };
    // 3 m in 17 steps is 17.6 cm each, and 3.2 m in 18 is 17.8 cm. At 1800 m the count stops at
    // 1000 and the steps grow instead: 1800 / 1000 is 180 cm. Zero and NaN must be caught before
    // the division.
    const Case cases[] = {
        {3.0, "17 steps · 17.6 cm each"},
        {0.3, "2 steps · 15.0 cm each"},
        {3.2, "18 steps · 17.8 cm each"},
        // ten thousand risers' worth is built with the most a stair takes
        {1800, "1000 steps · 180.0 cm each"},
        {0, "This floor has no height: no steps."},
        {nan, "This floor has no height: no steps."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stair_steps_text(c.height), c.text) << c.height;
}

TEST(StairsText, TheTemplatesSpanIsCutToTheFloorsThereAre) {
    struct Case {
        std::uint32_t stories;
        std::uint64_t storey;
        viewport2d::FloorSpan span;
        const char *counts;
    };
    // A stair needs a floor above to lead to, so the top floor takes none. In a house of three,
    // placing on floor 0 leaves only floor 1 above, and 7 is cut to 1. On the top floor the number
    // above would come to 3 - 2 - 2 = -1 and must show as 0, not wrap round. Below, the limit is
    // the storey's own index: 9 becomes 4 on floor 4.
    const Case cases[] = {
        {3, 0, {7, 0}, "1 above and 0 below"},
        {3, 0, {0, 4}, "0 above and 0 below"},
        {10, 4, {2, 9}, "2 above and 4 below"},
        {3, 2, {5, 5}, "0 above and 2 below"}, // the top floor
        {1, 0, {3, 3}, "0 above and 0 below"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stairs_span_text(c.stories, c.storey, c.span),
                  fmt::format("Will go on this floor, {}. Add up the lit numbers; they are floors.",
                              c.counts))
            << c.counts;
}

TEST(StairsSection, RowEventsOnASelectedStairAndItsCopy) {
    struct Case {
        const char *name;
        // The outer list holds frames, the inner one the events of each frame.
        std::vector<std::vector<StairsEvent>> frames;
        bool shift;
        // Applied to a copy of the starting house to build the expected one, so a case names only
        // what differs and everything else is checked as unchanged.
        std::function<void(Building &)> change; // from the house as it began
        std::vector<std::string> steps;
        std::optional<std::string> message;
    };
    const std::vector<std::string> change{"Change"}, none{};
    const std::optional<std::string> misfit = stairs_misfit_text;
    // Makes a change that does the same to the ground floor's stair and its copy. The function is
    // captured by value, as the returned one is called long after this call has ended.
    auto both = [](std::function<void(Stair &)> f) {
        return [f](Building &b) {
            f(b.floors[0].stairs[0]);
            f(b.floors[1].stairs[0]);
        };
    };
    // A width below the least is raised to 0.7, while one that does not fit is refused and leaves
    // a message. A NaN or an unknown shape is dropped in silence. Direction is given in degrees
    // and stored in radians, so 90 becomes pi / 2. At 180 the stair would climb from x = 2 towards
    // lower x and meet the wall.
    const Case cases[] = {
        {"a typed width changes both copies",
         {{typed(StairsRow::Width, 1.5)}},
         false,
         both([](Stair &s) { s.width = 1.5; }),
         change,
         {}},
        {"with Shift only this floor's",
         {{typed(StairsRow::Width, 1.5)}},
         true,
         [](Building &b) { b.floors[0].stairs[0].width = 1.5; },
         change,
         {}},
        {"a width drag of three frames is one step",
         {{drag(StairsRow::Width, 1.2)},
          {drag(StairsRow::Width, 1.3)},
          {release(StairsRow::Width, 1.3)}},
         false,
         both([](Stair &s) { s.width = 1.3; }),
         change,
         {}},
        {"a width under the least is 0.7",
         {{typed(StairsRow::Width, 0.1)}},
         false,
         both([](Stair &s) { s.width = 0.7; }),
         change,
         {}},
        {"a width past the storey is refused with a sentence",
         {{typed(StairsRow::Width, 10)}},
         false,
         [](Building &) {},
         none,
         misfit},
        {"a width that is not a number changes nothing",
         {{typed(StairsRow::Width, nan)}},
         false,
         [](Building &) {},
         none,
         {}},
        {"direction 90 turns both",
         {{typed(StairsRow::Direction, 90)}},
         false,
         both([](Stair &s) { s.angle = pi / 2; }),
         change,
         {}},
        {"direction 180 would run through the wall",
         {{typed(StairsRow::Direction, 180)}},
         false,
         [](Building &) {},
         none,
         misfit},
        {"Turn 90° adds a quarter turn",
         {{click(StairsRow::Turn)}},
         false,
         both([](Stair &s) { s.angle = quarter_turn; }),
         change,
         {}},
        {"the L shape",
         {{click(StairsRow::Shape, 1)}},
         false,
         both([](Stair &s) { s.shape = StairShape::Turn; }),
         change,
         {}},
        {"a shape byte out of range changes nothing",
         {{click(StairsRow::Shape, 7)}},
         false,
         [](Building &) {},
         none,
         {}},
        {"a field only focused records nothing",
         {{held(StairsRow::Width, 1.1)}, {release(StairsRow::Width, 1.1)}},
         false,
         [](Building &) {},
         none,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloorRig rig = stair_rig();
        // Taken before any frame runs, since the frames edit the rig's house directly.
        Building want = rig.house();
        c.change(want);
        for (const auto &events : c.frames)
            run(rig, events, c.shift);
        EXPECT_EQ(rig.house(), want);
        EXPECT_EQ(rig.steps(), c.steps);
        EXPECT_EQ(rig.interior().message, c.message);
        // No edit may stay open after the last frame, refused ones included, or the next edit
        // would be recorded together with it.
        EXPECT_FALSE(rig.interior().pending_building);
        // the next stairs are placed like the edited ones, wherever they fitted
        if (c.steps == change)
            EXPECT_EQ(rig.interior().stairs_template.width, want.floors[0].stairs[0].width);
    }
}

TEST(StairsSection, ADragIsOneStepAfterTheRelease) {
    FloorRig rig = stair_rig();
    const Building before = rig.house();
    run(rig, {drag(StairsRow::Width, 1.4)});
    run(rig, {drag(StairsRow::Width, 1.6)});
    EXPECT_TRUE(rig.steps().empty());
    // The copy follows during the drag and not only on release.
    EXPECT_EQ(rig.house().floors[1].stairs[0].width, 1.6);
    ASSERT_TRUE(rig.interior().pending_building);
    // The house as it was before the first drag frame. If each frame renewed it, undo would go
    // back to 1.4 and not to the original width.
    EXPECT_EQ(*rig.interior().pending_building, before);
    run(rig, {release(StairsRow::Width, 1.6)});
    EXPECT_EQ(rig.steps(), std::vector<std::string>{"Change"});
    // One undo takes back the whole drag, on both floors.
    velbase::undo_edit(rig.editor.history, rig.editor.doc);
    EXPECT_EQ(rig.house(), before);
}

TEST(StairsSection, AStoredAngleIsWrittenOnlyWhenTheUserChangesIt) {
    // a full turn shows as 0°; the field held without a change must not store 0 rad
    for (double angle : {2 * pi, -pi / 2, 7.5 * pi}) {
        SCOPED_TRACE(angle);
        Stair s = front_stair;
        s.angle = angle;
        FloorRig rig = stair_rig(s);
        const Building before = rig.house();
        // 7.5 pi is three full turns and 270° more, and -pi / 2 also shows as 270°. Turning the
        // shown number back into radians would give 3 pi / 2 in both cases, a different stored
        // value with the same look.
        const double shown = angle_degrees(angle);
        run(rig, {held(StairsRow::Direction, shown)});
        run(rig, {release(StairsRow::Direction, shown)});
        // A frame without events after the release, to catch an edit that is closed late.
        run(rig, {});
        EXPECT_EQ(rig.house(), before);
        EXPECT_TRUE(rig.steps().empty());
    }
}

TEST(StairsSection, FourQuarterTurnsShowTheFirstDirectionAgain) {
    for (double start : {0.0, 1.0, -2.5}) {
        Stair s{{5, 4}, start, 1.1, StairShape::Straight, false};
        const double first = angle_degrees(start);
        // The angle is left to grow past a full turn, so angle_degrees has to bring it back into
        // range. The sums pick up rounding errors, hence the tolerance.
        for (int i = 0; i < 4; ++i)
            s.angle += quarter_turn;
        EXPECT_NEAR(angle_degrees(s.angle), first, 1e-9) << start;
    }
    // A full turn is 0 and never 360, and a turn back counts from the other side: 360 - 90 = 270.
    EXPECT_EQ(angle_degrees(2 * pi), 0);
    EXPECT_EQ(angle_degrees(-pi / 2), 270);
}

TEST(StairsSection, TheTemplateTakesTheValuesAndTheDocumentNothing) {
    FloorRig rig(three_storey_house());
    // With the stairs tool in hand and no stair selected, the rows edit the template for the next
    // stair.
    rig.interior().tool = {InteriorToolKind::Stairs, 0};
    const Building before = rig.house();
    // Five events in one frame, each working on the result of those before it. Shape 2 is the U,
    // and TurnRight 1 sets the flag.
    run(rig, {typed(StairsRow::Width, 1.5), click(StairsRow::Shape, 2), click(StairsRow::Turn),
              click(StairsRow::TurnRight, 1), click(StairsRow::Above, 7)});
    const InteriorState &in = rig.interior();
    EXPECT_EQ(in.stairs_template, (Stair{{0, 0}, quarter_turn, 1.5, StairShape::U, true}));
    // The 7 is stored uncut although the house has three floors. Only the text and the placing
    // have to respect what the house offers.
    EXPECT_EQ(in.stairs_span, (viewport2d::FloorSpan{7, 0}));
    EXPECT_EQ(rig.house(), before);
    EXPECT_TRUE(rig.steps().empty());
    EXPECT_FALSE(in.pending_building);
}

TEST(StairsSection, TheShownStairIsTheSelectedOneOrElseTheTemplate) {
    FloorRig rig = stair_rig();
    // The template's span differs on purpose from the selected stair's, so mixing the two up would
    // show.
    rig.interior().stairs_span = {3, 1};
    ShownStair selected = shown_stair(rig.house(), rig.interior());
    EXPECT_EQ(selected.index, 0u);
    EXPECT_EQ(selected.span, (viewport2d::FloorSpan{1, 0})); // its copy on floor 1
    // The floor has a single stair, so index 4 names none. The section stays visible and falls
    // back to the template and its span.
    rig.interior().selected_stairs = 4;
    ShownStair stale = shown_stair(rig.house(), rig.interior());
    EXPECT_FALSE(stale.index);
    EXPECT_EQ(stale.stair, rig.interior().stairs_template);
    EXPECT_EQ(stale.span, (viewport2d::FloorSpan{3, 1}));
    EXPECT_TRUE(stairs_section_shown(rig.interior()));
    rig.interior().selected_stairs.reset();
    EXPECT_FALSE(stairs_section_shown(rig.interior()));
}

TEST(StairsSection, TheDialsSpreadASelectedStair) {
    Building b = three_storey_house();
    b.floors[0].stairs = {front_stair};
    FloorRig rig(b);
    rig.interior().selected_stairs = 0;
    // The dial's new count is 1 floor above, so a copy goes onto floor 1. The selected stair
    // itself is not touched.
    run(rig, {click(StairsRow::Above, 1)});
    EXPECT_EQ(rig.house().floors[1].stairs, std::vector<Stair>{front_stair});
    EXPECT_EQ(rig.steps(), std::vector<std::string>{"Change stairs on other floors"});
    EXPECT_FALSE(rig.interior().message);

    // an opening in floor 1 where the copy would stand
    b.floors[1].voids = {{{3, 0.5}, {4, 0.5}, {4, 2}, {3, 2}}};
    // The opening spans x from 3 to 4 and y from 0.5 to 2, across the path of a stair that climbs
    // from (2, 1.2) along +x. A copy that does not fit is left out, and the message names the
    // floor.
    FloorRig blocked(b);
    blocked.interior().selected_stairs = 0;
    run(blocked, {click(StairsRow::Above, 1)});
    EXPECT_TRUE(blocked.house().floors[1].stairs.empty());
    EXPECT_EQ(blocked.interior().message,
              "They did not fit on the Floor 1: something is in the way.");
}

TEST(StairsSection, DeleteTakesTheCopiesUnlessShiftIsHeld) {
    for (bool shift : {false, true}) {
        FloorRig rig = stair_rig();
        run(rig, {click(StairsRow::Delete)}, shift);
        EXPECT_TRUE(rig.house().floors[0].stairs.empty());
        // With Shift only the shown floor's stair goes. Without it the equal stair on floor 1 goes
        // as well, still as a single step.
        EXPECT_EQ(rig.house().floors[1].stairs.size(), shift ? 1u : 0u);
        EXPECT_EQ(rig.steps(), std::vector<std::string>{"Delete stairs"});
    }
}

TEST(StairsSection, AnOpenEditIsRecordedBeforeADelete) {
    FloorRig rig = stair_rig();
    // The drag is never released, so its edit is still open when the delete arrives.
    run(rig, {drag(StairsRow::Width, 1.5)});
    run(rig, {click(StairsRow::Delete)});
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"Change", "Delete stairs"}));
    velbase::undo_edit(rig.editor.history, rig.editor.doc);
    // Undoing the delete alone must bring back the stair 1.5 wide. Had the open drag been merged
    // into the delete, it would return at 1.1.
    EXPECT_EQ(rig.house().floors[1].stairs[0].width, 1.5);
}

TEST(FloorOpeningSection, AreaAndDelete) {
    Building b = three_storey_house();
    // 2 m by 3 m, the 6.0 m² in the text below. The same outline on floors 1 and 2 makes the two
    // openings copies, as with stairs.
    const velbase::Ring hole{{2, 2}, {4, 2}, {4, 5}, {2, 5}};
    b.floors[1].voids = {hole};
    b.floors[2].voids = {hole};
    for (bool shift : {false, true}) {
        FloorRig rig(b);
        rig.interior().storey = 1;
        rig.interior().selected_floor_opening = 0;
        std::optional<double> area = floor_opening_area(rig.house(), rig.interior());
        ASSERT_TRUE(area);
        EXPECT_EQ(floor_opening_text(*area), "6.0 m² · you can see the floor below through it, "
                                             "and there is a railing round it");
        rig.frame([&](PanelInputs &in) { floor_opening_delete(in, shift); });
        EXPECT_TRUE(rig.house().floors[1].voids.empty());
        // The copy above follows the same rule as a stair's: it goes too unless Shift is held.
        EXPECT_EQ(rig.house().floors[2].voids.size(), shift ? 1u : 0u);
        EXPECT_EQ(rig.steps(), std::vector<std::string>{"Delete opening in floor"});
    }
    FloorRig rig(b);
    // Index 0 into an empty list has to give no area, just like a storey that does not exist.
    rig.interior().selected_floor_opening = 0; // the ground floor has none
    EXPECT_FALSE(floor_opening_area(rig.house(), rig.interior()));
    rig.interior().storey = 7; // no such floor
    EXPECT_FALSE(floor_opening_area(rig.house(), rig.interior()));
}

TEST(StairsSection, DrawnWithoutInputAFullTurnStaysAsStored) {
    // a stair turned a full turn, and one a quarter turn back, show as 0° and 270°
    for (double angle : {2 * pi, -pi / 2}) {
        SCOPED_TRACE(angle);
        Stair s = front_stair;
        s.angle = angle;
        Building b = three_storey_house();
        b.floors[0].stairs = {s};
        b.floors[1].stairs = {s};
        b.floors[1].voids = {{{6, 5}, {8, 5}, {8, 7}, {6, 7}}};
        // The same stored angle is drawn in two ways: here as a selected stair, then as the
        // template while placing. Both show it in degrees, and neither may write the shown value
        // back.
        InteriorState selected;
        selected.selected_stairs = 0;
        velmark_test::expect_quiet_passes(b, selected);
        InteriorState placing;
        placing.tool = {InteriorToolKind::Stairs, 0};
        placing.stairs_template.angle = angle;
        velmark_test::expect_quiet_passes(b, placing);
        InteriorState opening;
        // The opening lies in floor 1, so the storey has to be set for the index to name it.
        opening.storey = 1;
        opening.selected_floor_opening = 0;
        velmark_test::expect_quiet_passes(b, opening);
    }
}

} // namespace
} // namespace velmark::floor_panel
