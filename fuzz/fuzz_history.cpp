// libFuzzer target: edits through the history. The input bytes decode into a short script of
// commands on roads, junctions, segments and grounds, live drags pushed as steps, undo and redo;
// after every step the document passes the load checks, and every undo gives back the map text
// of the step before (ids are never handed out twice, so the id counter stays where it is).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "velbase/document/mapfile.h"
#include "velbase/document/validate.h"
#include "velbase/edit/commands.h"
#include "velbase/history/ground_commands.h"
#include "velbase/history/history.h"

using namespace velbase;

namespace {

// Few steps on a coarse lattice: roads meet, and each input runs in a few milliseconds.
constexpr std::size_t kMaxSteps = 24;
constexpr double kLattice = 16;
constexpr int kLatticeSide = 8;

struct Bytes {
    const std::uint8_t *p;
    std::size_t n;
    std::size_t i = 0;

    bool done() const { return i >= n; }
    std::uint8_t u8() { return i < n ? p[i++] : 0; }
    // Now and then a value no editor field should let through: NaN, an infinity, 1e300.
    double value(double plain) {
        switch (u8() % 16) {
        case 0:
            return std::nan("");
        case 1:
            return INFINITY;
        case 2:
            return 1e300;
        default:
            return plain;
        }
    }
};

Vec2 lattice_point(Bytes &in) {
    std::uint8_t b = in.u8();
    return {(b % kLatticeSide) * kLattice, ((b / kLatticeSide) % kLatticeSide) * kLattice};
}

Profile profile_of(Bytes &in) {
    Profile p;
    double width = in.value(2.0 + in.u8() % 4);
    p.strips = {{StripKind::LaneForward, width, 0, {}}, {StripKind::LaneBackward, 3, 0, {}}};
    switch (in.u8() % 4) {
    case 1:
        p.level = level::Bridge{in.value(6)};
        break;
    case 2:
        p.level = level::Tunnel{in.value(8)};
        break;
    default:
        break;
    }
    return p;
}

const Polyline *pick_road(Bytes &in, const MapDoc &doc) {
    if (doc.polylines.empty())
        return nullptr;
    return &doc.polylines[in.u8() % doc.polylines.size()];
}

// The map text an undo must give back.
std::string text_of(MapDoc doc) {
    doc.next_id = 1;
    return write_map_document(doc);
}

struct Script {
    MapDoc doc = empty_map_document();
    History history;
    std::vector<std::string> undo_texts; // the text before each recorded step
    std::vector<std::string> redo_texts; // the text before each undone step

    // Records the step when the history took one.
    void recorded(std::size_t steps_before, std::string before) {
        if (history.undo_steps.size() > steps_before) {
            undo_texts.push_back(std::move(before));
            redo_texts.clear();
        } else if (text_of(doc) != before) {
            fuzz::violated("an edit the history did not record changed the document");
        }
    }

    void push(std::unique_ptr<EditCommand> cmd) {
        if (!cmd)
            return;
        std::size_t steps = history.undo_steps.size();
        std::string before = text_of(doc);
        apply_and_push(history, std::move(cmd), doc);
        recorded(steps, std::move(before));
    }

    void undo() {
        if (history.undo_steps.empty())
            return;
        std::string after = text_of(doc);
        undo_edit(history, doc);
        if (text_of(doc) != undo_texts.back())
            fuzz::violated("an undo did not give back the map of the step before",
                           text_of(doc).substr(0, 2000));
        undo_texts.pop_back();
        redo_texts.push_back(std::move(after));
    }

    void redo() {
        if (history.redo_steps.empty())
            return;
        std::string before = text_of(doc);
        redo_edit(history, doc);
        if (text_of(doc) != redo_texts.back())
            fuzz::violated("a redo did not give back the map the undo took away");
        redo_texts.pop_back();
        undo_texts.push_back(std::move(before));
    }

    // A vertex dragged live, then pushed as one step.
    void drag(Bytes &in) {
        const Polyline *road = pick_road(in, doc);
        if (!road)
            return;
        std::uint64_t id = road->id;
        std::size_t index = in.u8() % road->points.size();
        Vec2 to = lattice_point(in);
        to.x = in.value(to.x);
        std::size_t steps = history.undo_steps.size();
        std::string before = text_of(doc);
        Polyline &live = doc.polylines[static_cast<std::size_t>(road - doc.polylines.data())];
        Vec2 start = live.points[index];
        live.points[index] = to;
        mark_changed(history, road_parts);
        auto cmd = move_vertex_command(doc, id, index, start);
        if (!cmd) {
            live.points[index] = start; // the tool puts back a drag it cannot record
            return;
        }
        push_undo(history, std::move(cmd), doc);
        recorded(steps, std::move(before));
    }

    void step(Bytes &in) {
        switch (in.u8() % 12) {
        case 0: {
            Polyline road;
            std::size_t count = 2 + in.u8() % 3;
            for (std::size_t k = 0; k < count; ++k)
                road.points.push_back(lattice_point(in));
            road.closed = count > 2 && (in.u8() & 1);
            road.profile = profile_of(in);
            auto cmd = add_polyline_command(doc, road);
            if (cmd)
                push(std::move(*cmd));
            break;
        }
        case 1:
            if (const Polyline *r = pick_road(in, doc)) {
                Vec2 at = lattice_point(in);
                std::uint64_t segment = in.u8() % 4;
                at.x = in.value(at.x + 3);
                push(add_point_command(doc, r->id, segment, at));
            }
            break;
        case 2:
            if (const Polyline *r = pick_road(in, doc))
                push(delete_point_command(doc, r->id, in.u8() % 5));
            break;
        case 3:
            drag(in);
            break;
        case 4:
            if (const Polyline *r = pick_road(in, doc)) {
                auto cmd = delete_segment_command(doc, r->id, in.u8() % 4);
                if (cmd)
                    push(std::move(*cmd));
            }
            break;
        case 5:
            if (const Polyline *r = pick_road(in, doc))
                push(ramps_command(doc, r->id, in.u8() & 1));
            break;
        case 6:
            if (const Polyline *r = pick_road(in, doc)) {
                Vec2 at = r->points[in.u8() % r->points.size()];
                JunctionKind kind = junction::Auto{};
                std::uint8_t k = in.u8() % 3;
                if (k == 1)
                    kind = junction::Merge{};
                if (k == 2) {
                    double island = in.value(4 + in.u8() % 8);
                    kind = junction::Roundabout{island, in.value(6), 0.2};
                }
                push(change_junction_command(doc, at.x, at.y, kind));
            }
            break;
        case 7:
            if (const Polyline *r = pick_road(in, doc)) {
                std::uint64_t segment = in.u8() % 4;
                push(set_segment_profile_command(doc, r->id, segment, profile_of(in)));
            }
            break;
        case 8:
            if (const Polyline *r = pick_road(in, doc))
                push(set_cross_section_command(doc, r->id, profile_of(in)));
            break;
        case 9: {
            Vec2 at = lattice_point(in);
            auto added = add_ground_command(doc, {at.x + 5, at.y + 5}, GroundKind::Grass);
            if (added)
                push(std::move(added->second));
            break;
        }
        case 10:
            undo();
            break;
        case 11:
            redo();
            break;
        }
        if (auto problem = validate_map_document(doc))
            fuzz::violated("an edit left a document the loader refuses", *problem);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bytes in{data, size};
    Script s;
    for (std::size_t k = 0; k < kMaxSteps && !in.done(); ++k)
        s.step(in);
    // everything undone gives back the empty map
    while (!s.history.undo_steps.empty())
        s.undo();
    return 0;
}
