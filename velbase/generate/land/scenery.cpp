// Scenery placement: the spacing rule over a 6 m hash, the seeded scatter of a brush dab,
// picking and brush selection, and the free-spot test.
//
// [SECTION] Footprints and the grid
// [SECTION] Scatter
// [SECTION] Pick, brush and free spots
#include "velbase/generate/land/scenery.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velbase/generate/land/water.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

constexpr double kCell = 6.0;            // metres a side of a grid cell
constexpr double kTreeSpacing = 0.55;    // of the two footprints, between trees
constexpr double kSmallSpacing = 0.8;    // of the two footprints, between small items
constexpr double kTreeBesideSmall = 0.4; // metres per unit of tree size beside a small item
constexpr double kAreaPerTry = 12.0;     // square metres of brush per try at full density
constexpr std::uint32_t kMaxTries = 600;
constexpr double kLeastPickRadius = 0.5; // small items can still be picked within half a metre
constexpr double kLeastSize = 0.3, kMostSize = 4.0;
constexpr double kSizeSpread = 0.6; // sizes vary by up to 60 % at full variety
constexpr double kTwoPi = 2 * std::numbers::pi;

std::uint64_t cell_key(std::int32_t cx, std::int32_t cy) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) |
           static_cast<std::uint32_t>(cy);
}

// Clamped to 0 .. 1, a NaN counting as 0.
double unit_clamp(double v) {
    return v >= 0 ? std::min(v, 1.0) : 0.0;
}

double hundredths(double v) {
    return round_half_away(v * 100) / 100;
}

double dist(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool too_close(const Scenery &a, const Scenery &b) {
    const double d = dist(a.at, b.at);
    const bool ta = scenery_is_tree(a.kind), tb = scenery_is_tree(b.kind);
    const double fa = scenery_footprint_radius(a.kind) * a.size;
    const double fb = scenery_footprint_radius(b.kind) * b.size;
    if (ta && tb)
        return d < kTreeSpacing * (fa + fb);
    if (!ta && !tb)
        return d < kSmallSpacing * (fa + fb);
    const double small = ta ? fb : fa, tree_size = ta ? a.size : b.size;
    return d < 0.5 * small + kTreeBesideSmall * tree_size;
}

} // namespace

// [SECTION] Footprints and the grid

double scenery_footprint_radius(SceneryKind kind) {
    switch (kind) {
    case SceneryKind::RoundTree:
        return 1.6;
    case SceneryKind::Pine:
        return 1.5;
    case SceneryKind::Birch:
        return 1.0;
    case SceneryKind::Palm:
        return 2.0;
    case SceneryKind::Bush:
        return 0.8;
    case SceneryKind::Flowers:
        return 0.3;
    case SceneryKind::Grass:
        return 0.2;
    case SceneryKind::Rock:
        return 0.7;
    case SceneryKind::Boulders:
        return 1.5;
    case SceneryKind::Log:
        return 1.2;
    }
    return 1.0; // not a kind of the document: a plain metre
}

bool scenery_is_tree(SceneryKind kind) {
    return static_cast<std::uint8_t>(kind) <= 3;
}

std::pair<std::int32_t, std::int32_t> scenery_cell(Vec2 p) {
    return {saturate_i32(std::floor(p.x / kCell)), saturate_i32(std::floor(p.y / kCell))};
}

void scenery_grid_insert(SceneryGrid &grid, const Scenery &item) {
    auto [cx, cy] = scenery_cell(item.at);
    grid.cells[cell_key(cx, cy)].push_back(item);
}

bool scenery_grid_blocked(const SceneryGrid &grid, const Scenery &candidate) {
    if (grid.cells.empty())
        return false;
    auto [cx, cy] = scenery_cell(candidate.at);
    // 64-bit sums so that the cells next to the saturated ends do not wrap round
    for (std::int64_t x = std::int64_t{cx} - 1; x <= std::int64_t{cx} + 1; ++x) {
        for (std::int64_t y = std::int64_t{cy} - 1; y <= std::int64_t{cy} + 1; ++y) {
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
                continue;
            auto it = grid.cells.find(
                cell_key(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
            if (it == grid.cells.end())
                continue;
            for (const Scenery &item : it->second)
                if (too_close(item, candidate))
                    return true;
        }
    }
    return false;
}

// [SECTION] Scatter

std::uint64_t scenery_random_step(std::uint64_t &state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

double scenery_random_unit(std::uint64_t state) {
    return static_cast<double>(state >> 11) * 0x1p-53;
}

std::uint32_t scenery_dab_tries(const SceneryBrush &brush) {
    const double wanted = std::ceil(unit_clamp(brush.density) * std::numbers::pi * brush.radius *
                                    brush.radius / kAreaPerTry);
    // saturating: a NaN makes no tries before the least of one, a huge brush the most
    if (!(wanted >= 1))
        return 1;
    return wanted >= kMaxTries ? kMaxTries : static_cast<std::uint32_t>(wanted);
}

std::vector<Scenery> scatter_scenery(const SceneryBrush &brush, double x, double y,
                                     std::uint64_t &state, SceneryGrid &grid,
                                     const ScenerySpotTaken &taken) {
    std::vector<Scenery> placed;
    // a brush that is not finite, or a centre that is not, would only give NaN positions
    if (brush.kinds.empty() || !(brush.radius > 0) || !std::isfinite(brush.radius) ||
        !std::isfinite(x) || !std::isfinite(y))
        return placed;
    const double variety = unit_clamp(brush.variety);
    const std::uint32_t tries = scenery_dab_tries(brush);
    for (std::uint32_t t = 0; t < tries; ++t) {
        const double theta = scenery_random_unit(scenery_random_step(state)) * kTwoPi;
        const double r = std::sqrt(scenery_random_unit(scenery_random_step(state))) * brush.radius;
        const SceneryKind kind = brush.kinds[scenery_random_step(state) % brush.kinds.size()];
        const double size =
            1 + (2 * scenery_random_unit(scenery_random_step(state)) - 1) * kSizeSpread * variety;
        const double turn = scenery_random_unit(scenery_random_step(state)) * kTwoPi;

        Scenery candidate{
            kind,
            {hundredths(x + r * std::cos(theta)), hundredths(y + r * std::sin(theta))},
            std::clamp(hundredths(size), kLeastSize, kMostSize),
            hundredths(turn)};
        if (!std::isfinite(candidate.at.x) || !std::isfinite(candidate.at.y))
            continue; // a radius near the end of the doubles runs off the map
        if (taken(candidate.at.x, candidate.at.y) || scenery_grid_blocked(grid, candidate))
            continue;
        scenery_grid_insert(grid, candidate);
        placed.push_back(candidate);
    }
    return placed;
}

// [SECTION] Pick, brush and free spots

std::optional<std::size_t> scenery_at(const std::vector<Scenery> &items, double x, double y) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Scenery &s = items[i];
        const double d = dist(s.at, {x, y});
        if (!(d <= std::max(scenery_footprint_radius(s.kind) * s.size, kLeastPickRadius)))
            continue;
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

std::vector<std::size_t> scenery_in_brush(const std::vector<Scenery> &items, double x, double y,
                                          double radius,
                                          const std::optional<std::vector<SceneryKind>> &kinds) {
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Scenery &s = items[i];
        if (!(dist(s.at, {x, y}) <= radius))
            continue;
        if (kinds && std::find(kinds->begin(), kinds->end(), s.kind) == kinds->end())
            continue;
        hits.push_back(i);
    }
    return hits;
}

bool scenery_spot_free(const MapDoc &doc, const ShapeList &blocking, double x, double y) {
    for (const Shape &shape : blocking) {
        bool inside = false;
        for (const Contour &ring : shape) {
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const Vec2 a = ring[i], b = ring[j];
                if ((y < a.y) != (y < b.y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
            }
        }
        if (inside)
            return false;
    }
    return !point_in_water(doc.waters, {x, y});
}

} // namespace velbase::geom
