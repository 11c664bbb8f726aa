// The file dialog: the listing, the moves between folders and the name checks, then the window.
#include "velmark/shell/file_dialog.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

namespace velmark::files {

namespace fs = std::filesystem;

namespace {

// Lets the user walk through folders and settle on one file path, over a FileDialog that the
// caller keeps between frames. open_file_dialog fills it, and show_file_dialog draws it each
// frame, noting a requested move or confirmation while drawing. After the window is closed for the
// frame, move_dialog_to changes folder and lists it again, and confirm_name checks the name. A
// save onto something that exists is not returned at once: it sets replace_path, which turns the
// name field into a question. Entries carry both a shown text and their native name, because the
// text may not convert back.
struct KindInfo {
    const char *title;
    const char *extension;
    const char *confirm;
};

// info() indexes this table by the enumerator's value, so the rows must stand in the order of
// FileDialogKind, and a new kind needs its row at the matching place. Extensions are written
// without the dot, which the suffix code adds.
constexpr KindInfo kind_info[] = {
    {"Open map", "json", "Open"},
    {"Save map as", "json", "Save"},
    {"Export glTF", "glb", "Export"},
};

const KindInfo &info(FileDialogKind kind) {
    return kind_info[static_cast<int>(kind)];
}

// Changes ASCII letters only. The bytes of other UTF-8 characters pass through untouched, so the
// text stays valid, but accented capitals and small letters remain different.
std::string lower_ascii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// "  a b \n" has its first kept character at 2 and its last at 4, giving "a b". Text of nothing
// but white space gives an empty string, which confirm_name reports as a missing name.
std::string trim(const std::string &s) {
    const char *space = " \t\r\n\f\v";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return "";
    auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

// The error code form makes a missing or unreadable path answer false instead of throwing.
bool is_existing_folder(const fs::path &p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

} // namespace

const char *dialog_title(FileDialogKind kind) {
    return info(kind).title;
}
const char *dialog_extension(FileDialogKind kind) {
    return info(kind).extension;
}
const char *dialog_confirm_label(FileDialogKind kind) {
    return info(kind).confirm;
}

std::string path_text(const fs::path &p) {
    const std::string &raw = p.native();
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        char32_t cp;
        // A length of 0 marks a byte that does not start a valid sequence. It becomes one U+FFFD
        // and decoding resumes at the next byte, so a, 0xFF, b is shown as a, U+FFFD, b. The
        // original byte is lost, so the result is for display and not for opening files.
        std::size_t n = velbase::decode_utf8(raw, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(raw, i, n);
            i += n;
        }
    }
    return out;
}

// The ending is compared without regard to ASCII case: for json, "Town.JSON" stays as it is,
// "town" becomes "town.json" and "town.bak" becomes "town.bak.json". The length test comes first
// because the unsigned subtraction would wrap for names shorter than the suffix.
std::string with_extension(const std::string &name, const std::string &extension) {
    std::string suffix = "." + extension;
    std::string lower = lower_ascii(name);
    if (lower.size() >= suffix.size() &&
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name;
    return name + suffix;
}

bool folder_entry_filter(const std::string &name, bool is_folder, const std::string &extension) {
    // The dot rule stands before the folder rule, so hidden folders are left out too, as is a file
    // named just ".json".
    if (name.empty() || name.front() == '.')
        return false;
    if (is_folder)
        return true;
    std::string suffix = "." + extension;
    std::string lower = lower_ascii(name);
    return lower.size() >= suffix.size() &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
}

velbase::Result<std::vector<DialogEntry>> list_folder(const fs::path &folder,
                                                      const std::string &extension) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return velbase::failure(fmt::format("Cannot read {}: {}", path_text(folder), ec.message()));
    std::vector<DialogEntry> entries;
    // An error while stepping ends the loop and keeps the entries read so far. Only a folder that
    // cannot be opened at all is reported as a failure.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry &e = *it;
        // Kept apart from ec so that an entry whose type cannot be read does not end the listing;
        // it is then treated as a file.
        std::error_code type_ec;
        // A link counts as a folder when its target is one; a broken link is a plain entry.
        bool is_folder = e.is_directory(type_ec);
        std::string name = path_text(e.path().filename());
        if (!folder_entry_filter(name, is_folder, extension))
            continue;
        entries.push_back({name, is_folder, e.path().filename()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DialogEntry &a, const DialogEntry &b) {
                         // Folders come first, then names without regard to ASCII case. Names that
                         // differ only in case compare equal, and the stable sort leaves them in
                         // the order the folder gave.
                         if (a.is_folder != b.is_folder)
                             return a.is_folder;
                         return lower_ascii(a.name) < lower_ascii(b.name);
                     });
    return entries;
}

// Success clears the error, so a message meant to be seen must be set after this call. Failure
// empties the list, so rows of the previous folder cannot be picked under the new one.
void refresh_file_list(FileDialog &dialog) {
    auto listed = list_folder(dialog.folder, dialog_extension(dialog.kind));
    if (listed) {
        dialog.entries = std::move(*listed);
        dialog.error.reset();
    } else {
        dialog.entries.clear();
        dialog.error = listed.error();
    }
}

FileDialog open_file_dialog(FileDialogKind kind, const fs::path &folder, const std::string &name) {
    FileDialog d;
    d.kind = kind;
    const char *home = std::getenv("HOME");
    // The given folder is tried first, then the home folder, then the current directory, so the
    // dialog opens even when the remembered folder has gone.
    if (is_existing_folder(folder))
        d.folder = folder;
    else if (home && is_existing_folder(home))
        d.folder = home;
    else
        d.folder = ".";
    d.folder_text = path_text(d.folder);
    // Saving starts with a suggested name, so "town" becomes "town.glb" for an export. Opening
    // leaves the field empty.
    if (kind != FileDialogKind::OpenMap)
        d.name = with_extension(name, dialog_extension(kind));
    d.focus_name = true;
    refresh_file_list(d);
    return d;
}

void move_dialog_to(FileDialog &dialog, const fs::path &target) {
    std::error_code ec;
    // Resolves links and ".." so that repeated moves up do not pile up in the shown path. It fails
    // for a path that does not exist; the target is then kept as given, for the message below.
    fs::path canonical = fs::canonical(target, ec);
    fs::path to = ec ? target : canonical;
    // On failure the dialog stays in its folder with its list intact, and only the error changes.
    if (!is_existing_folder(to)) {
        dialog.error = fmt::format("{} is not a folder.", path_text(to));
        return;
    }
    dialog.folder = to;
    dialog.folder_text = path_text(to);
    // A pending question names a file in the folder being left, so it is withdrawn.
    dialog.replace_path.reset();
    refresh_file_list(dialog);
}

// Returns a path only when it can be used at once. Otherwise it leaves either an error or a
// replace question in the dialog for the next frame to show.
std::optional<fs::path> confirm_name(FileDialog &dialog) {
    std::string name = trim(dialog.name);
    if (name.empty()) {
        dialog.error = "Type a file name.";
        return std::nullopt;
    }
    // The length 3 is given because the set contains a zero byte, at which a plain C string would
    // end.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos || name == "." ||
        name == "..") {
        dialog.error = "A file name cannot contain slashes.";
        return std::nullopt;
    }
    std::string full = with_extension(name, dialog_extension(dialog.kind));
    // A listed entry keeps the bytes its folder gave it, even where the shown name replaced some.
    fs::path leaf = full;
    for (const DialogEntry &e : dialog.entries)
        if (!e.is_folder && e.name == full)
            leaf = e.native;
    fs::path path = dialog.folder / leaf;
    std::error_code ec;
    // Looks at the link itself and not its target, so a broken link counts as existing and a save
    // asks before replacing it.
    bool exists = fs::exists(fs::symlink_status(path, ec));
    if (dialog.kind == FileDialogKind::OpenMap) {
        // Opening follows links instead, so a broken link is reported as missing.
        if (fs::exists(path, ec))
            return path;
        dialog.error = fmt::format("{} does not exist.", path_text(path));
        return std::nullopt;
    }
    if (!exists)
        return path;
    dialog.replace_path = path;
    return std::nullopt;
}

// [SECTION] The window

namespace {

constexpr ImU32 folder_colour = IM_COL32(0x82, 0xB4, 0xFF, 0xFF);
const ImVec4 question_colour{0xFF / 255.f, 0xB4 / 255.f, 0x54 / 255.f, 1};
const ImVec4 error_colour{0xFF / 255.f, 0x6E / 255.f, 0x6E / 255.f, 1};
constexpr float listing_max_height = 260;

// Enter pressed as the last active text field lets go of the focus.
bool entered_on_leave(const app::InputRecord &input) {
    return ImGui::IsItemDeactivated() && (app::key_pressed(input, app::key::Enter) ||
                                          app::key_pressed(input, app::key::KeypadEnter));
}

// The second click of a double click landed on the last item, where nothing covers it.
bool double_clicked_here(const app::InputRecord &input) {
    if (!ImGui::IsItemHovered())
        return false;
    ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    // The far edges are excluded, so a click on the border of two touching rows belongs to one of
    // them only.
    for (const app::Click &c : input.clicks)
        if (c.button == 0 && c.count >= 2 && c.x >= lo.x && c.x < hi.x && c.y >= lo.y && c.y < hi.y)
            return true;
    return false;
}

} // namespace

FileDialogResult show_file_dialog(FileDialog &dialog, const app::InputRecord &input) {
    if (app::key_pressed(input, app::key::Escape))
        return dialog_result::Cancelled{};
    FileDialogResult result = dialog_result::StillOpen{};
    // Moves and confirmations are carried out after the window ends, because a move replaces
    // dialog.entries while the listing loop still holds a reference into it.
    std::optional<fs::path> move_to;
    bool confirmed = false;

    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 430), ImGuiCond_FirstUseEver);
    // ImGui takes the window's identity from the part from ### on, so position and size are shared
    // by the three kinds although their titles differ.
    std::string title = fmt::format("{}###file_dialog", dialog_title(dialog.kind));
    if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse)) {
        if (ImGui::Button("Up"))
            move_to = dialog.folder / ".."; // made canonical: a root stays where it is
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Parent folder");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText("##folder", &dialog.folder_text);
        if (entered_on_leave(input))
            move_to = fs::path(trim(dialog.folder_text));
        ImGui::Separator();

        ImGui::BeginChild("listing", ImVec2(0, listing_max_height), false);
        if (dialog.entries.empty())
            ImGui::TextUnformatted(
                fmt::format("(no .{} files here)", dialog_extension(dialog.kind)).c_str());
        for (std::size_t i = 0; i < dialog.entries.size(); ++i) {
            const DialogEntry &e = dialog.entries[i];
            // The index serves as the ID because two entries can show the same text once bad bytes
            // have been replaced.
            ImGui::PushID(int(i));
            if (e.is_folder) {
                ImGui::PushStyleColor(ImGuiCol_Text, folder_colour);
                bool hit = ImGui::Selectable(fmt::format("{}/", e.name).c_str(), false);
                ImGui::PopStyleColor();
                if (hit)
                    move_to = dialog.folder / e.native;
            } else {
                bool picked = ImGui::Selectable(e.name.c_str(), e.name == dialog.name);
                // The record's double click, not the toolkit's press: the toolkit sees a
                // release a frame late when press and release came in one frame.
                bool opened = double_clicked_here(input);
                // One click only fills in the name; a double click also confirms it. On an
                // existing file in a save dialog, that leads to the replace question.
                if (picked || opened) {
                    dialog.name = e.name;
                    dialog.replace_path.reset();
                    confirmed = confirmed || opened;
                }
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::Separator();

        if (!dialog.replace_path) {
            ImGui::TextUnformatted("File name:");
            ImGui::SameLine();
            // The focus is asked for once. Asking in each frame would pull the keyboard back from
            // the folder field.
            if (dialog.focus_name) {
                ImGui::SetKeyboardFocusHere();
                dialog.focus_name = false;
            }
            ImGui::SetNextItemWidth(-1);
            if (ImGui::InputText("##name", &dialog.name)) {
                dialog.error.reset();
                dialog.replace_path.reset();
            }
            if (entered_on_leave(input))
                confirmed = true;
            if (ImGui::Button(dialog_confirm_label(dialog.kind)))
                confirmed = true;
            ImGui::SameLine();
            if (ImGui::Button("Cancel"))
                result = dialog_result::Cancelled{};
        } else {
            // The text goes through "%s" so that a percent sign in a file name is not read as a
            // format.
            ImGui::TextColored(question_colour, "%s",
                               fmt::format("{} already exists. Replace it?",
                                           path_text(dialog.replace_path->filename()))
                                   .c_str());
            // Returns the path confirm_name stored, without checking it again, since the question
            // was about exactly that path.
            if (ImGui::Button("Replace"))
                result = dialog_result::Chosen{*dialog.replace_path};
            ImGui::SameLine();
            if (ImGui::Button("Back"))
                dialog.replace_path.reset();
        }
        if (dialog.error)
            ImGui::TextColored(error_colour, "%s", dialog.error->c_str());
    }
    ImGui::End();

    // The move comes first because it clears the error when the listing succeeds; an error set by
    // confirm_name afterwards stays visible.
    if (move_to)
        move_dialog_to(dialog, *move_to);
    // A result already set by Cancel or Replace in this frame stands, and the name is then not
    // checked.
    if (confirmed && std::holds_alternative<dialog_result::StillOpen>(result))
        if (auto chosen = confirm_name(dialog))
            result = dialog_result::Chosen{*chosen};
    return result;
}

} // namespace velmark::files
