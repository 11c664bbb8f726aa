/*
 * Paints the 2D plan from back to front and composes the hint and tooltip texts that go with it.
 * paint_plan_view ties the layers together: it fills the background, then calls the painters here
 * and in the other drawing headers, so the order of its calls decides what covers what. The layers
 * share one painter, and world points reach the screen through to_screen; the document, the plan
 * state and the computed intersections are read and not changed. The functions that compose texts
 * draw nothing and return strings.
 */
#include "velmark/drawing/plan_paint.h"

// [SECTION] Grid
// [SECTION] Ramp arrows and warning badges
// [SECTION] Junctions
// [SECTION] Texts
// [SECTION] The whole plan

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/util.h"
#include "velmark/drawing/plan_grounds.h"
#include "velmark/drawing/plan_interior.h"
#include "velmark/drawing/plan_marks.h"
#include "velmark/drawing/plan_palette.h"
#include "velmark/drawing/plan_relief.h"
#include "velmark/drawing/plan_road_paint.h"
#include "velmark/drawing/plan_scenery.h"
#include "velmark/drawing/plan_shapes.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;
using velbase::Vec2;

// [SECTION] Grid

namespace {
// Grid lines closer than this many points would blur into a fill.
constexpr double min_grid_spacing = 8;
} // namespace

// Multiplies the step by ten until its lines stand at least min_grid_spacing apart on screen, so
// the coarser lines are a subset of the finer ones. A step of 1 at scale 0.5 gives spacings of
// 0.5, 5 and then 50, and 100 is returned. The tests are written as !(x > 0) so that NaN is
// refused along with zero and negative values.
std::optional<double> visible_grid_step(double grid_step, double scale) {
    if (!(grid_step > 0) || !std::isfinite(grid_step) || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    double step = grid_step;
    while (step * scale < min_grid_spacing) {
        step *= 10;
        // A tiny scale can drive the step past the range of double, and infinity must not reach
        // the caller as a step.
        if (!std::isfinite(step))
            return std::nullopt;
    }
    return step;
}

void paint_grid(paint::Painter &painter, const PlanTransform &view, double grid_step) {
    std::optional<double> step = visible_grid_step(grid_step, view.scale);
    if (!step)
        return;
    const ScreenRect &r = view.rect;
    // The loops below run from lo to hi, so they rely on world x and y growing along with screen x
    // and y.
    const Vec2 lo = to_world(view, {r.x0, r.y0}), hi = to_world(view, {r.x1, r.y1});
    auto line_stroke = [](std::int64_t k) {
        if (k == 0)
            return paint::Stroke{1.5f, colour::axis};
        // The remainder of a negative multiple of ten is zero too, so major lines fall on both
        // sides of the axis. k counts the steps in use: with a step of 100 the major lines are
        // 1000 apart.
        return paint::Stroke{1.0f, k % 10 == 0 ? colour::grid_major : colour::grid_minor};
    };
    // One axis at a time: `across` draws the line at world coordinate v.
    auto lines = [&](double from, double to, auto &&across) {
        // Floor and ceil widen the range to whole steps: 23 to 118 with a step of 10 gives k from
        // 2 to 12, so lines at 20 to 120 cover both edges.
        std::int64_t k0 = velbase::saturate_i64(std::floor(from / *step));
        std::int64_t k1 = velbase::saturate_i64(std::ceil(to / *step));
        // The step's growth keeps the count near the plan's size / 8; this bounds a broken view.
        if (k1 - k0 > 100000)
            return;
        // Each position is k times the step and not a running sum, so rounding errors do not build
        // up across the view.
        for (std::int64_t k = k0; k <= k1; ++k)
            across(double(k) * *step, line_stroke(k));
    };
    lines(lo.x, hi.x, [&](double x, paint::Stroke s) {
        float sx = to_screen(view, {x, 0}).x;
        painter.line({sx, r.y0}, {sx, r.y1}, s);
    });
    lines(lo.y, hi.y, [&](double y, paint::Stroke s) {
        float sy = to_screen(view, {0, y}).y;
        painter.line({r.x0, sy}, {r.x1, sy}, s);
    });
}

// [SECTION] Ramp arrows and warning badges

namespace {

// Draws two strokes that meet in a tip pointing along `up`, which must have length 1 for the sizes
// to hold. At (100, 50) with up (1, 0) the tip is (104, 50) and the tails end at (98, 54) and (98,
// 46).
void paint_chevron(paint::Painter &painter, Pt p, Vec2 up) {
    float sx = float(up.x), sy = float(up.y), nx = -sy, ny = sx;
    Pt tip{p.x + 4 * sx, p.y + 4 * sy};
    const paint::Stroke stroke{1.6f, colour::ramp_arrow};
    painter.line(tip, {p.x - 2 * sx + 4 * nx, p.y - 2 * sy + 4 * ny}, stroke);
    painter.line(tip, {p.x - 2 * sx - 4 * nx, p.y - 2 * sy - 4 * ny}, stroke);
}

// Looks for two neighbouring profile points that differ in both station and height. A height jump
// at one station has no length to climb along and does not count, and fewer than two points give
// false.
bool has_slope(const velbase::geom::VerticalProfile &profile) {
    const auto &pts = profile.profile_points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (std::fabs(pts[i + 1].station - pts[i].station) > 1e-9 &&
            std::fabs(pts[i + 1].height - pts[i].height) > 1e-9)
            return true;
    return false;
}

} // namespace

// Sets chevrons pointing uphill along the sloping pieces of a road. Their distances are measured
// along the path in world units, so they spread out when zooming in while each chevron keeps its
// size.
void paint_ramp_arrows(paint::Painter &painter, const PlanTransform &view,
                       const velbase::MapDoc &doc) {
    constexpr double first_chevron = 4, chevron_spacing = 12;
    for (const velbase::Polyline &road : doc.polylines) {
        if (std::none_of(road.overrides.begin(), road.overrides.end(),
                         [](const auto &o) { return o.has_value(); }))
            continue;
        velbase::geom::VerticalProfile profile = velbase::geom::road_vertical_profile(road);
        if (!has_slope(profile))
            continue;
        for (const velbase::geom::ProfilePiece &piece :
             velbase::geom::split_spans_at_grade_breaks(road, profile)) {
            double rise = piece.end_height - piece.start_height;
            if (piece.path.size() < 2 || !(std::fabs(rise) > 1e-9))
                continue;
            const double uphill = rise > 0 ? 1 : -1;
            // Both distances run on across the segments of a piece, so corners do not restart the
            // spacing. With two segments of 10, the first takes the chevron at 4 and the second
            // the one at 16, placed 0.6 along it. A piece shorter than 4 gets none.
            double walked = 0, next = first_chevron;
            for (std::size_t i = 0; i + 1 < piece.path.size(); ++i) {
                Vec2 a = piece.path[i], b = piece.path[i + 1];
                double len = velbase::distance(a, b);
                // The length is a divisor below, so a repeated point or a NaN length is passed
                // over.
                if (!(len >= 1e-9))
                    continue;
                for (; next <= walked + len; next += chevron_spacing)
                    paint_chevron(painter, to_screen(view, a + (b - a) * ((next - walked) / len)),
                                  (b - a) * (uphill / len));
                walked += len;
            }
        }
    }
}

namespace {

// Badges this far outside the plan can still reach into it.
constexpr float badge_margin = 20;
// A room just under the required 4.5 m is a warning; rounding noise at 4.5 is not.
constexpr double low_room = 4.499999999;

bool near_plan(const ScreenRect &r, Pt p) {
    return p.x >= r.x0 - badge_margin && p.x <= r.x1 + badge_margin && p.y >= r.y0 - badge_margin &&
           p.y <= r.y1 + badge_margin;
}

// The disc must come before its mark, which would vanish beneath it. The text starts 13 right of
// the centre, clear of the disc's radius of 9.
void paint_badge(paint::Painter &painter, Pt at, const std::string &text) {
    painter.circle(at, 9, colour::warning, {1.5f, colour::background});
    painter.text(at, paint::Anchor::Centre, 13, colour::background, "!");
    painter.text({at.x + 13, at.y}, paint::Anchor::LeftCentre, 11, colour::warning, text);
}

} // namespace

// The room is compared before rounding and the label shows one decimal, so 4.32 reads 4.3 m.
// Bridges in hills have no threshold; being near the view is enough for a badge.
void paint_warning_badges(paint::Painter &painter, const PlanTransform &view,
                          const PlanWarnings &warnings) {
    for (const velbase::geom::LowClearance &c : warnings.low_clearances) {
        if (!(c.room < low_room))
            continue;
        Pt at = to_screen(view, c.point);
        if (near_plan(view.rect, at))
            paint_badge(painter, at, fmt::format("{:.1f} m", c.room));
    }
    for (const velbase::geom::BridgeInHill &b : warnings.bridges_in_hills) {
        Pt at = to_screen(view, b.point);
        if (near_plan(view.rect, at))
            paint_badge(painter, at, "in the hill");
    }
}

// [SECTION] Junctions

void paint_roundabouts(paint::Painter &painter, const PlanTransform &view,
                       const intersections::Intersections &intersections,
                       velbase::Traffic traffic) {
    constexpr double pi = 3.14159265358979323846;
    const float k = float(view.scale);
    // Screen y grows downwards, so with 1 the arrow at the right of the ring points down and the
    // traffic runs clockwise, as it does where people drive on the left; -1 turns it the other
    // way.
    const float t = traffic == velbase::Traffic::Left ? 1.0f : -1.0f;
    const paint::Stroke edge{1.5f, colour::roundabout_edge};
    for (const velbase::geom::RoundaboutRecord &ra : intersections.junction_nodes) {
        const Pt c = to_screen(view, ra.centre);
        const float r = float(ra.island_r), w = float(ra.ring_w);
        // The full disc goes down first and the island covers its middle, which leaves the ring.
        // An island of 10 with a ring of 6 at scale 4 gives radii of 64 and 40.
        painter.circle(c, (r + w) * k, colour::roundabout_ring, edge);
        painter.circle(c, r * k, colour::roundabout_island, edge);
        // The arrows sit halfway across the ring, at 52 in the same example, where s is 6. The
        // clamp keeps them visible when zoomed out and stops their growth when zoomed in.
        const float big_r = (r + w / 2) * k;
        const float s = std::clamp(w * k * 0.25f, 3.0f, 7.0f);
        for (int i = 0; i < 8; ++i) {
            float theta = float(i * 2 * pi / 8);
            float nx = std::cos(theta), ny = std::sin(theta);
            float tx = -ny * t, ty = nx * t;
            Pt p{c.x + big_r * nx, c.y + big_r * ny};
            Pt tri[3] = {
                {p.x + s * tx, p.y + s * ty},
                {p.x - 0.7f * s * tx - 0.8f * s * nx, p.y - 0.7f * s * ty - 0.8f * s * ny},
                {p.x - 0.7f * s * tx + 0.8f * s * nx, p.y - 0.7f * s * ty + 0.8f * s * ny}};
            painter.polygon(tri, colour::roundabout_arrow, {});
        }
    }
}

void paint_strip_overlaps(paint::Painter &painter, const PlanTransform &view,
                          const intersections::Intersections &intersections) {
    for (const velbase::geom::StripOverlap &o : intersections.strip_overlaps) {
        Pt at = to_screen(view, o.point);
        painter.circle(at, 7, 0, {1.6f, colour::overlap_ring});
        painter.circle(at, 1.8f, colour::graph, {});
    }
}

void paint_junction_points(paint::Painter &painter, const PlanTransform &view,
                           const PlanState &plan,
                           const intersections::Intersections &intersections) {
    // The selected junction is kept as a position: compare each axis within a centimetre.
    constexpr double same_place = 0.01;
    const paint::Stroke rim{1.6f, colour::background};
    for (const intersections::JunctionPoint &j : intersections.junction_points) {
        if (j.overlap)
            painter.line(to_screen(view, j.overlap->first), to_screen(view, j.overlap->second),
                         {5.0f, colour::shared_stretch});
        Pt at = to_screen(view, j.point);
        // The test is made per axis and includes the limit, so two points that close to the kept
        // position would both be drawn as selected.
        bool selected = plan.junction && std::fabs(plan.junction->x - j.point.x) <= same_place &&
                        std::fabs(plan.junction->y - j.point.y) <= same_place;
        if (selected) {
            painter.circle(at, 7, colour::junction, rim);
            painter.circle(at, 11, 0, {1.6f, colour::junction});
        } else {
            painter.circle(at, 5, colour::junction, rim);
        }
    }
}

// Draws the arms of a node as spokes of a fixed 34 screen units, with the number just beyond the
// end. The numbers are positions in node.arms counted from 1, so reordering that list renumbers
// the plan. From (200, 100) an arm pointing (0, 1) ends at (200, 134) and has its number at (200,
// 142).
void paint_junction_arms(paint::Painter &painter, const PlanTransform &view,
                         const intersections::Intersections &intersections) {
    for (const velbase::geom::GraphNode &node : intersections.graph) {
        const Pt p = to_screen(view, node.point);
        for (std::size_t i = 0; i < node.arms.size(); ++i) {
            const velbase::geom::GraphArm &arm = node.arms[i];
            float dx = float(arm.direction.x), dy = float(arm.direction.y);
            Pt end{p.x + 34 * dx, p.y + 34 * dy};
            painter.line(p, end, {2.0f, colour::graph});
            if (arm.median)
                painter.circle(end, 3.5f, colour::graph, {});
            // The painter has one face; the numbers take it at the monospace size.
            painter.text({p.x + 42 * dx, p.y + 42 * dy}, paint::Anchor::Centre, 10, colour::graph,
                         fmt::format("{}", i + 1));
        }
    }
}

// [SECTION] Texts

std::string crossing_label(const intersections::JunctionPoint &point) {
    std::string roads;
    for (std::size_t i = 0; i < point.roads.size(); ++i)
        roads += fmt::format("{}#{}", i ? " × " : "", point.roads[i]);
    using velbase::geom::CrossingKind;
    // Cross is settled first, so an overlap on such a point is not mentioned. Another kind except
    // Meet is reported as an overlap when it has one and otherwise falls through to the last text.
    if (point.kind == CrossingKind::Cross)
        return fmt::format("Crossing of {}", roads);
    if (point.kind != CrossingKind::Meet && point.overlap)
        return fmt::format("Overlap of {}: {:.1f} m shared", roads,
                           velbase::distance(point.overlap->first, point.overlap->second));
    return fmt::format("Meeting point of {} (T-junction or end to end)", roads);
}

std::string strip_overlap_label(const velbase::geom::StripOverlap &o) {
    return fmt::format("Roads #{} and #{} merge in 3D: their strips overlap ({:.1f} m between "
                       "centre lines) although the centre lines never meet.",
                       o.road_a, o.road_b, o.distance);
}

// A junction takes precedence when the target holds both. An index at or past the end of its list
// is ignored, and a junction index refused this way still lets the overlap be tried.
std::optional<std::string> plan_tooltip_text(const intersections::Intersections &intersections,
                                             const PlanTooltipTarget &target) {
    if (target.junction && *target.junction < intersections.junction_points.size())
        return crossing_label(intersections.junction_points[*target.junction]);
    if (target.overlap && *target.overlap < intersections.strip_overlaps.size())
        return strip_overlap_label(intersections.strip_overlaps[*target.overlap]);
    return std::nullopt;
}

// has_draft changes the text for Road, Building and Water, and `scenery` matters just for the
// Scenery tool. The switches have no default, so a compiler that checks enum switches can point
// out a value added without a hint.
std::string plan_hint(ui::PlanTool tool, bool has_draft, SceneryMode scenery) {
    using ui::PlanTool;
    switch (tool) {
    case PlanTool::Select:
        return "Click: select · click again: segment, then strip / wall / lamp · Ctrl+click: road "
               "beneath · [ ]: next segment · +: lay ground · Esc: up · Del";
    case PlanTool::Road:
        return has_draft ? "Click: add point · Enter / double-click: finish · Esc: cancel · "
                           "Backspace: undo point · Shift: 15° lock"
                         : "Click to start a polyline";
    case PlanTool::Building:
        return has_draft ? "Click: add corner · first corner / Enter / double-click: finish · "
                           "Shift: right angle · Backspace: undo corner · Esc: cancel"
                         : "Click to place the first corner of a building";
    case PlanTool::Erase:
        return "Click a road to delete it";
    case PlanTool::Terrain:
        return "Press and drag: sculpt the land · Shift: swap raise and lower · Esc: take the "
               "stroke back";
    case PlanTool::Scenery:
        switch (scenery) {
        case SceneryMode::Paint:
            return "Press and drag to scatter · Shift: erase instead · Esc: take the stroke back";
        case SceneryMode::Erase:
            return "Press and drag to take scenery away · Esc: take the stroke back";
        case SceneryMode::Pick:
            return "Click a piece to select it · drag to move it · Del: delete · Esc: let go";
        }
        break;
    case PlanTool::Water:
        return has_draft ? "Click: add point · first point / Enter / double-click: finish · "
                           "Backspace: undo point · Esc: cancel"
                         : "Click to start a lake or river (choose which on the right)";
    case PlanTool::Pan:
        return "Drag to pan";
    }
    return {};
}

std::string interior_hint(const InteriorState &in) {
    // One placed point is enough to count as drawing; Wall, Area and ColumnRow then explain how to
    // go on and not how to start.
    const bool drawing = !in.drawn_points.empty();
    switch (in.tool.kind) {
    case InteriorToolKind::Select:
        return "Click a wall, door, window, column or piece of furniture to select it, or the "
               "floor of a room to name it · drag to move · Del: delete · Esc: leave";
    case InteriorToolKind::Wall:
        return drawing ? "Click: next point · Enter / double-click: finish · Shift: 15° steps · "
                         "Backspace: undo point · Esc: cancel"
                       : "Click to start a wall · it snaps to corners, wall ends and the outer "
                         "wall · Esc: leave";
    case InteriorToolKind::Opening:
        return "Click on a wall to place it · green: fits, red: it would overlap or run off the "
               "wall · Esc: leave";
    case InteriorToolKind::Stairs:
        return "Click to put the stairs down · they climb to the next floor and cut a hole in it "
               "· green: fits · click stairs already there to select them · Esc: leave";
    case InteriorToolKind::Furniture:
        return "Click to put it down · it turns to stand against a wall when it is near one "
               "(hold Shift to place it freely) · green: fits · Esc: leave";
    case InteriorToolKind::Area:
        if (drawing)
            return "Click: next corner · Enter / double-click: finish · Shift: 15° steps · "
                   "Backspace: undo point · Esc: cancel";
        // Data other than zero means the area is cut out, zero that it is added; the text while
        // drawing is the same for both.
        return in.tool.data != 0
                   ? "Click the corners of the area to cut out · inside the floor it makes an "
                     "opening with a railing, at the edge it changes the shape · applies to the "
                     "floors above that share the shape (hold Shift when finishing: this floor "
                     "only) · Esc: leave"
                   : "Click the corners of the area to add to this floor and the floors above "
                     "that share its shape (hold Shift when finishing: this floor only) · Esc: "
                     "leave";
    case InteriorToolKind::Column:
        return "Click to put a column down · green: fits · it holds up the floor above, and may "
               "stand under an overhang · Esc: leave";
    case InteriorToolKind::ColumnRow:
        return drawing ? "Click where the row ends · the columns are spread evenly between the "
                         "two points · Esc: cancel"
                       : "Click where the row starts · Esc: leave";
    case InteriorToolKind::Erase:
        return "Click a wall, door or window to delete it · Esc: leave";
    }
    return {};
}

namespace {
constexpr float hint_margin = 10, hint_size = 12;
} // namespace

void paint_caption_and_hint(paint::Painter &painter, const PlanTransform &view,
                            const std::string &hint) {
    const ScreenRect &r = view.rect;
    painter.text({r.x0 + 10, r.y0 + 8}, paint::Anchor::LeftTop, 11, colour::caption,
                 "2D · PLAN VIEW");
    // A hint too long for the view loses whole items from its end, never half a key.
    float room = std::max(r.x1 - r.x0 - 2 * hint_margin, 0.0f);
    // The measuring function must get the size the text is drawn in, or the fit would be wrong. A
    // view 600 wide leaves 580 for the hint, and one narrower than 20 leaves 0 and not a negative
    // width.
    painter.text({r.x0 + hint_margin, r.y1 - 8}, paint::Anchor::LeftBottom, hint_size,
                 colour::caption,
                 paint::fit_items(hint, room, paint::text_width(painter, hint_size)));
}

// [SECTION] The whole plan

namespace {

// Looks at the draft of the given tool alone, so a draft left behind by another tool does not
// change the hint.
bool tool_has_draft(ui::PlanTool tool, const PlanState &plan) {
    switch (tool) {
    case ui::PlanTool::Road:
        return !plan.road_draft.empty();
    case ui::PlanTool::Building:
        return !plan.building_draft.empty();
    case ui::PlanTool::Water:
        return !plan.water_draft.empty();
    default:
        return false;
    }
}

} // namespace

// Each layer can cover the ones before it, so moving a call changes what stays visible. The road
// draft, crossing preview, snap marker and selection box are called whatever the tool is, since
// they draw nothing when their state is empty.
void paint_plan_view(paint::Painter &painter, const PlanTransform &t, const PlanState &plan,
                     const editor::Editor &editor, ui::PlanTool tool,
                     const intersections::Intersections &intersections,
                     const rebuild::Rebuild &rebuild, const PlanRoads &roads,
                     const PlanWarnings &warnings) {
    const velbase::MapDoc &doc = editor.doc;
    painter.rect({t.rect.x0, t.rect.y0}, {t.rect.x1, t.rect.y1}, 0, colour::background, {});
    // the relief lies under the grid; its contour lines go over the grounds
    std::vector<ContourSegment> contours;
    if (plan.terrain_relief)
        contours = paint_terrain_layer(painter, t, doc.terrain);
    paint_grid(painter, t, plan.grid_step);
    paint_grounds(painter, t, plan, doc, rebuild.regions, rebuild.ground_pieces,
                  tool == ui::PlanTool::Select);
    paint_contours(painter, contours);
    paint_scenery(painter, t, plan, doc, tool == ui::PlanTool::Scenery);
    paint_roads_by_level(painter, t, plan, roads, doc.materials, tool, rebuild.props);
    paint_ramp_arrows(painter, t, doc);
    paint_warning_badges(painter, t, warnings);
    paint_buildings(painter, t, plan, doc, tool, rebuild.buildings_on_roads);
    paint_building_draft(painter, t, plan);
    paint_waters(painter, t, plan, doc);
    paint_water_draft(painter, t, plan);
    // The entered storey covers the map layers above, while the junction marks and tool marks that
    // follow still land on top of it.
    paint_interior(painter, t, plan, doc.buildings);
    paint_roundabouts(painter, t, intersections, doc.traffic);
    paint_strip_overlaps(painter, t, intersections);
    paint_junction_points(painter, t, plan, intersections);
    if (plan.junction_arms)
        paint_junction_arms(painter, t, intersections);
    if (tool == ui::PlanTool::Select)
        paint_selected_vertices(painter, t, plan, doc);
    paint_road_draft(painter, t, plan);
    paint_crossing_preview(painter, t, plan);
    paint_snap_marker(painter, t, plan);
    // The tool is tested here because paint_brush_cursor looks at the cursor position alone and
    // would draw its circles under other tools too.
    if (tool == ui::PlanTool::Terrain)
        paint_brush_cursor(painter, t, plan, plan.stroke.mode != no_stroke);
    paint_selection_box(painter, plan);
    // An entered building takes over the hint whatever the plan's tool is, since its own tool is
    // kept in plan.interior.
    std::string hint = plan.interior
                           ? interior_hint(*plan.interior)
                           : plan_hint(tool, tool_has_draft(tool, plan), plan.scenery.mode);
    paint_caption_and_hint(painter, t, hint);
}

} // namespace velmark::viewport2d
