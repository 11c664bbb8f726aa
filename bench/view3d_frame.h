// One frame of the 3D view as the editor runs it, for the benchmarks that draw the scene.
#pragma once

#include <optional>

#include <epoxy/gl.h>
// epoxy first: it stands in for the system's GL header.

#include "velmark/shell/app.h"

namespace bench {

// The update groups, the camera, the 3D view over the whole framebuffer, finished.
inline void view3d_frame(velmark::app::App &a, velmark::renderer::Renderer &r, int width,
                         int height) {
    velmark::app::run_update(a, velmark::files::Clock::now());
    velmark::app::camera_step(a, {}, width, height, 1.0 / 60, std::nullopt);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    velmark::app::render_view3d(a, r, width, height);
    glFinish();
}

} // namespace bench
