// Memory held by the undo history: 10,000 single-building edits on a map of 500 buildings with
// interiors and 10,000 road-point edits on a grid of 1,000 roads, counted as the bytes that
// destroying the steps gives back; and the ground follow-up of one push on that grid with 200
// grounds.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <vector>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/edit/commands.h"
#include "velbase/history/history.h"

// Every allocation of the process is counted, so the bytes a history holds can be read off
// as the difference its destruction makes.
namespace {
std::atomic<long long> live_bytes{0};
} // namespace

void *operator new(std::size_t n) {
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    live_bytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void operator delete(void *p) noexcept {
    if (p)
        live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    operator delete(p);
}

using namespace velbase;

namespace {

constexpr int kEdits = 10000;
constexpr int kGrounds = 200;

// Bytes given back when the history's steps are destroyed.
double held_megabytes(History &h) {
    h.settled.reset(); // neither is a step
    h.regions = {};
    const long long before = live_bytes.load();
    reset_history(h);
    return static_cast<double>(before - live_bytes.load()) / (1024.0 * 1024.0);
}

// Each edit changes one building as the building panel would, live, and records it.
double building_edits() {
    MapDoc doc = bench::large_map();
    History h;
    for (int i = 0; i < kEdits; ++i) {
        Building &b = doc.buildings[static_cast<std::size_t>(i * 37) % doc.buildings.size()];
        const Building previous = b;
        if (i % 2 == 0)
            b.stories = b.stories % 5 + 1;
        else
            b.points[0].x += 0.25;
        push_undo(h, replace_building_command("Change building", doc, previous), doc);
    }
    return held_megabytes(h);
}

// Each edit drags one road point and records it.
double road_point_edits() {
    MapDoc doc = bench::street_grid(1000);
    History h;
    for (int i = 0; i < kEdits; ++i) {
        const std::size_t r = static_cast<std::size_t>(i * 13) % doc.polylines.size();
        Polyline &road = doc.polylines[r];
        const std::size_t k = static_cast<std::size_t>(i) % road.points.size();
        const Vec2 start = road.points[k];
        road.points[k] = {start.x + 0.5, start.y - 0.25};
        push_undo(h, move_vertex_command(doc, road.id, k, start), doc);
    }
    return held_megabytes(h);
}

struct FollowUp {
    double best_ms = 1e300; // with the regions kept from the push before
    double worst_ms = 0;
    double plain_ms = 1e300; // the same fitting built from nothing, best of the same edits
    std::uint64_t partial = 0, whole = 0;
};

// The fitting that one push of a road-point drag runs, over a few drags, with the history's
// cached regions and, side by side, without.
FollowUp follow_up(std::size_t &sink) {
    MapDoc doc = bench::street_grid(1000);
    bench::add_block_grounds(doc, kGrounds);
    History h;
    apply_and_push(h, update_grounds_command(doc, h.ground_split), doc); // fitted to begin with
    FollowUp out;
    const std::uint64_t partial0 = h.regions.partial_builds, whole0 = h.regions.whole_builds;
    for (int i = 0; i < 5; ++i) {
        Polyline &road = doc.polylines[static_cast<std::size_t>(i * 101)];
        const Vec2 start = road.points[3];
        road.points[3] = {start.x + 2, start.y + 2};
        MapDoc plain = doc;
        out.plain_ms = std::min(out.plain_ms,
                                1e3 * bench::best_seconds(1, [&] {
                                    sink += update_grounds_command(plain, h.ground_split) ? 1 : 0;
                                }));
        auto edit = move_vertex_command(doc, road.id, 3, start);
        const double ms =
            1e3 * bench::best_seconds(1, [&] {
                auto step = with_ground_follow_up(h.ground_split, std::move(edit), doc, &h.regions);
                sink += step->label().size();
                h.undo_steps.push_back(std::move(step));
                h.undo_revisions.push_back({h.revisions, h.revisions});
            });
        out.best_ms = std::min(out.best_ms, ms);
        out.worst_ms = std::max(out.worst_ms, ms);
        undo_edit(h, doc);
    }
    out.partial = h.regions.partial_builds - partial0;
    out.whole = h.regions.whole_builds - whole0;
    return out;
}

// Milliseconds of a push that leaves the roads and grounds alone (a tree planted), once the
// grounds are settled.
double settled_push_ms() {
    MapDoc doc = bench::street_grid(1000);
    bench::add_block_grounds(doc, kGrounds);
    History h;
    apply_and_push(h, update_grounds_command(doc, h.ground_split), doc);
    auto plant = [&](double x) {
        return scenery_change_command("Paint scenery", {}, {}, {{SceneryKind::Pine, {x, 5}, 1, 0}});
    };
    apply_and_push(h, plant(0), doc); // fits once and finds nothing to do
    return bench::best_seconds(5, [&] { apply_and_push(h, plant(1), doc); }) * 1e3;
}

} // namespace

int main() {
    std::size_t sink = 0;
    const double buildings = building_edits();
    const double roads = road_point_edits();
    const FollowUp follow = follow_up(sink);
    const double settled = settled_push_ms();
    std::printf("history of %d building edits: %.1f MB; of %d road-point edits: %.1f MB; a push "
                "that leaves roads and grounds alone: %.2f ms (checksum %zu)\n",
                kEdits, buildings, kEdits, roads, settled, sink);
    std::printf("ground follow-up of a road-point push: best %.1f ms, worst %.1f ms with the "
                "cached regions (%llu rebuilt near the edit, %llu whole); %.1f ms built from "
                "nothing\n",
                follow.best_ms, follow.worst_ms, static_cast<unsigned long long>(follow.partial),
                static_cast<unsigned long long>(follow.whole), follow.plain_ms);
    bench::goal("history_buildings_10k", buildings, "MB", "<", 256);
    bench::goal("history_roads_10k", roads, "MB", "<", 256);
    bench::goal("ground_follow_up_1000", follow.best_ms, "ms", "<", 20);
    return 0;
}
