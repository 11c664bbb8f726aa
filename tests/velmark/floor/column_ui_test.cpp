// The column and furniture sections driven by row events: the shown item and its rows, copies on
// other floors, the templates, the kind presets, deleting, and what bad values do.
#include "velmark/floor/column_ui.h"

#include <functional>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/velmark/floor/section_rig.h"

namespace velmark::floor_panel {
namespace {

using velbase::Building;
using velbase::Column;
using velbase::ColumnShape;
using velbase::Furniture;
using velbase::FurnitureKind;
using velmark_test::FloorRig;
using velmark_test::InteriorState;
using velmark_test::three_storey_house;
using viewport2d::InteriorTool;
using viewport2d::InteriorToolKind;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;
const std::vector<std::string> change{"Change"}, none{};

// A complete edit in one event: a single frame with it is expected to change the value and record
// the step.
ColumnEvent typed(ColumnRow row, double v) {
    return {row, v, {true, false, true}, std::nullopt};
}
// A field that has the focus but was not changed. It carries the shown value, which must not be
// taken for an edit.
ColumnEvent held(ColumnRow row, double v) {
    return {row, v, {false, true, false}, std::nullopt};
}
ColumnEvent click(ColumnRow row, double v = 0) {
    // For buttons and choices. The value is the chosen index or count; a material does not go
    // there but into the event's last field, which the tests fill in themselves.
    return {row, v, clicked_row, std::nullopt};
}
FurnitureEvent typed(FurnitureRow row, double v) {
    return {row, v, {true, false, true}};
}
FurnitureEvent held(FurnitureRow row, double v) {
    return {row, v, {false, true, false}};
}
FurnitureEvent click(FurnitureRow row, double v = 0) {
    return {row, v, clicked_row};
}

const Column pillar{{5, 4}, ColumnShape::Round, 0.5, 0, std::nullopt};

// The pillar on all three floors, the ground floor's one selected; a second column 1 m beside
// it on the ground floor only.
FloorRig column_rig() {
    // The same pillar stands at the same place on each floor, which makes the three copies of one
    // another. Its neighbour at (6, 4) leaves a gap of 0.5 m between two columns 0.5 m wide: a
    // size of 0.8 still fits, a size of 2 reaches into it.
    Building b = three_storey_house();
    for (velbase::FloorPlan &f : b.floors)
        f.columns = {pillar};
    b.floors[0].columns.push_back({{6, 4}, ColumnShape::Round, 0.5, 0, std::nullopt});
    FloorRig rig(b);
    rig.interior().selected_column = 0;
    return rig;
}

// All the events go into one frame, in their order. Without Shift an edit also reaches the copies
// on other floors.
void run(FloorRig &rig, const std::vector<ColumnEvent> &events, bool shift = false) {
    rig.frame([&](PanelInputs &in) { columns_frame(in, events, shift); });
}
void run(FloorRig &rig, const std::vector<FurnitureEvent> &events) {
    rig.frame([&](PanelInputs &in) { furniture_frame(in, events); });
}

// Each case writes its expected result as a change to a copy of the house, so anything else that
// moved, such as the neighbour or another floor, fails the comparison.
TEST(ColumnSection, RowEventsOnASelectedColumnAndItsCopies) {
    struct Case {
        const char *name;
        std::vector<ColumnEvent> events;
        bool shift;
        std::function<void(Building &)> change;
        std::vector<std::string> steps;
        std::optional<std::string> message;
    };
    // Applies a change to column 0 of each floor, which is the pillar; the neighbour is column 1.
    // The function is captured by value because the returned one is called long after this call
    // has ended.
    auto all = [](std::function<void(Column &)> f) {
        return [f](Building &b) {
            for (velbase::FloorPlan &p : b.floors)
                f(p.columns[0]);
        };
    };
    ColumnEvent material = click(ColumnRow::Material);
    material.material = 3;
    // A size of 2 is tried floor by floor. Floors 1 and 2 have no neighbour and take it, the
    // ground floor keeps 0.5, and as something changed there is no message. With Shift only the
    // ground floor is tried, so nothing changes and the message explains why. Values below the
    // least size are raised to it, while a NaN is ignored.
    const Case cases[] = {
        {"a typed size changes all three",
         {typed(ColumnRow::Size, 0.8)},
         false,
         all([](Column &c) { c.size = 0.8; }),
         change,
         {}},
        {"with Shift only this floor's",
         {typed(ColumnRow::Size, 0.8)},
         true,
         [](Building &b) { b.floors[0].columns[0].size = 0.8; },
         change,
         {}},
        {"a size of 0 is the least, 0.15",
         {typed(ColumnRow::Size, 0)},
         false,
         all([](Column &c) { c.size = 0.15; }),
         change,
         {}},
        {"a size that is not a number changes nothing",
         {typed(ColumnRow::Size, nan)},
         false,
         [](Building &) {},
         none,
         {}},
        {"a size that runs into the neighbour changes the copies only",
         {typed(ColumnRow::Size, 2)},
         false,
         [](Building &b) { b.floors[1].columns[0].size = b.floors[2].columns[0].size = 2; },
         change,
         {}},
        {"with Shift it fits nowhere and is refused with a sentence",
         {typed(ColumnRow::Size, 2)},
         true,
         [](Building &) {},
         none,
         column_misfit_text},
        {"square",
         {click(ColumnRow::Shape, 1)},
         false,
         all([](Column &c) { c.shape = ColumnShape::Square; }),
         change,
         {}},
        {"a turn of 45 degrees",
         {click(ColumnRow::Shape, 1), typed(ColumnRow::Turn, 45)},
         false,
         all([](Column &c) {
             // The shape and the turn arrive in one frame and are expected as one step, not two.
             c.shape = ColumnShape::Square;
             // The row takes degrees and the column stores radians, so 45 becomes pi / 4.
             c.angle = pi / 4;
         }),
         change,
         {}},
        {"a material", {material}, false, all([](Column &c) { c.material = 3; }), change, {}},
        {"a field only focused records nothing",
         {held(ColumnRow::Size, 0.5), held(ColumnRow::Turn, 0)},
         false,
         [](Building &) {},
         none,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloorRig rig = column_rig();
        // Copied before the events run, so it holds the house as it was.
        Building want = rig.house();
        c.change(want);
        run(rig, c.events, c.shift);
        EXPECT_EQ(rig.house(), want);
        EXPECT_EQ(rig.steps(), c.steps);
        EXPECT_EQ(rig.interior().message, c.message);
    }
}

TEST(ColumnSection, TheSpacingOfARowStaysInTheInteriorState) {
    struct Case {
        double typed;
        double spacing;
    };
    // The spacing is held between 0.5 and 20 m. A NaN is not clamped but ignored, which leaves the
    // starting value of 4.
    const Case cases[] = {{2.5, 2.5}, {0, 0.5}, {-3, 0.5}, {100, 20}, {nan, 4.0}};
    for (const Case &c : cases) {
        FloorRig rig(three_storey_house());
        rig.interior().tool = {InteriorToolKind::ColumnRow, 0};
        const Building before = rig.house();
        run(rig, {typed(ColumnRow::Spacing, c.typed)});
        EXPECT_EQ(rig.interior().row_spacing, c.spacing) << c.typed;
        // The spacing belongs to the tool and not to the map, so neither the house nor the history
        // may change.
        EXPECT_EQ(rig.house(), before);
        EXPECT_TRUE(rig.steps().empty());
    }
}

TEST(ColumnSection, TitlesAndRowsFollowTheToolAndShape) {
    FloorRig rig = column_rig();
    struct Case {
        InteriorToolKind tool;
        std::optional<std::uint64_t> selected;
        const char *title;
    };
    // The tool comes before the selection: the placing tools show the template even with column 0
    // selected. Index 9 is past the two columns of the ground floor and is treated as no
    // selection.
    const Case cases[] = {
        {InteriorToolKind::Select, 0, "Selected column"},
        {InteriorToolKind::Column, 0, "New column"}, // the tool's template, even when selected
        {InteriorToolKind::ColumnRow, 0, "New row of columns"},
        {InteriorToolKind::Select, 9, "New column"}, // a stale index shows the template
    };
    for (const Case &c : cases) {
        rig.interior().tool = {c.tool, 0};
        rig.interior().selected_column = c.selected;
        ShownColumn shown = shown_column(rig.house(), rig.interior());
        EXPECT_EQ(column_title(rig.interior(), shown), c.title);
        // The index is set only for a selected column, so it tells whether the pillar or the
        // template should be shown.
        EXPECT_EQ(shown.column, shown.index ? pillar : rig.interior().column_template);
    }
    using Rows = ColumnRows;
    // The same square column shows different rows depending on the tool: placing a row of columns
    // swaps the third flag for the fourth. The round one shows neither of the rows the square has.
    EXPECT_EQ(column_rows_shown(ColumnShape::Square, InteriorToolKind::ColumnRow),
              (Rows{false, true, false, true}));
    EXPECT_EQ(column_rows_shown(ColumnShape::Square, InteriorToolKind::Column),
              (Rows{false, true, true, false}));
    EXPECT_EQ(column_rows_shown(ColumnShape::Round, InteriorToolKind::Select),
              (Rows{true, false, false, false}));
}

// The pillar is still selected here, but the Column tool sends the events to the template. That is
// why the house stays as it is and the history empty.
TEST(ColumnSection, TheTemplateTakesTheValuesAndTheDialsTheSpan) {
    FloorRig rig = column_rig();
    rig.interior().tool = {InteriorToolKind::Column, 0};
    const Building before = rig.house();
    ColumnEvent material = click(ColumnRow::Material);
    material.material = 2;
    run(rig, {click(ColumnRow::Shape, 1), typed(ColumnRow::Size, 0.3), typed(ColumnRow::Turn, 90),
              material, click(ColumnRow::Below, 2)});
    // The position stays at (0, 0), as no row sets it. The 90 degrees are stored as pi / 2.
    EXPECT_EQ(rig.interior().column_template,
              (Column{{0, 0}, ColumnShape::Square, 0.3, pi / 2, 2}));
    // The first number of a span counts the floors above and the second those below, so 2 on the
    // Below dial gives {0, 2}.
    EXPECT_EQ(rig.interior().column_span, (viewport2d::FloorSpan{0, 2}));
    EXPECT_EQ(rig.house(), before);
    EXPECT_TRUE(rig.steps().empty());
}

TEST(ColumnSection, DialsSpreadAndDeleteTakesTheCopies) {
    FloorRig spread = column_rig();
    // The selected pillar is on the ground floor with copies on the two floors above it, hence {2,
    // 0}.
    EXPECT_EQ(shown_column(spread.house(), spread.interior()).span, (viewport2d::FloorSpan{2, 0}));
    // Lowering the dial from 2 to 1 keeps the copy on floor 1 and removes the one on floor 2, as
    // one step.
    run(spread, {click(ColumnRow::Above, 1)});
    EXPECT_EQ(spread.house().floors[1].columns.size(), 1u);
    EXPECT_TRUE(spread.house().floors[2].columns.empty());
    EXPECT_EQ(spread.steps(), std::vector<std::string>{"Change columns on other floors"});

    // Without Shift the pillar goes from all the floors, with Shift only from the ground floor.
    // Either way it is one step, and the ground floor keeps one column.
    for (bool shift : {false, true}) {
        FloorRig rig = column_rig();
        run(rig, {click(ColumnRow::Delete)}, shift);
        EXPECT_EQ(rig.house().floors[0].columns.size(), 1u); // the neighbour stays
        EXPECT_EQ(rig.house().floors[2].columns.size(), shift ? 1u : 0u);
        EXPECT_EQ(rig.steps(), std::vector<std::string>{"Delete column"});
    }
}

// A bed against the left wall of the ground floor, selected.
FloorRig bed_rig(double angle = 0) {
    Building b = three_storey_house();
    // The bed is 1.6 m wide and 2 m deep. The tests below count on these values, and on 1.6 and
    // 2.0 being a bed's preset sizes.
    b.floors[0].furniture = {{FurnitureKind::Bed, {1.5, 3}, angle, 1.6, 2.0}};
    FloorRig rig(b);
    rig.interior().selected_furniture = 0;
    return rig;
}

TEST(FurnitureSection, RowEventsOnASelectedItem) {
    struct Case {
        const char *name;
        std::vector<FurnitureEvent> events;
        std::function<void(Furniture &)> change;
        std::vector<std::string> steps;
        std::optional<std::string> message;
    };
    // The value of a Kind event is an index into the list of kinds: 3 is the chair, and 11 is past
    // the end and ignored. Direction sets an angle and Turn adds a quarter; as the bed starts at
    // 0, both end at pi / 2. Sizes follow the columns' rule: too small is raised to the least, NaN
    // is ignored, and what does not fit is refused with a message.
    const Case cases[] = {
        {"Chair makes a chair of its size",
         {click(FurnitureRow::Kind, 3)},
         [](Furniture &f) {
             f.kind = FurnitureKind::Chair;
             // Choosing a kind replaces both sizes as well, so the bed's 1.6 by 2.0 does not carry
             // over to the chair.
             f.width = f.depth = 0.45;
         },
         change,
         {}},
        {"a width of 2",
         {typed(FurnitureRow::Width, 2)},
         [](Furniture &f) { f.width = 2; },
         change,
         {}},
        {"a depth of 0 is the least, 0.2",
         {typed(FurnitureRow::Depth, 0)},
         [](Furniture &f) { f.depth = 0.2; },
         change,
         {}},
        {"a width past the wall is refused with a sentence",
         {typed(FurnitureRow::Width, 40)},
         [](Furniture &) {},
         none,
         furniture_misfit_text},
        {"a direction of 90",
         {typed(FurnitureRow::Direction, 90)},
         [](Furniture &f) { f.angle = pi / 2; },
         change,
         {}},
        {"Turn 90°",
         {click(FurnitureRow::Turn)},
         [](Furniture &f) { f.angle = pi / 2; },
         change,
         {}},
        {"values that are not numbers change nothing",
         {typed(FurnitureRow::Width, nan), typed(FurnitureRow::Direction, nan)},
         [](Furniture &) {},
         none,
         {}},
        {"a kind out of range changes nothing",
         {click(FurnitureRow::Kind, 11)},
         [](Furniture &) {},
         none,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloorRig rig = bed_rig();
        Building want = rig.house();
        c.change(want.floors[0].furniture[0]);
        run(rig, c.events);
        EXPECT_EQ(rig.house(), want);
        EXPECT_EQ(rig.steps(), c.steps);
        EXPECT_EQ(rig.interior().message, c.message);
    }
}

// Changing the kind of a selected item also sets the template, so the next item placed has the
// same kind and sizes.
TEST(FurnitureSection, AChairOnABedMakesTheNextItemAChairToo) {
    FloorRig rig = bed_rig();
    run(rig, {click(FurnitureRow::Kind, 3)});
    const Furniture next = rig.interior().furniture_template;
    EXPECT_EQ(next.kind, FurnitureKind::Chair);
    EXPECT_EQ(next.width, 0.45);
    EXPECT_EQ(next.depth, 0.45);
    EXPECT_EQ(next.at, (velbase::Vec2{0, 0})); // placed where the user clicks
}

TEST(FurnitureSection, TheChosenKindAgainGivesItsSizesBack) {
    FloorRig rig = bed_rig();
    // Written straight into the house and not through a row, so it is not a step. The one step
    // expected below is the click's.
    rig.house().floors[0].furniture[0].width = 2.0;
    // Index 0 is the bed, the kind the item already has. The click still counts as a change,
    // because it puts the width of 2.0 back to 1.6.
    run(rig, {click(FurnitureRow::Kind, 0)});
    const Furniture &bed = rig.house().floors[0].furniture[0];
    EXPECT_EQ(bed.width, 1.6);
    EXPECT_EQ(bed.depth, 2.0);
    EXPECT_EQ(rig.steps(), change);
}

// The field shows -90 degrees as 270. If merely focusing and leaving it wrote the shown value
// back, the stored angle would become 3 pi / 2 and a step would appear without any edit by the
// user.
TEST(FurnitureSection, ASnappedNegativeAngleStaysUntilTheUserChangesIt) {
    FloorRig rig = bed_rig(-pi / 2);
    const Building before = rig.house();
    const double shown = angle_degrees(-pi / 2);
    EXPECT_EQ(shown, 270);
    run(rig, {held(FurnitureRow::Direction, shown)});
    // The field is let go in a second frame with its value unchanged, the point where a finished
    // edit would be recorded.
    run(rig, {{FurnitureRow::Direction, shown, {false, false, true}}});
    EXPECT_EQ(rig.house(), before);
    EXPECT_TRUE(rig.steps().empty());
}

TEST(FurnitureSection, TheTemplateAndTheShownItem) {
    FloorRig rig = bed_rig();
    rig.interior().tool = {InteriorToolKind::Furniture, 0};
    // The bed is still selected, but the Furniture tool shows the template, so there is no index.
    EXPECT_FALSE(shown_furniture(rig.house(), rig.interior()).index);
    const Building before = rig.house();
    // Kind 9 is the sink and brings its own 0.55 by 0.45; the direction of 180 degrees is stored
    // as pi. Both go to the template and leave the bed alone.
    run(rig, {click(FurnitureRow::Kind, 9), typed(FurnitureRow::Direction, 180)});
    EXPECT_EQ(rig.interior().furniture_template,
              (Furniture{FurnitureKind::Sink, {0, 0}, pi, 0.55, 0.45}));
    EXPECT_EQ(rig.house(), before);
    EXPECT_TRUE(rig.steps().empty());

    rig.interior().tool = {InteriorToolKind::Select, 0};
    EXPECT_TRUE(furniture_section_shown(rig.house(), rig.interior()));
    // Index 5 is past the only item. With the Select tool there is then nothing to show, and the
    // section is hidden.
    rig.interior().selected_furniture = 5;
    EXPECT_FALSE(furniture_section_shown(rig.house(), rig.interior()));
}

TEST(FurnitureSection, DeleteRemovesTheItem) {
    FloorRig rig = bed_rig();
    run(rig, {click(FurnitureRow::Delete)});
    EXPECT_TRUE(rig.house().floors[0].furniture.empty());
    EXPECT_EQ(rig.steps(), std::vector<std::string>{"Delete furniture"});
    // The selection is an index, so it has to be cleared with the item; left at 0 it would name
    // whatever item came to stand there.
    EXPECT_FALSE(rig.interior().selected_furniture);
}

// The angles -pi / 2 and 2 pi both lie outside the range from 0 up to a full turn. Passes without
// input must not bring them into it, whether they belong to a placed item or to a template.
TEST(FurnitureSection, DrawnWithoutInputSnappedAnglesStayAsStored) {
    Building b = three_storey_house();
    b.floors[0].furniture = {{FurnitureKind::Bed, {1.5, 3}, -pi / 2, 1.6, 2.0}};
    b.floors[0].columns = {{{5, 4}, ColumnShape::Square, 0.4, 2 * pi, std::nullopt}};
    InteriorState item;
    item.selected_furniture = 0;
    velmark_test::expect_quiet_passes(b, item);
    InteriorState column;
    column.selected_column = 0;
    velmark_test::expect_quiet_passes(b, column);
    // The same for the three placing tools, which show their templates. Both templates get such an
    // angle each time, so whichever one the tool shows is covered.
    for (InteriorToolKind tool :
         {InteriorToolKind::Furniture, InteriorToolKind::Column, InteriorToolKind::ColumnRow}) {
        InteriorState placing;
        placing.tool = {tool, 0};
        placing.furniture_template.angle = -pi / 2;
        placing.column_template = {{0, 0}, ColumnShape::Square, 0.4, 2 * pi, std::nullopt};
        velmark_test::expect_quiet_passes(b, placing);
    }
}

} // namespace
} // namespace velmark::floor_panel
