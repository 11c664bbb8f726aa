// The GUI pass's plain decisions: file shortcuts, the regions of the window and the 3D view's
// viewport.
#include <gtest/gtest.h>

#include "velmark/shell/ui.h"
#include "velmark/shell/ui_shortcuts.h"

namespace {

using namespace velmark;
namespace key = app::key;
namespace mods = app::mods;

TEST(FileShortcuts, TheLongerShortcutWinsAndConsumesItsKeys) {
    struct Case {
        const char *name;
        // Extra Alt does not stop Ctrl+S, but S without Ctrl asks for nothing. With Ctrl+N and
        // Ctrl+O in one frame the result is 1, although N came first: shortcuts are looked for in
        // a fixed order, not in the order pressed.
        std::vector<app::KeyPress> keys;
        int want; // index in FileRequest, -1 for none
    } cases[] = {
        {"ctrl+shift+s", {{key::S, mods::Ctrl | mods::Shift}}, 4},
        {"ctrl+s", {{key::S, mods::Ctrl}}, 3},
        {"ctrl+alt+s", {{key::S, mods::Ctrl | mods::Alt}}, 3},
        {"ctrl+o", {{key::O, mods::Ctrl}}, 1},
        {"ctrl+n", {{key::N, mods::Ctrl}}, 0},
        {"ctrl+e", {{key::E, mods::Ctrl}}, 5},
        {"plain s", {{key::S, 0}}, -1},
        {"shift+s", {{key::S, mods::Shift}}, -1},
        {"first found wins", {{key::N, mods::Ctrl}, {key::O, mods::Ctrl}}, 1},
    };
    for (const Case &c : cases) {
        app::InputRecord in;
        in.keys = c.keys;
        auto r = ui::read_file_shortcuts(in);
        EXPECT_EQ(r ? int(r->index()) : -1, c.want) << c.name;
        if (c.want == 4) { // Ctrl+Shift+S never saves as well
            EXPECT_FALSE(ui::read_file_shortcuts(in)) << c.name;
        }
    }
}

// The default plan width is 42% of the window but at least 200: 1280 gives 537.6, while 475 would
// give 199.5 and gets 200. The 3D view has what remains after 56 for the tools, the plan and 320
// for the inspector, and zero when that is negative.
TEST(Regions, ToolsPlanInspectorAndTheRestForThe3DView) {
    struct Case {
        float width;
        float plan; // the default width
        float view3d_width;
    } cases[] = {
        {1280, 537.6f, 1280 - 56 - 537.6f - 320},
        {1000, 420, 1000 - 56 - 420 - 320},
        {476.19f, 200, 0},
        {475, 200, 0},
        {300, 200, 0}, // the plan is cut at the window's edge, the inspector squeezed
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(ui::default_plan_width(c.width), c.plan, 1e-3) << c.width;
        // The bars take 22 at the top and 24 at the bottom, so the regions between them run from
        // 22 to 776.
        ui::Regions r =
            ui::layout_regions({0, 0, c.width, 800}, 22, 24, ui::default_plan_width(c.width));
        EXPECT_EQ(r.menu, (ui::Area{0, 0, c.width, 22})) << c.width;
        EXPECT_EQ(r.status, (ui::Area{0, 776, c.width, 800})) << c.width;
        EXPECT_EQ(r.tools, (ui::Area{0, 22, 56, 776})) << c.width;
        EXPECT_NEAR(r.view3d.width(), std::max(c.view3d_width, 0.f), 1e-3) << c.width;
        // In a narrow window the inspector cannot keep its full 320, so this checks only that it
        // does not cover the tools.
        EXPECT_GE(r.inspector.x0, r.tools.x1) << c.width;
        EXPECT_GE(r.view3d.x0, r.plan.x0) << c.width;
        EXPECT_EQ(r.view3d.y0, 22) << c.width;
        EXPECT_EQ(r.view3d.y1, 776) << c.width;
    }
    ui::Regions wide = ui::layout_regions({0, 0, 1280, 800}, 22, 24, 537.6f);
    EXPECT_NEAR(wide.plan.x0, 56, 1e-4);
    EXPECT_NEAR(wide.plan.x1, 593.6f, 1e-3);
    EXPECT_NEAR(wide.inspector.x0, 960, 1e-4);
    // A dragged plan view wider than the room left takes all of it.
    ui::Regions dragged = ui::layout_regions({0, 0, 1280, 800}, 22, 24, 2000);
    // The room runs from the tools at 56 to the inspector at 960, so the 2000 asked for is cut to
    // 904 and nothing is left for the 3D view.
    EXPECT_EQ(dragged.plan.x1, 960);
    EXPECT_EQ(dragged.view3d.width(), 0);
}

// Position and size are scaled and cut to whole pixels separately: x 593.6 becomes 593 and the
// width 366.4 becomes 366. A negative corner moves to 0 but the size stays 15. A corner past the
// right edge moves to the last column, 1279, where one pixel fits. Width and height never fall
// below 1, even for a window of 0 by 0.
TEST(Viewport, PhysicalPixelsInsideTheWindowAndNeverEmpty) {
    struct Case {
        const char *name;
        ui::Area area;
        float scale;
        int w, h;
        view3d::Viewport want;
    } cases[] = {
        {"plain", {593.6f, 22, 960, 776}, 1, 1280, 800, {593, 22, 366, 754}},
        {"scale 2", {593.6f, 22, 960, 776}, 2, 2560, 1600, {1187, 44, 732, 1508}},
        {"no width", {960, 22, 960, 776}, 1, 1280, 800, {960, 22, 1, 754}},
        {"past the right edge", {1300, 22, 1400, 776}, 1, 1280, 800, {1279, 22, 1, 754}},
        {"negative", {-5, -5, 10, 10}, 1, 1280, 800, {0, 0, 15, 15}},
        {"minimised", {10, 10, 20, 20}, 1, 0, 0, {0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        view3d::Viewport v = ui::viewport_from_area(c.area, c.scale, c.w, c.h);
        EXPECT_EQ(v.x, c.want.x) << c.name;
        EXPECT_EQ(v.y, c.want.y) << c.name;
        EXPECT_EQ(v.width, c.want.width) << c.name;
        EXPECT_EQ(v.height, c.want.height) << c.name;
    }
}

} // namespace
