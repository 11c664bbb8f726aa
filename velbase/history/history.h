// The bounded undo history of one document, and the ground follow-up that lets the attached
// grounds follow the roads inside the same undo step.
#pragma once

#include <cstddef>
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

// What the fitting of the grounds reads, as it was at a push whose fitting changed nothing.
struct SettledGrounds {
    std::vector<Polyline> polylines;
    std::vector<JunctionStyle> junctions;
    std::vector<Ground> grounds;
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
// Records an edit whose change is already in the document.
void push_undo(History &history, std::unique_ptr<EditCommand> command, MapDoc &doc);

// Each does nothing on an empty list. Redo replays the recorded step without a new follow-up.
void undo_edit(History &history, MapDoc &doc);
void redo_edit(History &history, MapDoc &doc);
std::optional<std::string> undo_label(const History &history);
std::optional<std::string> redo_label(const History &history);

// For a new document: both lists emptied, the cached regions dropped and the limit restored;
// the split policy stays.
void reset_history(History &history);

} // namespace velbase
