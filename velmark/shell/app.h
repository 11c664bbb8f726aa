// The application layer: the state objects in their start order, the start-up steps, the update
// groups of every frame, the messages between them, queued commands and the background task.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velmark/app/background_task.h"
#include "velmark/app/input.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/intersections.h"
#include "velmark/panels/plan_view.h"
#include "velmark/panels/road_panel.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/renderer/renderer.h"
#include "velmark/shell/files.h"
#include "velmark/shell/ui.h"
#include "velmark/view3d/fps.h"
#include "velmark/view3d/rebuild.h"
#include "velmark/view3d/scene_materials.h"
#include "velmark/view3d/view3d.h"

namespace velmark::app {

namespace message {
struct FileDropped {
    std::filesystem::path path;
};
struct CloseRequested {
    WindowId window = WindowId::Main;
};
struct Exit {};
} // namespace message
using Message = std::variant<message::FileDropped, message::CloseRequested, message::Exit>;

struct App;
// A change that takes effect once the running schedule has ended.
using Command = std::function<void(App &)>;

inline constexpr const char *main_window_title = "Orvane Editor";
inline constexpr int main_window_width = 1280;
inline constexpr int main_window_height = 800;

struct App {
    ui::Layout layout;
    editor::Editor editor;
    viewport2d::PlanState plan = viewport2d::default_plan_state();
    view3d::Orbit orbit;
    fps::Fps fps;
    rebuild::Rebuild rebuild;
    intersections::Intersections intersections;
    files::Files files = files::default_files();
    rebuild::SceneMaterials materials;     // made by the start-up
    road_panel::ClearanceCache clearances; // the inspector's low places of the document

    std::vector<std::string> args;
    std::vector<Message> messages; // read by the next update, then dropped
    std::vector<Command> commands;
    BackgroundTask<Command> pool; // a finished task hands back its result as a command
    std::string window_title = main_window_title; // what the main window shows
    // The 3D view's rectangle, set by the GUI pass every frame; none before the first pass.
    std::optional<view3d::Viewport> view3d_viewport;
    view3d::CameraPose camera;        // where the orbit camera put the eye this frame
    std::uint64_t uploaded_scene = 0; // the scene generation the renderer holds
    bool theme_applied = false;       // the GUI pass writes the theme once
    bool exit = false;                // the frame loop has ended
    // Something changed after the frame was drawn (a queued command ran): the next frame shows it.
    bool changed_after_draw = false;
};

// The plan panel's view of the state objects.
viewport2d::PlanPanelState plan_panel_state(App &app);

// The four start-up steps, once, then their queued commands.
void run_startup(App &app);
// The update groups in their order: the file group, the walk chain, the 3D chain.
void run_update(App &app, files::Clock::time_point now);
void apply_commands(App &app);
// The camera step of the 3D chain: it needs the frame's input and the window's size in physical
// pixels, which only the window layer has.
// `camera_text`: the camera override's text, none when it is absent.
void camera_step(App &app, const InputRecord &input, double window_width, double window_height,
                 double seconds, const std::optional<std::string> &camera_text);
// The 3D view's rectangle: the GUI pass's, or the fallback while it sets none.
view3d::Viewport view3d_rect(const App &app, double window_width, double window_height);
// Draws the 3D view into its rectangle, handing the renderer a new scene after each swap.
// Hands the renderer the scene after each swap; both windows' drawing does this first.
void upload_scene(App &app, renderer::Renderer &r);
void render_view3d(App &app, renderer::Renderer &r, int framebuffer_width, int framebuffer_height);
// Draws the same scene and lights into the whole walk window through the first-person camera;
// the walk window's context is current and `context` is its own.
void render_walk_view(App &app, renderer::Renderer &r, renderer::RenderContext &context,
                      int framebuffer_width, int framebuffer_height);

// Whether the record holds anything the window layer reported: the frames after it must come.
bool has_input(const InputRecord &input);
// How long the frame loop may wait for input before it draws again: 0 while something moves,
// is held or waits for a frame, else until the next timer (the autosave clock, the end of the
// status message). A background task posts an empty event when it ends, so waiting never
// delays its result.
files::Clock::duration rest_time(const App &app, const InputRecord &input,
                                 files::Clock::time_point now);

// After the frame is drawn: the queued commands, then the loop ends once an exit was sent.
void end_frame(App &app);

// The per-frame file step: dropped files and close requests become requests, then the
// autosave clock, the title and the exit.
void file_events(App &app, files::Clock::time_point now);

} // namespace velmark::app
