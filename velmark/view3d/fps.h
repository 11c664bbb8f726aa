// Walk mode's state object and its two steps: `manage` opens and closes the walk window and
// places the walker, `walk` turns and moves it. Both are plain functions; the window layer
// makes or drops the walk window to match `window`, and applies the cursor mode.
#pragma once

#include <memory>
#include <optional>

#include "velbase/document/doc.h"
#include "velbase/scene/walk.h"
#include "velmark/editor/plan_state.h"
#include "velmark/view3d/view3d.h"

namespace velmark::rebuild {
struct Rebuild;
}

namespace velmark::fps {

inline constexpr const char *walk_window_title = "Orvane Editor — walk around";
inline constexpr int walk_window_width = 1100;
inline constexpr int walk_window_height = 700;
inline constexpr float walk_fov = 1.39626f; // 80 degrees, vertical
inline constexpr float walk_near = 0.1f;
inline constexpr float walk_far = 1000.0f;
inline constexpr float eye_height = 1.62f;
inline constexpr float look_per_pixel = 0.0025f;
inline constexpr float pitch_limit = 1.5f;

struct Fps {
    bool window = false; // the walk window should exist
    bool camera = false; // the first-person camera should exist
    float yaw = 0;       // about +y; 0 looks along -z
    float pitch = 0;     // up positive, within +-pitch_limit
    // The walker walks the scene's meshes, so it stands about the scene's origin.
    velbase::Vec3f start{0, 0, 0};
    std::optional<velbase::Walker> walker;
    velbase::Vec2 origin{0, 0}; // the scene origin the walker and start stand about
    bool captured = false; // the walk window holds the mouse
    bool toggle = false;   // open when closed, close when open
};

// Opens or closes on `toggle`, then places the walker once the first walk world has arrived.
void manage(Fps &fps, rebuild::Rebuild &rebuild, const velbase::MapDoc &doc,
            const viewport2d::PlanState &plan, const view3d::Orbit &orbit);

// What the walk step reads of the frame.
struct WalkInput {
    bool window_exists = false;
    bool focused = false; // the walk window has the keyboard focus
    bool left_pressed = false;
    bool escape_pressed = false;
    bool w = false, a = false, s = false, d = false, shift = false, space = false;
    float dx = 0, dy = 0; // mouse motion over the frame, pixels
    float frame_time = 0; // seconds
};

// Capture, look, keys and the move; gives whether the cursor should be locked and hidden.
bool walk(Fps &fps, const rebuild::Rebuild &rebuild, const WalkInput &input);

// Eye and look-at point of the first-person camera: at the spawn point looking along -z until
// a walker is placed.
view3d::CameraPose walk_camera(const Fps &fps);

} // namespace velmark::fps
