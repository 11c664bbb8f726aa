// The orbit camera's rules, the camera override and the ground grid's lines.
#include "velmark/view3d/view3d.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "velbase/document/query.h"
#include "velbase/document/terrain.h"

namespace velmark::view3d {

namespace {

// In radians: a drag of 100 pixels turns the camera by 0.6, about 34 degrees.
constexpr float turn_per_pixel = 0.006f;
// In radians, from just above level to just short of straight down (about 1.571), where the view
// direction would be vertical. Dragging keeps to this range; `apply_camera_numbers` does not apply
// it.
constexpr float min_pitch = 0.05f, max_pitch = 1.52f;
constexpr float min_distance = 2.0f, max_distance = 3000.0f;
constexpr float min_framed_distance = 20.0f;
// The roads' extents fill 80 % of the view once framed.
constexpr double framing_margin = 1.25;
// Flying speed per second grows with the orbit's distance: 25 at distance 100, or 75 with shift.
// At distance 10 the minimum of 4 replaces 2.5.
constexpr float fly_speed_per_metre = 0.25f, min_fly_speed = 4.0f, shift_speed_factor = 3.0f;
// Exponents for `zoom_camera`; 30 pixels of wheel motion equal one line.
constexpr double zoom_per_line = 0.12, zoom_per_pixel = 0.004;
constexpr double eye_above_ground = 1.5;

double height_at(const velbase::Terrain &terrain, float x, float z) {
    return velbase::terrain_height(terrain, x, z);
}

// A number rather than a bool, so that opposite keys cancel when subtracted.
float held(const app::InputRecord &input, int key) {
    return app::view_key_held(input, key) ? 1 : 0;
}

// Moves the target, not the eye: `place_camera` derives the eye from it, so both travel together.
// `drag_camera` calls this only while a drag is on.
void fly(Orbit &orbit, const app::InputRecord &input, double seconds,
         const velbase::Terrain &terrain) {
    float f = held(input, app::key::W) - held(input, app::key::S);
    float r = held(input, app::key::D) - held(input, app::key::A);
    float u = held(input, app::key::E) - held(input, app::key::Q);
    float cy = std::cos(orbit.yaw), sy = std::sin(orbit.yaw);
    // The eye stands at (sin yaw, cos yaw) from the target, so forward is (-sy, -cy) in x and z.
    // At yaw 0, W moves toward -z and D toward +x. Pitch plays no part, so W flies level.
    Vec3 v{r * cy - f * sy, u, -r * sy - f * cy};
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Unit length keeps diagonal flight from being faster. With no keys, or with opposite ones,
    // the length is 0 and must not divide.
    if (len > 0)
        for (float &c : v)
            c /= len;
    float speed = std::max(orbit.distance * fly_speed_per_metre, min_fly_speed);
    if (app::view_key_held(input, app::key::LeftShift) ||
        app::view_key_held(input, app::key::RightShift))
        speed *= shift_speed_factor;
    for (int i = 0; i < 3; ++i)
        orbit.target[i] += v[i] * speed * float(seconds);
    // Checked at the new position, and also when no key is held, so the target does not stay below
    // the ground during a drag.
    orbit.target[1] =
        std::max(orbit.target[1], float(height_at(terrain, orbit.target[0], orbit.target[2])));
}

// Ground positions map to outline points as (x, z). The even-odd rule applies within each shape,
// so a hole in one counts as outside unless another shape covers it.
bool inside_any(const velbase::geom::ShapeList &outlines, double x, double z) {
    for (const velbase::Shape &s : outlines)
        if (velbase::inside_shape_even_odd(s, velbase::Vec2{x, z}))
            return true;
    return false;
}

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The whole piece must be one number: "1.5m" gives none.
std::optional<float> read_float(std::string_view piece) {
    // from_chars takes no plus sign; the decimal notation does
    if (piece.size() > 1 && piece.front() == '+' && piece[1] != '-' && piece[1] != '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return std::nullopt;
    float v = 0;
    auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // Tested before the range error, so strtof below only sees text that is a number to its last
    // character.
    if (r.ptr != piece.data() + piece.size())
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range)
        // too large or too small for a float: strtof rounds it to infinity or toward 0
        return std::strtof(std::string(piece).c_str(), nullptr);
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

} // namespace

bool pointer_over_view(const app::InputRecord &input, const ViewFrame &frame) {
    if (!input.pointer || !frame.viewport)
        return false;
    auto [x, y] = *input.pointer;
    // Written as a negated "inside" test, so a NaN coordinate is refused too.
    if (!(x >= 0 && x < frame.window_width && y >= 0 && y < frame.window_height))
        return false;
    const Viewport &v = *frame.viewport;
    // The right and bottom edges are excluded, so two viewports side by side never both claim the
    // pointer.
    return v.x <= x && x < v.x + v.width && v.y <= y && y < v.y + v.height;
}

bool key_in_view_drag(const app::KeyPress &key, const std::optional<Viewport> &viewport,
                      bool dragging) {
    // Without arrival data the current drag flag decides. With it, the flag is ignored and the
    // right button's recorded position must lie in the viewport.
    if (!key.arrival)
        return dragging;
    const auto &from = key.arrival->held_from[right_button];
    if (!from || !viewport)
        return false;
    auto [x, y] = *from;
    const Viewport &v = *viewport;
    return v.x <= x && x < v.x + v.width && v.y <= y && y < v.y + v.height;
}

// A drag begins only with a press over the view, but then goes on when the pointer leaves it,
// until the button is up. A press and release within one record therefore moves nothing.
void drag_camera(Orbit &orbit, const app::InputRecord &input, bool hovered, double seconds,
                 const velbase::Terrain &terrain) {
    if (input.buttons_pressed[right_button] && hovered)
        orbit.dragging = true;
    if (!input.buttons_down[right_button]) {
        orbit.dragging = false;
        return;
    }
    if (!orbit.dragging)
        return;
    orbit.yaw -= float(input.motion.first) * turn_per_pixel;
    orbit.pitch =
        std::clamp(orbit.pitch + float(input.motion.second) * turn_per_pixel, min_pitch, max_pitch);
    fly(orbit, input, seconds, terrain);
}

void zoom_camera(Orbit &orbit, const app::InputRecord &input, bool hovered) {
    if (!hovered || input.wheel == 0)
        return;
    double k = input.wheel_in_pixels ? zoom_per_pixel : zoom_per_line;
    // Scaling by an exponential makes equal steps feel alike at any distance and lets opposite
    // steps cancel, short of the limits. One line forward takes 100 to about 88.7.
    orbit.distance =
        std::clamp(float(orbit.distance * std::exp(-input.wheel * k)), min_distance, max_distance);
}

void frame_camera(Orbit &orbit, const velbase::MapDoc &doc, const std::optional<Viewport> &viewport,
                  bool f_over_view, const std::optional<std::string> &camera_text) {
    auto bounds = velbase::sphere_bounds(doc);
    if (!bounds) {
        // Clearing the flag on an empty map makes the first content that appears get framed
        // without a key press.
        orbit.framed = false;
        if (f_over_view)
            orbit = Orbit{};
        return;
    }
    // Once framed, later edits leave the camera alone; only F over the view frames again.
    if (orbit.framed && !f_over_view)
        return;
    auto [lo, hi] = *bounds;
    // The bounds are in map coordinates, whose y is the scene's z. Yaw and pitch stay as they
    // were.
    orbit.target = {float((lo.x + hi.x) / 2), 0, float((lo.y + hi.y) / 2)};
    double s = half_fov_tan;
    // A view narrower than it is high is limited by its width: 400 by 800 halves `s` and so
    // doubles the distance. Wider views keep the full value, and the floor of 1 avoids dividing by
    // a zero height.
    if (viewport)
        s = std::min(s * viewport->width / std::max(viewport->height, 1.0), double(half_fov_tan));
    double extent = std::max(hi.x - lo.x, hi.y - lo.y);
    // Half of an extent of 200 is 100, widened to 125 before the division, and 100 of 125 is the
    // 80 %. A tiny map stops at the minimum distance.
    orbit.distance =
        std::clamp(float(extent * 0.5 * framing_margin / s), min_framed_distance, max_distance);
    // Comes after the computed framing so that it wins over it. Refused numbers change nothing, so
    // the result can be ignored. The text is applied again whenever F reframes.
    if (camera_text)
        apply_camera_numbers(orbit, parse_camera_numbers(*camera_text));
    orbit.framed = true;
}

// The pose comes out relative to `origin` in x and z, while heights stay absolute. At distance
// 100, yaw 0 and pitch 0.5 the eye is about 87.8 along z and 47.9 above the target.
CameraPose place_camera(const Orbit &orbit, const velbase::Terrain &terrain, velbase::Vec2 origin) {
    // in doubles, so that a far map's camera keeps its centimetres about the origin
    const double cp = std::cos(double(orbit.pitch));
    const double tx = double(orbit.target[0]) - origin.x, tz = double(orbit.target[2]) - origin.y;
    const double ex = tx + double(orbit.distance) * std::sin(double(orbit.yaw)) * cp;
    const double ez = tz + double(orbit.distance) * std::cos(double(orbit.yaw)) * cp;
    double ey = double(orbit.target[1]) + double(orbit.distance) * std::sin(double(orbit.pitch));
    // The terrain is sampled in map coordinates, so the origin is added back. Only the eye is
    // lifted over a hill, not the target, which makes the view look down more steeply there.
    ey = std::max(ey, height_at(terrain, ex + origin.x, ez + origin.y) + eye_above_ground);
    return {{float(ex), float(ey), float(ez)}, {float(tx), orbit.target[1], float(tz)}};
}

// Framing runs after dragging and zooming, so it overrides their distance and target in the same
// frame; the pose is taken last and reflects all three.
CameraPose orbit_camera(Orbit &orbit, const app::InputRecord &input, const ViewFrame &frame,
                        const velbase::MapDoc &doc, const std::optional<std::string> &camera_text) {
    bool hovered = pointer_over_view(input, frame);
    drag_camera(orbit, input, hovered, frame.seconds, doc.terrain);
    zoom_camera(orbit, input, hovered);
    frame_camera(orbit, doc, frame.viewport, hovered && app::view_key_pressed(input, app::key::F),
                 camera_text);
    return place_camera(orbit, doc.terrain);
}

std::optional<std::string> camera_override_text() {
    const char *v = std::getenv("VELMARK_CAMERA");
    if (!v)
        return std::nullopt;
    // A variable set to nothing gives an empty text, which parses to no numbers and so leaves the
    // framing as computed.
    return std::string(v);
}

std::vector<float> parse_camera_numbers(std::string_view text) {
    std::vector<float> out;
    for (;;) {
        std::size_t comma = text.find(',');
        if (auto v = read_float(trimmed(text.substr(0, comma))))
            out.push_back(*v);
        if (comma == std::string_view::npos)
            return out;
        text.remove_prefix(comma + 1);
    }
}

// The order is yaw, pitch, distance and, optionally, the target's height; further numbers are
// ignored. Every check precedes the first write, so a refusal leaves the orbit untouched.
bool apply_camera_numbers(Orbit &orbit, const std::vector<float> &numbers) {
    if (numbers.size() < 3)
        return false;
    std::size_t used = std::min<std::size_t>(numbers.size(), 4);
    for (std::size_t i = 0; i < used; ++i)
        if (!std::isfinite(numbers[i]))
            return false;
    if (!(numbers[2] > 0))
        return false;
    orbit.yaw = numbers[0];
    orbit.pitch = numbers[1];
    orbit.distance = numbers[2];
    if (used == 4)
        orbit.target[1] = numbers[3];
    return true;
}

// Walks the line in pieces of at most one unit and joins neighbouring kept pieces into one
// segment. On a line of length 100 with pieces 40 to 49 dropped, the result is 0 to 40 and 50 to
// 100.
void grid_line_segments(std::vector<GridLine> &out, Vec3 a, Vec3 b, Vec3 colour,
                        const velbase::geom::ShapeList &cut_outlines) {
    if (cut_outlines.empty()) {
        out.push_back({a, b, colour});
        return;
    }
    auto p = [&](double t) {
        return Vec3{float(a[0] * (1 - t) + b[0] * t), float(a[1] * (1 - t) + b[1] * t),
                    float(a[2] * (1 - t) + b[2] * t)};
    };
    auto dropped = [&](const Vec3 &q) { return inside_any(cut_outlines, q[0], q[2]); };
    double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1], dz = double(b[2]) - a[2];
    double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero or non-finite length gives no pieces, so such a line yields nothing once there are
    // outlines.
    long n = std::isfinite(len) ? long(std::ceil(len)) : 0;
    std::optional<Vec3> run_start;
    for (long i = 0; i < n; ++i) {
        Vec3 start = p(double(i) / n);
        // The piece's end needs no test of its own here, being the start of the next one.
        bool drop = dropped(start) || dropped(p((i + 0.5) / n));
        if (drop && run_start) {
            out.push_back({*run_start, start, colour});
            run_start.reset();
        } else if (!drop && !run_start) {
            run_start = start;
        }
    }
    // A run still open ends at `b` itself rather than at an interpolated point.
    if (run_start)
        out.push_back({*run_start, b, colour});
}

std::vector<GridLine> ground_grid_lines(const velbase::geom::ShapeList &cut_outlines) {
    constexpr int half = 50;
    constexpr Vec3 axis{0.55f, 0.60f, 0.70f}, major{0.30f, 0.34f, 0.42f},
        minor{0.16f, 0.18f, 0.23f};
    std::vector<GridLine> lines;
    for (int i = -half; i <= half; ++i) {
        // Zero is a multiple of 10 as well, so the axis test must come first. Negative multiples
        // also leave remainder 0, which keeps the pattern symmetric.
        Vec3 colour = i == 0 ? axis : i % 10 == 0 ? major : minor;
        float f = float(i), h = float(half);
        grid_line_segments(lines, {f, 0, -h}, {f, 0, h}, colour, cut_outlines);
        grid_line_segments(lines, {-h, 0, f}, {h, 0, f}, colour, cut_outlines);
    }
    return lines;
}

// Returns a reference, either to the caller's `grid` or to a static empty list, so `grid` must
// outlive the use of the result.
const std::vector<GridLine> &draw_ground_grid(const velbase::Terrain &terrain,
                                              const std::vector<GridLine> &grid) {
    static const std::vector<GridLine> none;
    return velbase::terrain_is_flat(terrain) ? grid : none;
}

} // namespace velmark::view3d
