// Clearance checks: the room under roads passing over others, a road passing over itself, the
// box pair grid against every pair, bridges that the land reaches, and odd roads.
#include "velbase/generate/roads/clearance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/maps.h"
#include "velbase/document/terrain.h"

namespace velbase::geom {
namespace {

// Small maps are built in memory, and the clearance and bridge searches run on them are compared
// with values worked out by hand or with a plain search over every pair. Roads come from two-lane
// cross-sections, get per-segment level changes through their overrides, and are wrapped into a
// document before each search. Findings are flattened into tuples, so that one ordering serves
// both equality checks and sorting. In the hand-worked cases the room is the upper road's height
// less 0.6 m, less the lower road's height and strip height.
Profile cross_section(Level level, double strip_height) {
    Profile p;
    // Only the forward lane is raised. The expected rooms still subtract the full strip height
    // where roads cross on their centre lines, so the higher strip is the one that counts.
    p.strips = {{StripKind::LaneForward, 3.5, strip_height, std::nullopt},
                {StripKind::LaneBackward, 3.5, 0.0, std::nullopt}};
    p.level = level;
    return p;
}

// A road at one level all along (no ramps), its strips `strip_height` high.
Polyline road(std::uint64_t id, std::vector<Vec2> points, Level level = level::Ground{},
              double strip_height = 0) {
    Polyline r;
    r.id = id;
    r.points = std::move(points);
    r.profile = cross_section(level, strip_height);
    // With ramps off the level holds over the whole length, so expected heights need no slope.
    // Tests that want a climb switch it back on.
    r.ramps = false;
    return r;
}

// The room comes last and is compared exactly, so this suits cases without ramp arithmetic. The
// table test unpacks the tuple to give the room a tolerance.
auto key(const LowClearance &c) {
    return std::tuple(c.upper_road, c.upper_segment, c.lower_road, c.lower_segment, c.point.x,
                      c.point.y, c.room);
}

// A road climbing at 6 % from x = -200 to a 6 m deck from x = -100 to 100, and back down.
Polyline ramped_bridge(std::uint64_t id) {
    Polyline r = road(id, {{-300, 0}, {-100, 0}, {100, 0}, {300, 0}});
    r.ramps = true;
    // Overrides go by segment, and an empty entry keeps the road's own ground profile. Climbing 6
    // m at 6 % takes 100 m, hence the ramp's start at x = -200 and a height of 3 m at x = -150.
    r.overrides = {std::nullopt, cross_section(level::Bridge{6}, 0), std::nullopt};
    return r;
}

TEST(LowClearances, RoomUnderRoadsPassingOver) {
    // The two lines cross at (0, 0), the point expected in the cases that use both.
    const std::vector<Vec2> east{{-50, 0}, {50, 0}}, north{{0, -50}, {0, 50}};
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        std::vector<LowClearance> want;
        // Checked against each finding, so it has no effect in cases that expect none.
        bool too_low;
    } cases[] = {
        {"two roads at one level meet, they do not pass over",
         {road(1, east), road(2, north, level::Bridge{2.9})},
         {},
         false},
        {"a 6 m bridge over a road with 0.15 m strips",
         {road(1, east, level::Ground{}, 0.15), road(2, north, level::Bridge{6})},
         {{2, 0, 1, 0, {0, 0}, 6 - 0.6 - 0.15}},
         false},
        {"a 4.5 m bridge over a road with 0.2 m strips",
         {road(1, north, level::Bridge{4.5}), road(2, east, level::Ground{}, 0.2)},
         {{1, 0, 2, 0, {0, 0}, 4.5 - 0.6 - 0.2}},
         true},
        {"room of just 4.5 m is enough",
         {road(1, east, level::Ground{}, 0.2), road(2, north, level::Bridge{5.3})},
         {{2, 0, 1, 0, {0, 0}, 5.3 - 0.6 - 0.2}},
         false},
        {"a tunnel under an at-grade road: the road above is the upper one",
         {road(1, east, level::Tunnel{8}, 0.15), road(2, north)},
         {{2, 0, 1, 0, {0, 0}, 0 - 0.6 - (-8 + 0.15)}},
         false},
        {"segments meeting at an end point are compared",
         {road(1, {{0, 0}, {50, 0}}, level::Bridge{7}), road(2, north)},
         {{1, 0, 2, 0, {0, 0}, 7 - 0.6}},
         false},
        {"a ramp over a road where it has climbed 3 m",
         {ramped_bridge(1), road(2, {{-150, -50}, {-150, 50}})},
         {{1, 0, 2, 0, {-150, 0}, 0.06 * 50 - 0.6}},
         true},
        {"where it has climbed 2.4 m it meets the road",
         {ramped_bridge(1), road(2, {{-160, -50}, {-160, 50}})},
         {},
         false},
        {"parallel roads never cross",
         {road(1, east, level::Bridge{7}), road(2, {{-50, 0}, {50, 0}})},
         {},
         false},
    };
    for (const Case &c : cases) {
        std::vector<LowClearance> got = find_low_clearances(map_of(c.roads));
        // This must stop the test on a mismatch, because the loop below indexes the expected list
        // by the position of each finding.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            auto [up, up_seg, low, low_seg, x, y, room] = key(got[i]);
            EXPECT_EQ(std::tuple(up, up_seg, low, low_seg, x, y),
                      std::tuple(c.want[i].upper_road, c.want[i].upper_segment,
                                 c.want[i].lower_road, c.want[i].lower_segment, c.want[i].point.x,
                                 c.want[i].point.y))
                << c.name;
            // a ramp's height is read just inside its segment's ends
            EXPECT_NEAR(room, c.want[i].room, 1e-9) << c.name;
            // The cases fix the limit from both sides: 4.5 - 0.6 - 0.2 = 3.7 m is too low, while
            // 5.3 - 0.6 - 0.2 = 4.5 m is still enough.
            EXPECT_EQ(is_too_low(got[i]), c.too_low) << c.name;
        }
    }
}

// An open road whose end loops back over its start passes over itself; a closed road's first
// and last segments are joined and never pass over each other.
TEST(LowClearances, RoadPassingOverItself) {
    Polyline loop = road(1, {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, -50}});
    // Segment 3 runs from (50, 50) down to (50, -50) and is the only one raised. It crosses
    // segment 0 at (50, 0), while its joint with segment 2 at (50, 50) must give no finding
    // despite the different levels.
    loop.overrides = {std::nullopt, std::nullopt, std::nullopt, cross_section(level::Bridge{6}, 0)};
    std::vector<LowClearance> got = find_low_clearances(map_of({loop}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(key(got[0]), key(LowClearance{1, 3, 1, 0, {50, 0}, 6 - 0.6}));

    Polyline ring = road(2, {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    ring.closed = true;
    // The raised segment 3 is the closing one, from (0, 50) back to the first point, so it touches
    // ground segment 0 at (0, 0).
    ring.overrides = {std::nullopt, std::nullopt, std::nullopt, cross_section(level::Bridge{6}, 0)};
    EXPECT_TRUE(find_low_clearances(map_of({ring})).empty());
    // the same ring left open: its ends meet at (0, 0) on different levels
    ring.closed = false;
    // Repeating the first point keeps four segments once the road is open. Without it there would
    // be only three, and the raised override would have no segment to apply to.
    ring.points.push_back({0, 0});
    got = find_low_clearances(map_of({ring}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(key(got[0]), key(LowClearance{2, 3, 2, 0, {0, 0}, 6 - 0.6}));
}

// Random networks of short, long, repeated-point, far-away and undefined segments: the grid
// gives exactly the box pairs that comparing every pair gives, and the whole map's findings
// are those of each road and each pair of roads on their own.
TEST(LowClearances, GridFindsWhatEveryPairFinds) {
    // The fixed seed gives the same networks on every run, so a failing network number can be
    // reproduced.
    std::mt19937_64 rng(7);
    auto uniform = [&](double lo, double hi) {
        // The shift keeps 53 random bits, as many as a double holds, and the factor scales them to
        // 0 up to just below 1. Unlike std::uniform_real_distribution, whose results may differ
        // between standard libraries, this gives the same sequence everywhere.
        return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1p-53;
    };
    for (int net = 0; net < 12; ++net) {
        std::vector<Polyline> roads;
        for (int r = 0; r < 24; ++r) {
            std::vector<Vec2> pts{{uniform(-300, 300), uniform(-300, 300)}};
            // Roads 0, 7, 14 and 21 move up to 400 m along each axis per step, the others up to 40
            // m, so long and short boxes are mixed.
            double step = r % 7 == 0 ? 400 : 40;
            for (int k = 0; k < 6; ++k) {
                Vec2 p = pts.back() + Vec2{uniform(-step, step), uniform(-step, step)};
                // On every fifth road the fourth point repeats the third, giving a segment of no
                // length. The unused point has already been drawn, so the random sequence does not
                // shift.
                pts.push_back(k == 2 && r % 5 == 0 ? pts.back() : p);
            }
            // One undefined coordinate affects two segments: the one ending at point 2 and the one
            // starting there.
            if (net % 4 == 1 && r == 3)
                pts[2] = {std::numeric_limits<double>::quiet_NaN(), 0};
            if (net % 4 == 2 && r == 5)
                pts[4] = {1e300, -1e300};
            Level level = r % 3 == 0   ? Level{level::Bridge{uniform(3, 9)}}
                          : r % 3 == 1 ? Level{level::Tunnel{uniform(3, 9)}}
                                       : Level{level::Ground{}};
            // Ids are unique within a network, which lets the pairwise search below tell a road
            // passing itself from two roads passing.
            roads.push_back(road(static_cast<std::uint64_t>(r + 1), pts, level, 0.15));
            roads.back().closed = r % 4 == 0;
        }

        std::vector<PairBox> boxes;
        for (const Polyline &p : roads)
            for (std::size_t s = 0; s < segment_count(p); ++s) {
                // The modulo closes rings: with seven points, segment 6 runs from point 6 to point
                // 0.
                Vec2 a = p.points[s], b = p.points[(s + 1) % p.points.size()];
                // The argument order matters for undefined values, since std::min and std::max
                // return their first argument when a comparison is false. A segment ending at the
                // undefined point gets a box with the x of its start, while one starting there
                // gets undefined x bounds and overlaps nothing.
                boxes.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                 std::max(a.y, b.y)});
            }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> every;
        for (std::uint32_t i = 0; i < boxes.size(); ++i)
            for (std::uint32_t j = i + 1; j < boxes.size(); ++j) {
                const PairBox &a = boxes[i], &b = boxes[j];
                // The comparisons include equality, so boxes that only touch count as a pair.
                if (a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y &&
                    b.min_y <= a.max_y)
                    every.push_back({i, j});
            }
        // Comparing the vectors also checks order and repeats: each pair must come once, smaller
        // index first, sorted by first and then second index.
        ASSERT_EQ(overlapping_box_pairs(boxes), every) << "network " << net;

        std::vector<LowClearance> whole = find_low_clearances(map_of(roads)), parts;
        // Starting at j = i runs each road alone once, which is where its passings over itself are
        // collected.
        for (std::size_t i = 0; i < roads.size(); ++i)
            for (std::size_t j = i; j < roads.size(); ++j) {
                std::vector<Polyline> sub{roads[i]};
                if (j != i)
                    sub.push_back(roads[j]);
                // A run with two roads also reports each road's passings over itself. Without this
                // filter, such a finding would be collected 24 times, once alone and once with
                // each of the 23 other roads.
                for (const LowClearance &c : find_low_clearances(map_of(sub)))
                    if (j == i || c.upper_road != c.lower_road)
                        parts.push_back(c);
            }
        // Two empty lists would compare equal and prove nothing, so each network must yield
        // findings.
        ASSERT_FALSE(parts.empty());
        auto by_key = [](const LowClearance &a, const LowClearance &b) { return key(a) < key(b); };
        // The search must return the tightest room first. This has to be checked before the sort
        // below replaces that order.
        EXPECT_TRUE(std::is_sorted(
            whole.begin(), whole.end(),
            [](const LowClearance &a, const LowClearance &b) { return a.room < b.room; }));
        std::sort(whole.begin(), whole.end(), by_key);
        std::sort(parts.begin(), parts.end(), by_key);
        EXPECT_EQ(whole, parts) << "network " << net;
    }
}

// A 40 m deck at 6 m between two ground stretches on flat land, with a block of land `hump`
// metres high under its middle (x 56 to 64); the deck's underside is then at 5.4 m.
MapDoc deck_over_hump(double hump, Level deck_level) {
    Polyline r = road(5, {{0, 0}, {40, 0}, {80, 0}, {120, 0}});
    r.overrides = {std::nullopt, cross_section(deck_level, 0), std::nullopt};
    MapDoc doc = map_of({r});
    // Columns 28 to 32 cover x = 56 to 64, so samples lie 2 m apart, and rows -3 to 3 reach y = -6
    // to 6, beyond the road's edges at 3.5 m on either side. Heights are stored in centimetres, so
    // 5.3 m becomes 530.
    for (int col = 28; col <= 32; ++col)
        for (int row = -3; row <= 3; ++row)
            set_terrain_sample(doc.terrain, col, row, static_cast<std::int16_t>(hump * 100));
    return doc;
}

TEST(BridgesInHills, LandReachingTheDeckUnderside) {
    struct Case {
        const char *name;
        MapDoc doc;
        std::optional<BridgeInHill> want;
    } cases[] = {
        {"land 0.1 m below the underside: the first edge sample on it",
         deck_over_hump(5.3, level::Bridge{6}), BridgeInHill{{56, -3.5}, 5, 1, 5.3 - 5.4}},
        {"land 0.3 m below", deck_over_hump(5.1, level::Bridge{6}), std::nullopt},
        {"land above the underside: the highest sample", deck_over_hump(7, level::Bridge{6}),
         BridgeInHill{{60, -3.5}, 5, 1, 7 - 5.4}},
        {"a tunnel", deck_over_hump(7, level::Tunnel{6}), std::nullopt},
        {"flat land", deck_over_hump(0, level::Bridge{6}), std::nullopt},
    };
    for (const Case &c : cases) {
        std::vector<BridgeInHill> got = find_bridges_in_hills(c.doc);
        // Many samples of the hump may reach the deck, yet one bridge segment gives a single
        // finding. Stopping here also protects the reads of the first element below.
        ASSERT_EQ(got.size(), c.want ? 1u : 0u) << c.name;
        if (c.want) {
            EXPECT_EQ(got[0].point, c.want->point) << c.name;
            EXPECT_EQ(got[0].road_id, c.want->road_id) << c.name;
            EXPECT_EQ(got[0].segment, c.want->segment) << c.name;
            // The rise is land height less underside height, so it is negative for land just below
            // the deck: 5.3 - 5.4 = -0.1 m.
            EXPECT_NEAR(got[0].rise, c.want->rise, 1e-9) << c.name;
        }
    }
}

// A road with every point at one place, undefined and huge points: no finding that is not a
// number, and no stall.
TEST(LowClearances, OddRoadsGiveFiniteFindings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Road 1 has 4999 segments of no length sharing one box, which makes about 12.5 million
    // overlapping pairs. Road 3's coordinates are finite, but their squares overflow a double.
    std::vector<Polyline> roads{
        road(1, std::vector<Vec2>(5000, Vec2{3, 3}), level::Bridge{6}),
        road(2, {{nan, 0}, {0, nan}, {10, 10}, {-10, -10}}, level::Bridge{6}),
        road(3, {{-1e300, 0}, {1e300, 0}, {0, -1e300}, {0, 1e300}}, level::Tunnel{9}),
        road(4, {{-20, 20}, {20, -20}}),
    };
    // No number of findings is required; only those returned are checked, and isfinite rejects
    // infinities as well as undefined values.
    for (const LowClearance &c : find_low_clearances(map_of(roads))) {
        EXPECT_TRUE(std::isfinite(c.room));
        EXPECT_TRUE(std::isfinite(c.point.x) && std::isfinite(c.point.y));
    }
    MapDoc doc = map_of(roads);
    // One sample raised to 3 m at the origin, where several of these roads cross, keeps the land
    // from being entirely flat.
    set_terrain_sample(doc.terrain, 0, 0, 300);
    for (const BridgeInHill &b : find_bridges_in_hills(doc))
        EXPECT_TRUE(std::isfinite(b.rise));
}

} // namespace
} // namespace velbase::geom
