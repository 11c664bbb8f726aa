// Small whole maps that the scene build and the export tests share: streets, a roundabout, land
// and water, raised and sunk roads, a flyover over a street, a bridge over a river, a building with
// an interior, textured materials, and odd documents that must still build and export soundly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "velbase/document/doc.h"
#include "velbase/document/terrain.h"

namespace velbase::scene_maps {

// The benchmarks' street: two lanes between footpaths.
inline Profile street_profile() {
    return bench::street();
}

inline Polyline street(std::uint64_t id, std::vector<Vec2> points,
                       Profile profile = street_profile()) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile = std::move(profile);
    return p;
}

// The middle segment of a three-point road raised or sunk to `level`.
inline Polyline with_middle_level(Polyline p, Level level) {
    p.overrides.assign(segment_count(p), std::nullopt);
    Profile raised = p.profile;
    raised.level = level;
    p.overrides[p.overrides.size() / 2] = raised;
    return p;
}

// Four roads closing one block between x 0 and 40 and y 0 and 40.
inline MapDoc roads_only() {
    MapDoc doc = empty_map_document();
    doc.polylines = {street(1, {{-60, 0}, {60, 0}}), street(2, {{0, -60}, {0, 60}}),
                     street(3, {{-60, 40}, {60, 40}}), street(4, {{40, -60}, {40, 60}})};
    doc.next_id = 5;
    return doc;
}

inline MapDoc roundabout() {
    MapDoc doc = roads_only();
    doc.junctions = {{{0, 0}, junction::Roundabout{8, 7, 0.3}}};
    return doc;
}

inline void raise_hill(Terrain &t, int cols, int rows, double peak_cm) {
    for (int r = -rows; r < rows; ++r)
        for (int c = -cols; c < cols; ++c)
            set_terrain_sample(
                t, c, r,
                static_cast<std::int16_t>(
                    peak_cm * (1 - (c * c + r * r) / double(cols * cols + rows * rows))));
}

// Grounds in the block, a lake and a river, rocks and trees, over a hill.
inline MapDoc land_and_water() {
    MapDoc doc = roads_only();
    Ground g;
    g.id = 10;
    g.kind = GroundKind::Grass;
    g.attached = true;
    g.area = {{{{5, 5}, {35, 5}, {35, 35}, {5, 35}}}};
    Ground sand = g;
    sand.id = 11;
    sand.kind = GroundKind::Sand;
    sand.attached = false;
    sand.area = {{{{70, 70}, {90, 70}, {90, 90}, {70, 90}}}};
    doc.grounds = {g, sand};
    Water lake;
    lake.id = 12;
    lake.shape = water_shape::Lake{{{-90, -90}, {-70, -90}, {-70, -70}, {-90, -70}}};
    lake.level = -0.5;
    lake.depth = 2;
    Water river;
    river.id = 13;
    river.shape = water_shape::River{{{80, -80}, {100, -60}, {120, -70}}, 6, {0, -0.2, -0.4}};
    river.depth = 1;
    doc.waters = {lake, river};
    doc.scenery = {{SceneryKind::RoundTree, {20, 20}, 1, 0},
                   {SceneryKind::Pine, {-20, 20}, 1.2, 0.5},
                   {SceneryKind::Rock, {30, 25}, 1, 0},
                   {SceneryKind::Flowers, {-30, 25}, 1, 0}};
    raise_hill(doc.terrain, 40, 40, 300);
    doc.next_id = 14;
    return doc;
}

// A road lifted onto a deck and one sunk into a tunnel, with lamps along them.
inline MapDoc raised_and_sunk() {
    MapDoc doc = empty_map_document();
    Polyline up =
        with_middle_level(street(1, {{-120, 0}, {-40, 0}, {40, 0}, {120, 0}}), level::Bridge{6});
    up.profile.props = {{Side::Left, PropKind::Lamp, 20, 0.5}};
    Polyline down = with_middle_level(street(2, {{-120, 60}, {-40, 60}, {40, 60}, {120, 60}}),
                                      level::Tunnel{8});
    down.profile.props = {{Side::Right, PropKind::Tree, 15, 1}};
    doc.polylines = {up, down};
    doc.next_id = 3;
    return doc;
}

// A flyover along x whose west ramp rises from x = -100 to a 6 m deck over [0, 20], with a street
// at grade passing under the ramp at x = -40 (3.6 m up), trees along both.
inline MapDoc flyover_with_road_under() {
    MapDoc doc = empty_map_document();
    Polyline over =
        with_middle_level(street(1, {{-200, 0}, {0, 0}, {20, 0}, {220, 0}}), level::Bridge{6});
    over.profile.props = {{Side::Left, PropKind::Tree, 5, 0.5}};
    Polyline under = street(2, {{-40, -60}, {-40, 60}});
    under.profile.props = {{Side::Left, PropKind::Tree, 8, 0.5}};
    doc.polylines = {over, under};
    doc.next_id = 3;
    return doc;
}

// A street on a 6 m deck over a river that runs across it along y.
inline MapDoc bridge_over_river() {
    MapDoc doc = empty_map_document();
    doc.polylines = {
        with_middle_level(street(1, {{-120, 0}, {-20, 0}, {20, 0}, {120, 0}}), level::Bridge{6})};
    Water river;
    river.id = 2;
    river.shape = water_shape::River{{{0, -80}, {0, 0}, {0, 80}}, 10, {0, -0.2, -0.4}};
    river.depth = 1;
    doc.waters = {river};
    doc.next_id = 3;
    return doc;
}

// A three-storey house with rooms, furniture, stairs and inner walls beside a street.
inline MapDoc building_with_interior() {
    MapDoc doc = empty_map_document();
    doc.polylines = {street(1, {{-40, -5}, {40, -5}})};
    Building b = bench::three_storey_building(2, 0, 5, 0);
    doc.buildings = {b};
    doc.next_id = 3;
    return doc;
}

// Streets whose strips name a textured map material, a built-in one and a set that is missing.
inline MapDoc textured_materials() {
    MapDoc doc = roads_only();
    doc.materials = {{1000,
                      "Red tarmac",
                      "Roads",
                      {0.6f, 0.2f, 0.15f},
                      0.9f,
                      0,
                      TextureRef{"redtarmac", 4, {0.9f, 0.5f, 0.5f}}},
                     {1001,
                      "Lost stone",
                      "Paving",
                      {0.5f, 0.5f, 0.5f},
                      0.8f,
                      0,
                      TextureRef{"nosuchset", 2, {1, 1, 1}}}};
    doc.polylines[0].profile.strips[1].material = 1000;
    doc.polylines[1].profile.strips[1].material = 1;
    doc.polylines[2].profile.strips[0].material = 1001;
    return doc;
}

// Documents the generators' own tests call odd; each must build and export without a fault.
inline std::vector<std::pair<std::string, MapDoc>> odd_documents() {
    std::vector<std::pair<std::string, MapDoc>> out;
    auto add = [&](std::string name, auto change) {
        MapDoc doc = empty_map_document();
        change(doc);
        out.emplace_back(std::move(name), std::move(doc));
    };
    add("a roundabout of enormous sizes", [](MapDoc &d) {
        d.polylines = {street(1, {{-50, 0}, {50, 0}}), street(2, {{0, -50}, {0, 50}})};
        d.junctions = {{{0, 0}, junction::Roundabout{1e300, 1e300, 1e300}}};
    });
    add("a road of zero length and repeated points", [](MapDoc &d) {
        d.polylines = {street(1, {{5, 5}, {5, 5}}),
                       street(2, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 5}})};
    });
    add("a bridge doubling back on itself", [](MapDoc &d) {
        d.polylines = {
            with_middle_level(street(1, {{-10, 0}, {10, 0}, {-10, 0}, {10, 0}}), level::Bridge{6})};
    });
    add("a road of 1e8 m over terrain", [](MapDoc &d) {
        raise_hill(d.terrain, 10, 10, 300);
        d.polylines = {street(1, {{-5e7, 1}, {5e7, 3}})};
    });
    add("terrain at the corners of the key range", [](MapDoc &d) {
        for (std::int32_t col : {INT32_MIN, INT32_MAX})
            for (std::int32_t row : {INT32_MIN, INT32_MAX})
                set_terrain_sample(d.terrain, col, row, 500);
        d.polylines = {street(1, {{0, 0}, {50, 0}})};
    });
    add("a crossed and a huge building", [](MapDoc &d) {
        raise_hill(d.terrain, 10, 10, 300);
        Building crossed;
        crossed.id = 1;
        crossed.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
        Building huge;
        huge.id = 2;
        huge.points = {{-1e8, -1e8}, {1e8, -1e8}, {1e8, 1e8}, {-1e8, 1e8}};
        d.buildings = {crossed, huge};
    });
    add("grounds of two points, no rings and crossing outlines", [](MapDoc &d) {
        Ground a;
        a.id = 1;
        a.area = {{{{0, 0}, {50, 50}}}, {}};
        Ground b;
        b.id = 2;
        b.attached = true;
        b.area = {{{{0, 0}, {150, 150}, {150, 0}, {0, 150}}}};
        d.grounds = {a, b};
        d.polylines = {street(3, {{-10, 75}, {160, 75}})};
    });
    add("waters of collinear points and a two-point river", [](MapDoc &d) {
        Water lake;
        lake.shape = water_shape::Lake{{{10, 10}, {20, 20}, {30, 30}}};
        Water river;
        river.shape = water_shape::River{{{10, 50}, {90, 50}}, 6, {}};
        d.waters = {lake, river};
    });
    add("coordinates of 1e8 m", [](MapDoc &d) {
        const Vec2 far{1e8, 1e8};
        d.polylines = {street(1, {far + Vec2{-50, 0}, far + Vec2{50, 0}}),
                       street(2, {far + Vec2{0, -50}, far, far + Vec2{0, 50}})};
        d.scenery = {{SceneryKind::Boulders, far, 1e6, 1e9}};
    });
    return out;
}

} // namespace velbase::scene_maps
