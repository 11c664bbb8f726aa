#include "velmark/paint/painter.h"

#include <algorithm>
#include <cmath>

namespace velmark::paint {

Colour scale_colour(Colour c, float factor) {
    factor = std::clamp(factor, 0.0f, 1.0f);
    Colour out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float channel = float((c >> shift) & 0xffu) * factor;
        out |= Colour(std::lround(channel)) << shift;
    }
    return out;
}

Colour to_straight(Colour c) {
    Colour a = c >> 24;
    if (a == 0)
        return 0;
    Colour out = a << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        Colour channel = (c >> shift) & 0xffu;
        out |= std::min<Colour>(255, (channel * 255 + a / 2) / a) << shift;
    }
    return out;
}

Pt anchored_top_left(Pt at, Anchor anchor, Pt size) {
    int i = int(anchor);
    float fx = float(i % 3) * 0.5f, fy = float(i / 3) * 0.5f;
    return {at.x - size.x * fx, at.y - size.y * fy};
}

void Painter::line(Pt a, Pt b, Stroke s) {
    if (s.visible())
        draw_line(a, b, fade(s));
}

void Painter::dashed_line(Pt a, Pt b, Stroke s, float dash, float gap) {
    if (!s.visible())
        return;
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::hypot(dx, dy);
    // A period that is not a positive finite length would never end: draw the line whole.
    float period = dash + gap;
    if (!(dash > 0) || !(gap >= 0) || !std::isfinite(period) || !std::isfinite(len) ||
        len / period > 100000) {
        draw_line(a, b, fade(s));
        return;
    }
    for (float t = 0; t < len; t += period) {
        float e = std::min(t + dash, len);
        draw_line({a.x + dx * t / len, a.y + dy * t / len}, {a.x + dx * e / len, a.y + dy * e / len},
                  fade(s));
    }
}

void Painter::polyline(std::span<const Pt> points, bool closed, Stroke s) {
    if (s.visible() && points.size() >= 2)
        draw_polyline(points, closed, fade(s));
}

void Painter::polygon(std::span<const Pt> points, Colour fill, Stroke s) {
    if (points.size() >= 3 && (fill != 0 || s.visible()))
        draw_polygon(points, fade(fill), s.visible() ? fade(s) : Stroke{});
}

void Painter::triangles(std::span<const Pt> corners, std::span<const Colour> colours) {
    if (corners.size() < 3 || colours.size() != corners.size())
        return;
    if (opacity_ >= 1) {
        draw_triangles(corners, colours);
        return;
    }
    std::vector<Colour> faded(colours.begin(), colours.end());
    for (Colour &c : faded)
        c = fade(c);
    draw_triangles(corners, faded);
}

void Painter::circle(Pt centre, float radius, Colour fill, Stroke s) {
    if (radius > 0 && (fill != 0 || s.visible()))
        draw_circle(centre, radius, fade(fill), s.visible() ? fade(s) : Stroke{});
}

void Painter::rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) {
    if (fill != 0 || s.visible())
        draw_rect(min, max, rounding, fade(fill), s.visible() ? fade(s) : Stroke{});
}

void Painter::text(Pt at, Anchor anchor, float size, Colour colour, std::string_view text) {
    if (!text.empty() && colour != 0)
        draw_text(at, anchor, size, fade(colour), text);
}

// [SECTION] Recording

namespace {
Record record_of(Call call, std::vector<Pt> points) {
    Record r;
    r.call = call;
    r.points = std::move(points);
    return r;
}
} // namespace

Pt RecordingPainter::text_size(float size, std::string_view text) const {
    // Counts characters, not bytes, so that a dash or a times sign measures as one.
    std::size_t chars = 0;
    for (unsigned char c : text)
        chars += (c & 0xc0u) != 0x80u;
    return {float(chars) * size * 0.55f, size};
}

void RecordingPainter::push_clip(Pt min, Pt max) {
    records.push_back(record_of(Call::Clip, {min, max}));
}

void RecordingPainter::pop_clip() {
    records.push_back(record_of(Call::Unclip, {}));
}

std::vector<const Record *> RecordingPainter::of(Call call) const {
    std::vector<const Record *> out;
    for (const Record &r : records)
        if (r.call == call)
            out.push_back(&r);
    return out;
}

std::vector<std::string> RecordingPainter::texts() const {
    std::vector<std::string> out;
    for (const Record &r : records)
        if (r.call == Call::Text)
            out.push_back(r.text);
    return out;
}

void RecordingPainter::draw_line(Pt a, Pt b, Stroke s) {
    Record r = record_of(Call::Line, {a, b});
    r.stroke = s;
    records.push_back(std::move(r));
}

void RecordingPainter::draw_polyline(std::span<const Pt> points, bool closed, Stroke s) {
    Record r = record_of(Call::Polyline, {points.begin(), points.end()});
    r.stroke = s;
    r.closed = closed;
    records.push_back(std::move(r));
}

void RecordingPainter::draw_polygon(std::span<const Pt> points, Colour fill, Stroke s) {
    Record r = record_of(Call::Polygon, {points.begin(), points.end()});
    r.fill = fill;
    r.stroke = s;
    r.closed = true;
    records.push_back(std::move(r));
}

void RecordingPainter::draw_triangles(std::span<const Pt> corners, std::span<const Colour> colours) {
    Record r = record_of(Call::Triangles, {corners.begin(), corners.end()});
    r.colours.assign(colours.begin(), colours.end());
    records.push_back(std::move(r));
}

void RecordingPainter::draw_circle(Pt centre, float radius, Colour fill, Stroke s) {
    Record r = record_of(Call::Circle, {centre});
    r.fill = fill;
    r.stroke = s;
    r.radius = radius;
    records.push_back(std::move(r));
}

void RecordingPainter::draw_rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) {
    Record r = record_of(Call::Rect, {min, max});
    r.fill = fill;
    r.stroke = s;
    r.radius = rounding;
    records.push_back(std::move(r));
}

void RecordingPainter::draw_text(Pt at, Anchor anchor, float size, Colour colour,
                                 std::string_view text) {
    Record r = record_of(Call::Text, {at});
    r.fill = colour;
    r.radius = size;
    r.anchor = anchor;
    r.text = std::string(text);
    records.push_back(std::move(r));
}

} // namespace velmark::paint
