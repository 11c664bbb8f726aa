// A road's or segment's cross-section edited from the inspector or the plan: the cross-section
// in force for a target, taking one element out, and the pending edit that turns a live edit
// into exactly one undo step.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/history/clipboard.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"

namespace velmark::profile_edit {

// The cross-section in force: a road's own, or a segment's own when it has one, else its
// road's. None for a missing road or a segment index past the road's segments.
std::optional<velbase::Profile> effective_profile(const std::vector<velbase::Polyline> &roads,
                                                  const velbase::ProfileTarget &target);

// What the cross-section card edits: the selected segment, else the one selected road; none
// with no road or several.
std::optional<velbase::ProfileTarget> current_target(const viewport2d::PlanState &plan);

// Takes strip, edge item or prop `index` out; the last strip stays. Gives whether it did.
bool remove_profile_element(velbase::Profile &profile, viewport2d::CrossSectionRow row,
                            std::size_t index);

// Writes the profile into the document with no undo step, opening the pending edit on the
// target's state before (unless one is open). A missing road changes nothing.
void begin_profile_edit(viewport2d::PlanState &plan, editor::Editor &editor,
                        const velbase::ProfileTarget &target, velbase::Profile profile);
// Closes the pending edit: one "Change cross-section" or "Change segment" step when the target
// ended changed; nothing when its road has gone.
void commit_profile_edit(viewport2d::PlanState &plan, editor::Editor &editor);
// A discrete change: the open edit first becomes its own step, then this one is applied.
void apply_profile_edit(viewport2d::PlanState &plan, editor::Editor &editor,
                        const velbase::ProfileTarget &target, velbase::Profile profile);

// Moves the pick after element `index` of its list was removed (`to` none) or moved to `to`,
// so it keeps naming the same element; a removed picked element leaves no pick.
void follow_element_change(std::optional<viewport2d::CrossSectionPick> &pick,
                           const velbase::ProfileTarget &target, viewport2d::CrossSectionRow row,
                           std::size_t index, std::optional<std::size_t> to);

} // namespace velmark::profile_edit
