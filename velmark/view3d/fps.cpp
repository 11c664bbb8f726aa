/*
 * Runs the first-person walk through the built scene. A toggle opens or closes the walk and tells
 * the rebuild state, and the walker is placed only once that state holds a walk world. Each
 * frame's input then turns the view and moves the walker, and the camera is derived from its feet,
 * yaw and pitch. Positions are kept relative to the scene's origin, so manage shifts them when a
 * rebuild changes it.
 */
#include "velmark/view3d/fps.h"

#include <algorithm>
#include <cmath>

#include "velmark/view3d/rebuild.h"

namespace velmark::fps {

namespace {

std::optional<velbase::WalkStartStorey> open_storey(const viewport2d::PlanState &plan) {
    if (!plan.interior)
        return std::nullopt;
    return velbase::WalkStartStorey{plan.interior->building, plan.interior->storey};
}

// Re-expresses a point held relative to one origin relative to another; height is untouched. From
// (0, 0) to (100, 20), the point (105, 2, 30) becomes (5, 2, 10). The sums are done in double so
// that large map coordinates lose less.
velbase::Vec3f about(velbase::Vec3f p, velbase::Vec2 from, velbase::Vec2 to) {
    return {float(double(p[0]) + from.x - to.x), p[1], float(double(p[2]) + from.y - to.y)};
}

void place_walker(Fps &fps, const velbase::MapDoc &doc, const viewport2d::PlanState &plan,
                  const view3d::Orbit &orbit, velbase::Vec2 origin) {
    auto storey = velbase::walk_start_storey(doc, open_storey(plan), plan.building);
    velbase::Vec3f p = about(
        velbase::walk_start_point(doc, storey, {double(orbit.target[0]), double(orbit.target[2])}),
        {0, 0}, origin);
    fps.origin = origin;
    fps.yaw = orbit.yaw;
    fps.pitch = 0;
    // The start is kept beside the walker because walk_frame is given it every frame.
    fps.start = p;
    fps.walker = velbase::Walker{p, 0, false};
}

} // namespace

void manage(Fps &fps, rebuild::Rebuild &rebuild, const velbase::MapDoc &doc,
            const viewport2d::PlanState &plan, const view3d::Orbit &orbit) {
    if (fps.toggle) {
        fps.toggle = false;
        bool was_open = fps.window && fps.camera;
        fps.window = fps.camera = false;
        fps.walker.reset();
        if (was_open) {
            fps.captured = false;
            rebuild.walk_mode = false;
            rebuild.walk_world.reset();
        } else {
            fps.window = fps.camera = true;
            rebuild.walk_mode = true;
            // Asks for a new build; the walker waits until it has supplied a walk world.
            rebuild.built = false;
        }
    }
    if (fps.window && !fps.walker && rebuild.walk_world)
        place_walker(fps, doc, plan, orbit, rebuild.origin);
    // a scene built about another origin: the walker stays where it stood on the map
    if (fps.walker && fps.origin != rebuild.origin) {
        fps.walker->feet = about(fps.walker->feet, fps.origin, rebuild.origin);
        fps.start = about(fps.start, fps.origin, rebuild.origin);
        fps.origin = rebuild.origin;
    }
}

bool walk(Fps &fps, const rebuild::Rebuild &rebuild, const WalkInput &in) {
    if (!fps.window || !in.window_exists)
        return false;
    // A click captures the mouse; Escape or loss of focus releases it.
    if (in.focused && !fps.captured && in.left_pressed)
        fps.captured = true;
    else if (fps.captured && (in.escape_pressed || !in.focused))
        fps.captured = false;
    if (!rebuild.walk_world || !fps.walker)
        return fps.captured;
    if (fps.captured && std::isfinite(in.dx) && std::isfinite(in.dy)) {
        fps.yaw -= in.dx * look_per_pixel;
        fps.pitch = std::clamp(fps.pitch - in.dy * look_per_pixel, -pitch_limit, pitch_limit);
    }
    velbase::Vec2f velocity{0, 0};
    bool jump = false;
    // Keys need focus but not capture, so walking works before the first click, while looking
    // around does not.
    if (in.focused) {
        float forward = float(in.w) - float(in.s), right = float(in.d) - float(in.a);
        velocity = velbase::walk_velocity(forward, right, fps.yaw, in.shift);
        jump = in.space;
    }
    velbase::walk_frame(*rebuild.walk_world, *fps.walker, fps.start, velocity, jump, in.frame_time);
    return fps.captured;
}

view3d::CameraPose walk_camera(const Fps &fps) {
    if (!fps.walker)
        return {{0, 50, 0}, {0, 50, -1}};
    const velbase::Vec3f &f = fps.walker->feet;
    view3d::Vec3 eye{f[0], f[1] + eye_height, f[2]};
    float c = std::cos(fps.pitch);
    // Yaw 0 with pitch 0 looks along -z, and a growing yaw turns towards -x.
    view3d::Vec3 look{-std::sin(fps.yaw) * c, std::sin(fps.pitch), -std::cos(fps.yaw) * c};
    return {eye, {eye[0] + look[0], eye[1] + look[1], eye[2] + look[2]}};
}

} // namespace velmark::fps
