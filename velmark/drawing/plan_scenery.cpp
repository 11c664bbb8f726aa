// The scenery layer of the plan view.
#include "velmark/drawing/plan_scenery.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "velbase/generate/land/scenery.h"
#include "velmark/paint/icons.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;

namespace {

// Pieces this far outside the plan can still reach into it.
constexpr float view_margin = 40;
constexpr std::uint8_t active_alpha = 230, inactive_alpha = 150;
constexpr float dot_radius = 1.5f, largest_disc = 60;
// The clamp applies before the gap is added, so a footprint of 2 points gets a ring of 6 + 3 = 9,
// and no ring exceeds 83.
constexpr float least_ring = 6, largest_ring = 80, ring_gap = 3;
constexpr Colour picked_ring = 0xffffa06e;
constexpr Colour brush_erase = 0xff6262f0, brush_idle = 0xff96cc5c, brush_running = 0xff3cc4ff;
constexpr std::uint8_t brush_fill_alpha = 26;

// The piece's footprint on screen, in points.
float footprint_px(const velbase::Scenery &s, double scale) {
    return float(velbase::geom::scenery_footprint_radius(s.kind) * s.size * scale);
}

// Draws after the pieces, so the translucent disc tints whatever lies under the brush.
void paint_brush(paint::Painter &painter, const PlanTransform &view, const PlanState &plan) {
    const SceneryToolState &s = plan.scenery;
    // Pick mode has no brush, and the cursor must be tested here because it is dereferenced below.
    if (s.mode == SceneryMode::Pick || !plan.cursor)
        return;
    // Shift turns any brush mode into erasing, and the erase colour wins even while a stroke is
    // running.
    bool erasing = s.mode == SceneryMode::Erase || s.shift_held;
    Colour c = erasing ? brush_erase : s.stroke ? brush_running : brush_idle;
    Pt at = to_screen(view, *plan.cursor);
    float r = float(s.brush.radius * view.scale);
    painter.circle(at, r, 0, {1.5f, c});
    painter.circle(at, r, paint::at_alpha(c, brush_fill_alpha), {});
}

} // namespace

Colour scenery_colour(velbase::SceneryKind kind) {
    // (r, g, b) in kind order, round tree to log
    constexpr std::array<std::array<std::uint32_t, 3>, 10> rgb = {{{70, 150, 70},
                                                                   {34, 100, 66},
                                                                   {150, 190, 90},
                                                                   {70, 170, 130},
                                                                   {98, 160, 60},
                                                                   {226, 110, 150},
                                                                   {180, 196, 80},
                                                                   {140, 140, 136},
                                                                   {104, 104, 102},
                                                                   {140, 100, 60}}};
    // a byte that is no kind of the document is drawn as a rock
    constexpr std::size_t rock = 7;
    // The table is indexed by the kind's number, so its rows must stay in the enum's order. A
    // value of 12 fails the bound check and takes row 7.
    const std::size_t i = std::size_t(kind);
    const auto &[r, g, b] = rgb[i < rgb.size() ? i : rock];
    // Red sits in the lowest byte and alpha in the highest: {34, 100, 66} packs to 0xff426422.
    return Colour(0xff000000u | b << 16 | g << 8 | r);
}

// Tests only each piece's centre, so a caller that wants pieces overlapping the border must widen
// the rectangle first. Document order is kept, which lets later pieces paint over earlier ones.
std::vector<std::pair<Pt, velbase::Scenery>>
scenery_in_view(const std::vector<velbase::Scenery> &items, const PlanTransform &view,
                const ScreenRect &rect) {
    std::vector<std::pair<Pt, velbase::Scenery>> out;
    for (const velbase::Scenery &s : items) {
        Pt p = to_screen(view, s.at);
        if (p.x >= rect.x0 && p.x <= rect.x1 && p.y >= rect.y0 && p.y <= rect.y1)
            out.emplace_back(p, s);
    }
    return out;
}

void paint_scenery(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                   const velbase::MapDoc &doc, bool tool_active) {
    const ScreenRect &r = view.rect;
    auto shown = scenery_in_view(
        doc.scenery, view,
        {r.x0 - view_margin, r.y0 - view_margin, r.x1 + view_margin, r.y1 + view_margin});
    const std::uint8_t alpha = tool_active ? active_alpha : inactive_alpha;
    // The count is of pieces in view, not in the document, so zooming in until fewer remain brings
    // the sized discs back.
    const bool dots = shown.size() > scenery_full_discs;
    for (const auto &[at, s] : shown) {
        float radius =
            dots ? dot_radius : std::clamp(footprint_px(s, view.scale), dot_radius, largest_disc);
        painter.circle(at, radius, paint::at_alpha(scenery_colour(s.kind), alpha), {});
    }
    const SceneryToolState &tool = plan.scenery;
    // The pick is an index into the document's list, so one past the end is ignored. The ring
    // reads the document rather than the filtered list, and shows whether or not the tool is
    // active.
    if (tool.picked && *tool.picked < doc.scenery.size()) {
        const velbase::Scenery &s = doc.scenery[*tool.picked];
        float radius = std::clamp(footprint_px(s, view.scale), least_ring, largest_ring) + ring_gap;
        painter.circle(to_screen(view, s.at), radius, 0, {2.0f, picked_ring});
    }
    if (tool_active)
        paint_brush(painter, view, plan);
}

} // namespace velmark::viewport2d
