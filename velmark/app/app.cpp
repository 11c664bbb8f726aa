// The frame schedule: which step runs when, in plain calls.
#include "velmark/app/app.h"

namespace velmark::app {

namespace {

// Opening, closing and placing; the walk step itself needs the walk window's input and runs in
// the window layer.
void walk_chain(App &app) {
    fps::manage(app.fps, app.rebuild, app.editor.doc, app.plan, app.orbit);
}

std::optional<rebuild::CutAway> open_interior(const viewport2d::PlanState &plan) {
    if (!plan.interior)
        return std::nullopt;
    return rebuild::CutAway{plan.interior->building, plan.interior->storey};
}

// The camera step needs the frame's input and the viewport: the window layer runs it.
void view3d_chain(App &app) {
    intersections::update_intersections(app.intersections, app.editor);
    rebuild::start_rebuild(app.rebuild, app.editor.doc, open_interior(app.plan));
    rebuild::apply_rebuild(app.rebuild);
    // Takes at most one finished result per update. Its command is only queued here and runs in
    // apply_commands when the frame ends.
    if (auto done = app.pool.poll())
        app.commands.push_back(std::move(*done));
}

} // namespace

void run_startup(App &app) {
    files::startup_files(app.files, app.args, app.editor, app.plan);
    apply_commands(app);
}

void file_events(App &app, files::Clock::time_point now) {
    // Taking the list out first lets the Exit pushed at the end of this function land in an
    // emptied list and last until end_frame reads it.
    std::vector<Message> messages = std::move(app.messages);
    app.messages.clear();
    // Drops get a pass of their own, so their open requests are queued ahead of a quit that
    // arrived in the same batch.
    for (Message &m : messages)
        if (auto *drop = std::get_if<message::FileDropped>(&m))
            app.files.requests.push_back(files::request::OpenPath{std::move(drop->path)});
    for (Message &m : messages) {
        auto *close = std::get_if<message::CloseRequested>(&m);
        if (!close)
            continue;
        // The toggle set here is seen in the same update, since walk_chain runs after file_events.
        if (close->window == WindowId::Walk && app.fps.window)
            app.fps.toggle = true;
        else
            app.files.requests.push_back(files::request::Quit{});
    }
    files::autosave_tick(app.files, app.editor.doc, now);
    std::string title = files::window_title(app.files, app.editor.doc);
    if (title != app.window_title)
        app.window_title = std::move(title);
    // A one-shot flag: it is cleared as it is read, so one replacement resets the camera framing
    // once.
    if (app.files.document_replaced) {
        app.files.document_replaced = false;
        app.orbit.framed = false;
    }
    // Exit travels as a message, so the current frame is still drawn before end_frame raises
    // app.exit.
    if (app.files.exit_requested)
        app.messages.push_back(message::Exit{});
}

void run_update(App &app, files::Clock::time_point now) {
    file_events(app, now);
    walk_chain(app);
    view3d_chain(app);
}

void apply_commands(App &app) {
    // A command may queue further commands: they go into app.commands, not the vector being looped
    // over, and wait for the next call.
    std::vector<Command> commands = std::move(app.commands);
    app.commands.clear();
    for (Command &c : commands)
        c(app);
}

void end_frame(App &app) {
    // Commands run before the scan, so an Exit message that one of them posts counts in this
    // frame.
    apply_commands(app);
    for (const Message &m : app.messages)
        if (std::holds_alternative<message::Exit>(m))
            app.exit = true;
}

} // namespace velmark::app
