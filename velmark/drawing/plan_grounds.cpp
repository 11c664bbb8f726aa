/*
 * Paints the ground layer of the plan and works out which regions closed in by roads are still
 * empty. paint_grounds joins the pieces of the last build with grounds that have no piece there
 * yet, gets one fill shape per piece, and paints fills, outlines, split badges and, with the
 * Select tool, the empty-region markers in that order. empty_area_markers decides emptiness for
 * both painting and picking, so a click through ground_marker_at finds the same markers that are
 * drawn. Nothing is kept between calls here.
 */
#include "velmark/drawing/plan_grounds.h"

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "velmark/paint/icons.h"
#include "velmark/plan/material_ui.h"
#include "velmark/plan/plan_hits.h"
#include "velmark/drawing/plan_palette.h"
#include "velmark/drawing/plan_shapes.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;
using velbase::Vec2;
using velbase::geom::GroundSurface;
using velbase::geom::ShapeList;

namespace {

// Grounds are a little see-through, so the relief beneath still shows.
constexpr std::uint8_t ground_alpha = 235;

// Packs red in the lowest byte, then green, blue and a full alpha on top: rgb(76, 122, 63) gives
// 0xff3f7a4c. Channels are not masked, so each must stay within 0 to 255 or it spills into the
// next one.
constexpr Colour rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xff000000u | r | g << 8 | b << 16;
}
// Looked up by the number of the ground kind, so the order must follow the enum.
constexpr std::array<Colour, 5> kind_colours = {
    rgb(76, 122, 63), rgb(193, 175, 127), rgb(107, 79, 53), rgb(132, 124, 109), rgb(158, 158, 153)};

const paint::Stroke detached_outline{1.0f, 0x46464646};
const paint::Stroke selected_outline{2.5f, colour::selected};
constexpr Colour split_badge = colour::mark;
constexpr Colour split_number = 0xff000000;
const paint::Stroke empty_region_outline{1.0f, 0x78585f24};
constexpr Colour marker_fill = 0xdc171210;
constexpr Colour marker_ink = colour::graph;

// The even-odd rule leaves holes out: a point in the hole of a piece does not count as covered by
// it.
bool inside_any_piece(const std::vector<GroundSurface> &pieces, Vec2 p) {
    for (const GroundSurface &piece : pieces)
        for (const velbase::Shape &polygon : piece.polygons)
            if (velbase::inside_shape_even_odd(polygon, p))
                return true;
    return false;
}

// The fill comes separately from the piece because it is worked out for all pieces together, while
// the outlines follow the piece's own polygons. Selection goes before the detached look, so a
// selected detached ground shows just the selected outline.
void paint_piece(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                 const velbase::MapDoc &doc, const GroundSurface &piece,
                 const std::vector<Vec2> &fill) {
    // The material's colour wins; the kind colour stands in when the lookup gives none.
    const Colour opaque = material_ui::material_colour(doc.materials, piece.material)
                              .value_or(ground_kind_colour(piece.kind));
    paint_fill(painter, view, fill, paint::at_alpha(opaque, ground_alpha));
    if (plan.ground == piece.id)
        paint_ring_outlines(painter, view, piece.polygons, selected_outline);
    else if (!piece.attached)
        paint_ring_outlines(painter, view, piece.polygons, detached_outline);
}

void paint_split_badges(paint::Painter &painter, const PlanTransform &view,
                        const velbase::MapDoc &doc) {
    for (const velbase::Ground &g : doc.grounds) {
        const auto *split = std::get_if<velbase::ground_issue::Split>(&g.issue);
        if (!split)
            continue;
        const ShapeList pieces = velbase::geom::ground_area_shapes(split->pieces);
        // The number follows the piece's place in the list, even when a piece before it has no
        // label point. Three pieces with no label point on the second show 1 and 3.
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            std::optional<Vec2> at = label_point(pieces[k]);
            if (!at)
                continue;
            Pt p = to_screen(view, *at);
            painter.circle(p, 11, split_badge, {});
            painter.text(p, paint::Anchor::Centre, 13, split_number, fmt::format("{}", k + 1));
        }
    }
}

void paint_empty_marker(paint::Painter &painter, const PlanTransform &view,
                        const velbase::Shape &region, Vec2 at) {
    paint_ring_outlines(painter, view, {region}, empty_region_outline);
    const Pt p = to_screen(view, at);
    painter.circle(p, 10, marker_fill, {});
    painter.circle(p, 10, 0, {1.5f, marker_ink});
    const paint::Stroke plus{1.8f, marker_ink};
    painter.line({p.x - 4, p.y}, {p.x + 4, p.y}, plus);
    painter.line({p.x, p.y - 4}, {p.x, p.y + 4}, plus);
}

} // namespace

// A kind past the end of the table takes the first colour instead of reading outside the array.
Colour ground_kind_colour(velbase::GroundKind kind) {
    const auto i = std::size_t(kind);
    return i < kind_colours.size() ? kind_colours[i] : kind_colours[0];
}

std::vector<EmptyAreaMarker> empty_area_markers(const ShapeList &regions,
                                                const std::vector<GroundSurface> &pieces,
                                                const velbase::MapDoc &doc) {
    std::vector<EmptyAreaMarker> out;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        std::optional<Vec2> at = label_point(regions[i]);
        // Just the label point is tested, so a region partly covered elsewhere still gets a
        // marker.
        if (!at || inside_any_piece(pieces, *at) || building_at(doc, *at))
            continue;
        // Stores the index in regions, not the count of markers so far: if regions 0 and 2 are
        // empty and 1 is taken, the markers hold 0 and 2. paint_grounds needs this to find the
        // outline again.
        out.push_back({i, at->x, at->y});
    }
    return out;
}

std::optional<Vec2> ground_marker_at(const velbase::MapDoc &doc, const ShapeList &regions,
                                     const std::vector<GroundSurface> &pieces,
                                     const PlanTransform &view, Vec2 p) {
    // Turns a screen distance into plan metres, so the target keeps its size on screen at every
    // zoom: 13 points at 20 points per metre reach 0.65 m.
    const double reach = pick_px::marker / view.scale;
    for (const EmptyAreaMarker &m : empty_area_markers(regions, pieces, doc)) {
        const Vec2 at{m.x, m.y};
        if (velbase::distance(at, p) <= reach)
            return at;
    }
    return std::nullopt;
}

void paint_grounds(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                   const velbase::MapDoc &doc, const ShapeList &regions,
                   const std::vector<GroundSurface> &pieces, bool select_tool) {
    // grounds added since the last build show their own stored area
    std::vector<GroundSurface> unbuilt;
    for (const velbase::Ground &g : doc.grounds) {
        if (std::any_of(pieces.begin(), pieces.end(),
                        [&](const GroundSurface &s) { return s.id == g.id; }))
            continue;
        unbuilt.push_back(
            {velbase::geom::ground_area_shapes(g.area), g.material, g.id, g.attached, g.kind});
    }
    // unbuilt must be complete before this point: shapes keeps pointers to the polygons in both
    // lists, and a growing vector would move them.
    const std::vector<GroundSurface> *lists[] = {&pieces, &unbuilt};
    std::vector<GroundPieceRef> shapes;
    for (const std::vector<GroundSurface> *list : lists)
        for (const GroundSurface &piece : *list)
            shapes.emplace_back(piece.id, &piece.polygons);
    const std::vector<GroundPlanShape> &fills = ground_fills(plan, shapes);
    // Runs through both lists in the order that filled shapes, so fills[k] belongs to the piece at
    // hand. With three built pieces, the first unbuilt ground takes fills[3]. Changing one loop's
    // order means changing the other.
    std::size_t k = 0;
    for (const std::vector<GroundSurface> *list : lists)
        for (const GroundSurface &piece : *list)
            paint_piece(painter, view, plan, doc, piece, fills[k++].fill);
    // Badges wait until all fills are down, so that no neighbouring ground covers a number.
    paint_split_badges(painter, view, doc);
    if (!select_tool)
        return;
    for (const EmptyAreaMarker &m : empty_area_markers(regions, pieces, doc))
        paint_empty_marker(painter, view, regions[m.region], {m.x, m.y});
}

} // namespace velmark::viewport2d
