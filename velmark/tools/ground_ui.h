// The ground tool pieces: "Add ground" at a plan point, and the decisions and pictograms of
// the ground-split overlay, whose toolkit layer sits with the plan panel.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "velbase/geometry/plane.h"
#include "velbase/history/ground_commands.h"
#include "velmark/editor/editor.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"

namespace velmark::ground_ui {

// "Add ground" of `PlanState`'s ground kind in the region around the point, which it selects
// alone; nothing where no region is or a ground already covers it.
void lay_ground(viewport2d::PlanState &plan, editor::Editor &editor, velbase::Vec2 p);

// [SECTION] The ground-split overlay

struct GroundSplitChoice {
    velbase::GroundSplitPolicy policy;
    std::string_view hover;
};

// The overlay's buttons, left to right.
inline constexpr std::array<GroundSplitChoice, 3> ground_split_choices = {{
    {velbase::GroundSplitPolicy::KeepBoth,
     "Ground split: keep both\nWhen a road splits a ground, every piece keeps it"},
    {velbase::GroundSplitPolicy::KeepLarger,
     "Ground split: keep larger\nWhen a road splits a ground, only the largest piece keeps it"},
    {velbase::GroundSplitPolicy::Ask,
     "Ground split: ask\nWhen a road splits a ground, ask which pieces keep it"},
}};

inline constexpr float ground_split_button_width = 26;
inline constexpr float ground_split_button_height = 24;
inline constexpr float ground_split_button_gap = 2;
inline constexpr float ground_split_inset = 8;    // from the plan's top-right corner
inline constexpr float ground_split_rounding = 3; // of the overlay's frame

// Where the overlay's top-right corner goes.
paint::Pt ground_split_anchor(const viewport2d::ScreenRect &plan);
// The rectangle of button `i` when the row starts at `origin`.
std::pair<paint::Pt, paint::Pt> ground_split_button_rect(paint::Pt origin, std::size_t i);

// The button backgrounds and pictograms of the row at `origin`; `hovered` is the button under
// the pointer, if any.
void ground_split_buttons(paint::Painter &painter, paint::Pt origin,
                          velbase::GroundSplitPolicy current, std::optional<std::size_t> hovered);
// A button's pictogram around the middle of its rectangle.
void ground_split_icon(paint::Painter &painter, paint::Pt min, paint::Pt max,
                       velbase::GroundSplitPolicy policy, paint::Colour colour);

// A click on the button of `policy`: a new policy is taken (not an undo step) and the grounds
// are fitted again under it as "Update ground" when that changes any. The current policy does
// nothing.
void choose_ground_split(editor::Editor &editor, velbase::GroundSplitPolicy policy);

} // namespace velmark::ground_ui
