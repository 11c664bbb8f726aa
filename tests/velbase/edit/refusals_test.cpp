// Edit commands against the load check: no command writes a building, water or scenery item
// that a load would refuse.
#include "velbase/edit/commands.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "velbase/document/validate.h"

using namespace velbase;

namespace {

// One strip is enough for the load check to accept the road, so in the cases that spoil a
// building, water or scenery item the refusal comes from that item.
Polyline road(std::uint64_t id, std::vector<Vec2> points) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile.strips = {{lane(Dir::Both), 7, 0.2, {}}};
    return p;
}

Water lake(std::uint64_t id, std::vector<Vec2> points, double level, double depth) {
    return {id, water_shape::Lake{std::move(points)}, level, depth};
}

// Works on its own copy of the list, so a case can shift house.points and still hand the unshifted
// points to the command as the state before.
std::vector<Vec2> shifted(std::vector<Vec2> points, Vec2 by) {
    for (Vec2 &p : points)
        p = {p.x + by.x, p.y + by.y};
    return points;
}

} // namespace

// Every command that writes a building, water or scenery item refuses what the load check would
// refuse, and the check's text names the item; the same edit within reach is granted.
TEST(CommandRefusals, NoCommandWritesWhatTheLoadCheckRefuses) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    MapDoc start;
    start.polylines = {road(1, {{0, 0}, {10, 0}})};
    // Above the ids used in the cases, of which 31 is the highest.
    start.next_id = 50;
    Building house;
    house.id = 10;
    house.points = {{0, 0}, {5, 0}, {5, 5}};
    start.buildings = {house};
    start.waters = {lake(20, {{0, 10}, {9, 10}, {9, 19}}, 0, 1)};
    start.scenery = {{SceneryKind::Rock, {1, 1}, 1, 0}};
    // 2e7 m is 20,000 km, twice the limit, while x stays ordinary: one coordinate out of range has
    // to be enough.
    const Vec2 far{3, 2e7}; // beyond 10,000 km
    const std::string too_far = "a point farther than 10,000 km from the origin";
    const std::string not_finite = "a value that is not a finite number";

    // Each case edits the document as the editor would and gives the command, or nothing.
    using Build = std::function<std::unique_ptr<EditCommand>(MapDoc &, bool bad)>;
    struct Case {
        const char *name;
        Build build;
        std::string refusal; // of the load check, on the bad document
    };
    const Case cases[] = {
        {"added building with a far corner",
         [&](MapDoc &d, bool bad) {
             Building b = house;
             b.id = 30;
             b.points = shifted(house.points, {20, 0});
             if (bad)
                 b.points[2] = far;
             std::vector<Building> after = d.buildings;
             after.push_back(b);
             // The command is made while d.buildings still holds the old list; after the next line
             // the lists before and after would be equal.
             auto c = building_snapshot_command("Add building", d.buildings, after);
             d.buildings = after;
             return c;
         },
         "building #30 has " + too_far},
        {"building storey height not a number",
         [&](MapDoc &d, bool bad) {
             // The document is changed first and passed along as the new state; house supplies the
             // old one, since d.buildings[0] began as its copy.
             d.buildings[0].storey_height = bad ? nan : 4;
             return replace_building_command("Change building", d, house);
         },
         "building #10 has a storey height that is not a positive number"},
        {"building roof pitch infinite",
         [&](MapDoc &d, bool bad) {
             d.buildings[0].roof.pitch = bad ? INFINITY : 20;
             return replace_building_command("Change building", d, house);
         },
         "building #10 has " + not_finite},
        {"added lake with a point not finite",
         [&](MapDoc &d, bool bad) {
             std::vector<Water> after = d.waters;
             after.push_back(lake(31, {{20, 10}, {29, 10}, {29, bad ? nan : 19.0}}, 0, 1));
             auto c = water_snapshot_command("Add lake", d.waters, after, {});
             d.waters = after;
             return c;
         },
         "water #31 has a point that is not a finite number"},
        {"water level not a number",
         [&](MapDoc &d, bool bad) {
             // Copied before the level changes, because d.waters[0] is edited in place.
             const Water before = d.waters[0];
             d.waters[0].level = bad ? nan : 0.5;
             return replace_water_command("Change water", d, before, {});
         },
         "water #20 has " + not_finite},
        {"scenery size not a number",
         [&](MapDoc &d, bool bad) {
             const Scenery old = d.scenery[0];
             d.scenery[0].size = bad ? nan : 2;
             // A changed item goes into the middle list with its old and new state; the painting
             // case below uses the last list instead.
             return scenery_change_command("Change scenery", {}, {{old, 0, d.scenery[0]}}, {});
         },
         "a scenery item has " + not_finite},
        {"painted scenery far out",
         [&](MapDoc &d, bool bad) {
             Scenery s{SceneryKind::Bush, bad ? far : Vec2{4, 4}, 1, 0};
             d.scenery.push_back(s);
             return scenery_change_command("Paint scenery", {}, {}, {s});
         },
         "a scenery item has " + too_far},
        {"selection moved far out, road and building",
         [&](MapDoc &d, bool bad) {
             // Road and building both end up out of reach, yet the expected text names the road:
             // the load check gives one refusal, and the road's comes first.
             const Vec2 by = bad ? Vec2{0, 2e7} : Vec2{0, 3};
             d.polylines[0].points = shifted(d.polylines[0].points, by);
             d.buildings[0].points = shifted(house.points, by);
             return move_command(d, {{1, start.polylines[0].points}}, {{10, house.points}}, {});
         },
         "road #1 has " + too_far},
        {"selection moved far out, lake",
         [&](MapDoc &d, bool bad) {
             const Water saved = d.waters[0];
             auto &points = std::get<water_shape::Lake>(d.waters[0].shape).points;
             // points refers into the lake inside d, so this assignment moves the document's own
             // lake; saved keeps the old one for the command.
             points = shifted(points, bad ? Vec2{2e7, 0} : Vec2{20, 0});
             return move_command(d, {}, {}, {saved});
         },
         "water #20 has " + too_far},
    };
    for (const Case &c : cases) {
        // Both runs start from a fresh copy, so no case sees the edits of another.
        MapDoc good = start;
        // The harmless run shows that the case itself is well formed, so the refusal below can be
        // put down to the bad value.
        EXPECT_TRUE(c.build(good, false)) << c.name;
        MapDoc bad = start;
        EXPECT_FALSE(c.build(bad, true)) << c.name;
        // The case wrote its edit into the document before asking for the command, so bad still
        // holds the refused state and the load check judges the same data.
        EXPECT_EQ(validate_map_document(bad).value_or(""), c.refusal) << c.name;
        // a refused move digs no bed: the land is as it was
        EXPECT_TRUE(bad.terrain == start.terrain) << c.name;
    }
}
