// The walk mode's collision world built from the scene's buckets, and the walker's movement
// through it: a body with a radius and a height, gravity, steps and jumps. Pure, no state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velbase/geometry/mesh.h"
#include "velbase/geometry/plane.h"

namespace velbase {

struct MapDoc;

using geom::Vec2f;
using geom::Vec3f;

// One collision triangle: corners in the bucket's index order, the stored normal of corner a
// (not recomputed), and its box. Left uninitialised unless braces give it values.
struct WalkTriangle {
    Vec3f a, b, c;
    Vec3f normal;
    Vec3f min;
    Vec3f max;
};

// Memory for large arrays that are filled at once: on big pages where the system offers them,
// since faulting in a few hundred megabytes page by page costs more than filling them.
void *allocate_large(std::size_t bytes);
void free_large(void *p, std::size_t bytes) noexcept;

// Makes new elements without setting them: the world's triangles are each written once, on the
// thread that builds them, and zeroing millions of them first costs as much again.
template <class T> struct UnsetAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UnsetAllocator<U>; };
    UnsetAllocator() = default;
    template <class U> UnsetAllocator(const UnsetAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(allocate_large(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { free_large(p, n * sizeof(T)); }
    template <class U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(args)...);
    }
};

// A 4 m cell of the ground plane: column = floor(x / 4), row = floor(z / 4).
struct WalkCell {
    std::int32_t column = 0;
    std::int32_t row = 0;
    bool operator==(const WalkCell &) const = default;
};

struct WalkCellHash {
    std::size_t operator()(const WalkCell &c) const;
};

// The triangles listed in one cell, in build order: a view into the world's entries.
struct WalkCellList {
    const std::uint32_t *first = nullptr;
    const std::uint32_t *last = nullptr;
    const std::uint32_t *begin() const { return first; }
    const std::uint32_t *end() const { return last; }
    std::size_t size() const { return std::size_t(last - first); }
    bool empty() const { return first == last; }
    std::uint32_t operator[](std::size_t i) const { return first[i]; }
    friend bool operator==(const WalkCellList &x, const WalkCellList &y) {
        return std::equal(x.first, x.last, y.first, y.last);
    }
};

// The cell map: each cell that holds triangles with its list. All lists share one array, so
// that a world of a few hundred thousand cells is not as many allocations; a cell is found on
// a dense grid over the cells in use, or by hash when they spread too wide for one.
class WalkCells {
  public:
    using value_type = std::pair<WalkCell, WalkCellList>;
    class iterator {
      public:
        using value_type = WalkCells::value_type;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        const value_type &operator*() const { return current_; }
        const value_type *operator->() const { return &current_; }
        iterator &operator++() {
            set(slot_ + 1);
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator &o) const { return slot_ == o.slot_; }

      private:
        friend class WalkCells;
        iterator(const WalkCells *cells, std::uint32_t slot) : cells_(cells) { set(slot); }
        void set(std::uint32_t slot) {
            slot_ = slot;
            if (slot_ < cells_->held_.size())
                current_ = {cells_->held_[slot_], cells_->at_slot(slot_)};
        }
        const WalkCells *cells_ = nullptr;
        std::uint32_t slot_ = 0;
        value_type current_{};
    };

    // The cell's list; empty when the cell holds nothing.
    WalkCellList list(WalkCell c) const {
        std::uint32_t s = slot_of(c);
        return s == none ? WalkCellList{} : at_slot(s);
    }
    iterator find(WalkCell c) const {
        std::uint32_t s = slot_of(c);
        return s == none ? end() : iterator(this, s);
    }
    std::size_t count(WalkCell c) const { return slot_of(c) != none; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, std::uint32_t(held_.size())); }
    std::size_t size() const { return held_.size(); }
    bool empty() const { return held_.empty(); }
    // Entries over all lists.
    std::size_t entry_count() const { return entries_.size(); }

  private:
    friend struct WalkCellsFill;
    static constexpr std::uint32_t none = UINT32_MAX;

    WalkCellList at_slot(std::uint32_t s) const {
        return {entries_.data() + starts_[s], entries_.data() + starts_[s + 1]};
    }
    std::uint32_t slot_of(WalkCell c) const {
        if (dense_) {
            std::int64_t dc = std::int64_t{c.column} - c_lo_, dr = std::int64_t{c.row} - r_lo_;
            if (dc < 0 || dc >= columns_ || dr < 0 || dr >= rows_)
                return none;
            return slot_[std::size_t(dc * rows_ + dr)];
        }
        auto it = wide_.find(c);
        return it == wide_.end() ? none : it->second;
    }

    // The cells in use in slot order, where each one's list starts in `entries_` (one more
    // start closes the last list), and the lists one after another.
    std::vector<WalkCell> held_;
    std::vector<std::size_t> starts_{0};
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> entries_;
    // Finding a cell's slot: `dense_` on the grid of `columns_` x `rows_` cells from (c_lo_,
    // r_lo_), column by column, `none` where unused; otherwise in `wide_`.
    bool dense_ = false;
    std::int64_t c_lo_ = 0, r_lo_ = 0, columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> slot_;
    std::unordered_map<WalkCell, std::uint32_t, WalkCellHash> wide_;
};

// Every triangle stands either in each cell its box touches or, when that would be more than
// 256 cells, once in `large`, which every query scans whole.
struct WalkWorld {
    std::vector<WalkTriangle, UnsetAllocator<WalkTriangle>> triangles;
    std::vector<std::uint32_t> large;
    WalkCells cells;
};

// The body is an upright cylinder from the feet up.
struct Walker {
    Vec3f feet{};
    float vertical_speed = 0;
    bool grounded = false;
};

inline constexpr float walk_cell_size = 4;
inline constexpr std::int64_t walk_most_cells = 256;
inline constexpr float walk_body_radius = 0.3f;
inline constexpr float walk_step_height = 0.45f;
inline constexpr float walk_body_height = 1.75f;
inline constexpr float walk_gravity = 16;
inline constexpr float walk_jump_speed = 5;
inline constexpr float walk_speed = 3.4f;
inline constexpr float walk_run_speed = 7.0f;
// Longest frame a move takes: a slow frame moves as far as this, no further.
inline constexpr float walk_max_time_step = 0.05f;
// Below this the walker has left the world and goes back to its start.
inline constexpr float walk_floor_of_world = -200;

// The collision world of a scene's buckets; the see-through kinds (paint, lane lines, lamp
// light, leaves, doors, tunnel mouths, water, needles, flowers) are left out.
WalkWorld build_walk_world(const std::vector<geom::MeshBucket> &buckets);
WalkWorld build_walk_world(const std::vector<const geom::MeshBucket *> &buckets);

// The highest walkable surface at (x, z) that is not above `probe`.
std::optional<float> ground_height_below(const WalkWorld &world, float x, float z, float probe);

// Adds the horizontal push of one triangle on a body standing at `feet` to `push` (x, z).
void push_out_of_triangle(Vec3f feet, const WalkTriangle &t, Vec2f &push);

// Moves the walker one frame with the horizontal velocity (vx, vz) and gives whether it is
// grounded afterwards. The time step is held to 0 .. walk_max_time_step (not a number gives
// 0), and a velocity that is not finite counts as none.
bool walk_move(const WalkWorld &world, Walker &walker, Vec2f velocity, bool jump, float dt);

// The walk keys as a velocity: forward (W - S) and right (D - A) turned by `yaw` (0 looks
// along -z), at the walking or running speed whatever the direction; none without input.
Vec2f walk_velocity(float forward, float right, float yaw, bool run);

// One frame of the walk mode: the move, and back to `start` once the feet fall below the
// floor of the world.
bool walk_frame(const WalkWorld &world, Walker &walker, Vec3f start, Vec2f velocity, bool jump,
                float frame_time);

// A building storey to start walking in.
struct WalkStartStorey {
    std::uint64_t building = 0;
    std::size_t storey = 0;
};

// Which building the walk starts in: the one open in the interior editor, else the single
// selected building on its ground floor, else the first building of a map without roads.
std::optional<WalkStartStorey> walk_start_storey(const MapDoc &doc,
                                                 std::optional<WalkStartStorey> interior,
                                                 std::optional<std::uint64_t> selected);

// Where the walk starts: 0.3 above the floor of the storey at the mean of the footprint points,
// lifted with the building onto its ground level; without such a building, 0.8 above the
// terrain at the orbit target (x, plan y).
Vec3f walk_start_point(const MapDoc &doc, std::optional<WalkStartStorey> storey, Vec2 orbit_target);

} // namespace velbase
