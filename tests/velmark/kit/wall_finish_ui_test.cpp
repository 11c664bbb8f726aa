// The wall finish editor: style picks with their starting splits, "Split at" in percent, the
// material rows with their default looks, and an editor drawn without input changing nothing.
#include "velmark/kit/wall_finish_ui.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velmark/headless_gui.h"

using namespace velmark::wall_finish_ui;

namespace {

// NaN compares unequal to everything, itself included. It serves both as a bad entry in the split
// field and as a split already held by a look.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What `value` means depends on the row: a style's number, a percentage, or the index of a band.
// Leaving out `m` gives an event without a material, which on a Material row clears the band's
// choice instead of doing nothing.
WallEvent changed(WallRow row, double value, std::optional<velbase::MaterialId> m = {}) {
    return {row, value, {true, false, false}, m};
}

double style_byte(WallStyle s) {
    return double(std::uint8_t(s));
}

TEST(WallFinish, StylePicksAndSplits) {
    struct Case {
        const char *name;
        WallLook start;
        std::vector<WallEvent> events;
        WallStyle style;
        double split;
        bool reported;
    };
    // The default look is a Plain style with a split of 0.6, as the last case relies on.
    const WallLook plain{};
    // The field can show this split only as 33 %. Writing the shown number back would store 0.33,
    // so the cases built on this look reveal an edit that should not have happened.
    const WallLook odd{WallStyle::TwoTone, 0.3333, {}, {}}; // as a file may hold it
    // The events of a case run in order on one look. Percentages are divided by 100 and then held
    // within 0.15 to 0.85: 60 gives 0.6, 90 gives 0.9 and is cut to 0.85, 10 gives 0.1 and is
    // raised to 0.15. Picking another style resets the split to that style's start, which is why
    // two-tone after glass top ends at 0.6 and not 0.35.
    const Case cases[] = {
        {"glass top starts at 0.35",
         plain,
         {changed(WallRow::Style, style_byte(WallStyle::GlassTop))},
         WallStyle::GlassTop,
         0.35,
         true},
        {"two-tone after glass top is back at 0.6",
         plain,
         {changed(WallRow::Style, style_byte(WallStyle::GlassTop)),
          changed(WallRow::Style, style_byte(WallStyle::TwoTone))},
         WallStyle::TwoTone,
         0.6,
         true},
        {"the style already chosen keeps its split",
         odd,
         {changed(WallRow::Style, style_byte(WallStyle::TwoTone))},
         WallStyle::TwoTone,
         0.3333,
         false},
        {"a split field only focused keeps the split",
         odd,
         {{WallRow::Split, 33, {false, true, false}, {}}},
         WallStyle::TwoTone,
         0.3333,
         false},
        {"60 % is 0.6", odd, {changed(WallRow::Split, 60)}, WallStyle::TwoTone, 0.6, true},
        {"90 % is the most", odd, {changed(WallRow::Split, 90)}, WallStyle::TwoTone, 0.85, true},
        {"100 % is the most", odd, {changed(WallRow::Split, 100)}, WallStyle::TwoTone, 0.85, true},
        {"10 % is the least", odd, {changed(WallRow::Split, 10)}, WallStyle::TwoTone, 0.15, true},
        {"0 % is the least", odd, {changed(WallRow::Split, 0)}, WallStyle::TwoTone, 0.15, true},
        {"a split that is not a number keeps it",
         odd,
         {changed(WallRow::Split, nan)},
         WallStyle::TwoTone,
         0.3333,
         false},
        {"a style byte past the table changes nothing",
         plain,
         {changed(WallRow::Style, 9)},
         WallStyle::Plain,
         0.6,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WallLook look = c.start;
        for (const WallEvent &e : c.events)
            apply_wall_event(look, e);
        EXPECT_EQ(look.style, c.style);
        EXPECT_DOUBLE_EQ(look.split, c.split);
        // The report compares the start with the final look, not one event with the next, so
        // events that cancel out would count as no change.
        EXPECT_EQ(wall_look_changed(c.start, look), c.reported);
    }
    EXPECT_EQ(wall_look_changed(plain, plain), false);
    WallLook broken = plain;
    broken.split = nan;
    // NaN is unequal to itself, so a look holding one counts as changed even against the same
    // object.
    EXPECT_TRUE(wall_look_changed(broken, broken));
}

// Having a second band does not decide this: Trim has a material row for band 1 in the next test,
// yet no split to edit.
TEST(WallFinish, SplitIsShownForTwoToneAndGlassTopOnly) {
    EXPECT_FALSE(shows_split(WallStyle::Plain));
    EXPECT_TRUE(shows_split(WallStyle::TwoTone));
    EXPECT_FALSE(shows_split(WallStyle::Trim));
    EXPECT_TRUE(shows_split(WallStyle::GlassTop));
}

TEST(WallFinish, MaterialRowsAndTheirDefaultLooks) {
    using S = SurfaceKind;
    struct Case {
        WallStyle style;
        SurfaceKind wall;
        bool first_row;
        std::vector<MaterialRow> rows;
    };
    // The default look of a band depends on the wall as well as the style, to keep the two bands
    // apart: trim is plaster on brick but wood on plaster. Band 0 is called "Wall" where there is
    // no split and "Lower part" where there is one.
    const Case cases[] = {
        // outside walls: the second band only
        {WallStyle::Plain, S::Brick, false, {}},
        {WallStyle::TwoTone, S::Brick, false, {{"Upper part", 1, S::Plaster}}},
        {WallStyle::Trim, S::Brick, false, {{"Trim", 1, S::Plaster}}},
        {WallStyle::Trim, S::Plaster, false, {{"Trim", 1, S::Wood}}},
        {WallStyle::GlassTop, S::Concrete, false, {{"Glass", 1, S::Window}}},
        // room walls: every band
        {WallStyle::Plain, S::Plaster, true, {{"Wall", 0, S::Plaster}}},
        {WallStyle::TwoTone,
         S::Plaster,
         true,
         {{"Lower part", 0, S::Wood}, {"Upper part", 1, S::Plaster}}},
        {WallStyle::Trim, S::Plaster, true, {{"Wall", 0, S::Plaster}, {"Trim", 1, S::Wood}}},
        {WallStyle::GlassTop,
         S::Plaster,
         true,
         {{"Lower part", 0, S::Plaster}, {"Glass", 1, S::Window}}},
        {WallStyle::TwoTone,
         S::Brick,
         true,
         {{"Lower part", 0, S::Brick}, {"Upper part", 1, S::Plaster}}},
    };
    for (const Case &c : cases) {
        // The cases have no names, so the style's label and the wall's number identify a failing
        // one.
        SCOPED_TRACE(wall_style_entry(c.style).label);
        SCOPED_TRACE(int(c.wall));
        EXPECT_EQ(material_rows(c.style, c.wall, c.first_row), c.rows);
    }
}

TEST(WallFinish, BandMaterialsStayThroughAStyleChange) {
    WallLook look{WallStyle::Trim, 0.6, {}, {}};
    // On a Material row the value picks the band, 0 for `lower` and 1 for `upper`, and the third
    // argument is the material.
    apply_wall_event(look, changed(WallRow::Material, 1, 7));
    EXPECT_EQ(look.upper, 7u);
    apply_wall_event(look, changed(WallRow::Style, style_byte(WallStyle::Plain)));
    EXPECT_EQ(look.upper, 7u); // a plain wall does not use it
    apply_wall_event(look, changed(WallRow::Material, 0, 4));
    apply_wall_event(look, changed(WallRow::Material, 0, std::nullopt)); // back to the default
    EXPECT_EQ(look.lower, std::nullopt);
    EXPECT_EQ(look.upper, 7u);
}

TEST(WallFinish, AnEditorDrawnWithoutInputChangesNothing) {
    velmark_test::HeadlessGui gui{ImVec2(800, 600)};
    velbase::MapDoc doc;
    for (WallStyle s : {WallStyle::Plain, WallStyle::TwoTone, WallStyle::Trim, WallStyle::GlassTop})
        for (bool first_row : {false, true}) {
            // Both the split between whole percents and the set lower material would show a widget
            // that writes its displayed value back while drawing.
            WallLook look{s, 0.3333, 3, std::nullopt};
            const WallLook before = look;
            bool active = false, reported = false;
            // ImGui lays a window out partly from what it measured in the frame before, so one
            // frame would not exercise the settled layout.
            for (int frame = 0; frame < 3; ++frame) {
                velmark_test::new_frame(ImVec2(-1, -1), false);
                ImGui::Begin("panel");
                // Gathering with |= keeps a report made in any of the frames, not just the last.
                reported |= wall_style_choice({"room_walls", 4}, doc, look, SurfaceKind::Plaster,
                                              first_row, active);
                ImGui::End();
                ImGui::EndFrame();
            }
            EXPECT_FALSE(reported);
            EXPECT_FALSE(active);
            EXPECT_EQ(look, before);
        }
}

} // namespace
