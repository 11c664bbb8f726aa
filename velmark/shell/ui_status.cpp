// The status bar's texts and its row.
#include "velmark/shell/ui_status.h"

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "velmark/kit/widgets.h"
#include "velmark/paint/painter.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_theme.h"

namespace velmark::ui {

// [SECTION] Texts

std::string status_map_name(const files::Files &files, const velbase::Revisions &now) {
    return files::map_display_name(files) + (files::document_modified(files, now) ? "*" : "");
}

std::string cursor_text(const std::optional<velbase::Vec2> &cursor) {
    if (!cursor)
        return "x –  y – m";
    // Rounded to one decimal: -2.54 shows as -2.5, and a value just below zero such as -0.04 as
    // -0.0.
    return fmt::format("x {:.1f}  y {:.1f} m", cursor->x, cursor->y);
}

std::vector<std::string> count_texts(const velbase::MapDoc &doc) {
    // The polyline count is present even at zero, so the list is never empty. The later entries
    // carry their own "·" because status_bar puts no separator between them.
    std::vector<std::string> out{fmt::format("{} polylines", doc.polylines.size())};
    if (!doc.buildings.empty())
        out.push_back(fmt::format("· {} buildings", doc.buildings.size()));
    if (!doc.grounds.empty())
        out.push_back(fmt::format("· {} ground", doc.grounds.size()));
    return out;
}

std::size_t low_clearance_count(const std::vector<velbase::geom::LowClearance> &records) {
    // A hair below the required room, so that a deck built exactly at it is not flagged.
    constexpr double limit = velbase::geom::kRequiredRoom - 1e-9;
    std::size_t n = 0;
    // Adds the comparison as 0 or 1. A room 0.01 short of the requirement counts; one short by
    // 1e-10 falls within the tolerance and does not.
    for (const velbase::geom::LowClearance &c : records)
        n += c.room < limit;
    return n;
}

std::string low_clearance_text(std::size_t count) {
    return fmt::format("{} low clearance", count);
}

std::string low_clearance_hover() {
    return fmt::format("A road passes over another with less than {:.1f} m of room.",
                       velbase::geom::kRequiredRoom);
}

std::string left_out_text(std::size_t count) {
    return count == 1 ? "1 building part left out"
                      : fmt::format("{} building parts left out", count);
}

std::string bridge_in_hill_text(std::size_t count) {
    return fmt::format("{} bridge in a hill", count);
}

std::string selected_text(std::size_t roads) {
    return fmt::format("{} selected", roads);
}

std::string drawing_text(std::size_t points) {
    return fmt::format("drawing: {} points", points);
}

std::vector<std::string> intersection_texts(std::size_t points, std::size_t overlaps) {
    // Only 1 takes the singular: 0 gives "0 intersections".
    std::vector<std::string> out{fmt::format("{} intersection{}", points, points == 1 ? "" : "s")};
    if (overlaps > 0)
        out.push_back(fmt::format("· {} merged by width", overlaps));
    return out;
}

std::string snap_text(bool snap, double grid_step) {
    return fmt::format("snap {} ({} m)", snap ? "on" : "off", grid_step);
}

std::string zoom_text(double scale) {
    // A scale of 12 is 100%, so 6 shows as 50% and 18 as 150%.
    return fmt::format("zoom {:.0f}%", scale / 12.0 * 100.0);
}

// Without a last time the text depends on running alone. With one, a running build still shows the
// previous time, 12.34 as "(last 12.3 ms)", and leaves out the triangles; they appear once no
// build is running.
std::string build_text(std::optional<float> last_ms, bool running, std::uint64_t triangles) {
    if (!last_ms)
        return running ? "3D rebuilding…" : "3D: nothing to build";
    if (running)
        return fmt::format("3D rebuilding… (last {:.1f} ms)", *last_ms);
    return fmt::format("3D rebuild {:.1f} ms · {} triangles", *last_ms, triangles);
}

bool message_visible(const files::StatusMessage &m, files::Clock::time_point now) {
    return now - m.shown_at < files::message_lifetime;
}

// [SECTION] The row

namespace {

// A long message's hover text wraps at this many font sizes.
constexpr float message_hover_ems = 40;

// The palette is premultiplied but the toolkit blends with straight alpha; passed on unconverted,
// a translucent colour would come out too dark.
ImU32 straight(std::uint32_t premultiplied) {
    return paint::to_straight(premultiplied);
}

// Places the row's items: a plain label keeps the toolkit's spacing from the one before, a
// separator sits in the middle of a 6-point gap between its neighbours.
struct Row {
    // The first item must not call SameLine, which would join it to whatever was drawn before the
    // row.
    bool first = true;
    // Set by a separator and used up by the next place(): the separator's own width already holds
    // the gap, so the toolkit's spacing must not be added to it.
    bool tight = false;

    void place() {
        // A spacing of -1 asks for the toolkit's own, 8 points under apply_theme. SameLine acts on
        // the item drawn next, so place() has to come before the item.
        if (!first)
            ImGui::SameLine(0, tight ? 0.f : -1.f);
        first = false;
        tight = false;
    }
    void separator() {
        if (!first)
            ImGui::SameLine(0, 0);
        first = false;
        // Read before Dummy, which moves the cursor on. From x = 100 the Dummy takes up 100 to 106
        // and the line stands at 103. Drawing into the draw list reserves no room by itself, hence
        // the Dummy.
        ImVec2 at = ImGui::GetCursorScreenPos();
        float h = ImGui::GetTextLineHeight();
        ImGui::Dummy(ImVec2(6, h));
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 3, at.y), ImVec2(at.x + 3, at.y + h),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
        tight = true;
    }
    void label(const std::string &text, std::uint32_t c) {
        place();
        ImGui::PushStyleColor(ImGuiCol_Text, straight(c));
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopStyleColor();
    }
    void weak(const std::string &text) { label(text, colour::weak_text); }
};

} // namespace

// Draws the row from left to right, with the spacing state kept in Row. Badges are not drawn
// through Row::label, so each needs its own place() first. The selection, drawing and message
// segments bring their separator with them, so that leaving one out does not leave two separators
// side by side.
StatusShown status_bar(app::App &app) {
    const auto &doc = app.editor.doc;
    const auto &plan = app.plan;
    Row row;
    // The font must be in force while the label is drawn, and popped before the separator, whose
    // height follows the current font.
    ImGui::PushFont(fonts().bold);
    row.label(status_map_name(app.files, app.editor.history.revisions), colour::white);
    ImGui::PopFont();
    row.separator();
    row.weak(cursor_text(plan.cursor));
    row.separator();
    for (const std::string &t : count_texts(doc))
        row.weak(t);
    if (std::size_t n = low_clearance_count(app.rebuild.low_clearances)) {
        row.place();
        if (widgets::show_badge(colour::warning, low_clearance_text(n)))
            ImGui::SetTooltip("%s", low_clearance_hover().c_str());
    }
    if (std::size_t n = app.rebuild.bridges_in_hills.size()) {
        row.place();
        if (widgets::show_badge(colour::warning, bridge_in_hill_text(n)))
            ImGui::SetTooltip("%s", bridge_in_hill_hover);
    }
    if (const auto &left = app.rebuild.buildings_left_out; !left.empty()) {
        row.place();
        if (widgets::show_badge(colour::warning, left_out_text(left.size()))) {
            std::string lines;
            // The break goes in front of each note but the first, so "a" and "b" give two lines
            // with no empty one at the end.
            for (const std::string &l : left)
                lines += (lines.empty() ? "" : "\n") + l;
            ImGui::SetTooltip("%s", lines.c_str());
        }
    }
    if (!plan.roads.empty()) {
        row.separator();
        row.weak(selected_text(plan.roads.size()));
    }
    if (!plan.road_draft.empty()) {
        row.separator();
        row.weak(drawing_text(plan.road_draft.size()));
    }
    row.separator();
    for (const std::string &t : intersection_texts(app.intersections.junction_points.size(),
                                                   app.intersections.strip_overlaps.size()))
        row.weak(t);
    row.separator();
    row.weak(snap_text(plan.snap, plan.grid_step));
    row.separator();
    row.weak(zoom_text(plan.scale));
    row.separator();
    row.weak(build_text(app.rebuild.last_ms, app.rebuild.building, app.rebuild.triangle_count));
    // Stays empty and uncut when no message is current, which is how the caller sees that none was
    // shown.
    StatusShown shown;
    if (const auto &m = app.files.message; m && message_visible(*m, files::Clock::now())) {
        row.separator();
        // Must come before the room is measured: it moves the cursor back onto the row, so that
        // the width left is what remains after the other segments. On a row already too long that
        // width can be negative, and it is then taken as zero.
        row.place();
        // A message longer than the room left is cut with "…" and shown whole on hover.
        float room = std::max(ImGui::GetContentRegionAvail().x, 0.f);
        ImFont *font = ImGui::GetFont();
        float size = ImGui::GetFontSize();
        // Measures with the font and size the message is drawn in, and without wrapping, so the
        // cut matches the screen. The end pointer is passed because a string_view need not end in
        // a null character.
        shown.message = paint::fit_with_ellipsis(m->text, room, [font, size](std::string_view t) {
            return font->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).x;
        });
        shown.message_cut = shown.message != m->text;
        ImGui::PushStyleColor(ImGuiCol_Text, straight(m->is_error ? colour::error : colour::ok));
        ImGui::TextUnformatted(shown.message.c_str());
        ImGui::PopStyleColor();
        if (shown.message_cut && ImGui::IsItemHovered()) {
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * message_hover_ems);
            ImGui::SetTooltip("%s", m->text.c_str());
            ImGui::PopTextWrapPos();
        }
    }
    return shown;
}

} // namespace velmark::ui
