// The scenery tool's strokes, picks and drags.
//
// [SECTION] commands
// [SECTION] strokes
// [SECTION] pick and drag
// [SECTION] one frame
#include "velmark/tools/scenery_ui.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "velbase/edit/commands.h"
#include "velbase/generate/land/scenery.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/geometry/util.h"
#include "velbase/history/history.h"
#include "velmark/plan/plan_input.h"
#include "velmark/tools/tools.h"

namespace velmark::scenery_ui {

using velbase::Scenery;
using velbase::Vec2;
using viewport2d::PlanState;
using viewport2d::SceneryMode;
using viewport2d::SceneryStroke;
using viewport2d::SceneryToolState;

namespace {

// Mixes the press into the seed, so that strokes differ and the same inputs give the same
// pieces.
constexpr std::uint64_t seed_multiplier = 0x5851f42d4c957f2d;
constexpr std::uint64_t stroke_multiplier = 0x9e3779b97f4a7c15;
// Dabs closer than this share of the radius (and than a metre) would pile onto each other.
constexpr double dab_spacing = 0.3, least_dab_spacing = 1.0;

// Strokes and drags write the scenery list directly and push their undo step at the end, so
// whatever changes the list in between calls this to report the land parts as changed.
void mark_land(editor::Editor &editor) {
    velbase::mark_changed(editor.history, velbase::land_parts);
}

// Rounds a coordinate in metres to two decimals: 12.3456 becomes 1234.56, then 1235, then 12.35.
double centimetres(double v) {
    return velbase::round_half_away(v * 100) / 100;
}

} // namespace

// [SECTION] commands

void commit_scenery_change(editor::Editor &editor, std::uint64_t index, const Scenery &old) {
    // The document already holds the new state of the piece, so the caller has to hand in the
    // state from before the edit; the command gets both together with the index.
    const std::vector<Scenery> &list = editor.doc.scenery;
    if (index >= list.size())
        return;
    // Pushed without being applied, since the change is in the list already. A null command means
    // there was nothing to record, and no step is made.
    if (auto command =
            velbase::scenery_change_command("Change scenery", {}, {{old, index, list[index]}}, {}))
        velbase::push_undo(editor.history, std::move(command), editor.doc);
}

void delete_scenery(editor::Editor &editor, std::uint64_t index) {
    if (index >= editor.doc.scenery.size())
        return;
    // Unlike the other commands here this one is applied as well as pushed, because the piece is
    // still in the list. The copy inside the command is what undo puts back.
    velbase::apply_and_push(editor.history,
                            velbase::scenery_change_command(
                                "Delete scenery", {{index, editor.doc.scenery[index]}}, {}, {}),
                            editor.doc);
}

// [SECTION] strokes

namespace {

// Taking the edit out of the state before recording it makes a second call harmless: pick_input
// may close it and then reach finish_scenery_stroke in the same frame.
void close_piece_edit(SceneryToolState &s, editor::Editor &editor) {
    if (auto edit = std::exchange(s.piece_edit, std::nullopt))
        commit_scenery_change(editor, edit->index, edit->old);
}

// Turns what the stroke did to the list into one command. Erasing has kept the pieces under their
// start indices; painting has appended, so with a start count of 100 and 130 pieces now, the last
// 30 are the stroke's.
void finish_stroke(SceneryStroke stroke, editor::Editor &editor) {
    std::vector<Scenery> &list = editor.doc.scenery;
    std::unique_ptr<velbase::SceneryCommand> command;
    if (stroke.erase) {
        std::vector<std::pair<std::uint64_t, Scenery>> removed(stroke.removed.begin(),
                                                               stroke.removed.end());
        command = velbase::scenery_change_command("Erase scenery", std::move(removed), {}, {});
    } else if (stroke.start_count <= list.size()) {
        // Holds only while nothing else inserts or removes pieces during the stroke; the test
        // above keeps the start iterator inside the list if it has shrunk.
        std::vector<Scenery> added(list.begin() + std::ptrdiff_t(stroke.start_count), list.end());
        command = velbase::scenery_change_command("Paint scenery", {}, {}, std::move(added));
    }
    // The pieces are in the document already.
    if (command)
        velbase::push_undo(editor.history, std::move(command), editor.doc, stroke.revisions);
}

// Escape: the stroke and the drag are taken back with no undo step.
void cancel_scenery_edits(SceneryToolState &s, editor::Editor &editor) {
    std::vector<Scenery> &list = editor.doc.scenery;
    if (s.stroke) {
        // The keys of the removed pieces are places in the list as it stood when the stroke began.
        // With 2 and 5 erased, putting 2 back first makes 5 the right place again. The clamp to
        // the list's size keeps the insert position valid.
        if (s.stroke->erase) {
            for (const auto &[index, piece] : s.stroke->removed)
                list.insert(list.begin() +
                                std::ptrdiff_t(std::min<std::uint64_t>(index, list.size())),
                            piece);
        } else if (s.stroke->start_count < list.size()) {
            // Painted pieces sit behind the start count, so cutting the list back to it drops them
            // and leaves the older ones in their places.
            list.resize(s.stroke->start_count);
        }
        s.stroke.reset();
        mark_land(editor);
    }
    if (s.drag) {
        // The copy taken at the grab goes back as a whole. Had the list become shorter than the
        // index, there would be no piece to restore.
        if (s.drag->index < list.size())
            list[s.drag->index] = s.drag->old;
        s.drag.reset();
        mark_land(editor);
    }
}

void start_stroke(SceneryToolState &s, editor::Editor &editor, Vec2 at, bool shift) {
    const velbase::MapDoc &doc = editor.doc;
    const std::uint64_t count = doc.scenery.size();
    // The exact bits of the press, the piece count and the previous seed all go in, so two strokes
    // from the same point still differ. The rotation of y keeps a press with x equal to y from
    // cancelling to zero in the xor.
    s.seed = s.seed * seed_multiplier + (std::rotl(std::bit_cast<std::uint64_t>(at.y), 17) ^
                                         std::bit_cast<std::uint64_t>(at.x) ^ count);
    // The pick is an index into the list, and erasing moves later pieces up, so it would come to
    // name another piece.
    s.picked.reset();
    SceneryStroke stroke;
    stroke.erase = s.mode == SceneryMode::Erase || shift;
    // One entry per piece, at first its own index. erase_dab compacts this list in step with the
    // scenery, so an entry keeps telling where its piece stood at the start.
    if (stroke.erase) {
        stroke.start_indices.resize(count);
        std::iota(stroke.start_indices.begin(), stroke.start_indices.end(), std::uint64_t{0});
    } else {
        // The road footprints and the grid of standing pieces are built once here for the whole
        // stroke, so roads must not change while it runs.
        stroke.blocking = velbase::geom::road_footprint_polygons(doc);
        for (const Scenery &piece : doc.scenery)
            velbase::geom::scenery_grid_insert(stroke.grid, piece);
    }
    // The low bit is forced on, so the stroke's random state never starts at zero.
    stroke.random = s.seed * stroke_multiplier | 1;
    stroke.start_count = count;
    // Taken before the first dab marks anything changed; finish_stroke hands it to the history as
    // the state the step started from.
    stroke.revisions = editor.history.revisions;
    s.stroke = std::move(stroke);
}

void erase_dab(SceneryToolState &s, editor::Editor &editor, Vec2 at) {
    SceneryStroke &stroke = *s.stroke;
    std::vector<Scenery> &list = editor.doc.scenery;
    std::optional<std::vector<velbase::SceneryKind>> only;
    if (s.erase_chosen_only)
        only = s.brush.kinds;
    // The walk below compares the hits with a rising index, so it relies on them coming in
    // ascending order without duplicates.
    std::vector<std::size_t> hits =
        velbase::geom::scenery_in_brush(list, at.x, at.y, s.brush.radius, only);
    // One pass over the list, so that a dab costs the list once whatever it erases. A piece
    // past the stroke's start list came in under the stroke: it stays, as the stroke cannot
    // name it.
    std::vector<std::uint64_t> &starts = stroke.start_indices;
    const std::size_t named = starts.size();
    std::size_t kept = 0, next_hit = 0, erased = 0;
    // Take pieces A B C D with hits 1 and 3. A stays, B is saved under 1, C moves to slot 1 with
    // its start index 2, D is saved under 3. What is left is A C with starts 0 and 2, so a later
    // dab that hits C at slot 1 saves it under 2.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool hit = next_hit < hits.size() && hits[next_hit] == i;
        // Advances on a hit that is not erased too, or the later hits would never be matched.
        next_hit += hit;
        if (hit && i < named) {
            stroke.removed[starts[i]] = list[i];
            ++erased;
            continue;
        }
        if (i < named)
            starts[kept] = starts[i];
        // A piece that has not shifted is left alone, as moving it onto itself could empty it.
        if (kept != i)
            list[kept] = std::move(list[i]);
        ++kept;
    }
    list.resize(kept);
    // Shrinks by the erased pieces alone: those past the start list have no entry here, so the two
    // lists may differ in length.
    starts.resize(named - erased);
    if (erased > 0)
        mark_land(editor);
}

void paint_dab(SceneryToolState &s, editor::Editor &editor, Vec2 at) {
    SceneryStroke &stroke = *s.stroke;
    velbase::MapDoc &doc = editor.doc;
    auto taken = [&](double x, double y) {
        return !velbase::geom::scenery_spot_free(doc, stroke.blocking, x, y);
    };
    std::vector<Scenery> placed =
        velbase::geom::scatter_scenery(s.brush, at.x, at.y, stroke.random, stroke.grid, taken);
    // The sizes are unsigned, so subtracting from the limit when the list is already over it would
    // wrap to a huge number. With 59990 pieces and 25 placed, room is 10 and the first 10 are
    // kept.
    const std::size_t room =
        doc.scenery.size() >= max_scenery ? 0 : max_scenery - doc.scenery.size();
    const std::size_t kept = std::min(room, placed.size());
    if (kept == 0)
        return;
    doc.scenery.insert(doc.scenery.end(), placed.begin(), placed.begin() + std::ptrdiff_t(kept));
    mark_land(editor);
}

// A dab where the pointer is, unless the last one lies too near.
void dab(SceneryToolState &s, editor::Editor &editor, Vec2 at) {
    SceneryStroke &stroke = *s.stroke;
    // A radius of 10 gives 3 m between dabs; a radius of 2 would give 0.6 m and is raised to 1 m.
    const double spacing = std::max(dab_spacing * s.brush.radius, least_dab_spacing);
    // Written as a negated comparison so that a distance that is not a number also counts as too
    // near.
    if (stroke.last_dab && !(velbase::distance(at, *stroke.last_dab) >= spacing))
        return;
    // Remembered even if the dab then places or erases nothing, so a resting pointer does not try
    // the same spot again in each frame.
    stroke.last_dab = at;
    if (stroke.erase)
        erase_dab(s, editor, at);
    else
        paint_dab(s, editor, at);
}

void brush_input(PlanState &plan, editor::Editor &editor, const viewport2d::SceneryStrokeInput &in,
                 const tools::ToolFrame &frame, std::optional<Vec2> pointer) {
    SceneryToolState &s = plan.scenery;
    bool started = false;
    // Only the start of a stroke needs the pointer over the plan; once it runs, it goes on until
    // the button is up.
    if (frame.hovered && in.pressed && !s.stroke && pointer) {
        start_stroke(s, editor, *pointer, in.shift);
        started = true;
    }
    if (!s.stroke)
        return;
    // The release came in a later frame than the press, so the stroke ends without another dab.
    if (!in.held && !started) {
        finish_scenery_stroke(plan, editor);
        return;
    }
    // A press released within its own frame still makes its one dab.
    if (pointer)
        dab(s, editor, *pointer);
    if (!in.held)
        finish_scenery_stroke(plan, editor);
}

} // namespace

// Each part is taken out of the state before it is recorded, so calling this with nothing open
// does nothing and nothing is recorded twice. It is the common exit for a release, a pan, a mode
// change and a delete.
void finish_scenery_stroke(PlanState &plan, editor::Editor &editor) {
    SceneryToolState &s = plan.scenery;
    if (s.stroke)
        finish_stroke(std::move(*std::exchange(s.stroke, std::nullopt)), editor);
    if (auto drag = std::exchange(s.drag, std::nullopt))
        commit_scenery_change(editor, drag->index, drag->old);
    close_piece_edit(s, editor);
}

// [SECTION] pick and drag

namespace {

void move_dragged_piece(const viewport2d::SceneryDrag &drag, editor::Editor &editor, Vec2 pointer) {
    std::vector<Scenery> &list = editor.doc.scenery;
    if (drag.index >= list.size())
        return;
    // The offset was measured at the grab, so the piece keeps its distance to the pointer and does
    // not jump to it. A piece at (10, 5) grabbed at (10.2, 5.1) has the offset (-0.2, -0.1).
    Vec2 at{centimetres(drag.offset.x + pointer.x), centimetres(drag.offset.y + pointer.y)};
    if (list[drag.index].at == at)
        return;
    list[drag.index].at = at;
    mark_land(editor);
}

void pick_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                const viewport2d::SceneryStrokeInput &in, const tools::ToolFrame &frame,
                std::optional<Vec2> pointer) {
    SceneryToolState &s = plan.scenery;
    const std::vector<Scenery> &list = editor.doc.scenery;
    constexpr int primary = viewport2d::primary_button;
    if (!s.drag && input.drag_started[primary] && frame.hovered && pointer) {
        if (auto piece = velbase::geom::scenery_at(list, pointer->x, pointer->y)) {
            // A panel edit is recorded before the drag copies the piece; otherwise that copy would
            // hold the edited state and the two changes would overlap in the history.
            close_piece_edit(s, editor);
            s.picked = *piece;
            s.drag = viewport2d::SceneryDrag{list[*piece].at - *pointer, *piece, list[*piece]};
        }
    }
    if (!s.drag) {
        if (!tools::plan_clicks(input, frame).empty()) {
            close_piece_edit(s, editor);
            s.picked.reset();
            if (pointer)
                if (auto piece = velbase::geom::scenery_at(list, pointer->x, pointer->y))
                    s.picked = *piece;
        }
    } else {
        // The last pointer position is applied before the drag is closed, so the recorded step
        // ends where the button was released. Testing the button itself also closes a drag whose
        // stop was not reported.
        if (pointer)
            move_dragged_piece(*s.drag, editor, *pointer);
        if (input.drag_stopped[primary] || !input.buttons_down[primary])
            finish_scenery_stroke(plan, editor);
    }
    if (in.erase && s.picked) {
        // What is open on the piece is recorded first, so that no step names a piece that has
        // moved up the list.
        finish_scenery_stroke(plan, editor);
        // The pick is cleared as the index is handed over; afterwards the same index would name
        // the piece that moved up into the gap.
        delete_scenery(editor, *std::exchange(s.picked, std::nullopt));
    }
    // Reached with no stroke or drag running, since scenery_tool_input takes those back first and
    // returns. The panel edit is kept as a step here, not undone.
    if (in.escape) {
        close_piece_edit(s, editor);
        s.picked.reset();
    }
}

} // namespace

// [SECTION] one frame

void scenery_tool_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                        const tools::ToolFrame &frame, std::optional<Vec2> pointer) {
    SceneryToolState &s = plan.scenery;
    plan.cursor = pointer;
    viewport2d::SceneryStrokeInput in = viewport2d::read_scenery_stroke_input(input);
    s.shift_held = in.shift;
    // Space or a pan of the view ends what runs: the press belongs to the pan.
    if (frame.pan) {
        finish_scenery_stroke(plan, editor);
        return;
    }
    // One press of Escape takes back the running edit and ends the frame, so the picked piece
    // stays picked until the next press.
    if (in.escape && (s.stroke || s.drag)) {
        cancel_scenery_edits(s, editor);
        return;
    }
    if (s.mode == SceneryMode::Pick) {
        if (s.stroke)
            finish_scenery_stroke(plan, editor); // the mode changed under a stroke
        pick_input(plan, editor, input, in, frame, pointer);
    } else {
        brush_input(plan, editor, in, frame, pointer);
    }
}

} // namespace velmark::scenery_ui
