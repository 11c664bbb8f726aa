// The 33 pictograms as shapes in icon units (0..1, y down), mapped into the icon square and
// handed to the painter in drawing order. Nothing is cached: every call builds its points anew.
#include "velmark/paint/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace velmark::paint {

// The new alpha goes into the top byte first. The loop then ors in the three lower bytes, each
// scaled by that same alpha, which is what makes the result premultiplied.
Colour at_alpha(Colour c, std::uint8_t alpha) {
    Colour out = Colour(alpha) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // exact rounding of channel * alpha / 255
        Colour t = ((c >> shift) & 0xffu) * alpha + 128;
        // Adding t / 256 before the last shift turns a division by 256 into one by 255. Channel
        // 200 at alpha 70 gives t = 14128, then (14128 + 55) >> 8 = 55, and 14000 / 255 is 54.9.
        out |= ((t + (t >> 8)) >> 8) << shift;
    }
    return out;
}

// The square takes the shorter side and shares the rectangle's centre. From (10, 20) to (50, 40)
// the side is 20 and the origin (20, 20), so 10 is left over at the left and at the right.
IconMetrics icon_metrics(Pt min, Pt max, Colour colour) {
    float w = max.x - min.x, h = max.y - min.y;
    // With a NaN width the side can still come out finite, but the origin then is not, and
    // paint_icon rejects the icon by that.
    float side = std::fmin(w, h); // the other one when one is NaN
    IconMetrics m;
    m.side = side;
    m.origin = {(min.x + max.x) * 0.5f - side * 0.5f, (min.y + max.y) * 0.5f - side * 0.5f};
    // A zero colour keeps both widths at their default of 0. Otherwise a side of 24 gives strokes
    // of 2 and 1.5, while a side of 12 would give 1 and 0.75 and is raised to 1.3 and 1. From a
    // side of 28.8 on, the main stroke stays at 2.4.
    if (colour != 0) {
        m.main = std::clamp(side / 12.0f, 1.3f, 2.4f);
        m.thin = std::max(0.75f * m.main, 1.0f);
    }
    // 70 of 255 is about 27 percent, so shapes drawn earlier still show through a filled one.
    m.fill = at_alpha(colour, 70);
    return m;
}

std::array<Pt, 13> wave_icon_points(float base) {
    constexpr float pi = 3.1415927f;
    std::array<Pt, 13> out;
    for (int i = 0; i <= 12; ++i) {
        float fi = float(i);
        // Twelve steps span x from 0.1 to 0.9. The sine repeats after six steps, so the wave has
        // two full periods and both ends lie on its midline, base + 0.26. Crests are sampled at 60
        // and 120 degrees, so they reach about 0.061 and not the full 0.07.
        out[std::size_t(i)] = {0.1f + fi * 0.8f / 12.0f,
                               base + 0.26f + 0.07f * std::sin(fi * pi / 3.0f)};
    }
    return out;
}

namespace {

using Units = std::initializer_list<Pt>;

// Draws shapes given in icon units with the icon's strokes and fill.
class Pen {
  public:
    Pen(Painter &p, const IconMetrics &m, Colour c) : p_(p), m_(m), c_(c) {}

    float W() const { return m_.main; }
    float w() const { return m_.thin; }

    // Only the points are scaled by the icon's side. The width is passed on as it is, since
    // icon_metrics has already fitted it to the size.
    void line(Units u, float width) {
        if (u.size() == 2)
            p_.line(map(*u.begin()), map(*(u.begin() + 1)), {width, c_});
        else
            p_.polyline(map(u), false, {width, c_});
    }
    void line(Units u) { line(u, W()); }
    // The painter joins the last point to the first, so the lists given here don't repeat their
    // starting point.
    void outline(Units u, float width) { p_.polyline(map(u), true, {width, c_}); }
    void outline(Units u) { outline(u, W()); }
    // The translucent fill and the full-colour main stroke go out in one call, so the painter
    // decides that the stroke lies on top.
    void filled(Units u) { p_.polygon(map(u), m_.fill, {W(), c_}); }
    // The closed outline of an x range by a y range.
    void box(float x0, float x1, float y0, float y1, float width) {
        outline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, width);
    }
    // The radius is in icon units like the points: 0.1 in a square of side 24 is 2.4. The empty
    // stroke leaves only the fill, and ring does the reverse with a fill of 0.
    void dot(Pt at, float r) { p_.circle(map(at), r * m_.side, c_, {}); }
    void ring(Pt at, float r) { p_.circle(map(at), r * m_.side, 0, {W(), c_}); }
    // A square of side `size` filled with the colour, rounded by 1 px.
    void window(Pt top_left, float size) {
        p_.rect(map(top_left), map({top_left.x + size, top_left.y + size}), 1, c_, {});
    }
    void wave(float base) {
        // These points are computed, not written as a list, so they can't pass through line and
        // are mapped one by one here.
        std::array<Pt, 13> pts = wave_icon_points(base);
        std::vector<Pt> out;
        out.reserve(pts.size());
        for (Pt q : pts)
            out.push_back(map(q));
        p_.polyline(out, false, {W(), c_});
    }

  private:
    // With origin (20, 20) and side 20, the unit point (0.5, 0.12) lands on (30, 22.4).
    Pt map(Pt u) const { return {m_.origin.x + u.x * m_.side, m_.origin.y + u.y * m_.side}; }
    // The points are copied into a vector, so the result doesn't depend on the list's temporary
    // array.
    std::vector<Pt> map(Units u) const {
        std::vector<Pt> out;
        out.reserve(u.size());
        for (Pt q : u)
            out.push_back(map(q));
        return out;
    }

    // Both references are borrowed: the painter and the metrics must outlive the pen. In
    // paint_icon they do.
    Painter &p_;
    const IconMetrics &m_;
    Colour c_;
};

// Shared by the Pointer kind and the fallback for unknown kinds. The outline is concave, so the
// painter must be able to fill more than convex polygons.
void pointer(Pen &d) {
    d.filled({{0.22f, 0.12f},
              {0.22f, 0.84f},
              {0.42f, 0.66f},
              {0.56f, 0.92f},
              {0.68f, 0.86f},
              {0.54f, 0.6f},
              {0.82f, 0.58f}});
}

// The order of calls within a case is the order of painting, so a later shape covers an earlier
// one. New coordinates should keep some margin to 0 and 1, because strokes reach half their width
// beyond their points.
void draw(Pen &d, IconKind kind) {
    switch (kind) {
    case IconKind::Pointer:
        pointer(d);
        break;
    case IconKind::Move:
        d.line({{0.5f, 0.12f}, {0.5f, 0.88f}});
        d.line({{0.12f, 0.5f}, {0.88f, 0.5f}});
        // Each arrowhead has its middle point exactly on the end of a shaft, so the two strokes
        // meet without a gap.
        d.line({{0.38f, 0.24f}, {0.5f, 0.12f}, {0.62f, 0.24f}});
        d.line({{0.38f, 0.76f}, {0.5f, 0.88f}, {0.62f, 0.76f}});
        d.line({{0.24f, 0.38f}, {0.12f, 0.5f}, {0.24f, 0.62f}});
        d.line({{0.76f, 0.38f}, {0.88f, 0.5f}, {0.76f, 0.62f}});
        break;
    case IconKind::Road:
        d.line({{0.2f, 0.95f}, {0.3f, 0.62f}, {0.7f, 0.4f}, {0.8f, 0.05f}});
        d.line({{0.5f, 0.95f}, {0.55f, 0.64f}, {0.92f, 0.42f}, {1.0f, 0.05f}});
        // Thin dashes between the two edges, placed by hand to follow the bend.
        d.line({{0.38f, 0.9f}, {0.42f, 0.7f}}, d.w());
        d.line({{0.6f, 0.5f}, {0.68f, 0.43f}}, d.w());
        d.line({{0.88f, 0.3f}, {0.9f, 0.18f}}, d.w());
        break;
    case IconKind::Building:
        d.outline({{0.18f, 0.92f}, {0.18f, 0.12f}, {0.64f, 0.12f}, {0.64f, 0.92f}});
        // The lower block shares the wall at x = 0.64 with the tall one.
        d.outline({{0.64f, 0.92f}, {0.64f, 0.42f}, {0.86f, 0.42f}, {0.86f, 0.92f}});
        for (float x : {0.3f, 0.46f})
            for (float y : {0.26f, 0.46f, 0.66f})
                d.window({x, y}, 0.09f);
        d.line({{0.1f, 0.92f}, {0.94f, 0.92f}});
        break;
    case IconKind::Water:
        // The midlines of the three waves fall at 0.26, 0.52 and 0.78.
        for (float base : {0.0f, 0.26f, 0.52f})
            d.wave(base);
        break;
    case IconKind::Terrain:
        d.filled({{0.05f, 0.88f}, {0.38f, 0.2f}, {0.62f, 0.62f}, {0.74f, 0.44f}, {0.95f, 0.88f}});
        d.line({{0.3f, 0.36f}, {0.38f, 0.44f}, {0.45f, 0.34f}}, d.w());
        break;
    case IconKind::Eraser:
        d.filled({{0.18f, 0.62f}, {0.58f, 0.2f}, {0.88f, 0.5f}, {0.5f, 0.9f}});
        d.line({{0.38f, 0.4f}, {0.7f, 0.72f}}, d.w());
        d.line({{0.5f, 0.9f}, {0.92f, 0.9f}});
        break;
    case IconKind::Bin:
        d.line({{0.18f, 0.26f}, {0.82f, 0.26f}});
        d.line({{0.38f, 0.26f}, {0.38f, 0.14f}, {0.62f, 0.14f}, {0.62f, 0.26f}});
        // The closing edge of the body runs along y = 0.26, on top of the lid line.
        d.outline({{0.26f, 0.26f}, {0.32f, 0.9f}, {0.68f, 0.9f}, {0.74f, 0.26f}});
        d.line({{0.5f, 0.4f}, {0.5f, 0.78f}}, d.w());
        break;
    case IconKind::Copy:
        d.outline({{0.14f, 0.3f}, {0.14f, 0.9f}, {0.62f, 0.9f}, {0.62f, 0.3f}});
        // An open line, because nothing hides the sheet behind: it starts on the front sheet's top
        // edge at (0.38, 0.3) and ends on its right edge at (0.62, 0.7), leaving out the covered
        // part.
        d.line({{0.38f, 0.3f}, {0.38f, 0.1f}, {0.86f, 0.1f}, {0.86f, 0.7f}, {0.62f, 0.7f}});
        break;
    case IconKind::Paste:
        d.outline({{0.16f, 0.2f}, {0.16f, 0.92f}, {0.84f, 0.92f}, {0.84f, 0.2f}});
        // Drawn after the board so that it straddles the board's top edge at y = 0.2.
        d.filled({{0.36f, 0.1f}, {0.36f, 0.3f}, {0.64f, 0.3f}, {0.64f, 0.1f}});
        d.line({{0.3f, 0.52f}, {0.7f, 0.52f}}, d.w());
        d.line({{0.3f, 0.7f}, {0.7f, 0.7f}}, d.w());
        break;
    case IconKind::Duplicate:
        d.outline({{0.1f, 0.34f}, {0.1f, 0.9f}, {0.58f, 0.9f}, {0.58f, 0.34f}});
        d.outline({{0.42f, 0.1f}, {0.42f, 0.66f}, {0.9f, 0.66f}, {0.9f, 0.1f}});
        // The plus is centred on the second sheet: (0.42 + 0.9) / 2 = 0.66 and (0.1 + 0.66) / 2 =
        // 0.38.
        d.line({{0.66f, 0.26f}, {0.66f, 0.5f}}, d.w());
        d.line({{0.54f, 0.38f}, {0.78f, 0.38f}}, d.w());
        break;
    case IconKind::Bridge:
        d.line({{0.04f, 0.4f}, {0.96f, 0.4f}});
        d.line({{0.04f, 0.52f}, {0.96f, 0.52f}});
        for (float x : {0.2f, 0.5f, 0.8f})
            d.line({{x, 0.52f}, {x, 0.9f}});
        d.line({{0.04f, 0.3f}, {0.96f, 0.3f}}, d.w());
        break;
    case IconKind::Tunnel:
        d.line({{0.08f, 0.9f},
                {0.08f, 0.5f},
                {0.2f, 0.22f},
                {0.5f, 0.1f},
                {0.8f, 0.22f},
                {0.92f, 0.5f},
                {0.92f, 0.9f}});
        d.line({{0.28f, 0.9f},
                {0.28f, 0.58f},
                {0.36f, 0.4f},
                {0.5f, 0.34f},
                {0.64f, 0.4f},
                {0.72f, 0.58f},
                {0.72f, 0.9f}},
               d.w());
        break;
    case IconKind::Plus:
        d.line({{0.5f, 0.18f}, {0.5f, 0.82f}});
        d.line({{0.18f, 0.5f}, {0.82f, 0.5f}});
        break;
    case IconKind::Cross:
        d.line({{0.24f, 0.24f}, {0.76f, 0.76f}});
        d.line({{0.76f, 0.24f}, {0.24f, 0.76f}});
        break;
    case IconKind::ChevronUp:
        d.line({{0.24f, 0.62f}, {0.5f, 0.34f}, {0.76f, 0.62f}});
        break;
    case IconKind::ChevronDown:
        d.line({{0.24f, 0.38f}, {0.5f, 0.66f}, {0.76f, 0.38f}});
        break;
    case IconKind::ChevronLeft:
        d.line({{0.62f, 0.24f}, {0.36f, 0.5f}, {0.62f, 0.76f}});
        break;
    case IconKind::ChevronRight:
        d.line({{0.38f, 0.24f}, {0.64f, 0.5f}, {0.38f, 0.76f}});
        break;
    case IconKind::Ground:
        d.outline({{0.08f, 0.3f}, {0.62f, 0.18f}, {0.94f, 0.5f}, {0.36f, 0.86f}});
        d.line({{0.3f, 0.34f}, {0.62f, 0.62f}}, d.w());
        d.line({{0.5f, 0.24f}, {0.7f, 0.4f}}, d.w());
        break;
    case IconKind::Crosshair:
        d.line({{0.5f, 0.06f}, {0.5f, 0.94f}});
        d.line({{0.06f, 0.5f}, {0.94f, 0.5f}});
        d.ring({0.5f, 0.5f}, 0.2f);
        break;
    case IconKind::Layers:
        d.filled({{0.5f, 0.12f}, {0.92f, 0.34f}, {0.5f, 0.56f}, {0.08f, 0.34f}});
        // The lower sheets are open lines through three corners, showing just their front edges.
        // Each lies 0.18 below the one above.
        d.line({{0.08f, 0.52f}, {0.5f, 0.74f}, {0.92f, 0.52f}});
        d.line({{0.08f, 0.7f}, {0.5f, 0.92f}, {0.92f, 0.7f}});
        break;
    case IconKind::Warning:
        d.outline({{0.5f, 0.1f}, {0.94f, 0.88f}, {0.06f, 0.88f}});
        d.line({{0.5f, 0.38f}, {0.5f, 0.62f}});
        d.dot({0.5f, 0.76f}, 0.045f);
        break;
    case IconKind::Info:
        d.ring({0.5f, 0.5f}, 0.4f);
        d.line({{0.5f, 0.46f}, {0.5f, 0.72f}});
        d.dot({0.5f, 0.3f}, 0.045f);
        break;
    case IconKind::Shovel:
        d.line({{0.3f, 0.7f}, {0.76f, 0.12f}});
        d.line({{0.66f, 0.1f}, {0.9f, 0.3f}});
        d.outline({{0.12f, 0.72f}, {0.34f, 0.6f}, {0.44f, 0.76f}, {0.3f, 0.92f}});
        break;
    case IconKind::FillIn:
        d.outline({{0.1f, 0.44f}, {0.1f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.44f}});
        d.line({{0.5f, 0.06f}, {0.5f, 0.34f}});
        // The tip at 0.36 lies just past the shaft's end and still above the box's top edge at
        // 0.44.
        d.line({{0.38f, 0.24f}, {0.5f, 0.36f}, {0.62f, 0.24f}});
        d.line({{0.2f, 0.64f}, {0.8f, 0.64f}}, d.w());
        break;
    case IconKind::Detach:
        d.outline({{0.08f, 0.36f}, {0.08f, 0.64f}, {0.46f, 0.64f}, {0.46f, 0.36f}});
        d.outline({{0.54f, 0.36f}, {0.54f, 0.64f}, {0.92f, 0.64f}, {0.92f, 0.36f}});
        d.line({{0.36f, 0.5f}, {0.64f, 0.5f}});
        break;
    case IconKind::Lamp:
        d.line({{0.34f, 0.94f}, {0.34f, 0.16f}, {0.74f, 0.16f}});
        d.dot({0.74f, 0.28f}, 0.1f);
        d.line({{0.22f, 0.94f}, {0.46f, 0.94f}});
        break;
    case IconKind::Tree:
        d.filled({{0.5f, 0.06f}, {0.8f, 0.52f}, {0.2f, 0.52f}});
        // The crowns overlap between y = 0.3 and 0.52, where the two translucent fills add up to a
        // stronger tone.
        d.filled({{0.5f, 0.3f}, {0.86f, 0.78f}, {0.14f, 0.78f}});
        d.line({{0.5f, 0.78f}, {0.5f, 0.94f}});
        break;
    case IconKind::Pillar:
        d.outline({{0.36f, 0.2f}, {0.36f, 0.88f}, {0.64f, 0.88f}, {0.64f, 0.2f}});
        d.line({{0.36f, 0.38f}, {0.64f, 0.38f}}, d.w());
        d.line({{0.22f, 0.92f}, {0.78f, 0.92f}});
        break;
    case IconKind::Bricks:
        // the middle course is offset by half a brick and pokes out on the right
        d.box(0.08f, 0.46f, 0.2f, 0.4f, d.w());
        d.box(0.48f, 0.86f, 0.2f, 0.4f, d.w());
        d.box(0.23f, 0.61f, 0.44f, 0.64f, d.w());
        d.box(0.63f, 1.01f, 0.44f, 0.64f, d.w());
        d.box(0.08f, 0.46f, 0.68f, 0.88f, d.w());
        d.box(0.48f, 0.86f, 0.68f, 0.88f, d.w());
        break;
    case IconKind::Segment:
        d.dot({0.14f, 0.7f}, 0.08f);
        d.dot({0.86f, 0.3f}, 0.08f);
        // The thickness follows the main stroke, 3.2 at a side of 24, while the end dots follow
        // the side itself.
        d.line({{0.14f, 0.7f}, {0.86f, 0.3f}}, 1.6f * d.W());
        break;
    case IconKind::Grid:
        d.box(0.1f, 0.46f, 0.1f, 0.46f, d.W());
        d.box(0.54f, 0.9f, 0.1f, 0.46f, d.W());
        d.box(0.1f, 0.46f, 0.54f, 0.9f, d.W());
        d.box(0.54f, 0.9f, 0.54f, 0.9f, d.W());
        break;
    // The enum's underlying type can hold values beyond the list, such as no_icon, so this branch
    // can be reached.
    default:
        pointer(d);
        break;
    }
}

} // namespace

void paint_icon(Painter &painter, Pt min, Pt max, IconKind kind, Colour colour) {
    // The check that follows is written as a negation so that a NaN side fails it too, along with
    // empty and inverted rectangles.
    IconMetrics m = icon_metrics(min, max, colour);
    // a rectangle with no finite size has no square to draw in
    if (!(m.side > 0) || !std::isfinite(m.side) || !std::isfinite(m.origin.x) ||
        !std::isfinite(m.origin.y))
        return;
    // The pen keeps a reference to m, so m has to stay a named local for as long as the pen draws.
    Pen pen(painter, m, colour);
    draw(pen, kind);
}

} // namespace velmark::paint
