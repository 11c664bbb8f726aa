// The bounded undo history of one document, and the ground follow-up that lets the attached
// grounds follow the roads inside the same undo step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/edit/commands.h"
#include "velbase/history/ground_commands.h"

namespace velbase {

inline constexpr std::size_t history_limit = 10000;

// The revision of each part of a document: a part takes a new number with every change and
// the number it had back when an undo or redo restores it, so equal numbers mean equal content.
// What reads the document compares these instead of keeping a copy.
struct Revisions {
    std::uint64_t roads = 0, grounds = 0, buildings = 0, land = 0, materials = 0;
    bool operator==(const Revisions &) const = default;
};

// The document's revisions before and after one step of the history.
struct StepRevisions {
    Revisions before, after;
};

// The revisions of what the fitting of the grounds reads, at a push whose fitting changed
// nothing.
struct SettledGrounds {
    std::uint64_t roads = 0;
    std::uint64_t grounds = 0;
    GroundSplitPolicy policy = GroundSplitPolicy::KeepBoth;
};

struct History {
    std::deque<std::unique_ptr<EditCommand>> undo_steps;  // oldest at the front
    std::vector<std::unique_ptr<EditCommand>> redo_steps; // newest at the back
    std::size_t limit = history_limit;
    GroundSplitPolicy ground_split = GroundSplitPolicy::KeepBoth;
    // While the roads, junction styles and grounds stay as they were then, the fitting would
    // change nothing again: a push of any other edit skips the costly road regions.
    std::optional<SettledGrounds> settled;
    // The document's revisions now, the last number handed out, and those of each step, in the
    // order of the steps.
    Revisions revisions;
    std::uint64_t last_revision = 0;
    std::deque<StepRevisions> undo_revisions;
    std::vector<StepRevisions> redo_revisions;
    // The road regions of the last fitting, so that the next one builds only around the roads
    // changed since.
    geom::RegionCache regions;
};

// An edit and the ground re-fit it caused, undone as one: the ground first, then the edit.
struct GroundFollowUp final : EditCommand {
    std::unique_ptr<EditCommand> edit;
    std::unique_ptr<EditCommand> ground;

    void apply(MapDoc &doc) override;
    void revert(MapDoc &doc) override;
    std::string label() const override { return edit->label(); }
    DocParts parts() const override { return edit->parts() | ground_parts; }
};

// The command to record for an edit already in the document: itself, or a follow-up that
// also holds the re-fit of the grounds, which is applied here.
// The fitting reads and refreshes `cache` when one is given.
std::unique_ptr<EditCommand> with_ground_follow_up(GroundSplitPolicy policy,
                                                   std::unique_ptr<EditCommand> command,
                                                   MapDoc &doc, geom::RegionCache *cache = nullptr);

// Applies a new edit and records it; the redo list is forgotten and the oldest step dropped
// past the limit. A null command records nothing.
void apply_and_push(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc);
// Records an edit whose change is already in the document. `before`: the revisions when the
// live edit began; without them an undo gives the edited parts new numbers.
void push_undo(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc,
               std::optional<Revisions> before = std::nullopt);

// Every write of the document outside the history (a live edit, a brush dab) says which
// parts it changed, and they take new numbers.
void mark_changed(History &history, DocParts parts);

// Each does nothing on an empty list. Redo replays the recorded step without a new follow-up.
void undo_edit(History &history, MapDoc &doc);
void redo_edit(History &history, MapDoc &doc);
std::optional<std::string> undo_label(const History &history);
std::optional<std::string> redo_label(const History &history);

// For a new document: both lists emptied, the cached regions dropped, the limit restored and
// every part given a new number; the split policy stays.
void reset_history(History &history);

} // namespace velbase
