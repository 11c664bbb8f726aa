// The editor's own file chooser: its state, the folder listing and the name checks. The window
// itself is drawn by `show_file_dialog`; every decision it takes is a plain function here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velbase/geometry/util.h"
#include "velmark/app/input.h"

namespace velmark::files {

enum class FileDialogKind : std::uint8_t { OpenMap, SaveMapAs, ExportGltf };

const char *dialog_title(FileDialogKind kind);
const char *dialog_extension(FileDialogKind kind);
const char *dialog_confirm_label(FileDialogKind kind);

struct DialogEntry {
    std::string name; // shown, with unreadable bytes replaced
    bool is_folder = false;
    std::filesystem::path native; // the entry's own name as the folder gave it
    bool operator==(const DialogEntry &) const = default;
};

struct FileDialog {
    FileDialogKind kind = FileDialogKind::OpenMap;
    std::filesystem::path folder;
    std::string folder_text;
    std::string name;
    std::vector<DialogEntry> entries;
    std::optional<std::string> error;
    std::optional<std::filesystem::path> replace_path;
    bool focus_name = true;
};

namespace dialog_result {
struct StillOpen {};
struct Cancelled {};
struct Chosen {
    std::filesystem::path path;
};
} // namespace dialog_result
using FileDialogResult =
    std::variant<dialog_result::StillOpen, dialog_result::Cancelled, dialog_result::Chosen>;

// A path as text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path &p);

std::string with_extension(const std::string &name, const std::string &extension);
// Whether an entry is listed: not hidden, and a folder or a file of the extension.
bool folder_entry_filter(const std::string &name, bool is_folder, const std::string &extension);
velbase::Result<std::vector<DialogEntry>> list_folder(const std::filesystem::path &folder,
                                                      const std::string &extension);

FileDialog open_file_dialog(FileDialogKind kind, const std::filesystem::path &folder,
                            const std::string &name);
void refresh_file_list(FileDialog &dialog);
// Goes to another folder, or says why not; the typed name survives.
void move_dialog_to(FileDialog &dialog, const std::filesystem::path &target);
// The user confirmed the typed name: a chosen path, or the dialog shows why not (an error, or
// the question whether to replace an existing file).
std::optional<std::filesystem::path> confirm_name(FileDialog &dialog);

// Draws the dialog for this frame. Needs a GUI frame in progress.
FileDialogResult show_file_dialog(FileDialog &dialog, const app::InputRecord &input);

} // namespace velmark::files
