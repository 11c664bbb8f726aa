// The status bar: one line of short segments, each text made by a plain function of the state
// objects, and the toolkit layer that lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/clearance.h"
#include "velbase/geometry/plane.h"
#include "velmark/shell/files.h"

namespace velmark::app {
struct App;
}

namespace velmark::ui {

// The map's name, with "*" when its roads differ from the saved copy.
std::string status_map_name(const files::Files &files, const velbase::Revisions &now);
// "x 1.0  y -2.5 m", or "x –  y – m" without a cursor.
std::string cursor_text(const std::optional<velbase::Vec2> &cursor);
// "{} polylines", then "· {} buildings" and "· {} ground" when there are any.
std::vector<std::string> count_texts(const velbase::MapDoc &doc);
// The pass-overs with less room than a road needs; exactly the required room is enough.
std::size_t low_clearance_count(const std::vector<velbase::geom::LowClearance> &records);
std::string low_clearance_text(std::size_t count);
std::string low_clearance_hover();
std::string bridge_in_hill_text(std::size_t count);
// The badge over the builder's notes of what it capped or left out, which its hover lists.
std::string left_out_text(std::size_t count);
inline constexpr const char *bridge_in_hill_hover =
    "The land rises to the underside of a bridge deck there: raise the bridge, lower the land, "
    "or use a tunnel.";
std::string selected_text(std::size_t roads);
std::string drawing_text(std::size_t points);
// "{} intersection{}", then "· {} merged by width" when there are overlaps.
std::vector<std::string> intersection_texts(std::size_t points, std::size_t overlaps);
std::string snap_text(bool snap, double grid_step);
std::string zoom_text(double scale);
std::string build_text(std::optional<float> last_ms, bool running, std::uint64_t triangles);
// Shown while fewer than eight whole seconds have passed since it was set; a time that cannot
// be measured (the clock behind the message) shows it too.
bool message_visible(const files::StatusMessage &m, files::Clock::time_point now);

// What the bar showed of the status message: the text, cut to the room left when it had to be
// (the whole text is then the hover text).
struct StatusShown {
    std::string message;
    bool message_cut = false;
};
// The bar's content, in one row of the "status" region.
StatusShown status_bar(app::App &app);

} // namespace velmark::ui
