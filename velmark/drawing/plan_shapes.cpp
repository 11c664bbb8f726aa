/*
 * Draws buildings, waters and unfinished drafts on the 2D plan. Areas are cut into flat triangles
 * in world coordinates, mapped to the screen through the view and painted in one colour, with
 * outlines, labels and handles on top. Building and ground triangles are kept in plan.shapes, so a
 * pan or zoom repeats only the screen mapping. building_shapes and ground_fills bring that cache
 * in line with their input before returning it, while waters and filled drafts are meshed again at
 * each paint.
 */
#include "velmark/drawing/plan_shapes.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/roof.h"
#include "velbase/generate/land/water.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"
#include "velmark/drawing/plan_marks.h"
#include "velmark/drawing/plan_palette.h"
#include "velmark/drawing/plan_road_paint.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;
using velbase::Vec2;

namespace {

// The triangle corners of a mesh lying in the plan (x, height, plan y), on the screen.
std::vector<Pt> flat_mesh_corners(const PlanTransform &view, const velbase::geom::MeshPart &mesh) {
    std::vector<Pt> corners;
    // Fewer than three indices make no triangle, and the empty result makes paint_corners draw
    // nothing.
    if (mesh.indices.size() < 3)
        return corners;
    corners.reserve(mesh.indices.size());
    for (std::uint32_t i : mesh.indices) {
        const auto &p = mesh.positions[i];
        // Positions are shared between triangles through the indices, so a corner is repeated for
        // each triangle using it. The height p[1] is dropped.
        corners.push_back(to_screen(view, {p[0], p[2]}));
    }
    return corners;
}

void paint_corners(paint::Painter &painter, const std::vector<Pt> &corners, Colour fill) {
    if (corners.empty())
        return;
    // The painter takes one colour per corner, so the fill is repeated to match the corner count.
    std::vector<Colour> colours(corners.size(), fill);
    painter.triangles(corners, colours);
}

// A mesh lying in the plan as plain-colour triangles on the screen.
void paint_flat_mesh(paint::Painter &painter, const PlanTransform &view,
                     const velbase::geom::MeshPart &mesh, Colour fill) {
    paint_corners(painter, flat_mesh_corners(view, mesh), fill);
}

Colour style_fill(velbase::BuildingStyle style) {
    const auto &by_style = colour::building_by_style;
    // A style value past the end of the palette takes its last colour instead of reading outside
    // it.
    return by_style[std::min(std::size_t(style), by_style.size() - 1)];
}

bool listed(std::span<const std::uint64_t> ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

void paint_polygon(paint::Painter &painter, const PlanTransform &view,
                   const std::vector<velbase::Shape> &shapes, Colour fill) {
    // The mesh is built again on each call. For shapes that stay the same between frames,
    // ground_fills with paint_fill avoids that.
    paint_flat_mesh(painter, view, velbase::geom::flat_caps(shapes, 0), fill);
}

void paint_ring_outlines(paint::Painter &painter, const PlanTransform &view,
                         const std::vector<velbase::Shape> &shapes, paint::Stroke stroke) {
    // Leaves before any ring is mapped to the screen, since an invisible stroke would draw
    // nothing.
    if (!stroke.visible())
        return;
    for (const velbase::Shape &shape : shapes)
        for (const velbase::Ring &ring : shape)
            painter.polyline(screen_points(view, ring), true, stroke);
}

std::optional<Vec2> label_point(const velbase::Shape &rings) {
    double lo = INFINITY, hi = -INFINITY;
    for (const velbase::Ring &ring : rings)
        for (Vec2 p : ring) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    // Without points lo stays at +infinity and hi at -infinity, so this one test covers empty
    // rings as well as rings with no height.
    if (!(lo < hi))
        return std::nullopt;
    std::optional<Vec2> best;
    double best_width = 0;
    std::vector<double> xs;
    // Fractions of the height, the middle first. Only a strictly wider span replaces the best one,
    // so on a tie the line tried earlier wins: a plain rectangle gets its label at mid height.
    for (double f : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8}) {
        double y = lo + (hi - lo) * f;
        xs.clear();
        for (const velbase::Ring &ring : rings)
            for (std::size_t i = 0; i < ring.size(); ++i) {
                Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
                // An edge counts only when its ends lie on different sides, with a point exactly
                // on the line taken as below. A corner on the line is therefore not counted twice
                // where the outline passes through it, and b.y - a.y cannot be zero in the
                // division.
                if ((a.y > y) != (b.y > y))
                    xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entering and leaving the shape, holes included. An outline
        // from x 0 to 4 with a hole from 1 to 2 gives 0, 1, 2, 4: the spans are 0 to 1 and 2 to 4,
        // and the wider one puts the label at x = 3.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            double width = xs[i + 1] - xs[i];
            if (!best || width > best_width) {
                best = Vec2{(xs[i] + xs[i + 1]) / 2, y};
                best_width = width;
            }
        }
    }
    return best;
}

namespace {

// Works out what is costly to derive from a building's footprint and roof. The copies of id,
// points and roof are what building_shapes later compares to decide whether the entry still holds.
BuildingPlanShape building_plan_shape(const velbase::Building &b) {
    BuildingPlanShape s{b.id, b.points, b.roof,      velbase::geom::footprint_pieces(b.points),
                        {},   {},       std::nullopt};
    std::vector<velbase::Shape> shapes;
    // Each footprint piece becomes a shape of its own with a single ring, so none is taken as a
    // hole in another.
    for (const velbase::geom::Contour &c : s.outlines)
        shapes.push_back({c});
    velbase::geom::MeshPart mesh = velbase::geom::flat_caps(shapes, 0);
    s.fill.reserve(mesh.indices.size());
    for (std::uint32_t i : mesh.indices)
        s.fill.push_back({mesh.positions[i][0], mesh.positions[i][2]});
    if (b.roof.shape != velbase::RoofShape::Flat)
        s.roof_lines = velbase::geom::roof_plan_lines(b);
    // Only the first piece gets the label, so a footprint in several pieces shows its storeys
    // once.
    if (!shapes.empty())
        s.label = label_point(shapes.front());
    return s;
}

// The cache brought up to the document: entries whose building still has the same footprint
// and roof are kept, the others worked out again.
const std::vector<BuildingPlanShape> &building_shapes(const PlanState &plan,
                                                      const velbase::MapDoc &doc) {
    // The cache is rewritten although the plan is const: painting does not change the plan
    // otherwise.
    std::vector<BuildingPlanShape> &cached = plan.shapes.buildings;
    bool same = cached.size() == doc.buildings.size();
    for (std::size_t i = 0; same && i < cached.size(); ++i) {
        const velbase::Building &b = doc.buildings[i];
        // Style and storey count are left out because paint_buildings reads them from the
        // document. Anything new kept in the entry that depends on another building field must be
        // compared here and below.
        same = cached[i].id == b.id && cached[i].points == b.points && cached[i].roof == b.roof;
    }
    if (same)
        return cached;
    std::unordered_map<std::uint64_t, std::size_t> by_id;
    // For a repeated id emplace keeps the first entry.
    for (std::size_t i = 0; i < cached.size(); ++i)
        by_id.emplace(cached[i].id, i);
    std::vector<BuildingPlanShape> fresh;
    fresh.reserve(doc.buildings.size());
    for (const velbase::Building &b : doc.buildings) {
        auto it = by_id.find(b.id);
        BuildingPlanShape *c = it == by_id.end() ? nullptr : &cached[it->second];
        if (c && c->points == b.points && c->roof == b.roof) {
            // The entry is moved out, so its id must leave the map at once or a second building
            // with that id would get an emptied shape.
            fresh.push_back(std::move(*c));
            by_id.erase(it); // a repeated id gets its own
        } else {
            fresh.push_back(building_plan_shape(b));
        }
    }
    // Entries now follow the document's order, which paint_buildings relies on when it indexes
    // both lists together. Shapes of removed buildings go with the old list.
    cached = std::move(fresh);
    return cached;
}

std::vector<Pt> screen_corners(const PlanTransform &view, const std::vector<Vec2> &fill) {
    std::vector<Pt> corners;
    corners.reserve(fill.size());
    for (Vec2 p : fill)
        corners.push_back(to_screen(view, p));
    return corners;
}

} // namespace

const std::vector<GroundPlanShape> &ground_fills(const PlanState &plan,
                                                 const std::vector<GroundPieceRef> &pieces) {
    std::vector<GroundPlanShape> &cached = plan.shapes.grounds;
    bool same = cached.size() == pieces.size();
    // Order counts too: the same pieces in another order fail this test, but are then moved to
    // their new places without meshing.
    for (std::size_t i = 0; same && i < cached.size(); ++i)
        same = cached[i].id == pieces[i].first && cached[i].polygons == *pieces[i].second;
    if (same)
        return cached;
    // Several pieces may share an id, so all their entries stay candidates and the polygons decide
    // between them.
    std::unordered_multimap<std::uint64_t, std::size_t> by_id;
    for (std::size_t i = 0; i < cached.size(); ++i)
        by_id.emplace(cached[i].id, i);
    std::vector<GroundPlanShape> fresh;
    fresh.reserve(pieces.size());
    for (const auto &piece : pieces) {
        const std::uint64_t id = piece.first;
        const std::vector<velbase::Shape> *polygons = piece.second;
        auto range = by_id.equal_range(id);
        auto hi = range.second;
        auto it = std::find_if(
            range.first, hi, [&](const auto &e) { return cached[e.second].polygons == *polygons; });
        if (it != hi) {
            fresh.push_back(std::move(cached[it->second]));
            // Removes just the entry that was moved from, leaving others with the same id for
            // later pieces.
            by_id.erase(it);
            continue;
        }
        // The polygons are copied because the caller passes only pointers, and the next call needs
        // the old values to compare with.
        GroundPlanShape g{id, *polygons, {}};
        velbase::geom::MeshPart mesh = velbase::geom::flat_caps(*polygons, 0);
        g.fill.reserve(mesh.indices.size());
        for (std::uint32_t i : mesh.indices)
            g.fill.push_back({mesh.positions[i][0], mesh.positions[i][2]});
        fresh.push_back(std::move(g));
    }
    cached = std::move(fresh);
    return cached;
}

void paint_fill(paint::Painter &painter, const PlanTransform &view, const std::vector<Vec2> &fill,
                Colour colour) {
    paint_corners(painter, screen_corners(view, fill), colour);
}

void paint_buildings(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                     const velbase::MapDoc &doc, ui::PlanTool tool,
                     std::span<const std::uint64_t> buildings_on_roads) {
    const std::vector<BuildingPlanShape> &shapes = building_shapes(plan, doc);
    for (std::size_t i = 0; i < doc.buildings.size(); ++i) {
        const velbase::Building &b = doc.buildings[i];
        const BuildingPlanShape &shape = shapes[i];
        // A footprint that yields no pieces is skipped whole, corner handles included.
        if (shape.outlines.empty())
            continue;
        const bool on_road = listed(buildings_on_roads, b.id);
        // A building can be selected as the single pick or as a member of the group.
        const bool selected = plan.building == b.id || plan.buildings.count(b.id);
        // Both fills cover the same footprint.
        const std::vector<Pt> corners = screen_corners(view, shape.fill);
        paint_corners(painter, corners, style_fill(b.style));
        if (on_road)
            paint_corners(painter, corners, colour::building_on_road);
        // Selection takes precedence over the road mark in the outline, though the road fill is
        // still painted: a selected building on a road gets the 2.5 wide selected stroke.
        paint::Stroke stroke = selected  ? paint::Stroke{2.5f, colour::selected}
                               : on_road ? paint::Stroke{2.0f, colour::listed_outline}
                                         : paint::Stroke{1.5f, colour::outline};
        for (const velbase::geom::Contour &outline : shape.outlines)
            painter.polyline(screen_points(view, outline), true, stroke);
        for (const velbase::geom::Contour &face : shape.roof_lines)
            painter.polyline(screen_points(view, face), true, {1.0f, colour::roof_line});
        if (shape.label)
            painter.text(to_screen(view, *shape.label), paint::Anchor::Centre, 12, colour::storeys,
                         fmt::format("{}F", b.stories));
        // Handles sit on the document's own points, not on the derived outlines.
        if (selected && tool == ui::PlanTool::Select)
            for (Vec2 p : b.points)
                paint_handle(painter, to_screen(view, p), 4.5f, colour::corner_fill);
    }
}

std::vector<Vec2> draft_with_cursor(const std::vector<Vec2> &draft, const PlanState &plan) {
    std::vector<Vec2> points = draft;
    if (plan.cursor)
        points.push_back(*plan.cursor);
    return points;
}

namespace {

// The line through the draft's points, the closing segment of an outline, and a disc at
// every clicked point.
void paint_draft_lines(paint::Painter &painter, const PlanTransform &view,
                       const std::vector<Vec2> &draft, const std::vector<Vec2> &points, bool closes,
                       Colour line, Colour close) {
    const std::vector<Pt> &p = screen_points(view, points);
    painter.polyline(p, false, {2.0f, line});
    // With two points the closing segment would only retrace the line already drawn.
    if (closes && p.size() > 2)
        painter.line(p.back(), p.front(), {1.0f, close});
    // Goes over the draft and not over points, so the cursor's end of the line gets no disc.
    for (Vec2 q : draft)
        painter.circle(to_screen(view, q), 4.5f, line, {});
}

} // namespace

void paint_building_draft(paint::Painter &painter, const PlanTransform &view,
                          const PlanState &plan) {
    if (plan.building_draft.empty())
        return;
    std::vector<Vec2> points = draft_with_cursor(plan.building_draft, plan);
    // Points on one line enclose no area, so the fill is left out while the lines below are still
    // drawn.
    if (points.size() > 2 && velbase::geom::signed_area(points) != 0)
        paint_polygon(painter, view, {{points}}, colour::draft_fill);
    paint_draft_lines(painter, view, plan.building_draft, points, true, colour::draft_line,
                      colour::draft_close);
}

void paint_waters(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                  const velbase::MapDoc &doc) {
    for (const velbase::Water &w : doc.waters) {
        const bool selected = plan.water == w.id || plan.waters.count(w.id);
        velbase::geom::MeshPart mesh;
        velbase::geom::water_mesh(w, mesh);
        paint_flat_mesh(painter, view, mesh, colour::water);
        const bool lake = std::holds_alternative<velbase::water_shape::Lake>(w.shape);
        // A water is either a lake or a river; std::get throws for any other alternative, so a new
        // kind of water needs its own branch here.
        const std::vector<Vec2> &points =
            lake ? std::get<velbase::water_shape::Lake>(w.shape).points
                 : std::get<velbase::water_shape::River>(w.shape).points;
        // A selected river changes colour only, while a selected lake also gets a thicker line.
        float width = lake && selected ? 2.5f : 1.5f;
        Colour c = selected ? colour::selected : colour::water_line;
        // The lake flag also closes the line; a river's stays open.
        painter.polyline(screen_points(view, points), lake, {width, c});
        if (selected)
            for (Vec2 p : points)
                painter.circle(to_screen(view, p), 4, colour::selected, {});
    }
}

void paint_water_draft(paint::Painter &painter, const PlanTransform &view, const PlanState &plan) {
    if (plan.water_draft.empty())
        return;
    std::vector<Vec2> points = draft_with_cursor(plan.water_draft, plan);
    // A river draft gets neither fill nor closing segment.
    const bool lake = !plan.new_water_river;
    if (lake && points.size() > 2)
        paint_polygon(painter, view, {{points}}, colour::water);
    paint_draft_lines(painter, view, plan.water_draft, points, lake, colour::water_draft,
                      colour::water_draft_close);
}

} // namespace velmark::viewport2d
