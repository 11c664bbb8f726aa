// The walk mode's collision world built from the scene's buckets, and the walker's movement
// through it: a body with a radius and a height, gravity, steps and jumps. Pure, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velbase/geom/mesh.h"
#include "velbase/geom/plane.h"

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

// Every triangle stands either in each cell its box touches or, when that would be more than
// 256 cells, once in `large`, which every query scans whole.
struct WalkWorld {
    std::vector<WalkTriangle, UnsetAllocator<WalkTriangle>> triangles;
    std::vector<std::uint32_t> large;
    std::unordered_map<WalkCell, std::vector<std::uint32_t>, WalkCellHash> cells;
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
