// What the panel tests share: the labels of a history's steps, and one whole inspector pass
// through a toolkit context without a display.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "tests/velmark/headless_gui.h"
#include "velbase/history/history.h"
#include "velmark/app/input.h"
#include "velmark/panels/inspector.h"
#include "velmark/shell/app.h"

namespace velmark_test {

// Oldest first.
inline std::vector<std::string> step_labels(const velbase::History &h) {
    std::vector<std::string> out;
    for (const auto &step : h.undo_steps)
        out.push_back(step->label());
    return out;
}

// One frame of the inspector with no input, the pointer away from every card.
inline void inspector_pass(velmark::app::App &app) {
    new_frame(ImVec2(5, 5), false);
    ImGui::Begin("inspector");
    velmark::app::InputRecord input;
    velmark::inspector::show_inspector(app.plan, app.editor, app.layout, app.intersections,
                                       app.clearances, input, false);
    ImGui::End();
    ImGui::EndFrame();
}

} // namespace velmark_test
