// The walk collision world and the walker's movement through it.
//
// [SECTION] World
// [SECTION] Queries
// [SECTION] Movement
// [SECTION] Start
#include "velbase/scene/walk.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <cstdlib>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "velbase/document/doc.h"
#include "velbase/document/terrain.h"
#include "velbase/geometry/util.h"

namespace velbase {

namespace {

// Longest horizontal sub-step, so that a fast frame cannot pass through a thin wall.
constexpr float longest_sub_step = 0.1f;
constexpr int push_passes = 3;
// Smallest push worth another pass; also the smallest usable distance and normal length.
constexpr float least_push = 1e-5f;
// Pushed this far when the centre stands over a wall: just past the body radius.
constexpr float over_wall_push = 0.31f;
// The head window above the feet in which a ceiling stops a rise.
constexpr float head_low = walk_body_height - 0.2f;
constexpr float head_high = walk_body_height + 0.05f;
constexpr float walkable_normal_y = 0.5f;
// Only steep surfaces push; floors, ramps and ceilings leave the body where it is.
constexpr float pushing_normal_y = 0.6f;
constexpr float inside_tolerance = 1e-4f;
constexpr float least_determinant = 1e-9f;
constexpr float least_edge_squared = 1e-12f;
// Far beyond any walking or running speed; keeps the sub-step count of a wild input bounded.
constexpr float fastest_speed = 100;

std::int32_t cell_of(float v) {
    float q = v / walk_cell_size;
    // the common case without the general conversion or a call to floor: the limits are exact
    // in a float, and the truncation is one too high only below zero off a whole number
    if (q >= -2147483648.0f && q < 2147483648.0f) {
        auto t = static_cast<std::int32_t>(q);
        return t - (static_cast<float>(t) > q);
    }
    return saturate_i32(q);
}

bool left_out(geom::SurfaceKind kind) {
    using geom::SurfaceKind;
    switch (kind) {
    case SurfaceKind::Paint:
    case SurfaceKind::LaneLine:
    case SurfaceKind::LampLight:
    case SurfaceKind::Leaves:
    case SurfaceKind::Door:
    case SurfaceKind::TunnelMouth:
    case SurfaceKind::Water:
    case SurfaceKind::Needles:
    case SurfaceKind::Flowers:
        return true;
    default:
        return false;
    }
}

// Calls `f` with the triangles of the cell holding (x, z), then with those of `large`.
template <class F> void for_cell_and_large(const WalkWorld &world, float x, float z, F &&f) {
    for (std::uint32_t i : world.cells.list({cell_of(x), cell_of(z)}))
        f(world.triangles[i]);
    for (std::uint32_t i : world.large)
        f(world.triangles[i]);
}

// The height of the triangle's plane at (x, z) when (x, z) lies in its ground-plane projection.
std::optional<float> height_at(const WalkTriangle &t, float x, float z) {
    float det = (t.b[2] - t.c[2]) * (t.a[0] - t.c[0]) + (t.c[0] - t.b[0]) * (t.a[2] - t.c[2]);
    if (!(std::fabs(det) >= least_determinant))
        return std::nullopt;
    float u = ((t.b[2] - t.c[2]) * (x - t.c[0]) + (t.c[0] - t.b[0]) * (z - t.c[2])) / det;
    float v = ((t.c[2] - t.a[2]) * (x - t.c[0]) + (t.a[0] - t.c[0]) * (z - t.c[2])) / det;
    float w = 1 - u - v;
    if (!(u >= -inside_tolerance && v >= -inside_tolerance && w >= -inside_tolerance))
        return std::nullopt;
    float h = u * t.a[1] + v * t.b[1] + w * t.c[1];
    if (!std::isfinite(h))
        return std::nullopt;
    return h;
}

} // namespace

namespace {
// Arrays this big go on big pages; smaller ones take the ordinary heap.
constexpr std::size_t big_page = std::size_t{2} << 20;
} // namespace

void *allocate_large(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= 4 * big_page) {
        std::size_t rounded = (bytes + big_page - 1) / big_page * big_page;
        if (void *p = std::aligned_alloc(big_page, rounded)) {
            ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: without it the pages are small
            return p;
        }
        throw std::bad_alloc();
    }
#endif
    return ::operator new(bytes);
}

void free_large(void *p, std::size_t bytes) noexcept {
#ifdef __linux__
    if (bytes >= 4 * big_page) {
        std::free(p);
        return;
    }
#endif
    ::operator delete(p);
}

std::size_t WalkCellHash::operator()(const WalkCell &c) const {
    auto key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.column)) << 32) |
               static_cast<std::uint32_t>(c.row);
    return std::hash<std::uint64_t>{}(key);
}

// [SECTION] World

namespace {

// The cells a triangle's box touches: from column c0 and row r0, `columns` and `rows` more;
// not `listed` when it touches too many and goes to `large`, and then the rest is unused. Kept
// small, since there is one for every triangle. Left uninitialised until its triangle is
// filled in.
struct CellRange {
    std::int32_t c0, r0;
    std::uint8_t columns, rows;
    bool listed;
    std::int32_t c1() const { return c0 + columns; }
    std::int32_t r1() const { return r0 + rows; }
};
static_assert(sizeof(CellRange) == 12);

CellRange listed_cells(const WalkTriangle &t) {
    // a box with a corner that is not a number still gets a range, in order
    std::int32_t c0 = cell_of(t.min[0]), c1 = cell_of(t.max[0]);
    std::int32_t r0 = cell_of(t.min[2]), r1 = cell_of(t.max[2]);
    if (c1 < c0)
        std::swap(c0, c1);
    if (r1 < r0)
        std::swap(r0, r1);
    // a side reaches 2^32 cells, so two of them would overflow: multiplied only when small
    std::int64_t columns = std::int64_t{c1} - c0 + 1, rows = std::int64_t{r1} - r0 + 1;
    bool listed =
        columns <= walk_most_cells && rows <= walk_most_cells && columns * rows <= walk_most_cells;
    if (!listed)
        return {0, 0, 0, 0, false};
    return {c0, r0, std::uint8_t(columns - 1), std::uint8_t(rows - 1), true};
}

template <class F> void for_each_cell(const CellRange &r, F &&f) {
    for (std::int64_t c = r.c0; c <= r.c1(); ++c)
        for (std::int64_t w = r.r0; w <= r.r1(); ++w)
            f(static_cast<std::int32_t>(c), static_cast<std::int32_t>(w));
}

// Largest grid counted densely; a world spread wider (stray far-off corners) is listed cell by
// cell in the map instead, which gives the same lists more slowly.
constexpr std::int64_t most_dense_cells = std::int64_t{1} << 22;

// The cells of every triangle in build order.
using CellRanges = std::vector<CellRange, UnsetAllocator<CellRange>>;

// The extent of the listed boxes and how many cell entries they make.
struct Spread {
    std::int64_t c_lo = INT32_MAX, c_hi = INT32_MIN, r_lo = INT32_MAX, r_hi = INT32_MIN;
    std::uint64_t entries = 0;
    void add(const CellRange &r) {
        c_lo = std::min<std::int64_t>(c_lo, r.c0), c_hi = std::max<std::int64_t>(c_hi, r.c1());
        r_lo = std::min<std::int64_t>(r_lo, r.r0), r_hi = std::max<std::int64_t>(r_hi, r.r1());
        entries += (std::uint64_t{r.columns} + 1) * (std::uint64_t{r.rows} + 1);
    }
    void add(const Spread &o) {
        c_lo = std::min(c_lo, o.c_lo), c_hi = std::max(c_hi, o.c_hi);
        r_lo = std::min(r_lo, o.r_lo), r_hi = std::max(r_hi, o.r_hi);
        entries += o.entries;
    }
};

constexpr unsigned most_threads = 4;
// Triangles in one stretch of the threads' work.
constexpr std::size_t stretch_triangles = 1 << 15;

// Runs f(0) .. f(threads - 1), all but the first on helper threads.
template <class F> void on_threads(unsigned threads, F &&f) {
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < threads; ++k)
        helpers.emplace_back(f, k);
    f(0u);
    for (std::thread &t : helpers)
        t.join();
}

} // namespace

// Fills a world's cell map from the triangles' cell ranges.
struct WalkCellsFill {
    // Cell by cell through a hash map, for a world spread too wide for the dense grid: the same
    // lists, more slowly.
    static void wide(WalkCells &cells, const CellRanges &ranges) {
        std::unordered_map<WalkCell, std::uint32_t, WalkCellHash> &slots = cells.wide_;
        for (const CellRange &r : ranges)
            if (r.listed)
                for_each_cell(r, [&](std::int32_t c, std::int32_t w) { ++slots[{c, w}]; });
        cells.held_.reserve(slots.size());
        for (const auto &[cell, n] : slots)
            cells.held_.push_back(cell);
        std::sort(cells.held_.begin(), cells.held_.end(), [](WalkCell a, WalkCell b) {
            return std::pair{a.column, a.row} < std::pair{b.column, b.row};
        });
        std::vector<std::size_t> next(cells.held_.size());
        cells.starts_.resize(cells.held_.size() + 1);
        for (std::uint32_t s = 0; s < cells.held_.size(); ++s) {
            std::uint32_t &slot = slots[cells.held_[s]];
            next[s] = cells.starts_[s];
            cells.starts_[s + 1] = cells.starts_[s] + slot;
            slot = s;
        }
        cells.entries_.resize(cells.starts_.back());
        for (std::uint32_t i = 0; i < ranges.size(); ++i)
            if (ranges[i].listed)
                for_each_cell(ranges[i], [&](std::int32_t c, std::int32_t w) {
                    cells.entries_[next[slots[{c, w}]]++] = i;
                });
    }

    // Counts the entries of every cell on a dense grid over the cells in use, then writes each
    // cell's list in its place of the one array. Each thread counts and then lists its own run
    // of triangles, `firsts[k]` .. `firsts[k + 1]`; a cell's list takes the runs in thread
    // order, so it keeps build order, and every range is read twice in all. False when the
    // grid would be too big.
    static bool dense(WalkCells &cells, const CellRanges &ranges, const Spread &spread,
                      const std::vector<std::size_t> &firsts) {
        if (spread.entries == 0)
            return true;
        const std::int64_t c_lo = spread.c_lo, r_lo = spread.r_lo;
        const std::int64_t columns = spread.c_hi - c_lo + 1, rows = spread.r_hi - r_lo + 1;
        if (columns > most_dense_cells || rows > most_dense_cells ||
            columns * rows > most_dense_cells || spread.entries >= UINT32_MAX)
            return false;
        const std::size_t grid = std::size_t(columns * rows);
        const unsigned threads = unsigned(firsts.size() - 1);
        // Calls f(dense cell) for every cell of range r.
        auto each_cell = [&](const CellRange &r, auto &&f) {
            std::size_t d = std::size_t((r.c0 - c_lo) * rows + (r.r0 - r_lo));
            for (int c = 0; c <= r.columns; ++c, d += std::size_t(rows))
                for (int w = 0; w <= r.rows; ++w)
                    f(d + std::size_t(w));
        };
        // Per thread: first the count of its run in each cell, then where its run goes next.
        std::vector<std::vector<std::uint32_t>> at(threads);
        on_threads(threads, [&](unsigned k) {
            at[k].assign(grid, 0);
            std::uint32_t *count = at[k].data();
            for (std::size_t i = firsts[k]; i < firsts[k + 1]; ++i)
                if (ranges[i].listed)
                    each_cell(ranges[i], [&](std::size_t d) { ++count[d]; });
        });
        // A share of the grid for each thread, for the work cell by cell.
        auto share = [&](unsigned k) {
            return std::pair{grid * k / threads, grid * (k + 1) / threads};
        };
        std::vector<std::uint32_t> &slot = cells.slot_;
        slot.resize(grid);
        std::vector<std::uint32_t> used_in(threads, 0), entries_in(threads, 0);
        on_threads(threads, [&](unsigned k) {
            auto [d0, d1] = share(k);
            std::uint32_t used = 0, entries = 0;
            for (std::size_t d = d0; d < d1; ++d) {
                std::uint32_t sum = 0;
                for (unsigned t = 0; t < threads; ++t)
                    sum += at[t][d];
                used += sum != 0;
                entries += sum;
                slot[d] = sum; // the cell's length for now
            }
            used_in[k] = used;
            entries_in[k] = entries;
        });
        std::vector<std::uint32_t> first_slot(threads), first_entry(threads);
        std::uint32_t used = 0, entries = 0;
        for (unsigned k = 0; k < threads; ++k) {
            first_slot[k] = used, first_entry[k] = entries;
            used += used_in[k], entries += entries_in[k];
        }
        cells.held_.resize(used);
        cells.starts_.resize(std::size_t{used} + 1);
        cells.starts_[used] = entries;
        cells.entries_.resize(entries);
        on_threads(threads, [&](unsigned k) {
            auto [d0, d1] = share(k);
            std::uint32_t s = first_slot[k], start = first_entry[k];
            for (std::size_t d = d0; d < d1; ++d) {
                if (slot[d] == 0) {
                    slot[d] = WalkCells::none;
                    continue;
                }
                cells.held_[s] = {std::int32_t(c_lo + std::int64_t(d) / rows),
                                  std::int32_t(r_lo + std::int64_t(d) % rows)};
                cells.starts_[s] = start;
                for (unsigned t = 0; t < threads; ++t) {
                    std::uint32_t n = at[t][d];
                    at[t][d] = start;
                    start += n;
                }
                slot[d] = s++;
            }
        });
        std::uint32_t *out = cells.entries_.data();
        on_threads(threads, [&](unsigned k) {
            std::uint32_t *next = at[k].data();
            for (std::size_t i = firsts[k]; i < firsts[k + 1]; ++i)
                if (ranges[i].listed)
                    each_cell(ranges[i], [&](std::size_t d) { out[next[d]++] = std::uint32_t(i); });
        });
        cells.dense_ = true;
        cells.c_lo_ = c_lo, cells.r_lo_ = r_lo, cells.columns_ = columns, cells.rows_ = rows;
        return true;
    }
};

namespace {

// One stretch of a bucket's indices, k0 .. k1, whose whole triangles go from `first` to `end`.
struct Stretch {
    const geom::MeshPart *mesh = nullptr;
    std::size_t k0 = 0, k1 = 0, first = 0, end = 0;
};

// The stretch's triangles with every index inside its bucket's vertices; a bucket pointing
// past its own vertices is broken, and such a triangle is skipped.
std::size_t whole_triangles(const Stretch &s) {
    const geom::MeshPart &mesh = *s.mesh;
    std::size_t vertices = std::min(mesh.positions.size(), mesh.normals.size()), n = 0;
    for (std::size_t k = s.k0; k + 3 <= s.k1; k += 3)
        n += mesh.indices[k] < vertices && mesh.indices[k + 1] < vertices &&
             mesh.indices[k + 2] < vertices;
    return n;
}

// Writes the stretch's whole triangles and their cells; adds the listed boxes to `spread` and
// the others to `large`.
void fill_triangles(const Stretch &s, WalkTriangle *triangles, CellRange *ranges, Spread &spread,
                    std::vector<std::uint32_t> &large) {
    const geom::MeshPart &mesh = *s.mesh;
    std::size_t vertices = std::min(mesh.positions.size(), mesh.normals.size()), at = s.first;
    for (std::size_t k = s.k0; k + 3 <= s.k1 && at < s.end; k += 3) {
        std::uint32_t ia = mesh.indices[k], ib = mesh.indices[k + 1], ic = mesh.indices[k + 2];
        if (ia >= vertices || ib >= vertices || ic >= vertices)
            continue;
        const Vec3f &a = mesh.positions[ia], &b = mesh.positions[ib], &c = mesh.positions[ic];
        Vec3f lo, hi;
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(std::min(a[d], b[d]), c[d]);
            hi[d] = std::max(std::max(a[d], b[d]), c[d]);
        }
        WalkTriangle &t = triangles[at];
        t = {a, b, c, mesh.normals[ia], lo, hi};
        ranges[at] = listed_cells(t);
        if (ranges[at].listed)
            spread.add(ranges[at]);
        else
            large.push_back(std::uint32_t(at));
        ++at;
    }
}

} // namespace

WalkWorld build_walk_world(const std::vector<geom::MeshBucket> &buckets) {
    std::vector<const geom::MeshBucket *> all;
    all.reserve(buckets.size());
    for (const geom::MeshBucket &b : buckets)
        all.push_back(&b);
    return build_walk_world(all);
}

WalkWorld build_walk_world(const std::vector<const geom::MeshBucket *> &buckets) {
    WalkWorld world;
    const unsigned threads =
        std::clamp(std::min(std::thread::hardware_concurrency(), most_threads), 1u, most_threads);
    // The used buckets cut into stretches of about the same size, so that one big bucket does
    // not leave the other threads idle.
    std::vector<Stretch> stretches;
    for (const geom::MeshBucket *each : buckets) {
        const geom::MeshBucket &bucket = *each;
        if (left_out(bucket.kind))
            continue;
        const std::size_t size = bucket.mesh.indices.size() / 3 * 3;
        for (std::size_t k = 0; k < size; k += 3 * stretch_triangles)
            stretches.push_back({&bucket.mesh, k, std::min(size, k + 3 * stretch_triangles)});
    }
    // Where each stretch's triangles go, once the whole ones are counted; those past the most
    // a u32 index can reach are left out.
    std::vector<std::size_t> whole(stretches.size());
    on_threads(threads, [&](unsigned k) {
        for (std::size_t i = k; i < stretches.size(); i += threads)
            whole[i] = whole_triangles(stretches[i]);
    });
    std::size_t total = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        stretches[i].first = total;
        total = std::min<std::size_t>(total + whole[i], UINT32_MAX);
        stretches[i].end = total;
    }
    world.triangles.resize(total);
    // every range is written by its triangle's thread before it is read
    CellRanges ranges(total);
    std::vector<Spread> spreads(threads);
    std::vector<std::vector<std::uint32_t>> larges(threads);
    // Each thread takes an unbroken run of stretches, about as many triangles as the others, so
    // that its triangles follow one another in build order.
    std::vector<std::size_t> runs(threads + 1, stretches.size()), firsts(threads + 1, total);
    for (unsigned k = 0; k < threads; ++k) {
        runs[k] = std::size_t(
            std::partition_point(stretches.begin(), stretches.end(),
                                 [&](const Stretch &s) { return s.first < total * k / threads; }) -
            stretches.begin());
        firsts[k] = runs[k] < stretches.size() ? stretches[runs[k]].first : total;
    }
    on_threads(threads, [&](unsigned k) {
        for (std::size_t i = runs[k]; i < runs[k + 1]; ++i)
            fill_triangles(stretches[i], world.triangles.data(), ranges.data(), spreads[k],
                           larges[k]);
    });
    Spread spread;
    for (unsigned k = 0; k < threads; ++k) {
        spread.add(spreads[k]);
        world.large.insert(world.large.end(), larges[k].begin(), larges[k].end());
    }
    if (!WalkCellsFill::dense(world.cells, ranges, spread, firsts))
        WalkCellsFill::wide(world.cells, ranges);
    return world;
}

// [SECTION] Queries

std::optional<float> ground_height_below(const WalkWorld &world, float x, float z, float probe) {
    std::optional<float> best;
    for_cell_and_large(world, x, z, [&](const WalkTriangle &t) {
        if (!(t.normal[1] > walkable_normal_y))
            return;
        std::optional<float> h = height_at(t, x, z);
        if (h && *h <= probe && (!best || *h > *best))
            best = h;
    });
    return best;
}

void push_out_of_triangle(Vec3f feet, const WalkTriangle &t, Vec2f &push) {
    if (!(std::fabs(t.normal[1]) < pushing_normal_y) || t.max[1] <= feet[1] + walk_step_height ||
        t.min[1] >= feet[1] + walk_body_height)
        return;
    const float px = feet[0], pz = feet[2];
    const Vec3f *corners[3] = {&t.a, &t.b, &t.c};
    float qx = 0, qz = 0, best = 0;
    bool first = true;
    int positive = 0, negative = 0;
    for (int e = 0; e < 3; ++e) {
        const Vec3f &s = *corners[e];
        const Vec3f &f = *corners[(e + 1) % 3];
        float ex = f[0] - s[0], ez = f[2] - s[2];
        float len2 = ex * ex + ez * ez;
        float along = 0;
        if (len2 > least_edge_squared)
            along = std::clamp(((px - s[0]) * ex + (pz - s[2]) * ez) / len2, 0.0f, 1.0f);
        float cx = s[0] + ex * along, cz = s[2] + ez * along;
        float d = std::hypot(px - cx, pz - cz);
        if (first || d < best) {
            qx = cx, qz = cz, best = d;
            first = false;
        }
        float cross = (px - s[0]) * ez - (pz - s[2]) * ex;
        positive += cross > 0;
        negative += cross < 0;
    }
    if (positive == 3 || negative == 3 || best < least_push) {
        float nx = t.normal[0], nz = t.normal[2];
        float len = std::hypot(nx, nz);
        if (len > least_push && std::isfinite(len)) {
            push[0] += nx / len * over_wall_push;
            push[1] += nz / len * over_wall_push;
        }
        return;
    }
    if (best < walk_body_radius) {
        push[0] += (px - qx) / best * (walk_body_radius - best);
        push[1] += (pz - qz) / best * (walk_body_radius - best);
    }
}

// [SECTION] Movement

namespace {

// The summed push of every triangle near the body. A triangle listed in several of the cells
// under the body pushes once: the lists are merged in build order without repeats.
Vec2f push_at(const WalkWorld &world, Vec3f feet, std::vector<std::uint32_t> &near) {
    near.clear();
    std::int32_t c0 = cell_of(feet[0] - walk_body_radius), c1 = cell_of(feet[0] + walk_body_radius);
    std::int32_t r0 = cell_of(feet[2] - walk_body_radius), r1 = cell_of(feet[2] + walk_body_radius);
    int lists = 0;
    for (std::int64_t c = c0; c <= c1; ++c)
        for (std::int64_t r = r0; r <= r1; ++r)
            if (WalkCellList list =
                    world.cells.list({static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)});
                !list.empty()) {
                near.insert(near.end(), list.begin(), list.end());
                ++lists;
            }
    if (lists > 1) {
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
    }
    Vec2f push{0, 0};
    for (std::uint32_t i : near)
        push_out_of_triangle(feet, world.triangles[i], push);
    for (std::uint32_t i : world.large)
        push_out_of_triangle(feet, world.triangles[i], push);
    return push;
}

bool ceiling_stops(const WalkWorld &world, float x, float z, float y) {
    bool hit = false;
    for_cell_and_large(world, x, z, [&](const WalkTriangle &t) {
        if (hit || !(t.normal[1] < -walkable_normal_y))
            return;
        std::optional<float> h = height_at(t, x, z);
        hit = h && *h >= y + head_low && *h <= y + head_high;
    });
    return hit;
}

float bounded_time_step(float dt) {
    return dt > 0 ? std::min(dt, walk_max_time_step) : 0.0f; // not a number fails dt > 0
}

Vec2f bounded_velocity(Vec2f v) {
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]))
        return {0, 0};
    float speed = std::hypot(v[0], v[1]);
    if (speed > fastest_speed)
        return {v[0] / speed * fastest_speed, v[1] / speed * fastest_speed};
    return v;
}

} // namespace

bool walk_move(const WalkWorld &world, Walker &walker, Vec2f velocity, bool jump, float dt) {
    dt = bounded_time_step(dt);
    velocity = bounded_velocity(velocity);
    Vec3f &feet = walker.feet;

    float dx = velocity[0] * dt, dz = velocity[1] * dt;
    std::uint32_t n = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
        saturate_i64(std::ceil(std::hypot(dx, dz) / longest_sub_step)), 0, UINT32_MAX));
    if (n == 0)
        n = 1;
    float sx = dx / static_cast<float>(n), sz = dz / static_cast<float>(n);
    std::vector<std::uint32_t> near;
    for (std::uint32_t k = 0; k < n; ++k) {
        feet[0] += sx;
        feet[2] += sz;
        for (int pass = 0; pass < push_passes; ++pass) {
            Vec2f push = push_at(world, feet, near);
            if (std::fabs(push[0]) < least_push && std::fabs(push[1]) < least_push)
                break;
            feet[0] += push[0];
            feet[2] += push[1];
        }
        if (walker.grounded && walker.vertical_speed <= 0) {
            std::optional<float> h =
                ground_height_below(world, feet[0], feet[2], feet[1] + walk_step_height);
            if (h && feet[1] - *h <= walk_step_height)
                feet[1] = *h;
        }
    }

    float speed = walker.vertical_speed;
    if (jump && walker.grounded) {
        walker.grounded = false;
        speed = walk_jump_speed;
    }
    walker.vertical_speed = speed - walk_gravity * dt;
    float before = feet[1];
    float next = before + walker.vertical_speed * dt;
    if (walker.vertical_speed > 0) {
        feet[1] = next;
        if (ceiling_stops(world, feet[0], feet[2], next))
            walker.vertical_speed = 0;
        walker.grounded = false;
    } else {
        std::optional<float> h =
            ground_height_below(world, feet[0], feet[2], before + walk_step_height);
        if (h && next <= *h + inside_tolerance) {
            feet[1] = *h;
            walker.vertical_speed = 0;
            walker.grounded = true;
        } else {
            feet[1] = next;
            walker.grounded = false;
        }
    }
    return walker.grounded;
}

Vec2f walk_velocity(float forward, float right, float yaw, bool run) {
    float vx = right * std::cos(yaw) - forward * std::sin(yaw);
    float vz = -right * std::sin(yaw) - forward * std::cos(yaw);
    float len = std::hypot(vx, vz);
    if (!(len > 1e-4f))
        return {0, 0};
    float speed = run ? walk_run_speed : walk_speed;
    return {vx / len * speed, vz / len * speed};
}

bool walk_frame(const WalkWorld &world, Walker &walker, Vec3f start, Vec2f velocity, bool jump,
                float frame_time) {
    walk_move(world, walker, velocity, jump, frame_time);
    // not a number counts as fallen out too, so a walker never stays lost
    if (!(walker.feet[1] >= walk_floor_of_world))
        walker = Walker{start, 0, false};
    return walker.grounded;
}

// [SECTION] Start

std::optional<WalkStartStorey> walk_start_storey(const MapDoc &doc,
                                                 std::optional<WalkStartStorey> interior,
                                                 std::optional<std::uint64_t> selected) {
    if (interior)
        return interior;
    if (selected)
        return WalkStartStorey{*selected, 0};
    if (doc.polylines.empty() && !doc.buildings.empty())
        return WalkStartStorey{doc.buildings.front().id, 0};
    return std::nullopt;
}

namespace {

// The height the scene build lifts a building's mesh by: the mean terrain height of its
// footprint, in mesh precision, none when that is not finite.
double building_lift(const MapDoc &doc, const Building &b) {
    auto lift = static_cast<float>(mean_terrain_height(doc.terrain, b.points).value_or(0.0));
    return std::isfinite(lift) ? lift : 0.0;
}

constexpr double start_above_floor = 0.3;
constexpr double start_above_terrain = 0.8;

} // namespace

Vec3f walk_start_point(const MapDoc &doc, std::optional<WalkStartStorey> storey,
                       Vec2 orbit_target) {
    const Building *found = nullptr;
    if (storey)
        for (const Building &b : doc.buildings)
            if (b.id == storey->building) {
                found = &b;
                break;
            }
    if (found && !found->points.empty()) {
        double sx = 0, sy = 0;
        for (const Vec2 &p : found->points) {
            sx += p.x;
            sy += p.y;
        }
        double n = static_cast<double>(found->points.size());
        double floor = 0;
        if (storey->storey >= 1)
            floor = found->ground_height +
                    static_cast<double>(storey->storey - 1) * found->storey_height;
        double y = building_lift(doc, *found) + floor + start_above_floor;
        return {static_cast<float>(sx / n), static_cast<float>(y), static_cast<float>(sy / n)};
    }
    double y = terrain_height(doc.terrain, orbit_target.x, orbit_target.y) + start_above_terrain;
    return {static_cast<float>(orbit_target.x), static_cast<float>(y),
            static_cast<float>(orbit_target.y)};
}

} // namespace velbase
