// The `Files` state object and every file action: the data folder, the safe write, the recent
// list, the autosave record, the modified test, the queued requests, the prompts and start-up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/util.h"
#include "velbase/scene/gltf.h"
#include "velmark/app/background_task.h"
#include "velmark/editor/editor.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/shell/file_dialog.h"

namespace velmark::files {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace request {
struct New {};
struct Open {};
struct OpenPath {
    fs::path path;
};
struct Save {};
struct SaveAs {};
struct ExportGltf {};
struct Quit {};
} // namespace request
using FileRequest = std::variant<request::New, request::Open, request::OpenPath, request::Save,
                                 request::SaveAs, request::ExportGltf, request::Quit>;

// The document found in the autosave record and the map it belonged to.
struct UnsavedWork {
    velbase::MapDoc doc;
    std::optional<fs::path> origin;
};

namespace prompt {
struct None {};
struct Recover {
    std::unique_ptr<UnsavedWork> work;
};
struct UnsavedChanges {
    FileRequest parked;
};
} // namespace prompt
using PendingPrompt = std::variant<prompt::None, prompt::Recover, prompt::UnsavedChanges>;

struct StatusMessage {
    std::string text;
    Clock::time_point shown_at;
    bool is_error = false;
};

// A status message stays on screen this long.
inline constexpr std::chrono::seconds message_lifetime{8};
inline constexpr std::size_t recent_limit = 10;
// Larger map files are refused before they are read: no real map comes near this.
inline constexpr std::uintmax_t max_map_bytes = 512ull * 1024 * 1024;

// A map file being read and parsed off the frame: the document, or the status message that
// says why there is none.
using MapLoadResult = std::variant<velbase::MapDoc, std::string>;
struct MapLoad {
    fs::path path;
    std::uint64_t size = 0;
    std::atomic<std::uint64_t> bytes_read{0};
    app::BackgroundTask<MapLoadResult> task;
};

struct Files {
    // The document's revisions at the last New, open or save; the modified test compares with
    // them. None after a restore of unsaved work, which stays modified until it is saved.
    std::optional<velbase::Revisions> saved = velbase::Revisions{};
    // The revisions the last autosave wrote; none while no autosave copy is held.
    std::optional<velbase::Revisions> autosaved;
    fs::path maps_folder;
    std::vector<fs::path> recent;
    std::vector<FileRequest> requests;
    std::optional<fs::path> current_path;
    std::optional<FileDialog> dialog;
    std::optional<StatusMessage> message;
    std::optional<FileRequest> after_save;
    PendingPrompt prompt;
    Clock::time_point last_autosave;
    bool recent_loaded = false;
    bool exit_requested = false;
    bool document_replaced = false;
    // Opening a map reads it off the frame; without this it is read within the request.
    bool load_in_background = false;
    std::shared_ptr<MapLoad> load; // the map being opened
};

Files default_files();

// [SECTION] Folders, names and the title
fs::path data_folder();
std::string path_display_name(const fs::path &p);
std::string map_display_name(const Files &files);
// The document at these revisions is not the one last opened or saved.
bool document_modified(const Files &files, const velbase::Revisions &now);
std::string window_title(const Files &files, const velbase::Revisions &now);
bool same_path(const fs::path &a, const fs::path &b);

// [SECTION] Safe writing
// Writes through a fresh temporary file beside the target, flushed to disk, then renamed over
// it. Gives "Cannot create {}: {}", "Cannot write {}: {}" or "Cannot replace {}: {}".
velbase::Result<std::monostate> write_file_atomic(const fs::path &path, std::string_view bytes);

// [SECTION] The recent list
std::string format_recent_list(const std::vector<fs::path> &paths);
std::vector<fs::path> parse_recent_list(std::string_view text);
void load_recent(Files &files);
void save_recent(const Files &files);
void remember_recent(Files &files, const fs::path &path);
void forget_recent(Files &files, const fs::path &path);
std::vector<fs::path> existing_recent_maps(const Files &files);

// [SECTION] The autosave record
std::string autosave_record_text(const velbase::MapDoc &doc, const std::optional<fs::path> &origin);
velbase::Result<std::monostate> write_autosave(const fs::path &path, const velbase::MapDoc &doc,
                                               const std::optional<fs::path> &origin);
std::optional<UnsavedWork> read_autosave_record(std::string_view text);
// The interval from VELMARK_AUTOSAVE_SECS: "+" and decimal digits only, else 30.
std::uint64_t parse_autosave_secs(const char *value);
std::uint64_t autosave_interval();

// [SECTION] File actions
void set_message(Files &files, std::string text, bool is_error);
// The map file's bytes as UTF-8 text, refusing folders and oversized files first; the count of
// bytes read so far goes to `progress` as it grows.
velbase::Result<std::string> read_map_text(const fs::path &path,
                                           std::atomic<std::uint64_t> *progress = nullptr);
// "Opening {name}… {read} of {size} MB" while a map is read off the frame.
std::string opening_text(const fs::path &path, std::uint64_t read, std::uint64_t size);
// Takes a finished background load into the editor, or says how far it has come. Gives whether
// a load still runs: the queued requests wait for it.
bool poll_map_load(Files &files, editor::Editor &editor, viewport2d::PlanState &plan);
void run_file_request(Files &files, FileRequest request, editor::Editor &editor,
                      viewport2d::PlanState &plan, bool check);
void run_queued_requests(Files &files, editor::Editor &editor, viewport2d::PlanState &plan);
// `saved`: the document is the one stored at `origin` (or a new map).
void install_document(Files &files, velbase::MapDoc doc, std::optional<fs::path> origin, bool saved,
                      editor::Editor &editor, viewport2d::PlanState &plan);
void save_map_to(Files &files, const fs::path &path, const editor::Editor &editor);
// "Exported {} ({} KB)" with the size in kilobytes rounded up.
std::string exported_message(const fs::path &path, std::uint64_t bytes);
// A texture set's files as the export embeds them: colour and normal JPEG bytes as stored,
// roughness re-encoded as PNG (0, red, 255, 255). No images at all when the name is refused, no
// assets folder is found or "color.jpg" is not a readable JPEG. Each set is read once.
velbase::TextureSetImages texture_set_files(std::string_view set);
// Builds the whole scene and writes it as GLB; the map's own file state is left as it was.
void export_glb_to(Files &files, const fs::path &path, const velbase::MapDoc &doc);
void autosave_tick(Files &files, const editor::Editor &editor, Clock::time_point now);
void remove_autosave(Files &files);
void open_startup_map(Files &files, const std::vector<std::string> &args, editor::Editor &editor,
                      viewport2d::PlanState &plan);
void startup_files(Files &files, const std::vector<std::string> &args, editor::Editor &editor,
                   viewport2d::PlanState &plan);
// What the file dialog's result leads to, once it is decided.
void finish_dialog_result(Files &files, FileDialogKind kind, const FileDialogResult &result,
                          editor::Editor &editor, viewport2d::PlanState &plan);

// [SECTION] Prompts
enum class PromptChoice : std::uint8_t { Nothing, Save, Discard, Cancel, Restore, Escape };
std::string unsaved_changes_text(const Files &files, const FileRequest &parked);
std::string recover_text(const UnsavedWork &work);
// Acts on the pending prompt's answer in this frame.
void answer_prompt(Files &files, PromptChoice choice, editor::Editor &editor,
                   viewport2d::PlanState &plan);
bool modal_open(const Files &files);

} // namespace velmark::files
