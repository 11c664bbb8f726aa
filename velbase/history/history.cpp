// The undo history's list keeping and the ground follow-up of every push.
#include "velbase/history/history.h"

#include <algorithm>

namespace velbase {

void GroundFollowUp::apply(MapDoc &doc) {
    edit->apply(doc);
    ground->apply(doc);
}

void GroundFollowUp::revert(MapDoc &doc) {
    ground->revert(doc);
    edit->revert(doc);
}

std::unique_ptr<EditCommand> with_ground_follow_up(GroundSplitPolicy policy,
                                                   std::unique_ptr<EditCommand> command,
                                                   MapDoc &doc, geom::RegionCache *cache) {
    std::unique_ptr<GroundListCommand> ground =
        cache ? update_grounds_command(doc, policy, *cache) : update_grounds_command(doc, policy);
    if (!ground)
        return command;
    ground->apply(doc);
    auto both = std::make_unique<GroundFollowUp>();
    both->edit = std::move(command);
    both->ground = std::move(ground);
    return both;
}

namespace {

bool any_attached(const MapDoc &doc) {
    return std::any_of(doc.grounds.begin(), doc.grounds.end(),
                       [](const Ground &g) { return g.attached; });
}

// The fitting is a function of these alone, so where it gave nothing it gives nothing again.
bool is_settled(const History &h, const MapDoc &doc) {
    return h.settled && h.settled->policy == h.ground_split && h.settled->grounds == doc.grounds &&
           h.settled->junctions == doc.junctions && h.settled->polylines == doc.polylines;
}

} // namespace

void push_undo(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc) {
    if (!command)
        return; // a builder that changed nothing: the history never holds an empty step
    if (!is_settled(history, doc)) {
        const EditCommand *edit = command.get();
        command =
            with_ground_follow_up(history.ground_split, std::move(command), doc, &history.regions);
        history.settled.reset();
        if (command.get() == edit && any_attached(doc))
            history.settled =
                SettledGrounds{doc.polylines, doc.junctions, doc.grounds, history.ground_split};
    }
    history.redo_steps.clear();
    history.undo_steps.push_back(std::move(command));
    if (history.undo_steps.size() > history.limit)
        history.undo_steps.pop_front();
}

void apply_and_push(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc) {
    if (!command)
        return;
    command->apply(doc);
    push_undo(history, std::move(command), doc);
}

void undo_edit(History &history, MapDoc &doc) {
    if (history.undo_steps.empty())
        return;
    std::unique_ptr<EditCommand> step = std::move(history.undo_steps.back());
    history.undo_steps.pop_back();
    step->revert(doc);
    history.redo_steps.push_back(std::move(step));
}

void redo_edit(History &history, MapDoc &doc) {
    if (history.redo_steps.empty())
        return;
    std::unique_ptr<EditCommand> step = std::move(history.redo_steps.back());
    history.redo_steps.pop_back();
    step->apply(doc);
    history.undo_steps.push_back(std::move(step));
}

std::optional<std::string> undo_label(const History &history) {
    if (history.undo_steps.empty())
        return std::nullopt;
    return history.undo_steps.back()->label();
}

std::optional<std::string> redo_label(const History &history) {
    if (history.redo_steps.empty())
        return std::nullopt;
    return history.redo_steps.back()->label();
}

void reset_history(History &history) {
    history.undo_steps.clear();
    history.redo_steps.clear();
    history.limit = history_limit;
    history.settled.reset();
    history.regions = {};
}

} // namespace velbase
