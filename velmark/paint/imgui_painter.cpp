/*
 * Writes shapes into a Dear ImGui draw list. Calls arrive from the base painter's public methods,
 * which have already dropped invisible shapes and applied the opacity. The shape methods first
 * compare their bounds with the list's current clip rectangle, then convert points and colours and
 * append the geometry; text goes straight to the list. Polygons, bands and dashes are built from
 * the simpler draw methods. The clip rectangle is state shared through the list, so pushes and
 * pops must balance, and the list is borrowed and must outlive the painter.
 */
#include "velmark/paint/imgui_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui.h>

#include "velbase/geometry/earcut.h"

namespace velmark::paint {

namespace {

ImVec2 im(Pt p) {
    return {p.x, p.y};
}

// Colours are premultiplied up to here, while the list takes straight alpha. Half-transparent
// white goes in as 0x80808080 and comes out as 0x80FFFFFF.
ImU32 col(Colour c) {
    return ImU32(to_straight(c));
}

std::vector<ImVec2> im_points(std::span<const Pt> points) {
    std::vector<ImVec2> out;
    out.reserve(points.size());
    for (Pt p : points)
        out.push_back(im(p));
    return out;
}

// Convex when every turn goes the same way (collinear points allowed).
bool is_convex(std::span<const Pt> p) {
    int sign = 0;
    std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The indices wrap around, so the corners at the last and the first point are tested as
        // well.
        Pt a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        // The cross product of the two edges. For (0, 0), (1, 0), (1, 1) it is 1 * 1 - 0 * 0 = 1,
        // and the mirrored corner gives -1.
        float turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (turn == 0)
            continue;
        int s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

// How far the toolkit's thick lines reach beyond their points: its mitres grow to ten times
// the half width at sharp corners, and the anti-aliased fringe adds a pixel.
float line_reach(float width) {
    // A width of 2.4 gives a reach of 13.
    return 5 * width + 1;
}

} // namespace

ImGuiPainter::ImGuiPainter(ImDrawList *list, ImFont *font) : list_(list), font_(font) {}

Pt ImGuiPainter::text_size(float size, std::string_view text) const {
    ImFont *font = font_ ? font_ : ImGui::GetFont();
    // The end pointer is passed because a string_view need not end in a null byte. The huge
    // maximum width and the wrap width of 0 keep the text on one line.
    ImVec2 s = font->CalcTextSizeA(size, 1e9f, 0, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

void ImGuiPainter::push_clip(Pt min, Pt max) {
    // The last argument intersects the new rectangle with the current one, so a nested clip can
    // only shrink the visible area.
    list_->PushClipRect(im(min), im(max), true);
}

void ImGuiPainter::pop_clip() {
    list_->PopClipRect();
}

bool ImGuiPainter::outside_clip(std::span<const Pt> points, float pad) const {
    if (points.empty())
        return true;
    // Only the bounding box is compared, so a diagonal that passes a corner of the clip rectangle
    // is still drawn. The test may keep too much but doesn't drop a shape that just touches the
    // edge.
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (Pt p : points.subspan(1)) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    ImVec2 min = list_->GetClipRectMin(), max = list_->GetClipRectMax();
    // written so that a NaN point never counts as outside
    return x1 + pad < min.x || x0 - pad > max.x || y1 + pad < min.y || y0 - pad > max.y;
}

void ImGuiPainter::draw_line(Pt a, Pt b, Stroke s) {
    const Pt ends[2] = {a, b};
    if (outside_clip(ends, s.width / 2 + 1))
        return;
    list_->AddLine(im(a), im(b), col(s.colour), s.width);
}

void ImGuiPainter::draw_polyline(std::span<const Pt> points, bool closed, Stroke s) {
    if (outside_clip(points, line_reach(s.width)))
        return;
    std::vector<ImVec2> p = im_points(points);
    list_->AddPolyline(p.data(), int(p.size()), col(s.colour),
                       closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.width);
}

void ImGuiPainter::draw_polygon(std::span<const Pt> points, Colour fill, Stroke s) {
    if (outside_clip(points, line_reach(s.width)))
        return;
    if (fill != 0) {
        // The list's convex fill is right only for convex outlines, so concave ones such as the
        // pointer icon are cut into triangles first.
        if (is_convex(points)) {
            std::vector<ImVec2> p = im_points(points);
            list_->AddConvexPolyFilled(p.data(), int(p.size()), col(fill));
        } else {
            std::vector<double> coords;
            coords.reserve(points.size() * 2);
            for (Pt p : points) {
                coords.push_back(p.x);
                coords.push_back(p.y);
            }
            // The result holds indices into points, three to a triangle. If there is none, the
            // fill is left out and the outline below is still drawn.
            if (auto tris = velbase::geom::earcut(coords, {})) {
                std::vector<Pt> corners;
                corners.reserve(tris->size());
                for (std::uint32_t i : *tris)
                    corners.push_back(points[i]);
                std::vector<Colour> colours(corners.size(), fill);
                draw_triangles(corners, colours);
            }
        }
    }
    // The outline comes after the fill so that it lies on top.
    if (s.width > 0 && s.colour != 0)
        draw_polyline(points, true, s);
}

void ImGuiPainter::draw_triangles(std::span<const Pt> corners, std::span<const Colour> colours) {
    // Corners beyond the last full triangle are ignored: 7 corners count as 6.
    int count = int(corners.size() / 3 * 3);
    if (count == 0 || outside_clip(corners, 1))
        return;
    // The texture coordinate of a white texel in the font atlas lets plain colours share the
    // texture used for text.
    ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // 16-bit indices reach 65,535 vertices: a larger mesh goes in batches, and the toolkit
    // starts a batch that would not fit at a new vertex offset.
    constexpr int batch = 65535 / 3 * 3;
    for (int from = 0; from < count; from += batch) {
        const int n = std::min(batch, count - from);
        // The reservation must match the writes below exactly: one index and one vertex for each
        // corner. A mesh of 99,999 corners goes as 65,535 and then 34,464.
        list_->PrimReserve(n, n);
        for (int i = from; i < from + n; ++i) {
            // The index has to be written first, because PrimWriteVtx advances _VtxCurrentIdx.
            list_->PrimWriteIdx(ImDrawIdx(list_->_VtxCurrentIdx));
            list_->PrimWriteVtx(im(corners[i]), uv, col(colours[i]));
        }
    }
}

void ImGuiPainter::draw_circle(Pt centre, float radius, Colour fill, Stroke s) {
    if (outside_clip({&centre, 1}, radius + s.width / 2 + 1))
        return;
    if (fill != 0)
        list_->AddCircleFilled(im(centre), radius, col(fill));
    // The 0 lets the toolkit choose the number of segments from the radius.
    if (s.width > 0 && s.colour != 0)
        list_->AddCircle(im(centre), radius, col(s.colour), 0, s.width);
}

void ImGuiPainter::draw_band(std::span<const Pt> points, Stroke s, bool round_start,
                             bool round_end) {
    if (outside_clip(points, line_reach(s.width)))
        return;
    draw_polyline(points, false, s);
    // A disc at a corner shows only where the toolkit's mitre falls short of it by more than
    // half a pixel: at a turn of angle t the mitre reaches half the width times 1 / cos(t / 2).
    const float half = s.width / 2;
    // The end points are reached only when round_start or round_end asks for them, so they get
    // their disc without a test.
    auto needs_disc = [&](std::size_t i) {
        if (i == 0 || i + 1 == points.size())
            return true;
        Pt a = points[i - 1], b = points[i], c = points[i + 1];
        float ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
        float lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        if (!(lu > 0) || !(lv > 0))
            return true;
        // At width 10 a right angle gives cos_half = 0.707 and a shortfall of 5 * 0.414 = 2.07, so
        // a disc is drawn. A turn of 30 degrees gives about 0.18 and needs none.
        float cos_turn = (ux * vx + uy * vy) / (lu * lv);
        // Rounding can push the cosine slightly below -1, and the square root must not see a
        // negative number.
        float cos_half = std::sqrt(std::max(0.0f, (1 + cos_turn) / 2));
        // Negated so that a full reversal, where cos_half is 0, and a NaN both get a disc.
        return !(cos_half > 0 && half * (1 / cos_half - 1) <= 0.5f);
    };
    std::size_t from = round_start ? 0 : 1;
    std::size_t to = round_end ? points.size() : points.size() - 1;
    for (std::size_t i = from; i < to; ++i)
        if (needs_disc(i))
            draw_circle(points[i], half, s.colour, {});
}

void ImGuiPainter::draw_dashed_polyline(std::span<const Pt> points, Stroke s, float dash,
                                        float gap) {
    // The qualified call runs the base version without recursing. Its dashes come back through
    // draw_line, where each is tested against the clip by itself.
    if (!outside_clip(points, s.width / 2 + 1))
        Painter::draw_dashed_polyline(points, s, dash, gap);
}

void ImGuiPainter::draw_rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) {
    const Pt box[2] = {min, max};
    if (outside_clip(box, s.width / 2 + 1))
        return;
    if (fill != 0)
        list_->AddRectFilled(im(min), im(max), col(fill), rounding);
    if (s.width > 0 && s.colour != 0) {
        // The toolkit strokes centred on the path: move it in by half the width.
        float h = s.width * 0.5f;
        // The corner radius shrinks with the inset, from 4 to 3 at a width of 2, and stops at 0
        // for square corners.
        list_->AddRect({min.x + h, min.y + h}, {max.x - h, max.y - h}, col(s.colour),
                       std::max(0.0f, rounding - h), 0, s.width);
    }
}

void ImGuiPainter::draw_text(Pt at, Anchor anchor, float size, Colour colour,
                             std::string_view text) {
    ImFont *font = font_ ? font_ : ImGui::GetFont();
    // The text is measured with the same font and size as it is drawn with; otherwise centred and
    // right-aligned text would be off.
    Pt top_left = anchored_top_left(at, anchor, text_size(size, text));
    list_->AddText(font, size, im(top_left), col(colour), text.data(), text.data() + text.size());
}

} // namespace velmark::paint
