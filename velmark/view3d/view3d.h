// The 3D view's orbit camera, its lights and the ground grid: the camera state, the per-frame
// camera rules as plain functions of the state and the frame's input, and the grid as line data.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mod.h"
#include "velmark/app/input.h"
#include "velmark/renderer/scene_data.h"

namespace velmark::view3d {

using Vec3 = std::array<float, 3>;

struct Orbit {
    Vec3 target{0, 0, 0};
    float yaw = 0.8f;
    float pitch = 0.7f;
    float distance = 45.0f;
    bool dragging = false;
    bool framed = false;
};

// Wherever the scene draws nothing: sRGB (0.07, 0.08, 0.10).
inline constexpr std::array<float, 4> clear_colour{0.07f, 0.08f, 0.10f, 1.0f};

// [SECTION] Lights

struct Sun {
    Vec3 colour{1, 1, 1};
    float illuminance = 6500; // lux
    bool shadows = true;
    bool contact_shadows = false;
    float shadow_depth_bias = 0.05f;
    float shadow_normal_bias = 4.0f;
    Vec3 position{-30, 60, 20};
    Vec3 direction{30, -60, -20}; // the way the light travels: from its position to the origin
};

struct Ambient {
    std::array<float, 4> colour{0.75f, 0.82f, 1.0f, 1.0f}; // sRGB
    float brightness = 380;
};

inline constexpr Sun sun{};
inline constexpr Ambient ambient{};

// [SECTION] Camera

// The renderer's vertical field of view is 45 degrees; framing uses the tangent of its half.
inline constexpr float vertical_fov = 0.78539816f;
inline constexpr float half_fov_tan = 0.41421357f;

// The 3D viewport in physical pixels, y from the top of the window.
struct Viewport {
    double x = 0, y = 0, width = 0, height = 0;
};

// What the camera step sees of the window besides the input record.
struct ViewFrame {
    double window_width = 0, window_height = 0; // physical pixels
    std::optional<Viewport> viewport;           // none: the camera is never hovered
    double seconds = 0;                         // the frame's duration
};

// Where the renderer puts the camera: looking from `eye` toward `target` with +y up.
struct CameraPose {
    Vec3 eye{0, 0, 0};
    Vec3 target{0, 0, 0};
};

// Mouse buttons as the window layer numbers them.
inline constexpr int right_button = 1;

bool pointer_over_view(const app::InputRecord &input, const ViewFrame &frame);
// Whether the key went down while the right button dragged the 3D view, its press inside the
// viewport: such a key is the camera's. A scripted key, with no arrival, takes `dragging`.
bool key_in_view_drag(const app::KeyPress &key, const std::optional<Viewport> &viewport,
                      bool dragging);

// Drag start and end, then turning and flying while the right-button drag lasts.
void drag_camera(Orbit &orbit, const app::InputRecord &input, bool hovered, double seconds,
                 const velbase::Terrain &terrain);
void zoom_camera(Orbit &orbit, const app::InputRecord &input, bool hovered);
// Frames the roads' extents once per document, or on F over the view; resets on F without
// roads. `camera_text` is the camera override's text, none when it is absent.
void frame_camera(Orbit &orbit, const velbase::MapDoc &doc, const std::optional<Viewport> &viewport,
                  bool f_over_view, const std::optional<std::string> &camera_text);
// The eye, lifted to stay 1.5 m above the ground; the orbit keeps its values. The pose is
// about `origin` (a map point), as the scene's meshes are.
CameraPose place_camera(const Orbit &orbit, const velbase::Terrain &terrain,
                        velbase::Vec2 origin = {0, 0});

// Every camera rule of one frame in order; `camera_text` as for `frame_camera`.
CameraPose orbit_camera(Orbit &orbit, const app::InputRecord &input, const ViewFrame &frame,
                        const velbase::MapDoc &doc, const std::optional<std::string> &camera_text);
// The camera override from the environment, none when absent or not valid text.
std::optional<std::string> camera_override_text();

// The numbers of a comma-separated text; pieces that do not read as a number are skipped.
std::vector<float> parse_camera_numbers(std::string_view text);
// Yaw, pitch, distance and an optional target height, taken as they are; fewer than three
// numbers, a non-finite one or a distance not above 0 change nothing. Says whether it applied.
bool apply_camera_numbers(Orbit &orbit, const std::vector<float> &numbers);

// [SECTION] Ground grid

// A grid line is what the renderer draws as it is.
using GridLine = renderer::Line;

// The pieces of the line from a to b that lie outside every cut outline, in the line's colour.
void grid_line_segments(std::vector<GridLine> &out, Vec3 a, Vec3 b, Vec3 colour,
                        const velbase::geom::ShapeList &cut_outlines);
// The whole grid, 101 lines each way around the origin, cut by the outlines. It depends only on
// the outlines, so it is made once per scene build.
std::vector<GridLine> ground_grid_lines(const velbase::geom::ShapeList &cut_outlines);
// What the frame draws: the grid only while the terrain is flat.
const std::vector<GridLine> &draw_ground_grid(const velbase::Terrain &terrain,
                                              const std::vector<GridLine> &grid);

} // namespace velmark::view3d
