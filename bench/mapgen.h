// Generated maps for the file benchmarks: a large map of 2,000 roads of 20 points, 500 buildings
// of 3 storeys and 400 terrain chunks (alone or in jittered blocks side by side), and the text of
// a map with many materials and references.
#pragma once

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "velbase/document/doc.h"

namespace bench {

// A 20 x 14.5 m house of three storeys from its lower left corner: an inner wall with a door and
// one without, a table and a chair, a room, stairs up from the lower two floors, a window and a
// door in the outer walls.
// `corners` points round the box's centre on a ring with shallow bays, as a traced outline
// of an old building is.
inline std::vector<velbase::Vec2> traced_footprint(double x, double y, double w, double d,
                                                   int corners) {
    std::vector<velbase::Vec2> out;
    for (int i = 0; i < corners; ++i) {
        double a = 6.283185307179586 * i / corners;
        double r = 0.46 + 0.03 * std::sin(7 * a) + 0.01 * std::sin(23 * a);
        out.push_back({x + w / 2 + w * r * std::cos(a), y + d / 2 + d * r * std::sin(a)});
    }
    return out;
}

inline velbase::Building three_storey_building(std::uint64_t id, double x, double y, int style) {
    using namespace velbase;
    Building bd;
    bd.id = id;
    bd.points = {{x, y}, {x + 20, y}, {x + 20, y + 14.5}, {x, y + 14.5}};
    bd.stories = 3;
    bd.style = static_cast<BuildingStyle>(style);
    for (int s = 0; s < 3; ++s) {
        FloorPlan f;
        f.walls = {{{x + 10, y}, {x + 10, y + 14.5}, {{OpeningKind::Door, 3, 0.9, 2.1, 0}}},
                   {{x, y + 7}, {x + 10, y + 7}, {}}};
        f.furniture = {{FurnitureKind::Table, {x + 4, y + 3}, 0.25, 1.6, 0.9},
                       {FurnitureKind::Chair, {x + 5, y + 3}, 0.5, 0.5, 0.5}};
        f.rooms = {{{x + 2, y + 2}, "Room", FloorFinish::Wood, {}}};
        if (s < 2)
            f.stairs = {{{x + 15, y + 2}, 1.5707963267948966, 1.1, StairShape::Straight}};
        f.custom = true;
        f.outer = {{0, {OpeningKind::Window, 4, 1.2, 1.2, 0.9}},
                   {2, {OpeningKind::Door, 6, 0.9, 2.1, 0}}};
        bd.floors.push_back(std::move(f));
    }
    return bd;
}

// One block of the large map, `offset` metres east of the first: its roads, houses and a
// 20 x 20 run of terrain chunks `block` runs east of the first. With a generator, each road point
// moves up to half a metre, so that the blocks do not write alike.
inline void add_large_map_block(velbase::MapDoc &d, int block, double offset,
                                std::mt19937 *jitter) {
    using namespace velbase;
    std::uniform_real_distribution<double> wobble(-0.5, 0.5);
    auto moved = [&](double v) { return jitter ? v + wobble(*jitter) : v; };
    std::uint64_t id = d.next_id;
    for (int r = 0; r < 2000; ++r) {
        Polyline p;
        p.id = id++;
        for (int i = 0; i < 20; ++i)
            p.points.push_back(
                {moved(offset + r * 13.37 + i * 7.125), moved((r % 50) * 31.5 + (i % 3) * 0.75)});
        p.profile.strips = {{StripKind::Footpath, 1.8, 0.3, {}},
                            {StripKind::LaneForward, 3.5, 0.2, 1000},
                            {StripKind::LaneBackward, 3.5, 0.2, {}},
                            {StripKind::Footpath, 1.8, 0.3, {}}};
        p.profile.props = {{Side::Left, PropKind::Lamp, 25, -0.7}};
        if (r % 4 == 0) {
            p.overrides.resize(19);
            p.overrides[5] = p.profile;
            p.overrides[5]->level = level::Bridge{6.5};
        }
        d.polylines.push_back(std::move(p));
    }
    for (int b = 0; b < 500; ++b)
        d.buildings.push_back(
            three_storey_building(id++, offset + (b % 25) * 40.0, (b / 25) * 40.0 + 2000, b % 4));
    for (int c = 0; c < 400; ++c) {
        Chunk ch{};
        for (int i = 0; i < chunk_samples; ++i)
            ch[i] = static_cast<std::int16_t>((i * 37 + c * 101) % 4000 - 2000);
        d.terrain.chunks[{c % 20 - 10 + 20 * block, c / 20 - 10}] = ch;
    }
    d.next_id = id;
}

// The large map's mix in `blocks` blocks side by side, 30 km apart, with the red tarmac its
// lanes name; with a seed, the road points are jittered. About 15.6 MB of map text a block.
inline velbase::MapDoc large_map_blocks(int blocks, std::optional<std::uint32_t> seed) {
    velbase::MapDoc d = velbase::empty_map_document();
    d.next_id = 1;
    std::mt19937 jitter(seed.value_or(0));
    for (int b = 0; b < blocks; ++b)
        add_large_map_block(d, b, b * 30000.0, seed ? &jitter : nullptr);
    d.materials.push_back({1000, "Red tarmac", "Roads", {0.6f, 0.2f, 0.15f}, 0.92f, 0, {}});
    return d;
}

inline velbase::MapDoc large_map() {
    return large_map_blocks(1, std::nullopt);
}

// Map text of `n` map materials and one road of `n` strips, each naming the last material: every
// reference is looked up among all materials.
inline std::string many_materials_text(int n) {
    std::string materials, strips;
    for (int i = 0; i < n; ++i) {
        materials +=
            fmt::format("{}{{\"id\":{},\"name\":\"m\",\"category\":\"c\",\"color\":[0.5,0.5,"
                        "0.5],\"roughness\":0.5,\"metallic\":0}}",
                        i ? "," : "", 1000 + i);
        strips += fmt::format("{}{{\"kind\":\"Median\",\"width\":1,\"height\":0,\"material\":{}}}",
                              i ? "," : "", 1000 + n - 1);
    }
    return fmt::format(
        R"({{"version":11,"next_id":1,"materials":[{}],"polylines":[{{"id":1,)"
        R"("points":[{{"x":0,"y":0}},{{"x":1,"y":1}}],"closed":false,"join":"Round",)"
        R"("profile":{{"strips":[{}]}}}}]}})",
        materials, strips);
}

} // namespace bench
