// Column outlines, fit tests, rows and copies; the furniture fit test.
#include "velbase/generate/buildings/columns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/copies.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// column_fits takes sizes from this bound to kLargestColumn, both ends included.
constexpr double kLeastColumn = 0.15;
constexpr double kLargestColumn = 3.0;
// Vertices stand 18 degrees apart on the circle, so the polygon's flats lie slightly inside the
// true radius; column_contains makes up for that.
constexpr std::size_t kRoundSides = 20;
// A column may reach this far past half its size beyond the floor's edge.
constexpr double kEdgeSlack = 0.01;
constexpr double kColumnOverlap = 0.005; // m2 of a column over a step or hole
constexpr double kNeighbourSlack = 0.01; // columns may stand this much closer than touching
constexpr double kItemOverlap = 0.01;    // m2 of an item over an opening, step or hole
constexpr double kWallOverlap = 0.005;   // m2 of an item in a wall's band
constexpr double kWallHalfThickness = 0.075;
constexpr double kLeastSpacing = 0.3;
constexpr double kZeroLength = 1e-6;
constexpr double kZeroVector = 1e-9;
// A row longer than this many intervals is a slip of the pointer, not a colonnade.
constexpr double kMaxRowIntervals = 1000;

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Only the vertices are tested, and each may lie in a different shape of the list. An empty region
// fails for a contour that has points.
bool all_inside(const Contour &points, const ShapeList &region) {
    return std::all_of(points.begin(), points.end(),
                       [&](const Vec2 &p) { return shapes_contain(region, p); });
}

// The 0.15 m band centred on the wall line.
ShapeList wall_band(const InteriorWall &w) {
    // The wall must have length, since the normal is divided by it; item_fits_floor skips
    // degenerate walls first. A wall from (0, 0) to (4, 0) gives n = (0, 0.075), so the band runs
    // from y = -0.075 to y = 0.075.
    Vec2 d = w.b - w.a;
    double len = std::hypot(d.x, d.y);
    Vec2 n = Vec2{-d.y, d.x} * (kWallHalfThickness / len);
    return {{{w.a + n, w.b + n, w.b - n, w.a - n}}};
}

} // namespace

// The width runs along the item's angle and the depth a quarter turn counterclockwise from it. At
// angle 0, a 2 by 1 item at the origin has corners (-1, -0.5), (1, -0.5), (1, 0.5) and (-1, 0.5).
Contour item_rectangle(const Furniture &item) {
    Vec2 u{std::cos(item.angle), std::sin(item.angle)};
    Vec2 v{-u.y, u.x};
    double hw = item.width / 2, hd = item.depth / 2;
    return {item.at - u * hw - v * hd, item.at + u * hw - v * hd, item.at + u * hw + v * hd,
            item.at - u * hw + v * hd};
}

// The size is the side of a square column and the diameter of a round one; the angle matters only
// for squares.
Contour column_outline(const Column &column) {
    double h = column.size / 2;
    if (column.shape == ColumnShape::Square) {
        Vec2 u{std::cos(column.angle), std::sin(column.angle)};
        Vec2 v{-u.y, u.x};
        return {column.at - u * h - v * h, column.at + u * h - v * h, column.at + u * h + v * h,
                column.at - u * h + v * h};
    }
    Contour out;
    out.reserve(kRoundSides);
    for (std::size_t k = 0; k < kRoundSides; ++k) {
        double a = 2 * std::numbers::pi * static_cast<double>(k) / kRoundSides;
        out.push_back(column.at + Vec2{std::cos(a), std::sin(a)} * h);
    }
    return out;
}

ShapeList column_shape(const Column &column) {
    return {{column_outline(column)}};
}

bool column_contains(const Column &column, Vec2 p) {
    if (inside_even_odd(column_outline(column), p)) {
        return true;
    }
    // This catches points between a round column's polygon and its true circle. For a square the
    // circle lies within the outline, so it adds nothing of substance.
    Vec2 d = p - column.at;
    return std::hypot(d.x, d.y) <= column.size / 2;
}

// `skip` is an index into this storey's columns that the spacing test leaves out. A column already
// stored there needs it, or it would collide with itself.
bool column_fits(const Building &b, std::size_t storey, const Column &column,
                 std::optional<std::size_t> skip) {
    // The size test is negated so that a NaN size is refused too.
    if (!(column.size >= kLeastColumn && column.size <= kLargestColumn) || storey >= b.stories) {
        return false;
    }
    ShapeList region = storey_outline(b, storey);
    // The outline of the storey above counts as well, so a column may stand outside its own floor
    // where the next storey overhangs.
    if (storey + 1 < b.stories) {
        ShapeList above = storey_outline(b, storey + 1);
        std::move(above.begin(), above.end(), std::back_inserter(region));
    }
    // Growing by half the size lets a column be centred on the edge. A 0.4 m square aligned with
    // it reaches 0.2 m out, within the 0.21 m allowed; turned by 45 degrees its corner reaches
    // about 0.28 m and fails.
    region = offset_shapes(union_shapes(std::move(region)), column.size / 2 + kEdgeSlack);
    Contour outline = column_outline(column);
    if (!all_inside(outline, region)) {
        return false;
    }
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan) {
        return true;
    }
    ShapeList shape = {{outline}};
    double climb = storey_climb(b, storey);
    for (const Stair &s : plan->stairs) {
        if (intersection_area(shape, step_quads(lay_out_stairs(s, climb))) > kColumnOverlap) {
            return false;
        }
    }
    // Stairs from the storey below open a hole in this floor, so their hole is laid out with that
    // storey's climb, which can differ on the ground floor.
    if (storey > 0) {
        if (const FloorPlan *below = floor_plan(b, storey - 1)) {
            double below_climb = storey_climb(b, storey - 1);
            for (const Stair &s : below->stairs) {
                if (intersection_area(shape, stair_hole(s, below_climb)) > kColumnOverlap) {
                    return false;
                }
            }
        }
    }
    for (std::size_t i = 0; i < plan->columns.size(); ++i) {
        if (skip && *skip == i) {
            continue;
        }
        const Column &other = plan->columns[i];
        Vec2 d = other.at - column.at;
        // Both columns are treated as circles whatever their shape: two 0.4 m columns need centres
        // at least 0.39 m apart. A NaN distance is refused.
        if (!(std::hypot(d.x, d.y) >= (other.size + column.size) / 2 - kNeighbourSlack)) {
            return false;
        }
    }
    return true;
}

std::vector<std::pair<std::size_t, std::size_t>>
matching_columns(const Building &b, std::size_t storey, const Column &column) {
    return matching_copies(b, storey, column, &FloorPlan::columns);
}

std::vector<std::size_t> spread_column(Building &b, std::size_t storey, const Column &column,
                                       std::size_t floors_above, std::size_t floors_below) {
    // unlike stairs, columns may stand on the top storey
    std::size_t top = b.stories == 0 ? 0 : b.stories - 1;
    // No index is skipped here, so a column already standing at the same spot on storey j makes
    // the test fail there.
    return spread_copies(b, storey, column, &FloorPlan::columns, floors_above, floors_below, top,
                         [](const Building &bb, std::size_t j, const Column &c) {
                             return column_fits(bb, j, c, std::nullopt);
                         });
}

void remove_column_copies(Building &b, std::size_t storey, const Column &column) {
    remove_copies(b, storey, column, &FloorPlan::columns);
}

// The spacing is a wish, rounded to whole intervals so that both ends get a column. A 10 m row at
// spacing 3 gives 3 intervals and 4 columns about 3.33 m apart. Unusable or overlong rows come
// back empty.
std::vector<Column> column_row_positions(const Column &tmpl, Vec2 a, Vec2 b, double spacing) {
    if (!finite(a) || !finite(b)) {
        return {};
    }
    Vec2 d = b - a;
    double len = std::hypot(d.x, d.y);
    // Finite end points can still be so far apart that the length overflows.
    if (!std::isfinite(len)) {
        return {};
    }
    std::size_t n = 0;
    if (len >= kZeroLength) {
        double step = spacing > kLeastSpacing ? spacing : kLeastSpacing; // NaN gives 0.3
        double intervals = round_half_away(len / step);
        // The limit is checked before the cast, because converting a double too large for size_t
        // is undefined.
        if (intervals > kMaxRowIntervals) {
            return {};
        }
        // A row shorter than half a step rounds to 0 intervals, but still gets a column at each
        // end.
        n = std::max<std::size_t>(1, static_cast<std::size_t>(intervals));
    }
    return row_columns(tmpl, a, b, n, std::atan2(d.y, d.x), len);
}

// The step and limit must stay the same as in column_row_positions, so that the message appears
// exactly when a row is refused for its length. Non-finite ends give no message, though they also
// yield no columns.
std::optional<std::string> column_row_problem(Vec2 a, Vec2 b, double spacing) {
    Vec2 d = b - a;
    double len = std::hypot(d.x, d.y);
    if (!finite(a) || !finite(b) || !std::isfinite(len) || len < kZeroLength) {
        return std::nullopt;
    }
    double step = spacing > kLeastSpacing ? spacing : kLeastSpacing;
    if (round_half_away(len / step) > kMaxRowIntervals) {
        return column_row_too_long_text;
    }
    return std::nullopt;
}

// `n` counts intervals, so n + 1 columns are returned, from a to b inclusive.
std::vector<Column> row_columns(const Column &tmpl, Vec2 a, Vec2 b, std::size_t n, double row_angle,
                                double row_length) {
    std::vector<Column> out;
    out.reserve(n + 1);
    // A row without length has no direction, so its square column keeps the template's angle.
    bool turn = tmpl.shape == ColumnShape::Square && row_length > kZeroLength;
    for (std::size_t i = 0; i <= n; ++i) {
        // With no intervals the single column stands at a, and 0 / 0 is avoided.
        double f = n == 0 ? 0 : static_cast<double>(i) / static_cast<double>(n);
        Column c = tmpl;
        c.at = a + (b - a) * f;
        c.angle = turn ? row_angle : tmpl.angle;
        out.push_back(c);
    }
    return out;
}

ShapeList floor_opening_shapes(const std::vector<Ring> &voids) {
    ShapeList out;
    out.reserve(voids.size());
    for (const Ring &v : voids) {
        // Each ring becomes a shape of its own; within one shape, later rings would count as holes
        // of the first.
        out.push_back({v});
    }
    return out;
}

// The overlap limit applies to each stair separately, not to their sum. `climb` belongs to the
// storey the stairs start from.
bool stair_hole_overlaps(const std::vector<Stair> &stairs, double climb, const ShapeList &shapes) {
    return std::any_of(stairs.begin(), stairs.end(), [&](const Stair &s) {
        return intersection_area(stair_hole(s, climb), shapes) > kItemOverlap;
    });
}

// Unlike a column, an item must have its corners within this storey's own outline, with no slack
// and no help from the storey above. Other items and columns are not compared.
bool item_fits_floor(const Building &b, std::size_t storey, const Furniture &item) {
    if (storey >= b.stories) {
        return false; // no floor to stand on
    }
    ShapeList outline = storey_outline(b, storey);
    Contour rect = item_rectangle(item);
    if (outline.empty() || !all_inside(rect, outline)) {
        return false;
    }
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan) {
        return true;
    }
    ShapeList r = {{rect}};
    if (intersection_area(r, floor_opening_shapes(plan->voids)) > kItemOverlap) {
        return false;
    }
    double climb = storey_climb(b, storey);
    for (const Stair &s : plan->stairs) {
        if (intersection_area(r, step_quads(lay_out_stairs(s, climb))) > kItemOverlap) {
            return false;
        }
    }
    if (storey > 0) {
        if (const FloorPlan *below = floor_plan(b, storey - 1)) {
            if (stair_hole_overlaps(below->stairs, storey_climb(b, storey - 1), r)) {
                return false;
            }
        }
    }
    for (const InteriorWall &w : plan->walls) {
        Vec2 d = w.b - w.a;
        // wall_band would divide by zero for a wall without length, so such walls are passed over.
        if (!(std::hypot(d.x, d.y) >= kZeroVector)) {
            continue;
        }
        // An item 1 m long may reach just under 5 mm into the band along its side. The negated
        // test also refuses a NaN area.
        if (!(intersection_area(r, wall_band(w)) < kWallOverlap)) {
            return false;
        }
    }
    return true;
}

} // namespace velbase::geom
