// The stairs and opening-in-the-floor sections of the floor panel, and the number rows, angle
// fields and wrapping rows that the panel's item sections share. What each row does to the shown
// item is a plain function over the frame's panel inputs; the toolkit layer only draws the rows
// and turns them into events.
#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/floor/floor_shape_ui.h"
#include "velmark/kit/widgets.h"

namespace velmark::floor_panel {

using widgets::RowResponse;

// [SECTION] Shared rows

// A direction field works in whole degrees over [0, 360); the stored angle stays in radians.
inline constexpr NumberField direction_field{0, 360, 1, 0};
double angle_degrees(double radians);
// The radians of a typed or dragged direction; none for a value that is not a number, which
// leaves the stored angle as it is.
std::optional<double> direction_value(double degrees);
// What one click of a "Turn 90°" button adds.
inline constexpr double quarter_turn = 1.5707963267948966;

// The refusal of an edit that fitted nowhere goes into the interior state's message, and goes
// again once an edit succeeds.
void settle_refusal(PanelInputs &in, const char *text, bool refused);
// A span dial turned: the next item's span when nothing is shown, else the shown item copied to
// the floors the span now reaches, an open live edit kept as its own step first; the floors it
// did not fit on go to the message.
void change_span(PanelInputs &in, bool shown,
                 const std::function<void(viewport2d::InteriorState &)> &next_span,
                 const std::function<void(std::vector<std::size_t> &misfits)> &spread);
// The shown item written on a copy of the building: live when `write` says it fits, else
// refused with `misfit`.
void write_live(PanelInputs &in, const char *misfit,
                const std::function<bool(velbase::Building &)> &write);

// A click, a pick or a typed value in one frame.
inline constexpr RowResponse clicked_row{true, false, false};

// [SECTION] Stairs

inline constexpr widgets::ChoiceOption<std::uint8_t> stair_shape_options[3] = {
    {"Straight", 0, ""}, {"L shape", 1, ""}, {"U shape", 2, ""}};
inline constexpr NumberField stair_width_field{0.7, 3, 0.02, 2};

// The stair the section shows: the selected one when it names a stair of the storey, else the
// template.
struct ShownStair {
    std::optional<std::size_t> index; // none: the template
    velbase::Stair stair;
    viewport2d::FloorSpan span; // the template's span, or the selected stair's copies
    bool operator==(const ShownStair &) const = default;
};
bool stairs_section_shown(const viewport2d::InteriorState &in);
ShownStair shown_stair(const velbase::Building &b, const viewport2d::InteriorState &in);

// "17 steps · 17.6 cm each" for a storey of 3 m.
std::string stair_steps_text(double height);
// How far the template's span reaches in the building, as the hint under the dials says it.
std::string stairs_span_text(std::uint32_t stories, std::uint64_t storey,
                             viewport2d::FloorSpan span);
// The sentence shown when a change of a selected stair fits on none of its floors.
inline constexpr const char *stairs_misfit_text =
    "The stairs do not fit like that: they would leave the floor or run into something.";

enum class StairsRow : std::uint8_t {
    Shape,     // `value` the shape's byte
    Width,     // metres
    Direction, // degrees
    Turn,      // a click of "Turn 90°"
    TurnRight, // the check box, 0 or 1
    Above,     // the dial's new count
    Below,
    Delete,
};
struct StairsEvent {
    StairsRow row = StairsRow::Shape;
    double value = 0;
    RowResponse response;
};

// One frame of the section's rows: a changed stair goes into the template and, for a selected
// stair, live onto it and its copies where it fits; a changed dial spreads the selected stair
// to other floors (an undo step of its own) or sets the template's span; "Delete stairs"
// deletes it. Fields that are dragged or focused make the panel busy.
void stairs_frame(PanelInputs &in, const std::vector<StairsEvent> &events, bool shift);

// [SECTION] Opening in the floor

// The area of the selected opening in the floor; none when the section is hidden.
std::optional<double> floor_opening_area(const velbase::Building &b,
                                         const viewport2d::InteriorState &in);
std::string floor_opening_text(double area);
// "Delete opening": its copies on the floors around go too unless Shift is held.
void floor_opening_delete(PanelInputs &in, bool shift);

// [SECTION] Toolkit helpers the sections share

// A drag-or-type number row of the current form grid: its edited value and response when it
// changed, is busy or just stopped.
struct NumberRow {
    double value = 0;
    RowResponse response;
};
std::optional<NumberRow> number_row(std::string_view label, double value, NumberField field,
                                    const char *format);

// Buttons laid left to right, wrapping to a new line when the next one would not fit.
class WrapRow {
  public:
    WrapRow(float across, float down);
    ~WrapRow();
    WrapRow(const WrapRow &) = delete;
    WrapRow &operator=(const WrapRow &) = delete;
    // Before each item of that width.
    void next(float width);
    static float button_width(const char *label);

  private:
    float right_ = 0;
    bool first_ = true;
};

} // namespace velmark::floor_panel
