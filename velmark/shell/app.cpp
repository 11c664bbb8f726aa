// The frame schedule: which step runs when, in plain calls.
#include "velmark/shell/app.h"

#include <algorithm>
#include <cmath>

namespace velmark::app {

// Drives a frame over one shared App. run_update turns messages into file requests, then runs the
// walk and 3D chains; camera_step stores the camera that render_view3d may use; the two render
// functions hand over a new scene when its generation number has changed, then draw. Changes
// queued as commands wait for end_frame, so they do not disturb a running update, and an Exit
// message sent during the update stays in the list until end_frame reads it. rest_time then tells
// from the same state whether another frame is due at once.
viewport2d::PlanPanelState plan_panel_state(App &app) {
    return {app.plan, app.editor, app.layout, app.intersections, app.rebuild};
}

namespace {

// Opening, closing and placing; the walk step itself needs the walk window's input and runs in
// the window layer.
void walk_chain(App &app) {
    fps::manage(app.fps, app.rebuild, app.editor.doc, app.plan, app.orbit);
}

// Gives the storey whose interior is open in the plan, or nothing. The rebuild start and the
// staleness test in rest_time both use it, so they judge the scene by the same cut.
std::optional<rebuild::CutAway> open_interior(const viewport2d::PlanState &plan) {
    if (!plan.interior)
        return std::nullopt;
    return rebuild::CutAway{plan.interior->building, plan.interior->storey};
}

// The camera step needs the frame's input and the viewport: the window layer runs it.
void view3d_chain(App &app) {
    // Comes before start_rebuild, so the rebuild reads the document and its revisions as this step
    // leaves them.
    intersections::update_intersections(app.intersections, app.editor);
    rebuild::start_rebuild(app.rebuild, app.editor.doc, app.editor.history.revisions,
                           open_interior(app.plan));
    rebuild::apply_rebuild(app.rebuild, app.materials);
    rebuild::apply_texture_setting(app.materials, app.plan.textures);
    // The finished task's command is only queued here. It runs in end_frame, after drawing, so it
    // cannot change the state halfway through an update.
    if (auto done = app.pool.poll())
        app.commands.push_back(std::move(*done));
}

// Before the first GUI pass has placed the 3D region: the window right of the plan view's
// share, between the menu bar and the status bar.
constexpr double fallback_plan_share = 0.6;
constexpr double fallback_menu_height = 19, fallback_status_height = 26;

// Reads only the view3d constants and nothing from App, so both windows get the same light.
renderer::Lighting scene_lighting() {
    renderer::Lighting l;
    l.sun_direction = view3d::sun.direction;
    l.sun_colour = view3d::sun.colour;
    l.sun_illuminance = view3d::sun.illuminance;
    l.shadows = view3d::sun.shadows;
    l.shadow_depth_bias = view3d::sun.shadow_depth_bias;
    l.shadow_normal_bias = view3d::sun.shadow_normal_bias;
    const auto &a = view3d::ambient.colour;
    l.ambient_colour = {a[0], a[1], a[2]};
    l.ambient_brightness = view3d::ambient.brightness;
    return l;
}

} // namespace

view3d::Viewport view3d_rect(const App &app, double window_width, double window_height) {
    if (app.view3d_viewport)
        return *app.view3d_viewport;
    // A 1280 by 800 window gives x = 768, a width of 512 and a height of 800 - 19 - 26 = 755.
    // Rounding down keeps the left edge on a whole pixel; the height stops at 0 for windows lower
    // than 45.
    double x = std::floor(window_width * fallback_plan_share);
    return {x, fallback_menu_height, window_width - x,
            std::max(window_height - fallback_menu_height - fallback_status_height, 0.0)};
}

void camera_step(App &app, const InputRecord &input, double window_width, double window_height,
                 double seconds, const std::optional<std::string> &camera_text) {
    view3d::ViewFrame frame{window_width, window_height,
                            view3d_rect(app, window_width, window_height), seconds};
    // render_view3d draws from this pose while the rebuild's origin is zero, so this step has to
    // run before drawing.
    app.camera = view3d::orbit_camera(app.orbit, input, frame, app.editor.doc, camera_text);
}

namespace {

// The scene, lights, grid and materials as both windows draw them, from the given camera.
renderer::FrameInput scene_frame(const App &app, renderer::PixelRect viewport,
                                 int framebuffer_width, int framebuffer_height,
                                 renderer::Camera camera) {
    renderer::FrameInput f;
    f.viewport = viewport;
    f.framebuffer_width = framebuffer_width;
    f.framebuffer_height = framebuffer_height;
    f.camera = camera;
    f.lighting = scene_lighting();
    f.clear_colour = view3d::clear_colour;
    f.lines = view3d::draw_ground_grid(app.editor.doc.terrain, app.rebuild.grid_lines);
    f.materials = app.materials.store;
    f.images = app.materials.images;
    return f;
}

} // namespace

void upload_scene(App &app, renderer::Renderer &r) {
    // Both windows call this in turn. The first to draw after a swap uploads the scene; the other
    // finds the numbers equal and returns.
    if (app.uploaded_scene == app.rebuild.scene_generation)
        return;
    std::vector<renderer::RenderMesh> meshes;
    meshes.reserve(app.rebuild.scene.size());
    // The list holds pointers into the scene's own meshes, so the scene must not change until
    // set_scene has returned. Empty upload or run data is passed as null.
    for (const rebuild::SceneMesh &m : app.rebuild.scene)
        meshes.push_back({&m.mesh(), m.material_handle,
                          m.upload.indices.empty() ? nullptr : &m.upload, m.id,
                          m.runs.chunks.empty() ? nullptr : &m.runs});
    r.set_scene(meshes);
    // the renderer holds its own copy now
    for (rebuild::SceneMesh &m : app.rebuild.scene) {
        // After this a second upload of the same scene would pass null for both. The generation
        // number stored below prevents that, so a changed scene needs a new number.
        m.upload = {};
        m.runs = {};
    }
    app.uploaded_scene = app.rebuild.scene_generation;
}

void render_view3d(App &app, renderer::Renderer &r, int framebuffer_width, int framebuffer_height) {
    upload_scene(app, r);
    view3d::Viewport v = view3d_rect(app, framebuffer_width, framebuffer_height);
    // a far map's scene stands about its own origin, and so does the camera that draws it
    view3d::CameraPose pose = app.rebuild.origin == velbase::Vec2{0, 0}
                                  ? app.camera
                                  : view3d::place_camera(app.orbit, app.editor.doc.terrain,
                                                         app.rebuild.origin);
    // Only eye, target and field of view are given, so the remaining Camera members keep their
    // defaults; the walk view sets its own near and far distances.
    r.draw(scene_frame(app, {v.x, v.y, v.width, v.height}, framebuffer_width, framebuffer_height,
                       {pose.eye, pose.target, view3d::vertical_fov}));
}

void render_walk_view(App &app, renderer::Renderer &r, renderer::RenderContext &context,
                      int framebuffer_width, int framebuffer_height) {
    upload_scene(app, r);
    view3d::CameraPose pose = fps::walk_camera(app.fps);
    renderer::Camera camera{pose.eye, pose.target, fps::walk_fov, fps::walk_near, fps::walk_far};
    r.draw(context, scene_frame(app, {0, 0, double(framebuffer_width), double(framebuffer_height)},
                                framebuffer_width, framebuffer_height, camera));
}

void run_startup(App &app) {
    app.materials = rebuild::setup_materials();
    files::startup_files(app.files, app.args, app.editor, app.plan);
    apply_commands(app);
}

void file_events(App &app, files::Clock::time_point now) {
    // The list is taken out first so that the Exit pushed at the end lands in the fresh one and
    // lasts until end_frame. The clear is needed because a moved-from vector has no promised
    // content.
    std::vector<Message> messages = std::move(app.messages);
    app.messages.clear();
    // Drops get a pass of their own so that their requests stand ahead of a Quit. A close followed
    // by a drop still yields OpenPath, then Quit.
    for (Message &m : messages)
        if (auto *drop = std::get_if<message::FileDropped>(&m))
            app.files.requests.push_back(files::request::OpenPath{std::move(drop->path)});
    for (Message &m : messages) {
        auto *close = std::get_if<message::CloseRequested>(&m);
        if (!close)
            continue;
        // walk_chain runs after this step, so the toggle reaches fps::manage in the same update.
        if (close->window == WindowId::Walk && app.fps.window)
            app.fps.toggle = true;
        else
            app.files.requests.push_back(files::request::Quit{});
    }
    files::autosave_tick(app.files, app.editor, now);
    std::string title = files::window_title(app.files, app.editor.history.revisions);
    if (title != app.window_title)
        app.window_title = std::move(title);
    if (app.files.document_replaced) {
        // The flag is used up here, so one replacement resets the framing once. If it is set again
        // later in the frame, rest_time sees it and asks for another frame.
        app.files.document_replaced = false;
        app.orbit.framed = false;
    }
    if (app.files.exit_requested)
        app.messages.push_back(message::Exit{});
}

void run_update(App &app, files::Clock::time_point now) {
    // The frame starting now shows whatever changed after the last drawing, so the flag has done
    // its work.
    app.changed_after_draw = false;
    file_events(app, now);
    walk_chain(app);
    view3d_chain(app);
}

void apply_commands(App &app) {
    // Running from a separate list lets a command queue further commands without upsetting the
    // loop. Those wait for the next call.
    std::vector<Command> commands = std::move(app.commands);
    app.commands.clear();
    for (Command &c : commands)
        c(app);
}

bool has_input(const InputRecord &input) {
    // Held buttons count as well as fresh presses, so a drag with the mouse at rest still keeps
    // frames coming.
    for (int b = 0; b < 3; ++b)
        if (input.buttons_down[b] || input.buttons_pressed[b] || input.buttons_released[b])
            return true;
    return input.motion != std::pair<double, double>{0, 0} || !input.keys_held.empty() ||
           !input.keys.empty() || !input.clicks.empty() || !input.text.empty() ||
           !input.dropped.empty() || !input.close_requests.empty() || input.wheel != 0;
}

files::Clock::duration rest_time(const App &app, const InputRecord &input,
                                 files::Clock::time_point now) {
    using files::Clock;
    // A stale scene counts only while no build is running. During a build, staleness alone does
    // not keep the loop awake.
    bool busy =
        has_input(input) || app.orbit.dragging || app.fps.window || app.fps.toggle ||
        !app.commands.empty() || !app.messages.empty() || !app.files.requests.empty() ||
        app.uploaded_scene != app.rebuild.scene_generation || app.files.load ||
        app.changed_after_draw || app.files.document_replaced ||
        (!app.rebuild.building && rebuild::scene_is_stale(app.rebuild, app.editor.history.revisions,
                                                          open_interior(app.plan)));
    if (busy)
        return Clock::duration::zero();
    Clock::time_point wake =
        app.files.last_autosave + std::chrono::seconds(files::autosave_interval());
    // With the autosave 40 s away and a message that has 3 s left, the wait is 3 s. An expired
    // message is left out, since its end lies in the past and would turn each wait into zero.
    if (const auto &m = app.files.message; m && now - m->shown_at < files::message_lifetime)
        wake = std::min(wake, m->shown_at + files::message_lifetime);
    // An overdue autosave gives a negative difference, which becomes no wait at all.
    return std::max(wake - now, Clock::duration::zero());
}

void end_frame(App &app) {
    // Noted before the commands run, because apply_commands empties the list. A flag already set
    // during the frame is kept.
    app.changed_after_draw = app.changed_after_draw || !app.commands.empty();
    apply_commands(app);
    // Looked for after the commands, so an Exit sent by one of them ends the loop in this frame
    // too.
    for (const Message &m : app.messages)
        if (std::holds_alternative<message::Exit>(m))
            app.exit = true;
}

} // namespace velmark::app
