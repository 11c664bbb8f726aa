// The side column of an entered building: the floor list, the tool palette and one section
// for each thing selected or about to be placed. Every section reads the frame's copies of the
// building and of the interior state; a value of a thing already built goes live into the
// document and is recorded once as "Change" when no field is busy any more.
#pragma once

#include <functional>

#include "velbase/document/doc.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/kit/widgets.h"

namespace velmark::floor_panel {

// What every section of one frame works with.
struct PanelInputs {
    const velbase::Building &building;         // copied at the start of the frame
    const viewport2d::InteriorState &interior; // copied at the start of the frame
    viewport2d::PlanState &plan;               // its live interior state may be gone
    editor::Editor &editor;
    bool busy = false; // a value field is dragged or holds the keyboard
};

// A change of something already in the building: the first change of an edit keeps the
// building as it was in `pending_building`, then the change is written into the document's
// building. No step is recorded here.
void live_edit(PanelInputs &in, const std::function<void(velbase::Building &)> &change);
// A value of the next thing to be placed: into the live interior state, when there is one.
void edit_interior(PanelInputs &in, const std::function<void(viewport2d::InteriorState &)> &change);
// 4 px, the section's title with its icon, 2 px.
void section_begin(widgets::IconKind icon, std::string_view title);

// The card, drawn by the inspector while a building is entered.
void inside_building_panel(viewport2d::PlanState &plan, editor::Editor &editor);

// The sections after the floor list and the palette; each decides whether it is shown.
void floor_shape_section(PanelInputs &in);
void roof_section(PanelInputs &in);
void stairs_section(PanelInputs &in);
void floor_opening_section(PanelInputs &in);
void columns_section(PanelInputs &in);
void furniture_section(PanelInputs &in);
void room_section(PanelInputs &in);
void wall_opening_section(PanelInputs &in);

} // namespace velmark::floor_panel
