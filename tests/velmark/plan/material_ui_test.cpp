#include "velmark/plan/material_ui.h"

#include <gtest/gtest.h>

#include "velbase/document/materials.h"
#include "velmark/paint/icons.h"

namespace {

using namespace velmark::material_ui;

TEST(MaterialColour, DisplayColourRoundsAndClamps) {
    struct Case {
        velbase::Rgb rgb;
        velmark::paint::Colour colour;
    };
    for (const Case &c : {Case{{0, 0, 0}, 0xff000000}, Case{{1, 1, 1}, 0xffffffff},
                          Case{{0.5f, 0.25f, 0.75f}, 0xffbf4080}, Case{{2, -1, NAN}, 0xff0000ff}})
        EXPECT_EQ(display_colour(c.rgb), c.colour) << std::hex << c.colour;
    // Premultiplied at an alpha, as the remarks colour at 95 and the idle brush's inner ring
    // at 102 are stored.
    EXPECT_EQ(velmark::paint::at_alpha(0xffffa06e, 95), 0x5f5f3c29u);
    EXPECT_EQ(velmark::paint::at_alpha(0xffeee2dc, 102), 0x665f5a58u);
}

TEST(MaterialColour, MapMaterialsFirstThenBuiltIns) {
    EXPECT_FALSE(material_colour({}, std::nullopt));
    EXPECT_FALSE(material_colour({}, 123456));
    const velbase::MaterialDef &builtin = velbase::builtin_material_library().front();
    EXPECT_EQ(material_colour({}, builtin.id), display_colour(builtin.color));
    // A map material of the same id shadows the built-in one.
    const std::vector<velbase::MaterialDef> mine = {
        {builtin.id, "Mine", "Roads", {0, 0, 1}, 1, 0, {}},
        {1000, "Red", "Roads", {1, 0, 0}, 1, 0, {}}};
    EXPECT_EQ(material_colour(mine, builtin.id), 0xffff0000u);
    EXPECT_EQ(material_colour(mine, 1000), 0xff0000ffu);
    // Another list gives its own colours and the built-in ones again.
    const std::vector<velbase::MaterialDef> other = {{1000, "Red", "Roads", {0, 1, 0}, 1, 0, {}}};
    EXPECT_EQ(material_colour(other, 1000), 0xff00ff00u);
    EXPECT_EQ(material_colour(other, builtin.id), display_colour(builtin.color));
    EXPECT_FALSE(material_colour({}, 1000));
}

} // namespace
