// The `Files` store and the file actions. Index: [SECTION] Names, [SECTION] Safe writing,
// [SECTION] Recent list, [SECTION] Autosave record, [SECTION] Actions, [SECTION] Prompts.
#include "velmark/shell/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "velbase/document/json.h"
#include "velbase/document/mapfile.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/scene/build.h"
#include "velbase/scene/gltf.h"
#include "velmark/app/log.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/view3d/textures.h"

namespace velmark::files {

namespace {

const char *env(const char *name) {
    return std::getenv(name);
}

// Takes the error number as a value, so a caller can copy `errno` before a later call such as
// `close` changes it.
std::string os_error(int err) {
    return std::strerror(err);
}

// Walks the text one code point at a time. A decoded length of 0 marks a bad sequence and ends the
// walk, so `i` moves forward on each pass and the loop terminates. Empty text is valid.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t n = velbase::decode_utf8(s, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Used where the size is not known beforehand: the stream is copied into a growing buffer. An
// empty file gives an empty string, not a failure.
velbase::Result<std::string> read_whole_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return velbase::failure(os_error(errno));
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return velbase::failure(std::string("the file could not be read"));
    return out.str();
}

fs::path autosave_path() {
    return data_folder() / "autosave.json";
}

} // namespace

// The maps folder is where the first file dialog opens; later opens and saves move it to the
// folder of the map they used.
Files default_files() {
    Files f;
    if (const char *maps = env("VELMARK_MAPS_DIR"))
        f.maps_folder = maps;
    else if (const char *home = env("HOME"))
        f.maps_folder = home;
    else
        f.maps_folder = ".";
    // Starting the clock here makes the first autosave wait a whole interval instead of running on
    // the first tick.
    f.last_autosave = Clock::now();
    return f;
}

// [SECTION] Names

fs::path data_folder() {
    if (const char *v = env("VELMARK_DATA_DIR"))
        return fs::path(v);
    if (const char *v = env("LOCALAPPDATA"))
        return fs::path(v) / "Orvane";
    if (const char *v = env("XDG_DATA_HOME"))
        return fs::path(v) / "velmark";
    if (const char *v = env("HOME"))
        return fs::path(v) / ".local/share" / "velmark";
    return fs::path(".") / ".local/share" / "velmark";
}

std::string path_display_name(const fs::path &p) {
    fs::path name = p.filename();
    // A path such as "maps/" has no file name and ".." says nothing on its own, so both are shown
    // as the whole path.
    if (name.empty() || name == "..")
        return path_text(p);
    return path_text(name);
}

// The name without folder or extension: "maps/town.json" gives "town". It also pre-fills the Save
// As and export dialogs, so an unnamed map is offered as "untitled".
std::string map_display_name(const Files &files) {
    if (!files.current_path)
        return "untitled";
    fs::path name = files.current_path->filename();
    if (name.empty())
        return "untitled";
    return path_text(name.stem());
}

// `files.saved` holds the revisions at the last save or load. When it is empty, as after a
// recovery, it equals no revisions and the document counts as modified until it is saved.
bool document_modified(const Files &files, const velbase::Revisions &now) {
    return files.saved != now;
}

std::string window_title(const Files &files, const velbase::Revisions &now) {
    return fmt::format("{}{} — Orvane Editor", map_display_name(files),
                       document_modified(files, now) ? "*" : "");
}

// Compares by components without touching the disk: "maps/./a.json" equals "maps/a.json", and
// "maps/" equals "maps". A leading "." is kept, so "./a.json" and "a.json" differ, and ".." is not
// resolved; callers make paths absolute first where that matters.
bool same_path(const fs::path &a, const fs::path &b) {
    // "." inside a path names no component of its own.
    auto parts = [](const fs::path &p) {
        std::vector<fs::path> out;
        for (const fs::path &c : p)
            if (!(c == "." && !out.empty()) && !c.empty())
                out.push_back(c);
        return out;
    };
    return parts(a) == parts(b);
}

// [SECTION] Safe writing

velbase::Result<std::monostate> write_file_atomic(const fs::path &path, std::string_view bytes) {
    fs::path parent = path.parent_path();
    // An empty parent means the current folder, which needs no creating.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (!ec && !fs::is_directory(parent, ec))
            ec = std::make_error_code(std::errc::not_a_directory);
        if (ec)
            return velbase::failure(
                fmt::format("Cannot create {}: {}", path_text(parent), ec.message()));
    }
    // A name of our own beside the target, so no file of the user's is ever overwritten.
    std::string temp_name = path.string() + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp", the suffix after the X's. The call writes the name it picked
    // back into `temp_name`, so `temp` must be built after it.
    int fd = mkstemps(temp_name.data(), 4);
    if (fd < 0) {
        int err = errno;
        return velbase::failure(
            fmt::format("Cannot write {}: {}", path_text(path.string() + ".tmp"), os_error(err)));
    }
    fs::path temp(temp_name);
    // For failures while `fd` is still open. The error number arrives by value, so closing and
    // removing cannot change what is reported.
    auto write_failed = [&](int err) {
        ::close(fd);
        std::error_code ignored;
        fs::remove(temp, ignored);
        return velbase::failure(fmt::format("Cannot write {}: {}", path_text(temp), os_error(err)));
    };
    ::fchmod(fd, 0644);
    // One `write` may take fewer bytes than asked, so the loop goes on from `done`. A call
    // interrupted by a signal is repeated with the same range.
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return write_failed(errno);
        }
        done += std::size_t(n);
    }
    // On disk before the rename, so a crash leaves the old file or the new one, never a hole.
    if (::fsync(fd) != 0)
        return write_failed(errno);
    // `close` can report a late write error, so it is checked before the rename. This branch does
    // its own clean-up because `write_failed` would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        std::error_code ignored;
        fs::remove(temp, ignored);
        return velbase::failure(fmt::format("Cannot write {}: {}", path_text(temp), os_error(err)));
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return velbase::failure(
            fmt::format("Cannot replace {}: {}", path_text(path), ec.message()));
    }
    return std::monostate{};
}

// [SECTION] Recent list

std::string format_recent_list(const std::vector<fs::path> &paths) {
    std::string out;
    for (const fs::path &p : paths)
        out += path_text(p) + "\n";
    return out;
}

// The reverse of `format_recent_list`, tolerant of Windows line ends and blank lines:
// "a.json\r\n\nb.json" gives two paths. A single invalid UTF-8 sequence makes the whole list
// empty. Reading stops at `recent_limit` paths, and blank lines do not count towards it.
std::vector<fs::path> parse_recent_list(std::string_view text) {
    std::vector<fs::path> out;
    if (!valid_utf8(text))
        return out;
    std::size_t start = 0;
    while (start < text.size() && out.size() < recent_limit) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; `end + 1` then lies past the text and ends the loop.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            out.emplace_back(std::string(line));
        start = end + 1;
    }
    return out;
}

// A missing or unreadable file gives an empty list and still counts as loaded, so that
// `save_recent` can create it.
void load_recent(Files &files) {
    auto text = read_whole_file(data_folder() / "recent.txt");
    files.recent = text ? parse_recent_list(*text) : std::vector<fs::path>{};
    files.recent_loaded = true;
}

void save_recent(const Files &files) {
    // Until the stored list has been read, the one in memory is incomplete, and writing it would
    // wipe the entries on disk.
    if (!files.recent_loaded)
        return;
    (void)write_file_atomic(data_folder() / "recent.txt", format_recent_list(files.recent));
}

namespace {

// A path in the recent list names its file wherever the editor was started from, so that a map
// opened as "maps/a.json" and then by its full path is one entry.
fs::path absolute_path(const fs::path &path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal();
}

} // namespace

// Moves the path to the front, or adds it there, by erasing equal entries before inserting, so it
// appears once. The oldest entry drops off when the list exceeds `recent_limit`. The list is
// written at once.
void remember_recent(Files &files, const fs::path &given) {
    fs::path path = absolute_path(given);
    std::erase_if(files.recent, [&](const fs::path &p) { return same_path(p, path); });
    files.recent.insert(files.recent.begin(), path);
    if (files.recent.size() > recent_limit)
        files.recent.resize(recent_limit);
    save_recent(files);
}

void forget_recent(Files &files, const fs::path &given) {
    fs::path path = absolute_path(given);
    // Entries read from disk are not made absolute on loading, so an entry may match either the
    // full path or the path exactly as given.
    std::erase_if(files.recent,
                  [&](const fs::path &p) { return same_path(p, path) || same_path(p, given); });
    save_recent(files);
}

// Filters a copy: an entry whose status cannot be read, for instance on a drive that is not
// mounted, is left out of the result but stays in `files.recent` and can return later.
std::vector<fs::path> existing_recent_maps(const Files &files) {
    std::vector<fs::path> out;
    for (const fs::path &p : files.recent) {
        std::error_code ec;
        (void)fs::status(p, ec);
        if (!ec)
            out.push_back(p);
    }
    return out;
}

// [SECTION] Autosave record

std::string autosave_record_text(const velbase::MapDoc &doc,
                                 const std::optional<fs::path> &origin) {
    std::string out;
    velbase::json::Writer w(out, false);
    w.begin_object();
    std::optional<std::string> origin_text;
    if (origin)
        origin_text = path_text(*origin);
    velbase::write_origin_field(w, origin_text);
    velbase::write_doc_field(w, doc);
    w.end_object();
    return out;
}

velbase::Result<std::monostate> write_autosave(const fs::path &path, const velbase::MapDoc &doc,
                                               const std::optional<fs::path> &origin) {
    return write_file_atomic(path, autosave_record_text(doc, origin));
}

// A record that is not an object, has no "doc" or holds an unreadable document gives nothing, and
// the caller then offers no recovery. A missing or non-string origin is accepted and means an
// untitled map.
std::optional<UnsavedWork> read_autosave_record(std::string_view text) {
    auto root = velbase::json::parse(text);
    if (!root || !root->is_object())
        return std::nullopt;
    const velbase::json::Value *doc = root->find("doc");
    if (!doc)
        return std::nullopt;
    // The map reader takes text, so the parsed "doc" value is written out again and passes through
    // the same checks as a map file.
    std::string doc_text;
    velbase::json::Writer w(doc_text, false);
    w.value(*doc);
    auto loaded = velbase::read_map_document(doc_text);
    if (!loaded)
        return std::nullopt;
    UnsavedWork work{std::move(*loaded), std::nullopt};
    const velbase::json::Value *origin = root->find("origin");
    if (origin && origin->is_string())
        work.origin = fs::path(origin->as_string());
    return work;
}

// Accepts decimal digits with one optional leading plus: "+45" gives 45 and "0" gives 0. Null,
// empty text, "+", "-5", "1.5" and numbers beyond 64 bits give 30.
std::uint64_t parse_autosave_secs(const char *value) {
    constexpr std::uint64_t fallback = 30;
    if (!value)
        return fallback;
    std::string_view s(value);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return fallback;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return fallback;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying, so `n * 10 + digit` cannot wrap. With n = 1844674407370955161,
        // digit 5 still fits and gives the largest 64-bit value, while digit 6 lowers the bound to
        // 1844674407370955160 and falls back.
        if (n > (UINT64_MAX - digit) / 10)
            return fallback;
        n = n * 10 + digit;
    }
    return n;
}

std::uint64_t autosave_interval() {
    return parse_autosave_secs(env("VELMARK_AUTOSAVE_SECS"));
}

// [SECTION] Actions

void set_message(Files &files, std::string text, bool is_error) {
    files.message = StatusMessage{std::move(text), Clock::now(), is_error};
}

namespace {

// Read into one string of the file's size, in slices, so that the text takes no more than its
// own bytes and the count read can be shown while it grows.
constexpr std::size_t read_slice = 1 << 20;

// The caller must have checked `size` against the limit, since that much memory is taken at once.
// `progress` may be null; otherwise it receives the running byte count after each slice, for
// another thread to show.
velbase::Result<std::string> read_sliced(const fs::path &path, std::uintmax_t size,
                                         std::atomic<std::uint64_t> *progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return velbase::failure(os_error(errno));
    std::string text(size, '\0');
    std::size_t got = 0;
    // The last slice is cut to what remains: a size of 2.5 MB takes two full slices and a half. If
    // the file has shrunk, the short read sets the stream's fail state, which ends the loop, and
    // the string is trimmed to `got`.
    while (got < text.size() && in) {
        in.read(text.data() + got, std::streamsize(std::min(read_slice, text.size() - got)));
        got += std::size_t(in.gcount());
        if (progress)
            *progress = got;
    }
    if (in.bad())
        return velbase::failure(std::string("the file could not be read"));
    text.resize(got);
    // A file that grew since it was measured is read to its end.
    if (in && in.peek() != std::char_traits<char>::eof()) {
        std::ostringstream rest;
        rest << in.rdbuf();
        text += rest.str();
    }
    return text;
}

} // namespace

// Checks run from cheap to costly: kind of file, then size, then content. The status follows
// symbolic links, so a link to a map is accepted. Error texts carry no path; `load_map_file` adds
// the name.
velbase::Result<std::string> read_map_text(const fs::path &path,
                                           std::atomic<std::uint64_t> *progress) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec)
        return velbase::failure(ec.message());
    if (fs::is_directory(st))
        return velbase::failure(std::string("it is a folder, not a map file"));
    // A device or a pipe could be read for ever.
    if (!fs::is_regular_file(st))
        return velbase::failure(std::string("it is not a regular file"));
    std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > max_map_bytes)
        return velbase::failure(std::string("the file is larger than 512 MB"));
    // Without a size there is nothing to allocate for, so the file is read into a growing buffer
    // and no progress is reported.
    auto text = ec ? read_whole_file(path) : read_sliced(path, size, progress);
    if (!text)
        return text;
    // The size is checked again because the file may have grown since it was measured, or its size
    // was unknown.
    if (text->size() > max_map_bytes)
        return velbase::failure(std::string("the file is larger than 512 MB"));
    if (!valid_utf8(*text))
        return velbase::failure(std::string("the file is not UTF-8 text"));
    return text;
}

namespace {

// The requests that replace the document or end the session, and so could lose unsaved changes.
// Saving and exporting leave the document in place and need no question.
bool is_guarded(const FileRequest &r) {
    return std::holds_alternative<request::New>(r) || std::holds_alternative<request::Open>(r) ||
           std::holds_alternative<request::OpenPath>(r) || std::holds_alternative<request::Quit>(r);
}

bool recover_pending(const Files &files) {
    return std::holds_alternative<prompt::Recover>(files.prompt);
}

// The document in the file, or the status message that says why there is none.
MapLoadResult load_map_file(const fs::path &path, std::atomic<std::uint64_t> *progress) {
    auto text = read_map_text(path, progress);
    if (!text)
        return fmt::format("Cannot open {}: {}", path_display_name(path), text.error());
    auto doc = velbase::read_owned_map_document(std::move(*text));
    if (!doc)
        return fmt::format("{}: {}", path_display_name(path),
                           velbase::load_error_text(doc.error()));
    return std::move(*doc);
}

// The second half of opening, shared by the direct and the background route. On failure the
// current document stays and the path leaves the recent list; on success the document is replaced
// and counts as saved.
void finish_open(Files &files, const fs::path &path, MapLoadResult loaded, editor::Editor &editor,
                 viewport2d::PlanState &plan) {
    if (auto *error = std::get_if<std::string>(&loaded)) {
        set_message(files, std::move(*error), true);
        forget_recent(files, path);
        return;
    }
    remember_recent(files, path);
    velbase::MapDoc doc = std::get<velbase::MapDoc>(std::move(loaded));
    // Worked out before `doc` is moved away, and shown after the install so that the notice is the
    // last message set.
    std::optional<std::string> crossing = velbase::geom::self_crossing_notice(doc.buildings);
    install_document(files, std::move(doc), path, true, editor, plan);
    if (crossing)
        set_message(files, std::move(*crossing), true);
}

// Either loads at once, or starts a task and returns; `poll_map_load` then completes the work on a
// later frame. The current document remains installed until the load has succeeded.
void open_path(Files &files, const fs::path &path, editor::Editor &editor,
               viewport2d::PlanState &plan) {
    if (!files.load_in_background) {
        finish_open(files, path, load_map_file(path, nullptr), editor, plan);
        return;
    }
    auto load = std::make_shared<MapLoad>();
    load->path = path;
    std::error_code ec;
    load->size = fs::file_size(path, ec);
    // An unknown size is shown as 0 and does not stop the load; `read_map_text` reports the real
    // reason if the file cannot be read.
    if (ec)
        load->size = 0;
    MapLoad *running = load.get(); // the load outlives its task: it waits for it when dropped
    load->task.start([running] { return load_map_file(running->path, &running->bytes_read); });
    set_message(files, opening_text(path, 0, load->size), false);
    files.load = std::move(load);
}

} // namespace

// The common entry for file actions. With `check` set, a guarded request on a modified document is
// parked in a prompt and nothing else happens until `answer_prompt` resumes it. Callers pass false
// once the user has already decided, since asking again would loop.
void run_file_request(Files &files, FileRequest request, editor::Editor &editor,
                      viewport2d::PlanState &plan, bool check) {
    // Must come first: a value still being typed becomes part of the document here, so the
    // modified check sees it and a save includes it.
    pending_edit::commit_pending_edits(plan, editor);
    if (check && is_guarded(request) && document_modified(files, editor.history.revisions)) {
        files.prompt = prompt::UnsavedChanges{std::move(request)};
        return;
    }
    std::visit(
        [&](auto &r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, request::New>) {
                install_document(files, velbase::empty_map_document(), std::nullopt, true, editor,
                                 plan);
            } else if constexpr (std::is_same_v<R, request::Open>) {
                // Opening the dialog ends this request. The chosen path comes back through
                // `finish_dialog_result`, which does not ask about unsaved changes a second time.
                files.dialog = open_file_dialog(FileDialogKind::OpenMap, files.maps_folder, "");
            } else if constexpr (std::is_same_v<R, request::OpenPath>) {
                open_path(files, r.path, editor, plan);
            } else if constexpr (std::is_same_v<R, request::Save>) {
                if (files.current_path)
                    save_map_to(files, *files.current_path, editor);
                else
                    files.dialog = open_file_dialog(FileDialogKind::SaveMapAs, files.maps_folder,
                                                    map_display_name(files));
            } else if constexpr (std::is_same_v<R, request::SaveAs>) {
                files.dialog = open_file_dialog(FileDialogKind::SaveMapAs, files.maps_folder,
                                                map_display_name(files));
            } else if constexpr (std::is_same_v<R, request::ExportGltf>) {
                // Tested before the dialog opens, so the user does not pick a name for an export
                // that would be empty.
                if (velbase::geom::road_network_surfaces(editor.doc).empty())
                    set_message(files, "There is nothing to export yet: draw some roads first.",
                                true);
                else
                    files.dialog = open_file_dialog(FileDialogKind::ExportGltf, files.maps_folder,
                                                    map_display_name(files));
            } else if constexpr (std::is_same_v<R, request::Quit>) {
                // By this point the changes were saved, discarded or absent, so the copy has
                // served its purpose. `exit_requested` then keeps `autosave_tick` from writing a
                // new one.
                remove_autosave(files);
                files.exit_requested = true;
            }
        },
        request);
}

// Sizes are in units of 1024 * 1024 bytes with one decimal: 1572864 bytes read shows as 1.5.
std::string opening_text(const fs::path &path, std::uint64_t read, std::uint64_t size) {
    constexpr double mb = 1024.0 * 1024.0;
    return fmt::format("Opening {}… {:.1f} of {:.1f} MB", path_display_name(path), read / mb,
                       size / mb);
}

// Returns true while a load is still running. On the call that finds it finished, the result is
// installed or its error shown, and false lets queued requests run in the same frame.
bool poll_map_load(Files &files, editor::Editor &editor, viewport2d::PlanState &plan) {
    if (!files.load)
        return false;
    MapLoad &load = *files.load;
    std::optional<MapLoadResult> done = load.task.poll();
    if (!done) {
        std::string text = opening_text(load.path, load.bytes_read, load.size);
        // The message carries its time of setting, so it is replaced when the visible text changes
        // and not on every frame.
        if (!files.message || files.message->text != text)
            set_message(files, std::move(text), false);
        return true;
    }
    // Copied because `load` refers into the object that the next line destroys. The load is
    // cleared before `finish_open`, whose own message must not be erased by the reset.
    fs::path path = load.path;
    files.load.reset();
    files.message.reset();
    finish_open(files, path, std::move(*done), editor, plan);
    return false;
}

// Requests wait while a map is loading, so none acts on a document about to be replaced.
void run_queued_requests(Files &files, editor::Editor &editor, viewport2d::PlanState &plan) {
    if (poll_map_load(files, editor, plan))
        return;
    // The queue is taken out first because running a request can add to `files.requests`, as a
    // save with a parked action does. Such additions run on the next call.
    std::vector<FileRequest> queue = std::move(files.requests);
    files.requests.clear();
    for (FileRequest &r : queue)
        run_file_request(files, std::move(r), editor, plan, true);
}

namespace {

// Replaces the document and everything tied to the old one. `saved` says whether the content
// matches a file; recovery passes false there and also keeps the autosave record.
void install(Files &files, velbase::MapDoc doc, std::optional<fs::path> origin, bool saved,
             editor::Editor &editor, viewport2d::PlanState &plan, bool drop_autosave) {
    editor::set_document(editor, std::move(doc));
    // Read after `set_document`, so that the revisions belong to the new document.
    files.saved = saved ? std::optional(editor.history.revisions) : std::nullopt;
    // Must precede the move of `origin` below. A bare file name has no parent and leaves the maps
    // folder unchanged.
    if (origin && !origin->parent_path().empty())
        files.maps_folder = origin->parent_path();
    files.current_path = std::move(origin);
    if (drop_autosave)
        remove_autosave(files);
    viewport2d::reset_for_new_document(plan);
    files.document_replaced = true;
}

} // namespace

void install_document(Files &files, velbase::MapDoc doc, std::optional<fs::path> origin, bool saved,
                      editor::Editor &editor, viewport2d::PlanState &plan) {
    install(files, std::move(doc), std::move(origin), saved, editor, plan, true);
}

// On success this document becomes the saved one under `path`, and a parked action goes on. `path`
// may refer to `files.current_path` itself, as a plain Save passes it, so that field must not be
// cleared before the last use of `path`.
void save_map_to(Files &files, const fs::path &path, const editor::Editor &editor) {
    auto written = write_file_atomic(path, velbase::write_map_document(editor.doc));
    if (!written) {
        // A failed save drops the parked action: a quit or an open that waited for the save must
        // not go ahead and lose the changes.
        files.after_save.reset();
        set_message(files, written.error(), true);
        return;
    }
    set_message(files, fmt::format("Saved {}", path_display_name(path)), false);
    if (!path.parent_path().empty())
        files.maps_folder = path.parent_path();
    files.saved = editor.history.revisions;
    remember_recent(files, path);
    files.current_path = path;
    remove_autosave(files);
    if (files.after_save) {
        // Queued rather than run here, so it goes through the normal check, which passes because
        // the document now counts as saved.
        files.requests.push_back(std::move(*files.after_save));
        files.after_save.reset();
    }
}

// Kilobytes are rounded up, so 1 byte and 1024 bytes both show 1 KB and 1025 bytes show 2 KB.
// Adding the remainder test instead of 1023 avoids overflow near the top of the range.
std::string exported_message(const fs::path &path, std::uint64_t bytes) {
    constexpr std::uint64_t kilobyte = 1024;
    const std::uint64_t kb = bytes / kilobyte + (bytes % kilobyte != 0 ? 1 : 0);
    return fmt::format("Exported {} ({} KB)", path_display_name(path), kb);
}

namespace {

velbase::TextureSetImages read_texture_set(const fs::path &folder) {
    velbase::TextureSetImages out;
    // The base color decides whether the set is used at all; without it the other images are not
    // read.
    out.base_color = textures::jpeg_file(folder / "color.jpg");
    if (!out.base_color)
        return out;
    out.normal = textures::jpeg_file(folder / "normal.jpg");
    out.metallic_roughness = textures::roughness_png(folder / "rough.jpg");
    return out;
}

} // namespace

// Handed to `export_glb` as the source of images for a set name. A set without a folder gives an
// empty result.
velbase::TextureSetImages texture_set_files(std::string_view set) {
    std::optional<fs::path> folder = textures::texture_set_folder(set);
    if (!folder)
        return {};
    // Decoding and encoding the images is most of an export's time; the sets do not change
    // while the editor runs, so each folder is read once.
    static std::mutex guard;
    static std::map<fs::path, velbase::TextureSetImages> read;
    // Held during the reading too, so a second caller for the same folder waits for the first
    // result instead of decoding the images again. A folder that yielded no images is remembered
    // as well.
    std::lock_guard lock(guard);
    auto known = read.find(*folder);
    if (known == read.end())
        known = read.emplace(*folder, read_texture_set(*folder)).first;
    return known->second;
}

void export_glb_to(Files &files, const fs::path &path, const velbase::MapDoc &doc) {
    auto glb = velbase::export_glb(doc, texture_set_files);
    if (!glb) {
        set_message(files, glb.error(), true);
        return;
    }
    // Two levels of result: the outer one carries an error, the inner one is empty when the
    // document has nothing to export. The dialog's earlier test does not cover direct callers.
    if (!*glb) {
        set_message(files, "there is nothing to export yet: draw some roads first", true);
        return;
    }
    const std::vector<std::uint8_t> &bytes = **glb;
    auto written = write_file_atomic(
        path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    if (!written) {
        set_message(files, written.error(), true);
        return;
    }
    set_message(files, exported_message(path, bytes.size()), false);
    // the map itself is not saved by this: its path, saved copy and the recent list stay
    if (!path.parent_path().empty())
        files.maps_folder = path.parent_path();
}

// Called repeatedly with the current time; writes at most once per interval, and only when the
// document differs from both the saved file and the last autosave.
void autosave_tick(Files &files, const editor::Editor &editor, Clock::time_point now) {
    auto interval = std::chrono::seconds(autosave_interval());
    // The elapsed time is cut to whole seconds: with an interval of 30, 29.9 seconds is still too
    // early. An interval of 0 lets each tick through.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - files.last_autosave) < interval)
        return;
    // After a Quit the changes were saved or thrown away: no copy may come back before the end.
    if (recover_pending(files) || files.exit_requested)
        return;
    // Set before the write, so a failing disk is tried again after an interval and not on every
    // tick.
    files.last_autosave = now;
    const velbase::Revisions &now_at = editor.history.revisions;
    if (!document_modified(files, now_at)) {
        // The document matches its file again, so the copy written earlier in this session is out
        // of date.
        if (files.autosaved)
            remove_autosave(files);
        return;
    }
    if (files.autosaved == now_at)
        return;
    auto written = write_autosave(autosave_path(), editor.doc, files.current_path);
    if (written) {
        files.autosaved = now_at;
        return;
    }
    app::log_warning(fmt::format("autosave failed: {}", written.error()));
    set_message(files, fmt::format("Autosave failed: {}", written.error()), true);
}

// Deletes the record and forgets its revisions, so the next modified tick writes a fresh one.
// Failure to delete is ignored.
void remove_autosave(Files &files) {
    // Work still offered for recovery is never thrown away behind the user's back.
    if (recover_pending(files))
        return;
    fs::path path = autosave_path();
    std::error_code ec;
    // Looks at the disk when this session wrote nothing, because an earlier session may have left
    // a record. The link's own status is used, so a link with a missing target counts as present.
    if (!files.autosaved && !fs::exists(fs::symlink_status(path, ec)))
        return;
    fs::remove(path, ec);
    files.autosaved.reset();
}

void open_startup_map(Files &files, const std::vector<std::string> &args, editor::Editor &editor,
                      viewport2d::PlanState &plan) {
    // Starts at 1 because the first argument is the program's own name. Arguments that begin with
    // a dash are skipped and the first other one is opened; the autosave record is examined when
    // there is none.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i].empty() && args[i].front() == '-')
            continue;
        // Read as File > Open reads it: the window is up and keeps drawing meanwhile.
        run_file_request(files, request::OpenPath{fs::path(args[i])}, editor, plan, false);
        return;
    }
    auto text = read_map_text(autosave_path());
    if (!text)
        return;
    auto work = read_autosave_record(*text);
    // A record without roads is not worth a question, so it raises no prompt.
    if (work && !work->doc.polylines.empty())
        files.prompt = prompt::Recover{std::make_unique<UnsavedWork>(std::move(*work))};
}

void startup_files(Files &files, const std::vector<std::string> &args, editor::Editor &editor,
                   viewport2d::PlanState &plan) {
    // The list must be loaded before a map is opened, since a successful or failed open changes
    // the list and saves it.
    load_recent(files);
    open_startup_map(files, args, editor, plan);
}

// Acts on what the dialog reported this frame; a dialog still open changes nothing.
void finish_dialog_result(Files &files, FileDialogKind kind, const FileDialogResult &result,
                          editor::Editor &editor, viewport2d::PlanState &plan) {
    if (std::holds_alternative<dialog_result::Cancelled>(result)) {
        // Cancelling the Save As that stood before a quit or an open cancels that action too.
        // Otherwise a later, unrelated save would set it off.
        files.after_save.reset();
        return;
    }
    const auto *chosen = std::get_if<dialog_result::Chosen>(&result);
    if (!chosen)
        return;
    switch (kind) {
    case FileDialogKind::OpenMap:
        run_file_request(files, request::OpenPath{chosen->path}, editor, plan, false);
        break;
    case FileDialogKind::SaveMapAs:
        save_map_to(files, chosen->path, editor);
        break;
    case FileDialogKind::ExportGltf:
        export_glb_to(files, chosen->path, editor.doc);
        break;
    }
}

// [SECTION] Prompts

std::string unsaved_changes_text(const Files &files, const FileRequest &parked) {
    // The default wording serves both Open and OpenPath.
    const char *activity = "opening another map";
    if (std::holds_alternative<request::Quit>(parked))
        activity = "quitting";
    else if (std::holds_alternative<request::New>(parked))
        activity = "starting a new map";
    return fmt::format("“{}” has unsaved changes. Save them before {}?", map_display_name(files),
                       activity);
}

std::string recover_text(const UnsavedWork &work) {
    std::string where =
        work.origin ? fmt::format("“{}”", path_text(*work.origin)) : std::string("an untitled map");
    return fmt::format("The editor did not close properly last time. It kept a copy of unsaved "
                       "work on {} ({} roads).",
                       where, work.doc.polylines.size());
}

// Takes the prompt out and clears it before acting, then puts it back if the choice does not
// belong to it. Clearing first matters for recovery: `remove_autosave` refuses to delete while a
// Recover prompt is pending.
void answer_prompt(Files &files, PromptChoice choice, editor::Editor &editor,
                   viewport2d::PlanState &plan) {
    PendingPrompt taken = std::move(files.prompt);
    files.prompt = prompt::None{};
    if (auto *unsaved = std::get_if<prompt::UnsavedChanges>(&taken)) {
        switch (choice) {
        case PromptChoice::Escape:
        case PromptChoice::Cancel:
            return;
        case PromptChoice::Save:
            // Parked before the save starts, because a map with a path is saved within the next
            // call and `save_map_to` picks the action up there. An untitled map opens the Save As
            // dialog, and the action waits for its outcome.
            files.after_save = std::move(unsaved->parked);
            run_file_request(files, request::Save{}, editor, plan, false);
            return;
        case PromptChoice::Discard:
            run_file_request(files, std::move(unsaved->parked), editor, plan, false);
            return;
        default:
            files.prompt = std::move(taken);
            return;
        }
    }
    if (auto *recover = std::get_if<prompt::Recover>(&taken)) {
        if (choice == PromptChoice::Discard) {
            remove_autosave(files);
            return;
        }
        // Escape or Cancel does not dismiss recovery: the question stays until the user restores
        // or discards the work.
        if (choice != PromptChoice::Restore) {
            files.prompt = std::move(taken);
            return;
        }
        UnsavedWork work = std::move(*recover->work);
        // The record is rewritten in place, so a failed rewrite still leaves the old one.
        install(files, std::move(work.doc), std::move(work.origin), false, editor, plan, false);
        auto written = write_autosave(autosave_path(), editor.doc, files.current_path);
        if (written) {
            // Marks the record as current, so the next tick does not write the same content again.
            // After a failure the mark is not updated, and a later tick can try again.
            files.autosaved = editor.history.revisions;
            set_message(files, "Restored unsaved work from the last session.", false);
        } else {
            set_message(files,
                        fmt::format("Restored unsaved work from the last session, but it could not "
                                    "be kept on disk: {}",
                                    written.error()),
                        true);
        }
    }
}

// A dialog, a pending prompt or a running load is enough. A load counts until `poll_map_load` has
// taken its result.
bool modal_open(const Files &files) {
    // While a map is opened nothing edits the one it is to replace.
    return files.dialog.has_value() || !std::holds_alternative<prompt::None>(files.prompt) ||
           files.load != nullptr;
}

} // namespace velmark::files
