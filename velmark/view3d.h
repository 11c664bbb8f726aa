// The 3D view's orbit camera state.
#pragma once

#include <array>

namespace velmark::view3d {

struct Orbit {
    std::array<float, 3> target{0, 0, 0};
    float yaw = 0.8f;
    float pitch = 0.7f;
    float distance = 45.0f;
    bool dragging = false;
    bool framed = false;
};

// Wherever the scene draws nothing: sRGB (0.07, 0.08, 0.10).
inline constexpr std::array<float, 4> clear_colour{0.07f, 0.08f, 0.10f, 1.0f};

} // namespace velmark::view3d
