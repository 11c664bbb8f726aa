// The shortcut table as sequences of key events, and what the main window does with it.
#include <gtest/gtest.h>

#include "tests/velmark/env_fixture.h"
#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_shortcuts.h"

namespace {

using namespace velmark;
namespace key = app::key;
namespace mods = app::mods;
using ui::PlanTool;

// Builds one frame's input from the presses alone. The other fields keep their defaults, so a
// caller that needs text focus sets it afterwards.
app::InputRecord keys(std::vector<app::KeyPress> presses) {
    app::InputRecord in;
    in.keys = std::move(presses);
    return in;
}

// Each case is a single frame, so its presses compete with each other. Tool keys are looked for in
// a fixed order and the last match stands, whatever was pressed last: V then H and H then V both
// end on Pan, as do all eight together. Modifiers count differently per key: Alt+T still picks
// Terrain, while Super+V picks nothing.
TEST(Shortcuts, ReadInTheirOrderWithTheLongerChordFirst) {
    struct Case {
        const char *name;
        std::vector<app::KeyPress> keys;
        ui::HistoryStep history;
        int file; // index in FileRequest, -1 for none
        std::optional<PlanTool> tool;
        // A yes or no, not a count: two presses of G in one frame still ask for one flip.
        bool flip_snap;
    } cases[] = {
        {"ctrl+shift+s saves as only",
         {{key::S, mods::Ctrl | mods::Shift}},
         ui::HistoryStep::None,
         4,
         {},
         false},
        {"ctrl+s saves and keeps the tool",
         {{key::S, mods::Ctrl}},
         ui::HistoryStep::None,
         3,
         {},
         false},
        {"shift+s is scenery",
         {{key::S, mods::Shift}},
         ui::HistoryStep::None,
         -1,
         PlanTool::Scenery,
         false},
        {"alt+t is still a tool key",
         {{key::T, mods::Alt}},
         ui::HistoryStep::None,
         -1,
         PlanTool::Terrain,
         false},
        {"super+v is not", {{key::V, mods::Super}}, ui::HistoryStep::None, -1, {}, false},
        {"v then h gives pan",
         {{key::V, 0}, {key::H, 0}},
         ui::HistoryStep::None,
         -1,
         PlanTool::Pan,
         false},
        {"h then v still gives pan",
         {{key::H, 0}, {key::V, 0}},
         ui::HistoryStep::None,
         -1,
         PlanTool::Pan,
         false},
        {"g twice flips once",
         {{key::G, 0}, {key::G, 0, true}},
         ui::HistoryStep::None,
         -1,
         {},
         true},
        {"ctrl+g flips nothing", {{key::G, mods::Ctrl}}, ui::HistoryStep::None, -1, {}, false},
        {"ctrl+z undoes", {{key::Z, mods::Ctrl}}, ui::HistoryStep::Undo, -1, {}, false},
        {"ctrl+shift+z redoes only",
         {{key::Z, mods::Ctrl | mods::Shift}},
         ui::HistoryStep::Redo,
         -1,
         {},
         false},
        {"ctrl+y redoes", {{key::Y, mods::Ctrl}}, ui::HistoryStep::Redo, -1, {}, false},
        {"ctrl+e exports, e alone erases",
         {{key::E, mods::Ctrl}, {key::E, 0}},
         ui::HistoryStep::None,
         5,
         PlanTool::Erase,
         false},
        {"every tool key in one frame: the last wins",
         {{key::H, 0},
          {key::W, 0},
          {key::S, 0},
          {key::T, 0},
          {key::E, 0},
          {key::B, 0},
          {key::P, 0},
          {key::V, 0}},
         ui::HistoryStep::None,
         -1,
         PlanTool::Pan,
         false},
    };
    for (const Case &c : cases) {
        // The record is a named variable because read_shortcuts takes the keys it acts on out of
        // it. The second read below sees what is left, which must not yield an action again, for
        // instance Ctrl+S after Ctrl+Shift+S was taken.
        app::InputRecord in = keys(c.keys);
        ui::Shortcuts s = ui::read_shortcuts(in);
        EXPECT_EQ(s.history, c.history) << c.name;
        // The request is optional, so its variant index is read only when there is one, and -1
        // stands for none.
        EXPECT_EQ(s.file ? int(s.file->index()) : -1, c.file) << c.name;
        EXPECT_EQ(s.tools.tool, c.tool) << c.name;
        EXPECT_EQ(s.tools.flip_snap, c.flip_snap) << c.name;
        // Whatever was taken is used up for widgets drawn later in the frame.
        ui::Shortcuts again = ui::read_shortcuts(in);
        EXPECT_EQ(again.history, ui::HistoryStep::None) << c.name;
        EXPECT_FALSE(again.file) << c.name;
        EXPECT_FALSE(again.tools.tool) << c.name;
    }
}

// googletest builds a new fixture for each test, so every one starts with its own App, empty
// history and default tool. The helpers go through the real command and shortcut handlers, which
// lets a test check the document and the history together.
struct MainWindowShortcuts : velmark_test::ScratchTest {
    app::App a;
    // Adds the road by way of a command, so each call leaves one step on the undo list as well as
    // a road in the document. A road pushed straight into polylines would give Ctrl+Z nothing to
    // take back.
    void add_road(double x) {
        velbase::Polyline road;
        road.points = {{x, 0}, {x + 10, 0}};
        road.profile = velbase::street_profile(velbase::Dir::Forward);
        auto command = velbase::add_polyline_command(a.editor.doc, std::move(road));
        ASSERT_TRUE(command && *command);
        velbase::apply_and_push(a.editor.history, std::move(*command), a.editor.doc);
    }
    // One call is one frame. Keys passed together are read together and follow the fixed reading
    // order, so presses that must act one after another need separate calls.
    void press(std::vector<app::KeyPress> presses, bool text_focus = false) {
        app::InputRecord in = keys(std::move(presses));
        in.text_focus = text_focus;
        ui::handle_shortcuts(a, in);
    }
};

// The undo list holds one step and the redo list none when the redo chord comes. If Ctrl+Shift+Z
// fell through to Ctrl+Z, the road would vanish at the first check.
TEST_F(MainWindowShortcuts, RedoChordWithAnEmptyRedoListDoesNotUndo) {
    add_road(0);
    press({{key::Z, mods::Ctrl | mods::Shift}});
    EXPECT_EQ(a.editor.doc.polylines.size(), 1u);
    press({{key::Z, mods::Ctrl}});
    EXPECT_TRUE(a.editor.doc.polylines.empty());
    press({{key::Y, mods::Ctrl}});
    EXPECT_EQ(a.editor.doc.polylines.size(), 1u);
    press({{key::Z, mods::Ctrl}}); // undo again, then an undo of an empty list changes nothing
    press({{key::Z, mods::Ctrl}});
    EXPECT_TRUE(a.editor.doc.polylines.empty());
    // The undo on an empty list neither drops nor doubles the step that waits for redo.
    EXPECT_EQ(a.editor.history.redo_steps.size(), 1u);
}

TEST_F(MainWindowShortcuts, UndoFirstRecordsWhatIsBeingEditedLiveAsItsOwnStep) {
    add_road(0);
    // A full copy taken before the live edits, to compare the whole document with at the end.
    const velbase::MapDoc drawn = a.editor.doc;
    // A drag of the road is under way: the document holds the moved points already.
    std::uint64_t id = a.editor.doc.polylines[0].id;
    a.plan.roads = {id};
    // The drag keeps the points as they were at its start, so it has to be filled in before the
    // next line overwrites them in the document.
    a.plan.drag = viewport2d::plan_drag::Roads{{{id, a.editor.doc.polylines[0].points}}, {0, 0}};
    a.editor.doc.polylines[0].points = {{5, 5}, {15, 5}};
    // The points were written straight into the document without a command, so the change to the
    // roads is reported to the history by hand.
    velbase::mark_changed(a.editor.history, velbase::road_parts);
    // A cross-section edit is open on it too.
    velbase::Profile wider = a.editor.doc.polylines[0].profile;
    // The width changes on a copy, so the road still has its old profile when the edit begins.
    wider.strips[0].width += 1;
    profile_edit::begin_profile_edit(a.plan, a.editor, velbase::profile_target::Road{{id}}, wider);

    // A single undo has to close both live edits first. If they stayed open, the undo would take
    // back the step that added the road while the drag and the profile edit still refer to its id.
    press({{key::Z, mods::Ctrl}});
    EXPECT_TRUE(std::holds_alternative<viewport2d::plan_drag::Idle>(a.plan.drag));
    EXPECT_FALSE(a.plan.profile_edit);
    // Both live edits became steps; the undo took the last of them back.
    ASSERT_EQ(a.editor.history.undo_steps.size(), 2u);
    // The cross-section is recorded before the drag, so the steps run Add polyline, Change
    // cross-section, Move. The one Ctrl+Z takes back Move, which leaves two steps to undo and Move
    // to redo.
    EXPECT_EQ(velbase::undo_label(a.editor.history), "Change cross-section");
    EXPECT_EQ(velbase::redo_label(a.editor.history), "Move");
    press({{key::Z, mods::Ctrl}});
    EXPECT_EQ(a.editor.doc, drawn);
}

TEST_F(MainWindowShortcuts, ToolKeysSetTheToolAndGFlipsSnappingOnce) {
    // All four presses share a frame. Snapping starts on, and the two G presses turn it off once;
    // acting on each of them would leave it on again.
    press({{key::V, 0}, {key::H, 0}, {key::G, 0}, {key::G, 0}});
    EXPECT_EQ(a.layout.tool, PlanTool::Pan);
    EXPECT_FALSE(a.plan.snap);
    a.plan.interior = viewport2d::InteriorState{.building = 7, .storey = 1};
    press({{key::P, 0}});
    EXPECT_EQ(a.layout.tool, PlanTool::Road);
    EXPECT_TRUE(a.plan.interior); // only the tools column leaves the interior
}

// Each case sets up one obstacle and sends the same four shortcuts, which would each leave their
// own trace: a road undone, a save request queued, the tool changed, snapping off. Road and snap
// on are the values a fresh App starts with.
TEST_F(MainWindowShortcuts, NothingActsWhileTypingDraggingOrAModalWindowWaits) {
    add_road(0);
    struct Case {
        const char *name;
        bool text_focus = false;
        bool dragging = false;
        bool dialog = false;
        bool prompt = false;
    } cases[] = {
        {"text field", true},
        {"3D drag", false, true},
        {"file dialog", false, false, true},
        {"prompt", false, false, false, true},
    };
    for (const Case &c : cases) {
        a.orbit.dragging = c.dragging;
        if (c.dialog)
            a.files.dialog = files::open_file_dialog(files::FileDialogKind::OpenMap, dir, "");
        if (c.prompt)
            a.files.prompt = files::prompt::UnsavedChanges{files::request::New{}};
        press({{key::Z, mods::Ctrl}, {key::S, mods::Ctrl}, {key::V, 0}, {key::G, 0}}, c.text_focus);
        EXPECT_EQ(a.editor.doc.polylines.size(), 1u) << c.name;
        EXPECT_TRUE(a.files.requests.empty()) << c.name;
        EXPECT_EQ(a.layout.tool, PlanTool::Road) << c.name;
        EXPECT_TRUE(a.plan.snap) << c.name;
        // The cases share one App, so each obstacle is cleared again. A leftover one would hold
        // the shortcuts back in the next case and hide a failure there.
        a.orbit.dragging = false;
        a.files.dialog.reset();
        a.files.prompt = files::prompt::None{};
    }
    // With no obstacle the answer is yes, so the cases above do not pass merely because shortcuts
    // are always refused.
    EXPECT_TRUE(ui::shortcuts_allowed(false, false, false));
}

} // namespace

namespace key_owner {

// One step of a scripted frame as the window layer hands it in.
struct Step {
    // RightDown, RightUp and Key add an event to the frame that is open. NextFrame closes that
    // frame and runs it, so the place of a step in the list decides which frame it falls in.
    enum Kind { RightDown, RightUp, Key, NextFrame } kind;
    int key = 0;
};

// Picked to fit the 3D viewport that the test sets, 366 wide from x 593: 770 lies between 593 and
// 959, while 300 is left of it. Both are at a height inside the viewport, so only x tells them
// apart.
constexpr std::pair<double, double> over_view{770, 300}, over_plan{300, 300};

} // namespace key_owner

// The key's owner is decided by the pointer, the buttons and the text field as the key came in,
// whichever frame that was in and whatever the frame's end looks like.
TEST(KeyOwner, ToolOrCameraAsThePointerButtonsAndFocusStoodWhenTheKeyCameIn) {
    using key_owner::Step;
    struct Case {
        const char *name;
        std::pair<double, double> pointer;
        // Handed to end_frame for the case's frames. Within a frame a Return ends the typing: V
        // after it selects a tool, V before it was still text.
        bool text_focus;
        std::vector<Step> steps;
        // Road is the starting tool, so Road here means that no tool key was taken. W would give
        // Water and V would give Select.
        PlanTool tool;
        // Tool and camera do not exclude each other. W just before the right press picks Water,
        // and as the key is never let go, it also moves the camera once the button is down.
        bool camera_moves;
    } cases[] = {
        {"W after the right press over the 3D view, same frame",
         key_owner::over_view,
         false,
         {{Step::RightDown}, {Step::Key, key::W}},
         PlanTool::Road,
         true},
        {"W in the frame after the right press over the 3D view",
         key_owner::over_view,
         false,
         {{Step::RightDown}, {Step::NextFrame}, {Step::Key, key::W}},
         PlanTool::Road,
         true},
        {"W just before the right press, same frame",
         key_owner::over_view,
         false,
         {{Step::Key, key::W}, {Step::RightDown}},
         PlanTool::Water,
         true},
        {"W after the right button let go, same frame",
         key_owner::over_view,
         false,
         {{Step::RightDown}, {Step::NextFrame}, {Step::RightUp}, {Step::Key, key::W}},
         PlanTool::Water,
         false},
        {"W while the right button is held from over the plan",
         key_owner::over_plan,
         false,
         {{Step::RightDown}, {Step::Key, key::W}},
         PlanTool::Water,
         false},
        {"W over the 3D view with no button",
         key_owner::over_view,
         false,
         {{Step::Key, key::W}},
         PlanTool::Water,
         false},
        {"F typed into a text field over the 3D view",
         key_owner::over_view,
         true,
         {{Step::Key, key::F}},
         PlanTool::Road,
         false},
        {"W typed into a text field while the right button drags the 3D view",
         key_owner::over_view,
         true,
         {{Step::RightDown}, {Step::Key, key::W}},
         PlanTool::Road,
         false},
        {"V after the Return that ends a field edit, same frame",
         key_owner::over_plan,
         true,
         {{Step::Key, key::Enter}, {Step::Key, key::V}},
         PlanTool::Select,
         false},
        {"V typed before the Return",
         key_owner::over_plan,
         true,
         {{Step::Key, key::V}, {Step::Key, key::Enter}},
         PlanTool::Road,
         false},
    };
    for (const Case &c : cases) {
        app::App a;
        // No window is laid out in this test, so the area of the 3D view is set by hand; it
        // decides whether the pointer counts as over it.
        a.view3d_viewport = view3d::Viewport{593, 19, 366, 755};
        velbase::Polyline road;
        road.points = {{0, 0}, {10, 0}};
        road.profile = velbase::street_profile(velbase::Dir::Forward);
        a.editor.doc.polylines.push_back(road);
        // Framed once already, far from the road: F frames it again.
        a.orbit.framed = true;
        a.orbit.target = {100, 0, 100};
        const view3d::Vec3 start = a.orbit.target;

        app::InputGatherer g;
        g.begin_frame();
        // Placed before the first step and not moved again, so the pointer is already there when a
        // button or key event arrives.
        g.cursor(c.pointer.first, c.pointer.second);
        double t = 1;
        // Closes the open record, gives it to the camera and then to the shortcuts, and opens the
        // next one. Both see the same frame, as the question is which of them a key belongs to.
        auto run_frame = [&] {
            app::InputRecord in = g.end_frame(c.text_focus);
            app::camera_step(a, in, 1280, 800, 0.1, std::nullopt);
            ui::handle_shortcuts(a, in);
            g.begin_frame();
        };
        for (const Step &s : c.steps) {
            // Time moves on by 0.01 with each step, so no two button events carry the same time.
            t += 0.01;
            if (s.kind == Step::RightDown || s.kind == Step::RightUp)
                g.button(1, s.kind == Step::RightDown, t);
            else if (s.kind == Step::Key)
                g.key(s.key, 0, true, false);
            else
                run_frame();
        }
        // Runs the frame still open after the last step. A case without NextFrame would otherwise
        // never reach the camera or the shortcuts.
        run_frame();
        EXPECT_EQ(a.layout.tool, c.tool) << c.name;
        EXPECT_EQ(a.orbit.target != start, c.camera_moves) << c.name;
    }
}
