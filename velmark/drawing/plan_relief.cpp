#include "velmark/drawing/plan_relief.h"

// [SECTION] Vertex step and colour
// [SECTION] Contours
// [SECTION] The relief of the chunks in view

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velmark/paint/icons.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::Colour;
using paint::Pt;

// [SECTION] Vertex step and colour

namespace {

constexpr double sample_spacing = 2;   // metres between terrain samples
constexpr double min_vertex_gap = 5;   // points between neighbouring relief vertices
constexpr double contour_interval = 5; // metres between contour levels
constexpr int major_every = 5;         // every fifth level (25 m, and 0 m) is drawn bolder
constexpr double ramp_height = 40;     // the ramp reaches full tan or blue here
constexpr double shore_height = 1.5;   // land this far from 0 m is drawn fully opaque
constexpr double steep_tilt = 0.25;    // a normal tilted this far is drawn fully opaque
constexpr double relief_opacity = 0.8;
// The light comes from the upper left; shading is scaled so that flat land keeps its colour.
constexpr double light_x = -0.5, light_y = -0.45, light_z = 0.75;
constexpr double light_length = 1.007472;   // |(light_x, light_y, light_z)|
constexpr double flat_lighting = 0.7444375; // light_z / light_length
constexpr double shade_depth = 0.38, shade_base = 0.62;

const paint::Stroke minor_contour{1.0f, 0x966d848a};
const paint::Stroke major_contour{1.8f, 0xebafdbe6};

// Truncates a channel into 0..255; NaN gives 0.
std::uint32_t channel_byte(double v) {
    if (!(v > 0))
        return 0;
    return std::uint32_t(std::min(v, 255.0));
}

} // namespace

int relief_vertex_step(double scale) {
    const double f = sample_spacing * scale; // points between neighbouring samples
    if (f >= min_vertex_gap)
        return 1;
    for (int g : {2, 4, 8, 16})
        if (g * f >= min_vertex_gap)
            return g;
    return 32;
}

Colour relief_vertex_colour(double h, double dx, double dy) {
    const double e = std::sqrt(1 + dx * dx + dy * dy);
    const double nx = -dx / e, ny = -dy / e;
    const double tilt = std::min(std::sqrt(nx * nx + ny * ny) / steep_tilt, 1.0);
    const double lift = std::min(std::fabs(h) / shore_height, 1.0);
    const std::uint32_t alpha =
        channel_byte(std::clamp(std::max(tilt, lift) * relief_opacity * 255, 0.0, 255.0));
    if (alpha == 0)
        return 0;
    const double k = std::clamp(h / ramp_height, -1.0, 1.0);
    const double r = k >= 0 ? 70 + 120 * k : 70 + 36 * k;
    const double g = k >= 0 ? 112 + 58 * k : 112 + 48 * k;
    const double b = k >= 0 ? 62 + 60 * k : 62 - 50 * k;
    const double lit = (light_z / e + light_x * nx + light_y * ny) / light_length;
    const double m = std::clamp(lit / flat_lighting * shade_depth + shade_base, 0.3, 1.5);
    const Colour opaque =
        channel_byte(r * m) | channel_byte(g * m) << 8 | channel_byte(b * m) << 16;
    return paint::at_alpha(opaque, std::uint8_t(alpha));
}

// [SECTION] Contours

void cell_contours(const std::array<double, 4> &h, const std::array<Pt, 4> &at,
                   std::vector<ContourSegment> &out) {
    const double lo = std::min({h[0], h[1], h[2], h[3]});
    const double hi = std::max({h[0], h[1], h[2], h[3]});
    if (!(hi - lo >= 1e-9))
        return;
    const auto first = std::int64_t(std::ceil(lo / contour_interval));
    const auto last = std::int64_t(std::floor(hi / contour_interval));
    for (std::int64_t l = first; l <= last; ++l) {
        const double level = double(l) * contour_interval;
        Pt cross[4];
        int n = 0;
        // edges top, right, bottom, left: each corner with the next round the cell
        for (int a = 0; a < 4; ++a) {
            const int b = (a + 1) % 4;
            if (!((h[a] < level && h[b] > level) || (h[a] > level && h[b] < level)))
                continue;
            const float t = float((level - h[a]) / (h[b] - h[a]));
            cross[n++] = {at[a].x + (at[b].x - at[a].x) * t, at[a].y + (at[b].y - at[a].y) * t};
        }
        const paint::Stroke &s = l % major_every == 0 ? major_contour : minor_contour;
        if (n >= 2)
            out.push_back({cross[0], cross[1], s});
        if (n == 4)
            out.push_back({cross[2], cross[3], s});
    }
}

void paint_contours(paint::Painter &painter, const std::vector<ContourSegment> &contours) {
    for (const ContourSegment &c : contours)
        painter.line(c.a, c.b, c.stroke);
}

// [SECTION] The relief of the chunks in view

namespace {

constexpr double chunk_metres = velbase::chunk_side * sample_spacing;

// The heights in metres of a chunk's samples and a one-sample rim around them, read straight
// from the store: relief vertices lie on samples, where the bilinear height is the sample.
class SampleWindow {
  public:
    static constexpr int side = velbase::chunk_side + 3; // columns -1 .. 33

    SampleWindow(const velbase::Terrain &terrain, velbase::ChunkKey key) {
        for (int cy = -1; cy <= 1; ++cy)
            for (int cx = -1; cx <= 1; ++cx) {
                auto it = terrain.chunks.find({key.x + cx, key.y + cy});
                near_[cy + 1][cx + 1] = it == terrain.chunks.end() ? nullptr : &it->second;
            }
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                heights_[r * side + c] = read(c - 1, r - 1);
    }
    // Local column and row, -1 .. 33.
    double at(int col, int row) const { return heights_[(row + 1) * side + (col + 1)]; }

  private:
    double read(int col, int row) const {
        const int cx = col < 0 ? 0 : col < velbase::chunk_side ? 1 : 2;
        const int cy = row < 0 ? 0 : row < velbase::chunk_side ? 1 : 2;
        const velbase::Chunk *chunk = near_[cy][cx];
        if (!chunk)
            return 0;
        const int lc = (col + velbase::chunk_side) % velbase::chunk_side;
        const int lr = (row + velbase::chunk_side) % velbase::chunk_side;
        return (*chunk)[lr * velbase::chunk_side + lc] / 100.0;
    }

    const velbase::Chunk *near_[3][3] = {};
    double heights_[side * side] = {};
};

} // namespace

std::vector<ContourSegment> paint_terrain_layer(paint::Painter &painter, const PlanTransform &view,
                                                const velbase::Terrain &terrain) {
    const int g = relief_vertex_step(view.scale);
    const int n = velbase::chunk_side / g; // cells a side
    const int row_len = n + 1;
    const velbase::Vec2 lo = to_world(view, {view.rect.x0, view.rect.y0});
    const velbase::Vec2 hi = to_world(view, {view.rect.x1, view.rect.y1});

    std::vector<velbase::ChunkKey> keys = velbase::terrain_chunk_keys(terrain);
    std::erase_if(keys, [&](velbase::ChunkKey key) {
        const double ox = key.x * chunk_metres, oy = key.y * chunk_metres;
        return ox + chunk_metres < lo.x || ox > hi.x || oy + chunk_metres < lo.y || oy > hi.y;
    });
    std::vector<Pt> corners;
    std::vector<Colour> colours;
    corners.reserve(keys.size() * std::size_t(n * n * 6));
    colours.reserve(corners.capacity());
    std::vector<ContourSegment> contours;
    std::vector<Pt> at(std::size_t(row_len * row_len));
    std::vector<Colour> tint(at.size());
    std::vector<double> height(at.size());
    for (const velbase::ChunkKey &key : keys) {
        const double ox = key.x * chunk_metres, oy = key.y * chunk_metres;
        const SampleWindow samples(terrain, key);
        for (int j = 0; j < row_len; ++j)
            for (int i = 0; i < row_len; ++i) {
                const int c = g * i, r = g * j, v = j * row_len + i;
                const double h = samples.at(c, r);
                // the height change per metre over the two samples either side
                const double dx = (samples.at(c + 1, r) - samples.at(c - 1, r)) * 0.25;
                const double dy = (samples.at(c, r + 1) - samples.at(c, r - 1)) * 0.25;
                height[v] = h;
                tint[v] = relief_vertex_colour(h, dx, dy);
                at[v] = to_screen(view, {ox + sample_spacing * c, oy + sample_spacing * r});
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int tl = j * row_len + i, tr = tl + 1, br = tr + row_len, bl = tl + row_len;
                for (int v : {tl, tr, br, tl, br, bl}) {
                    corners.push_back(at[v]);
                    colours.push_back(tint[v]);
                }
                cell_contours({height[tl], height[tr], height[br], height[bl]},
                              {at[tl], at[tr], at[br], at[bl]}, contours);
            }
    }
    painter.triangles(corners, colours);
    return contours;
}

} // namespace velmark::viewport2d
