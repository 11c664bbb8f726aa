// The tools column's buttons: their looks by state, and what a click does.
#include <gtest/gtest.h>

#include <set>

#include "velmark/shell/ui_theme.h"
#include "velmark/shell/ui_tools.h"

namespace {

using namespace velmark;
using paint::Call;
using ui::PlanTool;

// A button is a 42 x 42 square, so from (7, 100) it ends at (49, 142). The accent marker sits 6
// left of it, 3 wide and 24 tall, and shares its vertical centre at 121.
TEST(ToolsColumn, CurrentHoveredAndOtherButtonsLookApart) {
    const paint::Pt at{7, 100};
    paint::RecordingPainter current;
    ui::paint_tool_button(current, at, PlanTool::Road, true, true);
    ASSERT_GE(current.records.size(), 2u);
    const paint::Record &fill = current.records[0];
    EXPECT_EQ(fill.call, Call::Rect);
    EXPECT_EQ(fill.points, (std::vector<paint::Pt>{{7, 100}, {49, 142}}));
    EXPECT_EQ(fill.fill, 0x3C3C261Au);
    EXPECT_EQ(fill.stroke, (paint::Stroke{1.0f, ui::colour::accent}));
    EXPECT_EQ(fill.radius, 9);
    const paint::Record &marker = current.records[1];
    EXPECT_EQ(marker.points, (std::vector<paint::Pt>{{1, 109}, {4, 133}}));
    EXPECT_EQ(marker.fill, ui::colour::accent);
    EXPECT_EQ(marker.radius, 2);

    paint::RecordingPainter hovered;
    // The last two arguments are current and hovered. The first button had both set and took the
    // current look, so being current wins over the pointer; here hovering shows alone.
    ui::paint_tool_button(hovered, at, PlanTool::Road, false, true);
    ASSERT_GE(hovered.records.size(), 1u);
    EXPECT_EQ(hovered.records[0].fill, 0xFF3C2E28u);
    EXPECT_EQ(hovered.records[0].radius, 9);

    // A button that is neither may draw its icon, but nothing in either background colour.
    paint::RecordingPainter other;
    ui::paint_tool_button(other, at, PlanTool::Road, false, false);
    for (const paint::Record &r : other.records)
        EXPECT_TRUE(r.fill != 0x3C3C261Au && r.fill != 0xFF3C2E28u);
}

TEST(ToolsColumn, EveryToolOnceInThreeGroupsWithItsKeyLetter) {
    // The set drops repeats, so it reaches tool_count only if that many different tools stand in
    // the column.
    std::set<PlanTool> seen(ui::column_order.begin(), ui::column_order.end());
    EXPECT_EQ(seen.size(), std::size_t(ui::tool_count));
    EXPECT_EQ(ui::column_order[0], PlanTool::Select);
    EXPECT_EQ(ui::column_order[1], PlanTool::Pan);
    EXPECT_EQ(ui::column_order[ui::group_starts[0]], PlanTool::Road);
    EXPECT_EQ(ui::column_order[ui::group_starts[1]], PlanTool::Terrain);
    // The letters follow the PlanTool values, not the column's order, so a tool added to the enum
    // needs its letter at the same position here.
    const char *keys = "VPBETSWH";
    for (int i = 0; i < ui::tool_count; ++i)
        EXPECT_EQ(ui::tool_info(PlanTool(i)).key, std::string(1, keys[i]));
    EXPECT_STREQ(ui::tool_info(PlanTool::Water).name, "Lake or river");
    EXPECT_EQ(ui::tool_info(PlanTool::Scenery).icon, paint::IconKind::Tree);
}

TEST(ToolsColumn, AClickChoosesTheToolAndLeavesTheInterior) {
    ui::Layout layout;
    viewport2d::PlanState plan;
    plan.interior = viewport2d::InteriorState{.building = 4, .storey = 2};
    ui::choose_tool(layout, plan, PlanTool::Road); // also the current tool
    EXPECT_EQ(layout.tool, PlanTool::Road);
    EXPECT_FALSE(plan.interior);
    ui::choose_tool(layout, plan, PlanTool::Erase);
    EXPECT_EQ(layout.tool, PlanTool::Erase);
}

} // namespace
