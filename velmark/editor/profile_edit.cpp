/*
 * Changes a road's or segment's cross-section and records it for undo. A live edit calls
 * begin_profile_edit for each new value: it writes straight into the document, and the first call
 * keeps the earlier state in plan.profile_edit. commit_profile_edit later pairs that state with
 * what the document then holds and pushes one step. A discrete change goes through
 * apply_profile_edit, which commits an open edit before it builds its own command.
 */
#include "velmark/editor/profile_edit.h"

#include <utility>
#include <variant>

#include "velbase/edit/commands.h"
#include "velbase/history/history.h"

namespace velmark::profile_edit {

using velbase::Polyline;
using velbase::Profile;
using velbase::ProfileTarget;
namespace target_kind = velbase::profile_target;

namespace {

std::uint64_t road_of(const ProfileTarget &t) {
    return std::visit([](const auto &v) { return v.road.value; }, t);
}

// The return type follows the list, so a const list gives a const pointer and a mutable one can be
// written through. The pointer aims into the vector and dies when the vector reallocates.
template <class List> auto find_road(List &roads, std::uint64_t id) -> decltype(&roads[0]) {
    for (auto &r : roads)
        if (r.id == id)
            return &r;
    return nullptr;
}

std::optional<Profile> own_override(const Polyline &road, std::size_t segment) {
    // The override list may be shorter than the road's segment count; a missing entry reads the
    // same as an empty one.
    if (segment < road.overrides.size())
        return road.overrides[segment];
    return std::nullopt;
}

} // namespace

std::optional<Profile> effective_profile(const std::vector<Polyline> &roads,
                                         const ProfileTarget &target) {
    const Polyline *road = find_road(roads, road_of(target));
    if (!road)
        return std::nullopt;
    if (const auto *seg = std::get_if<target_kind::Segment>(&target)) {
        // Tested before the override lookup, because a stale index would otherwise fall through to
        // the road's own profile.
        if (seg->segment >= velbase::segment_count(*road))
            return std::nullopt;
        if (auto own = own_override(*road, seg->segment))
            return own;
    }
    return road->profile;
}

std::optional<ProfileTarget> current_target(const viewport2d::PlanState &plan) {
    // A selected segment wins whatever the road set holds. Nothing here checks that the road still
    // exists; effective_profile gives none when it does not.
    if (plan.segment)
        return target_kind::Segment{velbase::PolyId{plan.segment->first}, plan.segment->second};
    if (plan.roads.size() == 1)
        return target_kind::Road{velbase::PolyId{*plan.roads.begin()}};
    return std::nullopt;
}

bool remove_profile_element(Profile &profile, viewport2d::CrossSectionRow row, std::size_t index) {
    // `keep` is how many elements must remain. With 1, a list of two strips can lose one and a
    // list of one refuses.
    auto take = [&](auto &list, std::size_t keep) {
        if (index >= list.size() || list.size() <= keep)
            return false;
        list.erase(list.begin() + std::ptrdiff_t(index));
        return true;
    };
    switch (row) {
    case viewport2d::CrossSectionRow::Strip:
        return take(profile.strips, 1);
    case viewport2d::CrossSectionRow::Edge:
        return take(profile.edges, 0);
    case viewport2d::CrossSectionRow::Prop:
        return take(profile.props, 0);
    }
    return false;
}

void begin_profile_edit(viewport2d::PlanState &plan, editor::Editor &editor,
                        const ProfileTarget &target, Profile profile) {
    Polyline *road = find_road(editor.doc.polylines, road_of(target));
    if (!road)
        return;
    // Later calls of the same edit must not overwrite the first state, or undo would only go back
    // one intermediate value. The slot keeps its first target until a commit empties it.
    if (!plan.profile_edit) {
        viewport2d::PendingProfileEdit edit{target, road->profile, std::nullopt, road->overrides};
        if (const auto *seg = std::get_if<target_kind::Segment>(&target))
            edit.segment_before = own_override(*road, seg->segment);
        plan.profile_edit = std::move(edit);
    }
    if (const auto *seg = std::get_if<target_kind::Segment>(&target)) {
        // An index past the road's segments would grow the override list out of step.
        if (seg->segment >= velbase::segment_count(*road))
            return;
        velbase::set_segment_override(*road, seg->segment, std::move(profile));
    } else {
        road->profile = std::move(profile);
    }
    velbase::mark_changed(editor.history, velbase::road_parts);
}

void commit_profile_edit(viewport2d::PlanState &plan, editor::Editor &editor) {
    if (!plan.profile_edit)
        return;
    // Moving out of the optional leaves it engaged, hence the reset. It comes before the road
    // lookup, so a vanished road leaves no pending edit behind.
    viewport2d::PendingProfileEdit edit = std::move(*plan.profile_edit);
    plan.profile_edit.reset();
    const Polyline *road = find_road(editor.doc.polylines, road_of(edit.target));
    if (!road)
        return;
    std::unique_ptr<velbase::EditCommand> command;
    if (const auto *seg = std::get_if<target_kind::Segment>(&edit.target))
        command = velbase::segment_change_command(road->id, seg->segment,
                                                  std::move(edit.segment_before),
                                                  own_override(*road, seg->segment),
                                                  std::move(edit.overrides_before));
    else
        command = velbase::cross_section_change_command(road->id, std::move(edit.road_before),
                                                        road->profile);
    // The document already holds the new profile, so the command is only pushed, not applied
    // again.
    if (command)
        velbase::push_undo(editor.history, std::move(command), editor.doc);
}

void apply_profile_edit(viewport2d::PlanState &plan, editor::Editor &editor,
                        const ProfileTarget &target, Profile profile) {
    // Must come first: the new command is built from the document, and the open edit has to lie
    // below it in the undo order.
    commit_profile_edit(plan, editor);
    std::unique_ptr<velbase::EditCommand> command;
    if (const auto *seg = std::get_if<target_kind::Segment>(&target))
        command = velbase::set_segment_profile_command(editor.doc, seg->road.value, seg->segment,
                                                       std::move(profile));
    else
        command = velbase::set_cross_section_command(editor.doc, road_of(target),
                                                     std::move(profile));
    if (command)
        velbase::apply_and_push(editor.history, std::move(command), editor.doc);
}

void follow_element_change(std::optional<viewport2d::CrossSectionPick> &pick,
                           const ProfileTarget &target, viewport2d::CrossSectionRow row,
                           std::size_t index, std::optional<std::size_t> to) {
    if (!pick || pick->row != row || road_of(pick->target) != road_of(target))
        return;
    // Another target of the same road may or may not share the changed list: no pick is safer
    // than one that names a neighbour.
    if (!(pick->target == target)) {
        pick.reset();
        return;
    }
    std::size_t &i = pick->index;
    // Removal: with element 1 gone, a pick on 3 becomes 2 and a pick on 0 stays.
    if (!to) {
        if (i == index)
            pick.reset();
        else if (i > index)
            --i;
    } else if (i == index) {
        // Move: from 1 to 3, a pick on 1 becomes 3, picks on 2 and 3 step down to 1 and 2, and 4
        // stays. From 3 to 1, picks on 1 and 2 step up to 2 and 3.
        i = *to;
    } else if (index < i && i <= *to) {
        --i;
    } else if (*to <= i && i < index) {
        ++i;
    }
}

} // namespace velmark::profile_edit
