// The terrain relief of the plan: a shaded, colour-ramped mesh of the height store, and the
// contour lines every 5 m that the painter adds later, over the grounds.
#pragma once

#include <array>
#include <vector>

#include "velbase/document/terrain.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::viewport2d {

// One piece of a contour line on screen, with its width and colour.
struct ContourSegment {
    paint::Pt a, b;
    paint::Stroke stroke;
    bool operator==(const ContourSegment &) const = default;
};

// Samples between two relief vertices (1, 2, 4, 8, 16 or 32): the smallest that keeps
// neighbouring vertices at least 5 points apart at this scale.
int relief_vertex_step(double scale);

// The vertex colour (premultiplied) of height `h` metres with slope (dx, dy), the height change
// per metre: a green-tan-blue ramp, shaded by a light from the upper left, faded towards flat
// land at sea level, which is fully transparent.
paint::Colour relief_vertex_colour(double h, double dx, double dy);

// The contour pieces of one cell, appended to `out`. Corners in the order top-left, top-right,
// bottom-right, bottom-left, with their heights in metres.
void cell_contours(const std::array<double, 4> &heights, const std::array<paint::Pt, 4> &corners,
                   std::vector<ContourSegment> &out);

// Adds the relief mesh of the chunks in view to the painter at once and gives back the contour
// lines, for the caller to draw later.
std::vector<ContourSegment> paint_terrain_layer(paint::Painter &painter, const PlanTransform &view,
                                                const velbase::Terrain &terrain);
void paint_contours(paint::Painter &painter, const std::vector<ContourSegment> &contours);

} // namespace velmark::viewport2d
