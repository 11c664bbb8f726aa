// Drives the plan tools with scripted frames: a plan area of 800 x 600 points at 10 points a
// metre centred on the world origin, so world (x, y) lies at screen (400 + 10 x, 300 + 10 y).
#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <utility>

#include "tests/velbase/doc_parts.h"
#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/shell/ui.h"
#include "velmark/tools/tools.h"

namespace velmark::testing {

inline constexpr double plan_scale = 10;

inline std::pair<double, double> screen_of(velbase::Vec2 w) {
    return {400 + w.x * plan_scale, 300 + w.y * plan_scale};
}

// One frame's input built up call by call.
struct Frame {
    app::InputRecord input;
    tools::Modifiers mods;
    bool pan = false;
    double frame_time = 1.0 / 60;

    Frame &at(velbase::Vec2 w) {
        input.pointer = screen_of(w);
        return *this;
    }
    // A press and release at the pointer, both within this frame.
    Frame &click(int count = 1) {
        auto [x, y] = *input.pointer;
        input.buttons_pressed[0] = true;
        input.clicks.push_back({0, x, y, count});
        return *this;
    }
    Frame &press() {
        input.buttons_pressed[0] = true;
        input.buttons_down[0] = true;
        return *this;
    }
    Frame &hold() {
        input.buttons_down[0] = true;
        return *this;
    }
    Frame &key(int k, int mod = 0) {
        input.keys.push_back({k, mod, false, false});
        return *this;
    }
    Frame &shift() {
        mods.shift = true;
        input.keys_held.push_back(app::key::LeftShift);
        return *this;
    }
    Frame &alt() {
        mods.alt = true;
        input.keys_held.push_back(342); // left Alt
        return *this;
    }
    Frame &ctrl() {
        mods.ctrl = true;
        input.keys_held.push_back(app::key::LeftControl);
        return *this;
    }
    // A drag of the primary button that began at `from` and reached the pointer this frame.
    Frame &drag_from(velbase::Vec2 from) {
        input.press_at[0] = screen_of(from);
        input.buttons_down[0] = true;
        input.drag_started[0] = true;
        input.dragging[0] = true;
        return *this;
    }
    Frame &dragging() {
        input.buttons_down[0] = true;
        input.dragging[0] = true;
        return *this;
    }
    Frame &release() {
        input.buttons_released[0] = true;
        input.drag_stopped[0] = true;
        return *this;
    }
    Frame &panning() {
        pan = true;
        input.keys_held.push_back(32); // Space
        return *this;
    }
};

struct ToolRig {
    editor::Editor editor;
    viewport2d::PlanState plan = viewport2d::default_plan_state();
    ui::PlanTool tool = ui::PlanTool::Road;
    // Every frame's document against its revisions: a write that forgot to renumber its part
    // shows as one number standing for two contents.
    velbase::RevisionWatch watch;
    tools::SelectInputs select;

    void check_revisions() {
        if (auto fault = watch.look(editor.history.revisions, editor.doc))
            ADD_FAILURE() << "a write the revisions missed: " << *fault;
    }
    void run(const Frame &f) {
        check_revisions();
        tools::ToolFrame frame;
        frame.transform = {{0, 0, 800, 600}, {0, 0}, plan_scale};
        frame.hovered = f.input.pointer.has_value();
        frame.mods = f.mods;
        frame.pan = f.pan;
        frame.frame_time = f.frame_time;
        tools::run_plan_tool(plan, editor, tool, f.input, frame, select);
        check_revisions();
    }
    void click_at(velbase::Vec2 w, int count = 1) { run(Frame().at(w).click(count)); }
    // Press at `from`, drag through `to`, release there: three frames.
    void drag(velbase::Vec2 from, velbase::Vec2 to) {
        run(Frame().at(from).drag_from(from));
        run(Frame().at(to).dragging());
        run(Frame().at(to).release());
    }

    std::optional<std::string> last_step() const { return velbase::undo_label(editor.history); }
    std::size_t steps() const { return editor.history.undo_steps.size(); }
    void undo() {
        velbase::undo_edit(editor.history, editor.doc);
        check_revisions();
    }
    // The document as it would read after undoing to here; ids taken stay taken.
    velbase::MapDoc same_ids(velbase::MapDoc doc) const {
        doc.next_id = editor.doc.next_id;
        return doc;
    }
};

// A ground road of one 7 m lane strip through the points, added outside the history.
inline std::uint64_t put_road(velbase::MapDoc &doc, std::vector<velbase::Vec2> points,
                              velbase::Level level = velbase::level::Ground{}) {
    velbase::Polyline road = tools::new_road({}, std::move(points));
    road.profile.level = level;
    road.id = *velbase::take_next_id(doc);
    doc.polylines.push_back(road);
    return road.id;
}

inline std::uint64_t put_building(velbase::MapDoc &doc, std::vector<velbase::Vec2> corners) {
    velbase::Building b;
    b.id = *velbase::take_next_id(doc);
    b.points = std::move(corners);
    doc.buildings.push_back(b);
    return b.id;
}

inline std::uint64_t put_lake(velbase::MapDoc &doc, std::vector<velbase::Vec2> outline) {
    velbase::Water w;
    w.id = *velbase::take_next_id(doc);
    w.shape = velbase::water_shape::Lake{std::move(outline)};
    w.depth = 3;
    doc.waters.push_back(w);
    return w.id;
}

} // namespace velmark::testing
