/*
 * Checks, fades and forwards drawing calls to a back end, fits text to a width and records calls
 * for later inspection. The public methods drop what can't be seen, apply the opacity once and
 * call the matching draw_ method, which a back end overrides. Those methods receive faded colours,
 * so they must call each other and not the public ones, or the opacity would be applied twice.
 * Dashes and bands have default versions made of lines, polylines and circles. The recorder copies
 * points, colours and text into blocks of its own, so its records don't depend on the caller's
 * data.
 */
#include "velmark/paint/painter.h"

#include <algorithm>
#include <cmath>

namespace velmark::paint {

// All four bytes are scaled, alpha included, because the colour is premultiplied: 0x80404040 at
// 0.5 becomes 0x40202020. The clamp keeps a channel from spilling into the next byte.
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
    // Without alpha there is no colour to recover, and the division below would be by zero.
    if (a == 0)
        return 0;
    Colour out = a << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        Colour channel = (c >> shift) & 0xffu;
        // Adding a / 2 rounds to nearest: 35 at alpha 70 gives (8925 + 35) / 70 = 128. The minimum
        // catches a channel greater than its alpha, which would overflow the byte.
        out |= std::min<Colour>(255, (channel * 255 + a / 2) / a) << shift;
    }
    return out;
}

Pt anchored_top_left(Pt at, Anchor anchor, Pt size) {
    // Relies on the anchors being numbered row by row in a grid of three by three. Value 5 gives
    // fx = 1 and fy = 0.5, so a text of 40 by 20 at (100, 50) starts at (60, 40).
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
    // The negated comparisons also catch NaN. The limit of 100,000 periods bounds the work for a
    // tiny period on a long line.
    if (!(dash > 0) || !(gap >= 0) || !std::isfinite(period) || !std::isfinite(len) ||
        len / period > 100000) {
        draw_line(a, b, fade(s));
        return;
    }
    // A length of 9 with dash 4 and gap 2 gives 0 to 4 and 6 to 9: the last dash is cut at the
    // end. A line of length 0 draws nothing.
    for (float t = 0; t < len; t += period) {
        float e = std::min(t + dash, len);
        draw_line({a.x + dx * t / len, a.y + dy * t / len},
                  {a.x + dx * e / len, a.y + dy * e / len}, fade(s));
    }
}

namespace {

// A point repeated right after itself has no direction: the toolkit's joins would spread the
// stroke to twice its width there, as a road's preview does on the frame of a click.
std::span<const Pt> without_repeats(std::span<const Pt> points, std::vector<Pt> &room) {
    // This first pass spares the usual list, which has no repeats, an allocation and a copy.
    bool repeats = false;
    for (std::size_t i = 1; i < points.size() && !repeats; ++i)
        repeats = points[i].x == points[i - 1].x && points[i].y == points[i - 1].y;
    if (!repeats)
        return points;
    // The returned span then points into room, so the caller must keep room alive and unchanged
    // while using it.
    room.clear();
    for (const Pt &p : points)
        if (room.empty() || p.x != room.back().x || p.y != room.back().y)
            room.push_back(p);
    return room;
}

} // namespace

void Painter::polyline(std::span<const Pt> points, bool closed, Stroke s) {
    std::vector<Pt> room;
    points = without_repeats(points, room);
    // Counted after the repeats are gone: two equal points leave one, and nothing is drawn.
    if (s.visible() && points.size() >= 2)
        draw_polyline(points, closed, fade(s));
}

void Painter::polygon(std::span<const Pt> points, Colour fill, Stroke s) {
    if (points.size() >= 3 && (fill != 0 || s.visible()))
        draw_polygon(points, fade(fill), s.visible() ? fade(s) : Stroke{});
}

void Painter::triangles(std::span<const Pt> corners, std::span<const Colour> colours) {
    // There must be one colour for each corner, or the whole mesh is dropped.
    if (corners.size() < 3 || colours.size() != corners.size())
        return;
    // At full opacity the caller's colours can be passed on without a copy.
    if (opacity_ >= 1) {
        draw_triangles(corners, colours);
        return;
    }
    std::vector<Colour> faded(colours.begin(), colours.end());
    for (Colour &c : faded)
        c = fade(c);
    draw_triangles(corners, faded);
}

void Painter::dashed_polyline(std::span<const Pt> points, Stroke s, float dash, float gap) {
    if (!s.visible() || points.size() < 2)
        return;
    float total = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        total += std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
    float period = dash + gap;
    // Only a positive, finite period gets past this test, so the dash loop can divide by it and is
    // sure to end.
    if (!(dash > 0) || !(gap >= 0) || !std::isfinite(period) || !std::isfinite(total) ||
        total / period > 100000) {
        draw_polyline(points, false, fade(s));
        return;
    }
    draw_dashed_polyline(points, fade(s), dash, gap);
}

void Painter::draw_dashed_polyline(std::span<const Pt> points, Stroke s, float dash, float gap) {
    // Dash k covers [k * period, k * period + dash] of the length walked from the first point.
    const float period = dash + gap;
    // The length walked carries over from segment to segment, so the pattern runs on around
    // corners and doesn't restart at each point.
    float walked = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Pt a = points[i], b = points[i + 1];
        float dx = b.x - a.x, dy = b.y - a.y;
        float len = std::hypot(dx, dy);
        if (!(len > 0))
            continue;
        float s0 = walked, s1 = walked + len;
        // Starts at the dash whose period contains the segment's start. With dash 4, gap 2 and two
        // segments of 5, the second covers 5 to 10: dash 0 ended at 4 and is skipped, and dash 1
        // gives 6 to 10. A dash across a corner becomes two lines.
        for (float k = std::floor(s0 / period); k * period < s1; k += 1) {
            float d0 = std::max(k * period, s0), d1 = std::min(k * period + dash, s1);
            if (d1 <= d0)
                continue;
            float t0 = (d0 - s0) / len, t1 = (d1 - s0) / len;
            draw_line({a.x + dx * t0, a.y + dy * t0}, {a.x + dx * t1, a.y + dy * t1}, s);
        }
        walked = s1;
    }
}

void Painter::band(std::span<const Pt> points, Stroke s, bool round_start, bool round_end) {
    std::vector<Pt> room;
    // Remembered from before the repeats are removed, to tell a band collapsed to one place, which
    // becomes a disc if an end is round, from a single given point, which draws nothing.
    std::size_t given = points.size();
    points = without_repeats(points, room);
    if (!s.visible())
        return;
    if (points.size() >= 2)
        draw_band(points, fade(s), round_start, round_end);
    else if (given >= 2 && points.size() == 1 && (round_start || round_end))
        draw_circle(points[0], s.width / 2, fade(s.colour), {}); // a band of no length
}

void Painter::draw_band(std::span<const Pt> points, Stroke s, bool round_start, bool round_end) {
    draw_polyline(points, false, s);
    // Inner points get a disc whatever the flags say, which rounds the joins; the flags only
    // decide about the two ends. With no points at all, size() - 1 would wrap around, and band
    // prevents that by passing at least two.
    std::size_t from = round_start ? 0 : 1;
    std::size_t to = round_end ? points.size() : points.size() - 1;
    for (std::size_t i = from; i < to; ++i)
        draw_circle(points[i], s.width / 2, s.colour, {});
}

void Painter::circle(Pt centre, float radius, Colour fill, Stroke s) {
    // The test is on the colour before fading. A radius of zero, below zero or NaN draws nothing.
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

// [SECTION] Fitting text

namespace {

constexpr std::string_view ellipsis = "…";
constexpr std::string_view item_separator = " · ";

bool utf8_continuation(char c) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

// If not even the ellipsis fits, it is returned alone, so the result can be wider than asked.
std::string fit_with_ellipsis(std::string_view text, float width, const TextWidth &measure) {
    if (measure(text) <= width)
        return std::string(text);
    // The longest start that fits grows with its length: search it.
    std::size_t lo = 0, hi = text.size();
    auto with_end = [&](std::size_t n) {
        return std::string(text.substr(0, n)) + std::string(ellipsis);
    };
    while (lo < hi) {
        // Rounded up so that lo = mid always makes progress: with lo = 4 and hi = 5, rounding down
        // would try 4 forever.
        std::size_t mid = (lo + hi + 1) / 2;
        if (measure(with_end(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // text[lo] is the first byte cut off. If it continues a character, the cut moves back to that
    // character's start, so no half character is left before the ellipsis.
    while (lo > 0 && utf8_continuation(text[lo]))
        --lo;
    // No trailing space before the ellipsis.
    while (lo > 0 && text[lo - 1] == ' ')
        --lo;
    return with_end(lo);
}

std::string fit_items(std::string_view text, float width, const TextWidth &measure) {
    std::string_view kept = text;
    while (measure(kept) > width) {
        // Items are dropped from the end, one for each round: "A · B · C" becomes "A · B", then
        // "A". An item with no separator left is shortened by characters instead.
        std::size_t cut = kept.rfind(item_separator);
        if (cut == std::string_view::npos)
            return fit_with_ellipsis(kept, width, measure);
        kept = kept.substr(0, cut);
    }
    return std::string(kept);
}

TextWidth text_width(const Painter &painter, float size) {
    // The painter is captured by reference, so the returned function must not outlive it.
    return [&painter, size](std::string_view t) { return painter.text_size(size, t).x; };
}

void *RecordingPainter::fresh_room(std::size_t bytes) {
    // Blocks of 64 kB stay below the allocator's own page mapping and are reused frame to
    // frame; a long list takes a block of its own.
    constexpr std::size_t block = 64 * 1024;
    // A request above 16 kB leaves free_ and left_ alone, so the current block goes on being
    // filled afterwards.
    if (bytes > block / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
        return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(block));
    // The request takes the front of the new block: after 1,000 bytes, 64,536 are left. Whatever
    // remained of the previous block is given up.
    free_ = blocks_.back().get() + bytes;
    left_ = block - bytes;
    return blocks_.back().get();
}

Record &RecordingPainter::add(Call call, std::span<const Pt> points) {
    Record &r = records.emplace_back();
    r.call = call;
    // A single point is stored in the record itself. Longer lists are copied with keep, because
    // callers often pass arrays that end with their own function.
    if (points.size() == 1)
        r.points = PointList(points[0]);
    else if (!points.empty())
        r.points = PointList(keep(points));
    return r;
}

Pt RecordingPainter::text_size(float size, std::string_view text) const {
    // Counts characters, not bytes, so that a dash or a times sign measures as one.
    std::size_t chars = 0;
    for (unsigned char c : text)
        chars += (c & 0xc0u) != 0x80u;
    // A fixed width for each character makes layouts independent of any font: three characters at
    // size 10 measure 16.5 by 10.
    return {float(chars) * size * 0.55f, size};
}

void RecordingPainter::push_clip(Pt min, Pt max) {
    const Pt box[2] = {min, max};
    add(Call::Clip, box);
}

void RecordingPainter::pop_clip() {
    add(Call::Unclip, {});
}

// The pointers lead into records and are no longer valid once it is cleared.
std::vector<const Record *> RecordingPainter::of(Call call) const {
    std::vector<const Record *> out;
    for (const Record &r : records)
        if (r.call == call)
            out.push_back(&r);
    return out;
}

// The texts are copied into strings, so they stay valid without the recorder's blocks.
std::vector<std::string> RecordingPainter::texts() const {
    std::vector<std::string> out;
    for (const Record &r : records)
        if (r.call == Call::Text)
            out.emplace_back(r.text);
    return out;
}

void RecordingPainter::draw_line(Pt a, Pt b, Stroke s) {
    const Pt ends[2] = {a, b};
    Record &r = add(Call::Line, ends);
    r.stroke = s;
}

void RecordingPainter::draw_polyline(std::span<const Pt> points, bool closed, Stroke s) {
    Record &r = add(Call::Polyline, points);
    r.stroke = s;
    r.closed = closed;
}

void RecordingPainter::draw_polygon(std::span<const Pt> points, Colour fill, Stroke s) {
    Record &r = add(Call::Polygon, points);
    r.fill = fill;
    r.stroke = s;
    r.closed = true;
}

void RecordingPainter::draw_triangles(std::span<const Pt> corners,
                                      std::span<const Colour> colours) {
    Record &r = add(Call::Triangles, corners);
    r.colours = keep(colours);
}

void RecordingPainter::draw_circle(Pt centre, float radius, Colour fill, Stroke s) {
    Record &r = add(Call::Circle, {&centre, 1});
    r.fill = fill;
    r.stroke = s;
    r.radius = radius;
}

void RecordingPainter::draw_band(std::span<const Pt> points, Stroke s, bool round_start,
                                 bool round_end) {
    // Recorded as one call, where the base version would split the band into a polyline and discs.
    Record &r = add(Call::Band, points);
    r.stroke = s;
    r.round_start = round_start;
    r.round_end = round_end;
}

void RecordingPainter::draw_dashed_polyline(std::span<const Pt> points, Stroke s, float dash,
                                            float gap) {
    // Likewise kept whole with its pattern, not as separate dashes.
    Record &r = add(Call::DashedPolyline, points);
    r.stroke = s;
    r.dash = dash;
    r.gap = gap;
}

void RecordingPainter::draw_rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) {
    const Pt box[2] = {min, max};
    Record &r = add(Call::Rect, box);
    r.fill = fill;
    r.stroke = s;
    // For a rectangle the radius field holds the corner rounding.
    r.radius = rounding;
}

void RecordingPainter::draw_text(Pt at, Anchor anchor, float size, Colour colour,
                                 std::string_view text) {
    Record &r = add(Call::Text, {&at, 1});
    // A text reuses the shape fields: fill holds its colour and radius its size.
    r.fill = colour;
    r.radius = size;
    r.anchor = anchor;
    // The characters are copied because the caller's string may be gone when the record is read.
    std::span<const char> kept = keep(std::span<const char>(text));
    r.text = {kept.data(), kept.size()};
}

} // namespace velmark::paint
