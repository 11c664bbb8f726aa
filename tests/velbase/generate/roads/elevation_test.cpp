// Road heights: staircase and ramped profiles around bridges and tunnels, the pieces cut from
// them, the height lookups and callbacks, and odd roads that must stay finite.
#include "velbase/generate/roads/elevation.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// Leaves the level at its default, which the expected heights below read as ground, height 0.
Profile street() {
    Profile p;
    p.strips = {{StripKind::LaneBoth, 7.0, 0.0, std::nullopt}};
    return p;
}

Profile at_level(Level level) {
    Profile p = street();
    p.level = level;
    return p;
}

Profile bridge(double h) {
    return at_level(level::Bridge{h});
}
// The depth is given as a positive number and comes out as a negative height: tunnel(2) is
// expected at -2 in the staircase cases.
Profile tunnel(double d) {
    return at_level(level::Tunnel{d});
}

// A straight road along +x whose segments have the given lengths and optional cross-sections.
struct Seg {
    double length;
    std::optional<Profile> cross_section;
};

// Stations equal x coordinates here, because the road starts at 0 and never bends. Lengths 10 and
// 20 give points at x = 0, 10 and 30, and overrides[i] belongs to the segment between points i and
// i + 1.
Polyline straight_road(const std::vector<Seg> &segs, bool ramps = true) {
    Polyline road;
    road.id = 1;
    road.profile = street();
    road.ramps = ramps;
    road.points.push_back({0, 0});
    double x = 0;
    for (const Seg &s : segs) {
        x += s.length;
        road.points.push_back({x, 0});
        // Pushed even when empty: one entry per segment keeps the list in step with the points,
        // and skipping the empty ones would move a bridge onto an earlier segment.
        road.overrides.push_back(s.cross_section);
    }
    return road;
}

// (start station, start height, end height) of a piece.
struct PieceHeights {
    double station;
    double start;
    double end;
};

// The size check is an ASSERT, which leaves only this helper when it fails: the indexed reads
// below are skipped, but the caller goes on with its next case.
void expect_pieces(const std::vector<ProfilePiece> &pieces, const std::vector<PieceHeights> &want,
                   const std::string &name) {
    ASSERT_EQ(pieces.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(pieces[i].start_station, want[i].station, 1e-9) << name << " piece " << i;
        // the heights are read 1e-9 of the piece's length inside its ends
        EXPECT_NEAR(pieces[i].start_height, want[i].start, 1e-7) << name << " piece " << i;
        EXPECT_NEAR(pieces[i].end_height, want[i].end, 1e-7) << name << " piece " << i;
        EXPECT_EQ(pieces[i].is_first, i == 0) << name << " piece " << i;
        EXPECT_EQ(pieces[i].is_last, i + 1 == want.size()) << name << " piece " << i;
    }
}

// Splits the points into the two parallel arrays that profile_value_at reads. A step puts two
// points at one station, and the height after the step is the one expected there: the probe at
// 250, between the tunnel at -3 and the bridge at 4, expects 4.
double profile_height_at(const VerticalProfile &vp, double station) {
    SampledProfile s;
    for (const ProfilePoint &p : vp.profile_points) {
        s.stations.push_back(p.station);
        s.values.push_back(p.height);
    }
    return profile_value_at(s, station);
}

// The 5 m bridge profile would show up if a height were taken from it. Without a segment there is
// still one station, 0, which keeps the rule of one station more than there are segments.
TEST(GeomRoadProfile, FewerThanTwoPointsHasNoHeights) {
    for (std::size_t n : {0u, 1u}) {
        Polyline road;
        road.profile = bridge(5);
        road.points.assign(n, Vec2{3, 4});
        VerticalProfile vp = road_vertical_profile(road);
        EXPECT_EQ(vp.stations, std::vector<double>{0}) << n;
        EXPECT_TRUE(vp.profile_points.empty()) << n;
        EXPECT_TRUE(split_spans_at_grade_breaks(road, vp).empty()) << n;
    }
}

// Each segment adds its start and end at its own level, so a step is two points at one station.
// Neighbouring segments without an override share one piece, but a segment with its own
// cross-section starts a new one even if the height stays the same, as the bridge of height 0
// shows.
TEST(GeomRoadProfile, StaircaseWithoutRamps) {
    Polyline closed_square;
    closed_square.profile = street();
    // The ramps flag keeps its default. Open roads further down that also leave it alone get
    // ramps, yet the heights expected for this loop are a plain staircase.
    closed_square.closed = true;
    closed_square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Four points of a loop make four segments, counting the one back to (0, 0). The bridge covers
    // stations 10 to 20, and the ground piece starting at 20 runs on past 40 through the first
    // segment: 30 m in one piece.
    closed_square.overrides = {std::nullopt, bridge(5), std::nullopt, std::nullopt};

    struct Case {
        const char *name;
        Polyline road;
        std::vector<ProfilePoint> points;
        std::vector<PieceHeights> pieces;
    };
    const Case cases[] = {
        {"all at grade",
         straight_road({{10, {}}, {20, {}}}),
         {{0, 0}, {10, 0}, {10, 0}, {30, 0}},
         {{0, 0, 0}}},
        {"all raised",
         straight_road({{10, bridge(5)}, {20, bridge(7)}}),
         {{0, 5}, {10, 5}, {10, 7}, {30, 7}},
         {{0, 5, 5}, {10, 7, 7}}},
        {"ramps flag clear",
         straight_road({{10, {}}, {20, bridge(5)}, {10, tunnel(2)}}, false),
         {{0, 0}, {10, 0}, {10, 5}, {30, 5}, {30, -2}, {40, -2}},
         {{0, 0, 0}, {10, 5, 5}, {30, -2, -2}}},
        {"bridge of height 0 is at grade",
         straight_road({{10, {}}, {20, bridge(0)}}),
         {{0, 0}, {10, 0}, {10, 0}, {30, 0}},
         {{0, 0, 0}, {10, 0, 0}}},
        // the loop's runs start at the bridge so none is cut at the closing point
        {"closed road",
         closed_square,
         {{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 0}, {30, 0}, {30, 0}, {40, 0}},
         {{10, 5, 5}, {20, 0, 0}}},
    };
    for (const Case &c : cases) {
        VerticalProfile vp = road_vertical_profile(c.road);
        EXPECT_EQ(vp.profile_points, c.points) << c.name;
        EXPECT_EQ(vp.stations.size(), segment_count(c.road) + 1) << c.name;
        expect_pieces(split_spans_at_grade_breaks(c.road, vp), c.pieces, c.name);
    }
}

// Ramps fall 0.06 m per metre away from a bridge or tunnel, so 6 m needs 100 m. The expected
// height of a ground segment is the highest bridge ramp there minus the deepest tunnel ramp. Two
// bridge ramps therefore do not add up: 50 m apart, each has dropped 1.5 m at the middle, and the
// height is 4.5, not 9.
TEST(GeomRoadProfile, RampsAroundBridgesAndTunnels) {
    struct Probe {
        double station;
        double height;
    };
    struct Case {
        const char *name;
        Polyline road;
        // Pieces break where a ramp starts, ends or meets another, not only at vertices. With just
        // 40 m of road before the bridge the ramp is cut off and begins at 6 - 40 * 0.06 = 3.6.
        std::vector<PieceHeights> pieces;
        std::vector<Probe> probes; // heights of the profile
    };
    // In the tunnel-to-bridge case the bridge ramp starts at 250 - 4 / 0.06 = 183.3, where the
    // tunnel ramp has sunk to -2. From there to 200 one rises as fast as the other sinks, so the
    // height stays at -2 and then drops to -3 at the tunnel.
    const Case cases[] = {
        {"6 m bridge ramps over 100 m on both sides",
         straight_road({{200, {}}, {50, bridge(6)}, {200, {}}}),
         {{0, 0, 0}, {100, 0, 6}, {200, 6, 6}, {250, 6, 0}, {350, 0, 0}},
         {{50, 0}, {150, 3}, {225, 6}, {300, 3}, {400, 0}}},
        {"ramp ending on a vertex breaks there",
         straight_road({{50, {}}, {100, {}}, {50, bridge(6)}, {100, {}}}),
         {{0, 0, 0}, {50, 0, 6}, {150, 6, 6}, {200, 6, 0}},
         {{25, 0}, {100, 3}}},
        {"only 40 m before the bridge: the road starts part way up",
         straight_road({{40, {}}, {50, bridge(6)}, {200, {}}}),
         {{0, 3.6, 6}, {40, 6, 6}, {90, 6, 0}, {190, 0, 0}},
         {{0, 3.6}, {20, 4.8}}},
        {"two bridges 50 m apart: the ramps meet at 4.5",
         straight_road({{200, {}}, {50, bridge(6)}, {50, {}}, {50, bridge(6)}, {200, {}}}),
         {{0, 0, 0},
          {100, 0, 6},
          {200, 6, 6},
          {250, 6, 4.5},
          {275, 4.5, 6},
          {300, 6, 6},
          {350, 6, 0},
          {450, 0, 0}},
         {{275, 4.5}, {260, 5.4}}},
        // worked by hand: the tunnel's ramp ends at 150, the bridge's at 183.3; before the
        // tunnel the bridge ramp is still below ground, so the sinking one wins
        {"tunnel straight into a bridge: a step, no ramp between",
         straight_road({{200, {}}, {50, tunnel(3)}, {50, bridge(4)}, {200, {}}}),
         {{0, 0, 0},
          {150, 0, -2},
          {250 - 4 / 0.06, -2, -2},
          {200, -3, -3},
          {250, 4, 4},
          {300, 4, 0},
          {300 + 4 / 0.06, 0, 0}},
         {{175, -1.5}, {250, 4}, {333 + 1 / 3.0, 2}}},
        // both ramps of the gap also reach past the tunnel and the bridge: before the tunnel
        // the sum stays -4.2 from 170 on, after the bridge it is 4.2 up to the tunnel ramp's end
        {"tunnel and bridge 20 m apart: the gap carries both ramps",
         straight_road({{200, {}}, {50, tunnel(6)}, {20, {}}, {50, bridge(6)}, {200, {}}}),
         {{0, 0, 0},
          {100, 0, -4.2},
          {170, -4.2, -4.2},
          {200, -6, -6},
          {250, -1.2, 1.2},
          {270, 6, 6},
          {320, 4.2, 4.2},
          {350, 4.2, 0},
          {420, 0, 0}},
         {{260, 0}, {135, -2.1}, {385, 2.1}}},
    };
    for (const Case &c : cases) {
        VerticalProfile vp = road_vertical_profile(c.road);
        std::vector<ProfilePiece> pieces = split_spans_at_grade_breaks(c.road, vp);
        expect_pieces(pieces, c.pieces, c.name);
        for (const Probe &p : c.probes)
            EXPECT_NEAR(profile_height_at(vp, p.station), p.height, 1e-9)
                << c.name << " at " << p.station;
        // Equal neighbours are allowed, because a step is two points at one station.
        for (std::size_t i = 1; i < vp.profile_points.size(); ++i)
            EXPECT_LE(vp.profile_points[i - 1].station, vp.profile_points[i].station) << c.name;
    }
}

// The bridge spans stations 140 to 190, so its ramps run from 40 to 140 and from 190 to 290. The
// last break lies inside the final segment, which starts at station 250 in (100, 150): 40 m on
// gives the new point (140, 150).
TEST(GeomRoadProfile, PiecePathsFollowTheirRun) {
    // a bend at station 40, a second at 140 where the bridge begins: the ramp break at 40
    // falls on a vertex, which the sub-paths must not repeat
    Polyline road;
    road.profile = street();
    road.points = {{0, 0}, {40, 0}, {40, 100}, {40, 150}, {100, 150}, {300, 150}};
    road.overrides = {std::nullopt, std::nullopt, bridge(6), std::nullopt, std::nullopt};
    VerticalProfile vp = road_vertical_profile(road);
    std::vector<ProfilePiece> pieces = split_spans_at_grade_breaks(road, vp);
    ASSERT_EQ(pieces.size(), 5u);

    struct Case {
        std::vector<Vec2> path;
        // The bounds of the whole run a piece was cut from, so both pieces of the first ground run
        // report 0 and 1, although the first covers only segment 0.
        std::uint64_t first_segment, last_segment;
        bool own_profile;
    };
    const Case cases[] = {
        {{{0, 0}, {40, 0}}, 0, 1, true},
        {{{40, 0}, {40, 100}}, 0, 1, true},
        {{{40, 100}, {40, 150}}, 2, 2, false}, // a one-piece run keeps its points
        {{{40, 150}, {100, 150}, {140, 150}}, 3, 4, true},
        {{{140, 150}, {300, 150}}, 3, 4, true},
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].path, cases[i].path) << i;
        EXPECT_EQ(pieces[i].first_segment, cases[i].first_segment) << i;
        EXPECT_EQ(pieces[i].last_segment, cases[i].last_segment) << i;
        // Compares addresses, not contents: a piece points into the road it was cut from, so the
        // road has to outlive its pieces.
        EXPECT_EQ(pieces[i].cross_section,
                  cases[i].own_profile ? &road.profile : &*road.overrides[2])
            << i;
    }
}

// Both lengths are held between 0 and the path's length, and the result has at least two points
// even when both cuts fall on one place: asking the 20 m bend for 30 to 40 gives its end point
// twice.
TEST(GeomPathBetweenLengths, CutsAtArcLengths) {
    const std::vector<Vec2> bend{{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char *name;
        std::vector<Vec2> path;
        double from, to;
        std::vector<Vec2> expected;
    };
    const Case cases[] = {
        {"inner vertex kept", bend, 5, 15, {{5, 0}, {10, 0}, {10, 5}}},
        {"vertex at the cut not repeated", bend, 10, 20, {{10, 0}, {10, 10}}},
        {"vertex within 1e-9 of the end dropped", bend, 0, 10 + 5e-10, {{0, 0}, {10, 5e-10}}},
        {"both beyond the end", bend, 30, 40, {{10, 10}, {10, 10}}},
        {"from below 0", bend, -5, 5, {{0, 0}, {5, 0}}},
        {"one point", {{3, 4}}, 0, 1, {{3, 4}, {3, 4}}},
        {"zero-length segment first", {{0, 0}, {0, 0}, {4, 0}}, 0, 2, {{0, 0}, {2, 0}}},
    };
    for (const Case &c : cases) {
        std::vector<Vec2> got = path_between_lengths(c.path, c.from, c.to);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Tighter than the 5e-10 of the dropped-vertex case, so the cut point (10, 5e-10) is
            // told apart from the vertex (10, 0).
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-12) << c.name << " point " << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-12) << c.name << " point " << i;
        }
    }
}

// An empty path breaks a precondition and ends the process with this message, while a path of one
// point is accepted.
TEST(GeomPathBetweenLengthsDeathTest, EmptyPathStops) {
    EXPECT_DEATH(path_between_lengths({}, 0, 1), "a path has points");
}

// The segment index decides which height of a step is meant: station 10 reads 0 as the end of
// segment 0 and 5 as the start of segment 1.
TEST(GeomHeightAtSegmentParam, ReadsInsideTheSegment) {
    // staircase 0 | 5 | 0 over stations 0, 10, 30, 40
    VerticalProfile vp =
        road_vertical_profile(straight_road({{10, {}}, {20, bridge(5)}, {10, {}}}, false));
    // The ramp climbs from station 100 to 200, so fraction 0.75 of the 200 m segment is station
    // 150, at height 3.
    VerticalProfile ramped = road_vertical_profile(straight_road({{200, {}}, {50, bridge(6)}}));
    struct Case {
        const char *name;
        // A reference, so the empty profile of the last case is a temporary that lives as long as
        // the array only because the array is brace-initialised. Copied into a vector, that entry
        // would dangle.
        const VerticalProfile &profile;
        std::uint64_t segment;
        double fraction, expected;
    };
    const Case cases[] = {
        {"start of the bridge reads the bridge", vp, 1, 0, 5},
        {"end of the bridge reads the bridge", vp, 1, 1, 5},
        {"segment before the step reads ground", vp, 0, 1, 0},
        {"fraction below 0", vp, 1, -3, 5},
        {"fraction above 1", vp, 1, 7, 5},
        {"past the last segment", vp, 9, 0.5, 0},
        {"largest index", vp, std::numeric_limits<std::uint64_t>::max(), 0.5, 0},
        {"middle of a ramp", ramped, 0, 0.75, 3},
        {"no stations", VerticalProfile{}, 0, 0.5, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(height_at_segment_param(c.profile, c.segment, c.fraction), c.expected, 1e-6)
            << c.name;
}

// The U is 30 m long and rises 0.2 m per metre walked. The point (12, 5) falls on (10, 5), 15 m
// along, so 3; (5, 5) is 5 m from each leg and takes the first, 5 m along, so 1. A path without
// length gives its start height, as there is nothing to divide by.
TEST(GeomProjectedHeightOnPath, NearestSegmentDecides) {
    // a U of three 10 m legs rising from 0 to 6
    const SlopedPath u{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, 6};
    struct Case {
        const char *name;
        SlopedPath path;
        Vec2 at;
        double expected;
    };
    const Case cases[] = {
        {"on the middle leg", u, {12, 5}, 3},
        {"equally far from all legs: the first wins", u, {5, 5}, 1},
        {"before the start", u, {-5, -1}, 0},
        {"past the end", u, {-5, 11}, 6},
        {"one point", {{{1, 1}}, 2, 9}, {5, 5}, 2},
        {"no length", {{{1, 1}, {1, 1}}, 2, 9}, {5, 5}, 2},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(projected_height_on_path(c.path, c.at.x, c.at.y), c.expected, 1e-12) << c.name;
}

TEST(GeomProfileValueAt, InterpolatesAndHoldsEnds) {
    // Two stations 1e-13 apart make a near step from 3 to 8. Between them the left value is held
    // instead of dividing by the tiny gap.
    const SampledProfile p{{0, 10, 10 + 1e-13, 20}, {1, 3, 8, 4}};
    struct Case {
        const char *name;
        SampledProfile profile;
        double station, expected;
    };
    const Case cases[] = {
        {"below the first", p, -5, 1},
        {"between", p, 5, 2},
        {"stations closer than 1e-12 give the left value", p, 10 + 5e-14, 3},
        {"at the last", p, 20, 4},
        {"beyond the last", p, 99, 4},
        {"no stations", {}, 3, 0},
        {"fewer values than stations", {{0, 10, 20}, {5}}, 15, 5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(profile_value_at(c.profile, c.station), c.expected) << c.name;
}

// The capped ceiling is the path height less 0.45, held between 2 and 4.5: 3 gives 2.55, 10 gives
// 4.5 and 1 gives 2. The capped top is 0.05 more in each case. Paint lies 0.02 above its offset,
// and the underside is 0.6 below the sunken path but 0 for the raised one.
TEST(GeomHeightCallbacks, ValuesAtAPoint) {
    const SlopedPath high{{{0, 0}, {10, 0}}, 10, 10};
    const SlopedPath mid{{{0, 0}, {10, 0}}, 3, 3};
    const SlopedPath low{{{0, 0}, {10, 0}}, 1, 1};
    const SlopedPath sunk{{{0, 0}, {10, 0}}, -3, -3};
    const RoofFacetPlane facet{{{0, 0}, {4, 0}, {4, 4}}, 1, 2, 3};
    // Only the heights are set; the length comes in as an argument. From 0 to 6 over 100 m, 25
    // reads 1.5 and 200 reads 12, as the line runs on past its end. With clearance, 50 reads 3 +
    // 4.5 = 7.5.
    ProfilePiece piece;
    piece.start_height = 0;
    piece.end_height = 6;
    struct Case {
        const char *name;
        double value, expected;
    };
    const Case cases[] = {
        {"offset", slope_height_offset(mid, 0.25)(5, 0), 3.25},
        {"paint", slope_paint_height(mid, 0.25)(5, 0), 3.27},
        {"underside below ground", slope_underside_height(sunk)(5, 0), -3.6},
        {"underside above ground", slope_underside_height(mid)(5, 0), 0},
        {"top capped at 4.5", slope_capped_top(high)(5, 0), 4.55},
        {"top between", slope_capped_top(mid)(5, 0), 2.6},
        {"top at least 2", slope_capped_top(low)(5, 0), 2.05},
        {"ceiling capped at 4.5", slope_capped_ceiling(high)(5, 0, 99), 4.5},
        {"ceiling between", slope_capped_ceiling(mid)(5, 0, 99), 2.55},
        {"ceiling at least 2", slope_capped_ceiling(low)(5, 0, 99), 2},
        {"roof plane", plane_height_offset(facet, 0.5)(1, 1), 6.5},
        {"span", span_height_at(piece, 100)(25), 1.5},
        {"span past its end", span_height_at(piece, 100)(200), 12},
        {"span plus clearance", span_height_plus_clearance(piece, 100)(7, 7, 50), 7.5},
        {"span without length", span_height_at(piece, 0)(0), 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.value, c.expected, 1e-12) << c.name;
}

// Roads the loader accepts but that are odd: every profile and piece stays finite.
TEST(GeomRoadProfile, OddRoadsStayFinite) {
    // The closed flag has to be set before segments are counted, since the closing segment counts
    // too. A raised road gets its bridge on the middle segment: four open points have three
    // segments, so index 1.
    auto with = [](std::vector<Vec2> pts, bool closed, bool raised) {
        Polyline r;
        r.profile = street();
        r.points = std::move(pts);
        r.closed = closed;
        // With fewer than two points there is no segment, so the override list would be empty and
        // its middle entry out of bounds.
        if (raised && r.points.size() > 1) {
            r.overrides.assign(segment_count(r), std::nullopt);
            r.overrides[r.overrides.size() / 2] = bridge(6);
        }
        return r;
    };
    struct Case {
        const char *name;
        Polyline road;
    };
    const Case cases[] = {
        {"two points at one place", with({{5, 5}, {5, 5}}, false, false)},
        {"two points at one place, raised", with({{5, 5}, {5, 5}}, false, true)},
        {"repeated points", with({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 0}}, false, true)},
        {"doubles back", with({{0, 0}, {100, 0}, {0, 0}, {100, 0}}, false, true)},
        {"closed of three points", with({{0, 0}, {10, 0}, {0, 10}}, true, true)},
        {"closed of two points", with({{0, 0}, {10, 0}}, true, true)},
        {"coordinates of 1e8 m",
         with({{1e8, 1e8}, {1e8 + 300, 1e8}, {1e8 + 300, 1e8 + 50}, {1e8 + 600, 1e8 + 50}}, false,
              true)},
        {"every point at one place", with({{7, 7}, {7, 7}, {7, 7}, {7, 7}}, false, true)},
        {"long segment", with({{0, 0}, {1e9, 0}, {1e9 + 10, 0}, {2e9, 0}}, false, true)},
    };
    for (const Case &c : cases) {
        VerticalProfile vp = road_vertical_profile(c.road);
        for (double s : vp.stations)
            EXPECT_TRUE(std::isfinite(s)) << c.name;
        for (const ProfilePoint &p : vp.profile_points)
            EXPECT_TRUE(std::isfinite(p.station) && std::isfinite(p.height)) << c.name;
        std::vector<ProfilePiece> pieces = split_spans_at_grade_breaks(c.road, vp);
        EXPECT_EQ(pieces.empty(), segment_count(c.road) == 0) << c.name;
        for (const ProfilePiece &p : pieces) {
            EXPECT_GE(p.path.size(), 2u) << c.name;
            for (const Vec2 &q : p.path)
                EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << c.name;
            EXPECT_TRUE(std::isfinite(p.start_height) && std::isfinite(p.end_height)) << c.name;
            SlopedPath sp{p.path, p.start_height, p.end_height};
            EXPECT_TRUE(std::isfinite(projected_height_on_path(sp, 3, 3))) << c.name;
            EXPECT_TRUE(std::isfinite(span_height_at(p, 0)(0))) << c.name;
        }
        // Runs one index past the last segment on purpose, so a lookup outside the road is checked
        // too.
        for (std::uint64_t k = 0; k <= segment_count(c.road); ++k)
            EXPECT_TRUE(std::isfinite(height_at_segment_param(vp, k, 0.5))) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
