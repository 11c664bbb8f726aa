// The load checks: every problem phrase, their order, and the material lookup.
#include "velbase/document/validate.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/document/mapfile.h"

using namespace velbase;

namespace {

// A version-11 document whose lists are given as JSON member text.
std::string doc(const std::string &members) {
    return R"({"version": 11, "polylines": [], "next_id": 1)" +
           (members.empty() ? "" : ", " + members) + "}";
}

const std::string solid = R"({"kind": "Solid", "width": 1, "height": 0})";

std::string road(int id, const std::string &extra = "",
                 const std::string &points = "[[0, 0], [1, 0]]") {
    return "{\"id\": " + std::to_string(id) + ", \"points\": " + points +
           R"(, "closed": false, "join": "Round", "profile": {"strips": [)" + solid + "]}" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

std::string roads(const std::string &list) {
    return "\"polylines\": [" + list + "]";
}

std::string material(int id, const std::string &extra = "") {
    return "{\"id\": " + std::to_string(id) +
           R"(, "name": "M", "category": "C", "color": [0.5, 0.5, 0.5], "roughness": 1,
              "metallic": 0)" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

std::string ground(int id, const std::string &extra = "") {
    return "{\"id\": " + std::to_string(id) +
           R"(, "kind": "Grass", "attached": true, "area": [[[[0, 0], [1, 0], [1, 1]]]])" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

std::string building(int id, const std::string &extra = "") {
    return "{\"id\": " + std::to_string(id) +
           R"(, "points": [[0, 0], [5, 0], [5, 5]], "stories": 1, "storey_height": 3,
              "ground_height": 3, "style": "Brick")" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// The problem text of a load, "" when it passes.
std::string problem(const std::string &text) {
    auto r = read_map_document(text);
    if (r)
        return "";
    auto *invalid = std::get_if<load_error::Invalid>(&r.error());
    return invalid ? invalid->problem
                   : "not an invalid-contents error: " + load_error_text(r.error());
}

TEST(Validate, Phrases) {
    struct Case {
        const char *what;
        std::string text;
        std::string problem;
    } cases[] = {
        {"empty document", doc(""), ""},
        // materials
        {"material id below 1000", doc("\"materials\": [" + material(999) + "]"),
         "material #999 has an id that is built in or used twice"},
        {"second material of one id",
         doc("\"materials\": [" + material(1000) + ", " + material(1000) + "]"),
         "material #1000 has an id that is built in or used twice"},
        {"texture set of letters and digits",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "asphalt031", "tile": 4, "tint": [2, 0, 1]})") +
             "]"),
         ""},
        {"texture set with a hyphen",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "as-phalt", "tile": 4, "tint": [1, 1, 1]})") +
             "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"texture set with an underscore",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "a_b", "tile": 4, "tint": [1, 1, 1]})") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"texture set with a space",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "a b", "tile": 4, "tint": [1, 1, 1]})") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"texture set with a letter outside ASCII",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "caf\u00e9", "tile": 4, "tint": [1, 1, 1]})") +
             "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"texture set empty",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "", "tile": 4, "tint": [1, 1, 1]})") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"texture tile 0",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "a", "tile": 0, "tint": [1, 1, 1]})") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"tint of 2.5",
         doc("\"materials\": [" +
             material(1000, R"("texture": {"set": "a", "tile": 1, "tint": [1, 2.5, 1]})") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"name of only spaces",
         doc("\"materials\": [" + material(1000, R"("name": "  \u3000")") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"colour above 1",
         doc("\"materials\": [" + material(1000, R"("color": [0, 1.5, 0])") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"roughness of 1 and metallic of 1",
         doc("\"materials\": [" + material(1000, R"("roughness": 1, "metallic": 1)") + "]"), ""},
        {"roughness beyond the 32-bit range",
         doc("\"materials\": [" + material(1000, R"("roughness": 1e39)") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        {"negative metallic", doc("\"materials\": [" + material(1000, R"("metallic": -0.1)") + "]"),
         "material #1000 has a name, colour or finish that is not valid"},
        // roads
        {"two roads of one id", doc(roads(road(5) + ", " + road(5))), "road id #5 appears twice"},
        {"one point", doc(roads(road(5, "", "[[0, 0]]"))), "road #5 has fewer than two points"},
        {"no strips", doc(roads(road(5, R"("profile": {"strips": []})"))),
         "road #5 has a cross-section with no strips"},
        {"width 0",
         doc(roads(road(5, R"("profile": [[{"kind": "Solid", "width": 0, "height": 0}]])"))),
         "road #5 has a width that is not a positive number"},
        {"width -0",
         doc(roads(road(5, R"("profile": [[{"kind": "Solid", "width": -0.0, "height": 0}]])"))),
         "road #5 has a width that is not a positive number"},
        {"height 0 passes", doc(roads(road(5))), ""},
        {"widths before heights",
         doc(roads(road(5, R"("profile": [[{"kind": "Solid", "width": 1, "height": -1},
                                           {"kind": "Solid", "width": 0, "height": 0}]])"))),
         "road #5 has a width that is not a positive number"},
        {"negative height",
         doc(roads(road(5, R"("profile": [[{"kind": "Solid", "width": 1, "height": -1}]])"))),
         "road #5 has a height that is not a non-negative number"},
        {"the road's own profile before its overrides",
         doc(roads(road(5, R"("profile": [[{"kind": "Solid", "width": 1, "height": -1}]],
                              "overrides": [[[]]])"))),
         "road #5 has a height that is not a non-negative number"},
        {"a bad override",
         doc(roads(road(5, R"("overrides": [[[{"kind": "Solid", "width": -2, "height": 0}]]])"))),
         "road #5 has a width that is not a positive number"},
        {"built-in material",
         doc(roads(road(
             5, R"("profile": [[{"kind": "Solid", "width": 1, "height": 0, "material": 9}]])"))),
         ""},
        {"missing material 4000",
         doc(roads(road(
             5, R"("profile": [[{"kind": "Solid", "width": 1, "height": 0, "material": 4000}]])"))),
         "road #5 has a material that does not exist"},
        {"missing edge material",
         doc(roads(road(5, R"("overrides": [{"strips": [{"kind": "Solid", "width": 1, "height": 0}],
             "edges": [{"side": "Left", "kind": "Wall", "height": 1, "thickness": 0.2, "material": 50}]}])"))),
         "road #5 has a material that does not exist"},
        {"map material found",
         doc("\"materials\": [" + material(4000) + "], " +
             roads(road(
                 5,
                 R"("profile": [[{"kind": "Solid", "width": 1, "height": 0, "material": 4000}]])"))),
         ""},
        {"closed road of three with three overrides",
         doc(roads(road(5, R"("closed": true, "overrides": [null, null, null])",
                        "[[0, 0], [1, 0], [1, 1]]"))),
         ""},
        {"closed road of three with two overrides",
         doc(roads(
             road(5, R"("closed": true, "overrides": [null, null])", "[[0, 0], [1, 0], [1, 1]]"))),
         "road #5 has per-segment overrides that do not match its segments"},
        {"closed road of two has one segment",
         doc(roads(road(5, R"("closed": true, "overrides": [null, null])"))),
         "road #5 has per-segment overrides that do not match its segments"},
        {"open road of five without overrides",
         doc(roads(road(5, "", "[[0, 0], [1, 0], [2, 0], [3, 0], [4, 0]]"))), ""},
        // junction styles
        {"roundabout ring width 0",
         doc(R"("junctions": [{"anchor": [0, 0], "style": {"Roundabout": {"island_r": 5, "ring_w": 0, "island_h": 0}}}])"),
         "a junction style has roundabout sizes that are not valid numbers"},
        {"roundabout of zero island",
         doc(R"("junctions": [{"anchor": [0, 0], "style": {"Roundabout": {"island_r": 0, "ring_w": 6, "island_h": 0}}}])"),
         ""},
        {"negative island height",
         doc(R"("junctions": [{"anchor": [0, 0], "style": {"Roundabout": {"island_r": 1, "ring_w": 6, "island_h": -1}}}])"),
         "a junction style has roundabout sizes that are not valid numbers"},
        // grounds
        {"ground of a road's id", doc(roads(road(5)) + ", \"grounds\": [" + ground(5) + "]"),
         "ground #5 has an id that is used twice"},
        {"two grounds of one id", doc("\"grounds\": [" + ground(6) + ", " + ground(6) + "]"),
         "ground #6 has an id that is used twice"},
        {"ground material missing", doc("\"grounds\": [" + ground(6, R"("material": 28)") + "]"),
         "ground #6 has a material that does not exist"},
        {"ground ring of two points",
         doc("\"grounds\": [" + ground(6, R"("area": [[[[0, 0], [1, 0]]]])") + "]"),
         "ground #6 has an outline that is not made of finite rings of at least three points"},
        {"ground polygon without rings", doc("\"grounds\": [" + ground(6, R"("area": [[]])") + "]"),
         "ground #6 has an outline that is not made of finite rings of at least three points"},
        {"ground with no area", doc("\"grounds\": [" + ground(6, R"("area": [])") + "]"), ""},
        {"bad split piece",
         doc("\"grounds\": [" + ground(6, R"("issue": {"Split": [[[[0, 0], [1, 1]]]]})") + "]"),
         "ground #6 has an outline that is not made of finite rings of at least three points"},
        // buildings
        {"building of a ground's id",
         doc("\"grounds\": [" + ground(6) + "], \"buildings\": [" + building(6) + "]"),
         "building #6 has an id that is used twice"},
        {"building of a road's id", doc(roads(road(5)) + ", \"buildings\": [" + building(5) + "]"),
         "building #5 has an id that is used twice"},
        {"building door material missing",
         doc("\"buildings\": [" + building(7, R"("materials": {"door": 1000})") + "]"),
         "building #7 has a material that does not exist"},
        {"two corners",
         doc("\"buildings\": [" + building(7, R"("points": [[0, 0], [1, 0]])") + "]"),
         "building #7 has fewer than three corners, or a corner that is not a finite point"},
        {"101 stories", doc("\"buildings\": [" + building(7, R"("stories": 101)") + "]"),
         "building #7 has a number of stories outside 1 to 100"},
        {"no stories", doc("\"buildings\": [" + building(7, R"("stories": 0)") + "]"),
         "building #7 has a number of stories outside 1 to 100"},
        {"100 stories", doc("\"buildings\": [" + building(7, R"("stories": 100)") + "]"), ""},
        {"ground height 0", doc("\"buildings\": [" + building(7, R"("ground_height": 0)") + "]"),
         "building #7 has a storey height that is not a positive number"},
        // waters are not checked
        {"water of a road's id",
         doc(roads(road(5)) +
             R"(, "waters": [{"id": 5, "shape": {"Lake": {"points": []}}, "level": 0, "depth": 1}])"),
         ""},
        // order: materials, roads, junctions, grounds, buildings
        {"material problem before road problem",
         doc("\"materials\": [" + material(999) + "], " + roads(road(5, "", "[]"))),
         "material #999 has an id that is built in or used twice"},
        {"road problem before ground problem",
         doc(roads(road(5, "", "[]")) + ", \"grounds\": [" + ground(6, R"("area": [[]])") + "]"),
         "road #5 has fewer than two points"},
        {"junction before ground",
         doc(R"("junctions": [{"anchor": [0, 0], "style": {"Roundabout": {"island_r": -1, "ring_w": 6, "island_h": 0}}}], )" +
             std::string("\"grounds\": [") + ground(6, R"("area": [[]])") + "]"),
         "a junction style has roundabout sizes that are not valid numbers"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(problem(c.text), c.problem) << c.what;
}

TEST(Validate, NonFiniteValuesSetInMemory) {
    // the parser cannot produce these, but documents built in memory can
    MapDoc d = empty_map_document();
    Polyline p;
    p.id = 3;
    p.points = {{0, 0}, {INFINITY, 0}};
    p.profile.strips = {{StripKind::Solid, 1, 0, {}}};
    d.polylines = {p};
    EXPECT_EQ(validate_map_document(d), "road #3 has a point that is not a finite number");
    d.polylines[0].points[1].x = 1;
    d.polylines[0].elevation = NAN;
    EXPECT_EQ(validate_map_document(d), "road #3 has an elevation that is not a finite number");
    d.polylines[0].elevation = 0;
    d.polylines[0].profile.strips[0].height = NAN;
    EXPECT_EQ(validate_map_document(d), "road #3 has a height that is not a non-negative number");
    d.polylines.clear();
    d.junctions = {{{NAN, 0}, junction::Auto{}}};
    EXPECT_EQ(validate_map_document(d),
              "a junction style has an anchor that is not a finite point");
}

// Every number a document holds is checked, so that the writer never puts down a null the
// reader refuses, and points beyond what the geometry builds are refused by name.
TEST(Validate, EveryNumberIsFiniteAndEveryPointNear) {
    auto with_road = [](auto change) {
        MapDoc d = empty_map_document();
        Polyline p;
        p.id = 3;
        p.points = {{0, 0}, {10, 0}};
        p.profile.strips = {{StripKind::Solid, 1, 0, {}}};
        change(p);
        d.polylines = {p};
        return d;
    };
    auto with_building = [](auto change) {
        MapDoc d = empty_map_document();
        Building b;
        b.id = 4;
        b.points = {{0, 0}, {5, 0}, {5, 5}};
        b.floors.resize(1);
        change(b);
        d.buildings = {b};
        return d;
    };
    auto with_water = [](WaterShape shape, double level) {
        MapDoc d = empty_map_document();
        d.waters = {{5, std::move(shape), level, 1}};
        return d;
    };
    const std::vector<Vec2> lake = {{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char *what;
        MapDoc doc;
        std::string problem;
    } cases[] = {
        {"a road 10,000 km out is built", with_road([](Polyline &p) { p.points[1].x = 1e7; }), ""},
        {"a road point at 1e300", with_road([](Polyline &p) { p.points[1].x = 1e300; }),
         "road #3 has a point farther than 10,000 km from the origin"},
        {"an edge item of no finite height", with_road([](Polyline &p) {
             p.profile.edges = {{Side::Left, EdgeKind::Wall, NAN, 0.2, {}}};
         }),
         "road #3 has an edge item size that is not a finite number"},
        {"a roadside prop of no finite spacing", with_road([](Polyline &p) {
             p.profile.props = {{Side::Left, PropKind::Lamp, INFINITY, 0}};
         }),
         "road #3 has a roadside prop spacing that is not a finite number"},
        {"a bridge of no finite height",
         with_road([](Polyline &p) { p.profile.level = level::Bridge{NAN}; }),
         "road #3 has a bridge height or tunnel depth that is not a finite number"},
        {"a junction anchor far out",
         [] {
             MapDoc d = empty_map_document();
             d.junctions = {{{0, -2e7}, junction::Auto{}}};
             return d;
         }(),
         "a junction style has a point farther than 10,000 km from the origin"},
        {"a ground far out",
         [] {
             MapDoc d = empty_map_document();
             Ground g;
             g.id = 6;
             g.area = {{{{0, 0}, {1, 0}, {1, 3e7}}}};
             d.grounds = {g};
             return d;
         }(),
         "ground #6 has a point farther than 10,000 km from the origin"},
        {"a building far out", with_building([](Building &b) {
             b.points[2] = {5, 1e8};
         }),
         "building #4 has a point farther than 10,000 km from the origin"},
        {"a roof pitch that is not a number",
         with_building([](Building &b) { b.roof.pitch = NAN; }),
         "building #4 has a value that is not a finite number"},
        {"a stair of no finite width", with_building([](Building &b) {
             b.floors[0].stairs = {{{1, 1}, 0, NAN}};
         }),
         "building #4 has a value that is not a finite number"},
        {"furniture far out", with_building([](Building &b) {
             Furniture f;
             f.at = {1e300, 1};
             b.floors[0].furniture = {f};
         }),
         "building #4 has a point farther than 10,000 km from the origin"},
        {"a door of no finite width", with_building([](Building &b) {
             b.floors[0].walls = {{{1, 1}, {4, 1}, {{OpeningKind::Door, 1, NAN, 2, 0}}}};
         }),
         "building #4 has a value that is not a finite number"},
        {"a lake level that is not a number", with_water(water_shape::Lake{lake}, NAN),
         "water #5 has a value that is not a finite number"},
        {"a river level that is not a number",
         with_water(water_shape::River{lake, 4, {0, NAN, 0}}, 0),
         "water #5 has a value that is not a finite number"},
        {"a lake far out", with_water(water_shape::Lake{{{0, 0}, {10, 0}, {1e9, 10}}}, 0),
         "water #5 has a point farther than 10,000 km from the origin"},
        {"a tree of no finite size",
         [] {
             MapDoc d = empty_map_document();
             d.scenery = {{SceneryKind::Pine, {1, 1}, NAN, 0}};
             return d;
         }(),
         "a scenery item has a value that is not a finite number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validate_map_document(c.doc).value_or(""), c.problem);
        if (c.problem.empty())
            continue;
        // what the check refuses is what the reader refuses when it is written
        auto back = read_map_document(write_map_document(c.doc));
        EXPECT_FALSE(back);
    }
}

} // namespace
