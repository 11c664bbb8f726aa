// The undo history's list keeping and the ground follow-up of every push.
#include "velbase/history/history.h"

#include <algorithm>
#include <tuple>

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
bool is_settled(const History &h) {
    return h.settled && h.settled->policy == h.ground_split &&
           h.settled->roads == h.revisions.roads && h.settled->grounds == h.revisions.grounds;
}

// The revisions with a new number for each of the parts.
Revisions renumbered(History &h, Revisions r, DocParts parts) {
    for (auto [changed, number] : {std::pair{parts.roads, &r.roads},
                                   {parts.grounds, &r.grounds},
                                   {parts.buildings, &r.buildings},
                                   {parts.land, &r.land},
                                   {parts.materials, &r.materials}})
        if (changed)
            *number = ++h.last_revision;
    return r;
}

// The revisions after an undo or redo of a step over `parts`, which takes the document from the
// state numbered `from` to the one numbered `to`. A part the step changed takes its number in
// `to` only while it still has its number in `from`: a write since then (a live edit not yet
// recorded) makes the content another, and the part a new number. The other parts keep theirs.
Revisions given_back(History &h, const Revisions &from, const Revisions &to, DocParts parts) {
    Revisions r = h.revisions;
    for (auto [changed, now, was, then] :
         {std::tuple{parts.roads, &r.roads, from.roads, to.roads},
          {parts.grounds, &r.grounds, from.grounds, to.grounds},
          {parts.buildings, &r.buildings, from.buildings, to.buildings},
          {parts.land, &r.land, from.land, to.land},
          {parts.materials, &r.materials, from.materials, to.materials}})
        if (changed)
            *now = *now == was ? then : ++h.last_revision;
    return r;
}

// Records a step whose change is in the document, from the revisions it started at.
void record(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc, Revisions before) {
    history.revisions = renumbered(history, before, command->parts());
    if (!is_settled(history)) {
        const EditCommand *edit = command.get();
        command =
            with_ground_follow_up(history.ground_split, std::move(command), doc, &history.regions);
        history.settled.reset();
        if (command.get() != edit)
            history.revisions = renumbered(history, history.revisions, ground_parts);
        else if (any_attached(doc))
            history.settled = SettledGrounds{history.revisions.roads, history.revisions.grounds,
                                             history.ground_split};
    }
    history.redo_steps.clear();
    history.redo_revisions.clear();
    history.undo_steps.push_back(std::move(command));
    history.undo_revisions.push_back({before, history.revisions});
    if (history.undo_steps.size() > history.limit) {
        history.undo_steps.pop_front();
        history.undo_revisions.pop_front();
    }
}

} // namespace

void push_undo(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc,
               std::optional<Revisions> before) {
    if (!command)
        return; // a builder that changed nothing: the history never holds an empty step
    // Numbers the live edit may have taken stand for the edited state, never for the one
    // an undo restores. The parts the step does not change start where they are now: the
    // numbers they had when the edit began may stand for content written since.
    const DocParts parts = command->parts();
    Revisions start = history.revisions;
    if (before) {
        for (auto [changed, number, was] : {std::tuple{parts.roads, &start.roads, before->roads},
                                            {parts.grounds, &start.grounds, before->grounds},
                                            {parts.buildings, &start.buildings, before->buildings},
                                            {parts.land, &start.land, before->land},
                                            {parts.materials, &start.materials, before->materials}})
            if (changed)
                *number = was;
    } else {
        start = renumbered(history, start, parts);
    }
    record(history, std::move(command), doc, start);
}

void apply_and_push(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc) {
    if (!command)
        return;
    command->apply(doc);
    record(history, std::move(command), doc, history.revisions);
}

void mark_changed(History &history, DocParts parts) {
    history.revisions = renumbered(history, history.revisions, parts);
}

void undo_edit(History &history, MapDoc &doc) {
    if (history.undo_steps.empty())
        return;
    if (history.undo_revisions.size() != history.undo_steps.size())
        fatal("the history keeps the revisions of every step");
    std::unique_ptr<EditCommand> step = std::move(history.undo_steps.back());
    history.undo_steps.pop_back();
    StepRevisions numbers = history.undo_revisions.back();
    history.undo_revisions.pop_back();
    step->revert(doc);
    history.revisions = given_back(history, numbers.after, numbers.before, step->parts());
    history.redo_steps.push_back(std::move(step));
    history.redo_revisions.push_back(numbers);
}

void redo_edit(History &history, MapDoc &doc) {
    if (history.redo_steps.empty())
        return;
    if (history.redo_revisions.size() != history.redo_steps.size())
        fatal("the history keeps the revisions of every step");
    std::unique_ptr<EditCommand> step = std::move(history.redo_steps.back());
    history.redo_steps.pop_back();
    StepRevisions numbers = history.redo_revisions.back();
    history.redo_revisions.pop_back();
    step->apply(doc);
    history.revisions = given_back(history, numbers.before, numbers.after, step->parts());
    history.undo_steps.push_back(std::move(step));
    history.undo_revisions.push_back(numbers);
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
    history.undo_revisions.clear();
    history.redo_revisions.clear();
    mark_changed(history, all_doc_parts);
    history.limit = history_limit;
    history.settled.reset();
    history.regions = {};
}

} // namespace velbase
