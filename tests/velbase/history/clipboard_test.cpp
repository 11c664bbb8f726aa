// Copy, paste and group delete: fresh ids, shifted items, waters levelled and dug at their new
// place, exact undo, and the inputs that give nothing.
#include "velbase/history/clipboard.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "tests/velbase/clipboard_items.h"
#include "velbase/document/validate.h"

using namespace velbase;

namespace {

// Land rising 1 m per 10 m eastwards over x in [0, 128) m.
Terrain hillside() {
    Terrain t;
    // 64 columns span 128 m, so a column is 2 m wide and rises 0.2 m. That is 20 in the stored
    // sample, which therefore counts centimetres: column 40, at x 80, holds 800 for 8 m.
    for (int col = 0; col < 64; ++col)
        for (int row = -8; row < 40; ++row)
            set_terrain_sample(t, col, row, static_cast<std::int16_t>(col * 20));
    return t;
}

MapDoc sample_map() {
    MapDoc d = empty_map_document();
    d.polylines = {lane_road(7, {{0, 20}, {30, 20}}), lane_road(8, {{0, 40}, {30, 40}})};
    d.buildings = {small_house(9, 0, 0), small_house(10, 40, 0)};
    d.waters = {square_lake(11, 60, 0)};
    d.terrain = hillside();
    // Leaves a gap above the highest id in use, 11, so that ids given by a paste are easy to tell
    // from the ones placed here.
    d.next_id = 20;
    return d;
}

// Keeps the order of the list, so comparing the result checks where items sit as well as which
// ones are there.
std::vector<std::uint64_t> ids_of(const auto &list) {
    std::vector<std::uint64_t> ids;
    for (const auto &item : list)
        ids.push_back(item.id);
    return ids;
}

TEST(ClipboardPaste, FreshIdsShiftedItemsAndAnExactUndo) {
    const MapDoc start = sample_map();
    MapDoc doc = start;
    // No road has id 99; it is passed over and the rest of the selection is still copied.
    Clipboard c = copy_selection(doc, {7, 99}, {10}, {11});
    ASSERT_EQ(ids_of(c.polylines), std::vector<std::uint64_t>{7});
    // The road gives the low x 0 and the high y 20, the lake from x 60 to 70 gives the high x, and
    // the house and lake give the low y 0.
    EXPECT_EQ(clipboard_bounds(c), (std::pair<Vec2, Vec2>{{0, 0}, {70, 20}}));

    auto cmd = paste_command(doc, c, {20, 5});
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->label(), "Paste");
    // Ids are taken while the command is built, before apply: 20 for the road, 21 for the house,
    // 22 for the lake.
    EXPECT_EQ(doc.next_id, 23u); // roads first, then buildings, then waters
    cmd->apply(doc);
    EXPECT_FALSE(validate_map_document(doc));
    EXPECT_EQ(ids_of(doc.polylines), (std::vector<std::uint64_t>{7, 8, 20}));
    EXPECT_EQ(ids_of(doc.buildings), (std::vector<std::uint64_t>{9, 10, 21}));
    EXPECT_EQ(ids_of(doc.waters), (std::vector<std::uint64_t>{11, 22}));
    EXPECT_EQ(doc.polylines[2].points, (std::vector<Vec2>{{20, 25}, {50, 25}}));
    EXPECT_EQ(doc.polylines[2].profile, start.polylines[0].profile);
    EXPECT_EQ(doc.buildings[2].points[0], (Vec2{60, 5}));
    EXPECT_EQ(doc.buildings[2].floors, start.buildings[1].floors);
    // the lake at x 80..90 takes the lowest shore height, 8 m, and its bed is dug
    const Water &pasted = doc.waters[1];
    EXPECT_EQ(pasted.level, 8.0);
    // The slope stood at 8.5 m at x 85, so a height under 7.5 m means more than a metre was dug
    // out.
    EXPECT_LT(terrain_height(doc.terrain, 85, 10), 8.0 - 0.5);
    EXPECT_FALSE(cmd->changes.empty());

    cmd->revert(doc);
    // The counter moved when the command was built, not in apply, so the test puts it back by hand
    // before comparing whole documents.
    doc.next_id = start.next_id;
    EXPECT_EQ(doc, start);
}

TEST(ClipboardPaste, UndoTakesOutOnlyWhatThePasteAdded) {
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char *name;
        std::uint64_t next_id;
        int copies; // roads on the clipboard
        bool pasted;
    };
    // A paste of n roads needs the ids next_id to next_id + n - 1, and the last must still fit in
    // 64 bits. Three roads from top - 1 would need top + 1, so nothing is pasted.
    const Case cases[] = {
        {"ids below the top", 20, 2, true},
        {"the last free id for one road", top, 1, true},
        {"the last free id cannot go to two roads", top, 2, false},
        {"one id short of two roads", top - 1, 3, false},
    };
    for (const Case &c : cases) {
        MapDoc doc = sample_map();
        doc.next_id = c.next_id;
        Clipboard clip;
        // Every copy carries the same id 7, so the ids in the pasted map are distinct only if each
        // copy gets its own.
        for (int k = 0; k < c.copies; ++k)
            clip.polylines.push_back(doc.polylines[0]);
        const MapDoc before = doc;
        auto cmd = paste_command(doc, clip, {1, 1});
        ASSERT_EQ(cmd != nullptr, c.pasted) << c.name;
        if (!cmd) {
            EXPECT_EQ(doc, before) << c.name; // no id taken either
            continue;
        }
        cmd->apply(doc);
        EXPECT_FALSE(validate_map_document(doc)) << c.name;
        cmd->revert(doc);
        doc.next_id = before.next_id;
        EXPECT_EQ(doc, before) << c.name;
    }
    // an item of another kind whose id happens to match stays, as does a road of the same id
    // that sits before the pasted ones
    MapDoc doc = sample_map();
    auto cmd = paste_command(doc, copy_selection(doc, {7}, {}, {}), {1, 1});
    ASSERT_TRUE(cmd);
    cmd->apply(doc);
    Building twin = small_house(20, 200, 0);
    doc.buildings.push_back(twin);
    Polyline earlier = lane_road(20, {{5, 5}, {6, 6}});
    // The roads are now 20, 7, 8, 20, with the pasted one last. An undo that took the first match
    // would leave 7, 8, 20 instead of 20, 7, 8, so the order of the ids tells the two apart.
    doc.polylines.insert(doc.polylines.begin(), earlier);
    cmd->revert(doc);
    EXPECT_EQ(doc.buildings.back(), twin);
    EXPECT_EQ(ids_of(doc.polylines), (std::vector<std::uint64_t>{20, 7, 8}));
}

TEST(ClipboardPaste, BadInputGivesNothing) {
    const MapDoc start = sample_map();
    const Clipboard all = copy_selection(start, {7}, {9}, {11});
    Clipboard far = all;
    // Still finite by itself, as a double reaches about 1.8e308; the shift of 1.7e308 below brings
    // the sum to 3.4e308, which is infinite.
    for (Vec2 &p : far.polylines[0].points)
        p.x = 1.7e308; // shifted again it is no longer finite
    struct Case {
        const char *name;
        Clipboard clip;
        Vec2 offset;
        bool pasted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The accepted far shift is 9,000 km on each axis but about 12,700 km along the diagonal, so
    // the limit goes by coordinate, not by distance.
    const Case cases[] = {
        {"an empty clipboard", {}, {0, 0}, false},
        {"a shift that is not a number", all, {nan, 0}, false},
        {"an infinite shift", all, {0, INFINITY}, false},
        {"a shift that overflows", far, {1.7e308, 0}, false},
        {"9,000 km away", all, {9e6, -9e6}, true},
        {"beyond 10,000 km, where the map could not be built", all, {1e12, 1e12}, false},
    };
    for (const Case &c : cases) {
        MapDoc doc = start;
        auto cmd = paste_command(doc, c.clip, c.offset);
        EXPECT_EQ(cmd != nullptr, c.pasted) << c.name;
        if (!cmd) {
            // The comparison includes next_id, so a refused paste must not have used up any ids
            // either.
            EXPECT_EQ(doc, start) << c.name;
            continue;
        }
        cmd->apply(doc);
        EXPECT_FALSE(validate_map_document(doc)) << c.name;
        cmd->revert(doc);
        doc.next_id = start.next_id;
        EXPECT_EQ(doc, start) << c.name;
    }
}

TEST(ClipboardDelete, RestoresEveryItemAtItsPlace) {
    MapDoc start = empty_map_document();
    for (std::uint64_t id = 1; id <= 5; ++id)
        start.polylines.push_back(lane_road(id, {{0, id * 10.0}, {5, id * 10.0}}));
    start.buildings = {small_house(6, 0, 0), small_house(7, 20, 0), small_house(8, 40, 0)};
    start.waters = {square_lake(9, 60, 0)};
    start.next_id = 10;
    struct Case {
        const char *name;
        IdSet roads, buildings, waters;
        std::vector<std::uint64_t> left_roads, left_buildings; // no command when both empty
        bool deleted;
    };
    // Roads 2 and 4 are not neighbours, so undo has to put them back at indices 1 and 3 of the
    // full list. Put into 1, 3, 5 in rising order they give 1, 2, 3, 4, 5; with 4 first, the
    // result would be 1, 2, 3, 5, 4.
    const Case cases[] = {
        {"second and fourth road with a building", {2, 4}, {7}, {}, {1, 3, 5}, {6, 8}, true},
        {"ids that are no longer there", {42}, {43}, {44}, {}, {}, false},
        {"nothing selected", {}, {}, {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        MapDoc doc = start;
        auto cmd = delete_group_command(doc, c.roads, c.buildings, c.waters);
        ASSERT_EQ(cmd != nullptr, c.deleted) << c.name;
        if (!cmd)
            continue;
        EXPECT_EQ(cmd->label(), "Delete");
        cmd->apply(doc);
        EXPECT_EQ(ids_of(doc.polylines), c.left_roads) << c.name;
        EXPECT_EQ(ids_of(doc.buildings), c.left_buildings) << c.name;
        cmd->revert(doc);
        // Unlike after a paste, next_id needs no resetting here: deleting takes no ids, so the
        // whole document must match as it stands.
        EXPECT_EQ(doc, start) << c.name;
    }
}

TEST(ClipboardTargets, TextForms) {
    EXPECT_EQ(to_string(ProfileTarget{profile_target::Segment{PolyId{7}, 2}}),
              "Segment(PolyId(7), 2)");
    EXPECT_EQ(to_string(ProfileTarget{profile_target::Road{PolyId{42}}}), "Road(PolyId(42))");
    // An empty clipboard has no points to bound, so the result is empty rather than a box at the
    // origin.
    EXPECT_FALSE(clipboard_bounds({}));
}

} // namespace
