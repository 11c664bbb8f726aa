// The wall finish editor: the style of a wall's bands, where they split and the materials of
// the bands. It edits a `WallLook` in place and says whether it changed; what the change
// becomes in the document is its caller's business (the building card, the room section).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/mesh.h"
#include "velmark/kit/widgets.h"

namespace velmark::wall_finish_ui {

using velbase::WallLook;
using velbase::WallStyle;
using velbase::geom::SurfaceKind;
using widgets::RowResponse;

// [SECTION] Styles

struct WallStyleEntry {
    const char *label;
    WallStyle style;
    const char *hover;
    double split;           // on choosing it
    const char *first_row;  // the first band's material row
    const char *second_row; // nullptr: the style has one band
};
inline constexpr std::array<WallStyleEntry, 4> wall_styles{{
    {"Plain", WallStyle::Plain, "One material from floor to ceiling", 0.6, "Wall", nullptr},
    {"Two-tone", WallStyle::TwoTone,
     "A bigger lower part and a smaller upper part, each its own material", 0.6, "Lower part",
     "Upper part"},
    {"Trim", WallStyle::Trim, "Skirting at the foot and a cornice at the top, in a second material",
     0.6, "Wall", "Trim"},
    {"Glass top", WallStyle::GlassTop, "Solid below, glass above", 0.35, "Lower part", "Glass"},
}};

const WallStyleEntry &wall_style_entry(WallStyle style);

// A style picked: a different one takes its starting split; the same one changes nothing.
void choose_wall_style(WallLook &look, WallStyle style);

// "Split at" is shown for the styles that split the wall.
bool shows_split(WallStyle style);
inline constexpr double split_least_percent = 15, split_most_percent = 85;
// A typed or dragged percentage as a split, within 15 % to 85 %; not a number keeps `split`.
double split_from_percent(double percent, double split);

// One material row of the editor: its label, the band (0 `lower`, 1 `upper`) and the look of
// a band without a material.
struct MaterialRow {
    std::string_view label; // compared by its text, wherever the literal lives
    std::size_t part;
    SurfaceKind default_look;
    bool operator==(const MaterialRow &) const = default;
};
// The rows a style offers for a wall of surface kind `wall`; the first one only with
// `first_row`.
std::vector<MaterialRow> material_rows(WallStyle style, SurfaceKind wall, bool first_row);

// What the editor reports: a field that is not a number counts as changed.
bool wall_look_changed(const WallLook &before, const WallLook &after);

// [SECTION] Row events

enum class WallRow : std::uint8_t { Style, Split, Material };

// What one row did in one frame: for Style the style's byte, for Split the percentage, for
// Material the band in `value` and the choice (none: the default look) in `material`.
struct WallEvent {
    WallRow row = WallRow::Style;
    double value = 0;
    RowResponse response;
    std::optional<velbase::MaterialId> material;
};

// Only a changed row edits the look.
void apply_wall_event(WallLook &look, const WallEvent &event);

// [SECTION] Toolkit layer

// Keeps one editor's widgets apart from another's.
struct WallEditorId {
    std::string_view text; // "outer_wall", "room_walls"
    std::uint64_t building = 0;
};

// The style rows, then the rows of `wall_look_details`; sets `active` (never clears it) while
// a field is dragged or focused. Gives whether `look` changed.
bool wall_style_choice(const WallEditorId &id, const velbase::MapDoc &doc, WallLook &look,
                       SurfaceKind wall, bool first_row, bool &active);
// The split and material rows of the current style, inside a form grid; gives their events.
std::vector<WallEvent> wall_look_details(const WallEditorId &id, const velbase::MapDoc &doc,
                                         const WallLook &look, SurfaceKind wall, bool first_row);

} // namespace velmark::wall_finish_ui
