// Whole frames of the application's shortcuts, plan panel and title with scripted input: three
// roads box-selected and dragged are one "Move" step in the Edit menu, and one undo brings all
// three back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/velmark/tool_driver.h"
#include "velmark/paint/painter.h"
#include "velmark/panels/plan_view.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_menus.h"
#include "velmark/shell/ui_shortcuts.h"

namespace {

namespace fs = std::filesystem;
using namespace velmark;
using velbase::Vec2;

const viewport2d::ScreenRect plan_rect{0, 0, 800, 600};

struct BoxMoveTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("velmark_box_move_" + std::to_string(::getpid()));
    app::App a;
    std::vector<std::uint64_t> ids;
    velbase::MapDoc before;

    void SetUp() override {
        fs::create_directories(dir);
        ::setenv("VELMARK_DATA_DIR", dir.c_str(), 1);
        ::setenv("VELMARK_AUTOSAVE_SECS", "3600", 1);
        velbase::MapDoc doc = velbase::empty_map_document();
        for (double y : {0.0, 10.0, 20.0})
            ids.push_back(velmark::testing::put_road(doc, {{-20, y}, {20, y}}));
        before = doc;
        files::install_document(a.files, doc, dir / "three.json", true, a.editor, a.plan);
        // 10 points a metre about the origin, so world (x, y) is at (400 + 10 x, 300 + 10 y)
        a.plan.frame_request = false;
        a.plan.centre = {0, 0};
        a.plan.scale = 10;
    }
    void TearDown() override {
        ::unsetenv("VELMARK_DATA_DIR");
        ::unsetenv("VELMARK_AUTOSAVE_SECS");
        fs::remove_all(dir);
    }

    // One frame as the GUI pass runs it: the shortcuts, the plan panel, the title.
    void frame(app::InputRecord input) {
        ui::handle_shortcuts(a, input);
        paint::RecordingPainter painter;
        viewport2d::plan_panel_frame(app::plan_panel_state(a),
                                     {plan_rect, true, input.buttons_down[0]}, input,
                                     ui::modal_open(a), painter);
        app::file_events(a, files::Clock::now());
    }
    std::pair<double, double> screen(Vec2 w) const {
        paint::Pt p = viewport2d::to_screen(viewport2d::plan_transform(a.plan, plan_rect), w);
        return {p.x, p.y};
    }
    void press(Vec2 at) {
        app::InputRecord in;
        in.pointer = in.press_at[0] = screen(at);
        in.buttons_pressed[0] = in.buttons_down[0] = true;
        frame(in);
    }
    // A held frame of the drag pressed at `from`; the first one past the click distance starts it.
    void hold(Vec2 from, Vec2 at, bool starts) {
        app::InputRecord in;
        in.pointer = screen(at);
        in.press_at[0] = screen(from);
        in.buttons_down[0] = in.dragging[0] = true;
        in.drag_started[0] = starts;
        frame(in);
    }
    void release(Vec2 at) {
        app::InputRecord in;
        in.pointer = screen(at);
        in.buttons_released[0] = in.drag_stopped[0] = true;
        frame(in);
    }
    void box_select_and_drag();
    void key(int k, int mods = 0) {
        app::InputRecord in;
        in.pointer = screen({0, -25});
        in.keys = {{k, mods, false, false}};
        frame(in);
    }
    std::vector<std::vector<Vec2>> road_points() const {
        std::vector<std::vector<Vec2>> out;
        for (const velbase::Polyline &r : a.editor.doc.polylines)
            out.push_back(r.points);
        return out;
    }
};

std::vector<std::vector<Vec2>> shifted(const velbase::MapDoc &doc, Vec2 by) {
    std::vector<std::vector<Vec2>> out;
    for (const velbase::Polyline &r : doc.polylines) {
        out.emplace_back();
        for (Vec2 p : r.points)
            out.back().push_back(p + by);
    }
    return out;
}

// Select tool on, the three roads boxed from open ground above to open ground below, the middle
// one dragged by (5, 3) m; checks each stage on the way.
void BoxMoveTest::box_select_and_drag() {
    frame({});
    ASSERT_EQ(a.window_title, "three — Orvane Editor");
    key(app::key::V);
    ASSERT_EQ(a.layout.tool, ui::PlanTool::Select);

    press({-30, -8});
    hold({-30, -8}, {0, 10}, true);
    hold({-30, -8}, {30, 28}, false);
    release({30, 28});
    EXPECT_EQ(a.plan.roads, (std::set<std::uint64_t>(ids.begin(), ids.end())));
    EXPECT_EQ(a.editor.history.undo_steps.size(), 0u);
    EXPECT_EQ(a.window_title, "three — Orvane Editor");

    // grabbed between its ends; the held frames already show the move
    press({7, 10});
    hold({7, 10}, {10, 12}, true);
    EXPECT_EQ(road_points(), shifted(before, {3, 2}));
    EXPECT_EQ(a.editor.history.undo_steps.size(), 0u);
    hold({7, 10}, {12, 13}, false);
    release({12, 13});
    EXPECT_EQ(road_points(), shifted(before, {5, 3}));
    EXPECT_EQ(a.window_title, "three* — Orvane Editor");
}

TEST_F(BoxMoveTest, ABoxSelectionDraggedIsOneMoveStepThatOneUndoTakesBack) {
    box_select_and_drag();
    EXPECT_EQ(a.editor.history.undo_steps.size(), 1u);
    ui::EditMenuState menu = ui::edit_menu_state(a.editor, a.plan);
    EXPECT_EQ(menu.undo, "Undo Move");
    EXPECT_TRUE(menu.can_undo);

    key(app::key::Z, app::mods::Ctrl);
    EXPECT_EQ(a.editor.doc.polylines, before.polylines);
    menu = ui::edit_menu_state(a.editor, a.plan);
    EXPECT_EQ(menu.undo, "Undo");
    EXPECT_FALSE(menu.can_undo);
    EXPECT_EQ(menu.redo, "Redo Move");
}

// The step keeps the revisions from the press, so the undo gives the map its saved numbers.
TEST_F(BoxMoveTest, OneUndoOfTheMoveShowsTheMapUnmodified) {
    box_select_and_drag();
    key(app::key::Z, app::mods::Ctrl);
    EXPECT_EQ(a.editor.doc.polylines, before.polylines);
    EXPECT_EQ(a.window_title, "three — Orvane Editor");
}

} // namespace
