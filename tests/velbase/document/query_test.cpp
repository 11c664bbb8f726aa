// Document queries: junction pinning, segment overrides, the simple cross-section, profile runs,
// snapping, road bounds and the preset profiles.
#include "velbase/document/query.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velbase;

namespace {

// The trailing braces leave the material unset.
Strip lane_strip(double width, double height = 0.2) {
    return {lane(Dir::Both), width, height, {}};
}

Profile one_strip(double width) {
    Profile p;
    p.strips = {lane_strip(width)};
    return p;
}

// A closed road doesn't repeat its first point; the flag alone adds the segment back to it. The
// profile is 7 wide, which the expected overrides, runs and bounds below build on.
Polyline road(std::uint64_t id, std::vector<Vec2> points, bool closed = false) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.closed = closed;
    p.profile = one_strip(7);
    return p;
}

// The widths summed in these tests are multiples of a half, which doubles hold exactly, so the
// sums can be compared with EXPECT_EQ.
double total_width(const Profile &p) {
    double w = 0;
    for (const Strip &s : p.strips)
        w += s.width;
    return w;
}

TEST(QueryJunctionPinning, ReplacesStylesWithinTwoMetresAndAppendsLast) {
    MapDoc doc;
    // Measured from (10, 0), these lie 1, 2.5 and 2 m away, so the limit is tested from both sides
    // and on the boundary itself.
    doc.junctions = {{{11, 0}, junction::Roundabout{5, 6, 0.3}},
                     {{12.5, 0}, junction::Merge{}},
                     {{8, 0}, junction::Merge{}}}; // exactly 2.0 m away: removed too
    set_junction_style_at(doc, 10, 0, JunctionKind{junction::Merge{}});
    // The style that is kept stays in front and the new one goes to the end.
    std::vector<JunctionStyle> want = {{{12.5, 0}, junction::Merge{}},
                                       {{10, 0}, junction::Merge{}}};
    EXPECT_EQ(doc.junctions, want);

    // Auto clears the spot and stores nothing, so just the style at 12.5 remains.
    set_junction_style_at(doc, 10, 0, JunctionKind{junction::Auto{}});
    EXPECT_EQ(doc.junctions, (std::vector<JunctionStyle>{{{12.5, 0}, junction::Merge{}}}));
    // No style at all acts as Auto does; the style at 12.5 is 0.5 m from this point.
    set_junction_style_at(doc, 12, 0, std::nullopt);
    EXPECT_TRUE(doc.junctions.empty());
}

TEST(QuerySegmentOverride, GrowsToTheSegmentCountAndEmptiesWhenAllNone) {
    // Four points on an open road make three segments, with indexes 0 to 2.
    Polyline r = road(1, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    set_segment_override(r, 1, one_strip(9));
    ASSERT_EQ(r.overrides.size(), 3u);
    EXPECT_FALSE(r.overrides[0]);
    EXPECT_EQ(r.overrides[1], one_strip(9));
    EXPECT_FALSE(r.overrides[2]);

    set_segment_override(r, 3, one_strip(5)); // out of range
    EXPECT_EQ(r.overrides.size(), 3u);

    // Each way of clearing works on its own copy, so that both start from the same single
    // override.
    Polyline none_back = r;
    set_segment_override(none_back, 1, std::nullopt);
    EXPECT_TRUE(none_back.overrides.empty());
    Polyline own_back = r;
    set_segment_override(own_back, 1, r.profile); // the road's own profile counts as none
    EXPECT_TRUE(own_back.overrides.empty());

    // a list that does not match the segments is resized first
    Polyline loop = road(2, {{0, 0}, {10, 0}, {10, 10}}, true);
    // Three points on a closed road make three segments. The list of one must grow to three before
    // index 2 can be written.
    loop.overrides = {std::nullopt};
    set_segment_override(loop, 2, one_strip(4));
    EXPECT_EQ(loop.overrides,
              (std::vector<std::optional<Profile>>{std::nullopt, std::nullopt, one_strip(4)}));
}

TEST(QuerySimpleCrossSection, ReadsWidthHeightJoinAndSolid) {
    Polyline r = road(1, {{0, 0}, {1, 0}});
    // Widths add up, 3.5 + 3.5 = 7, while the height of 0.2 is shared and not summed.
    r.profile.strips = {lane_strip(3.5), lane_strip(3.5)};
    r.join = Join::Bevel;
    EXPECT_EQ(simple_cross_section(r), (SimpleCrossSection{7.0, 0.2, Join::Bevel, false}));
    // Negative strip heights appear as 0 in the view, and a profile made of solid strips reads as
    // solid.
    r.profile.strips = {{StripKind::Solid, 0.3, -1, {}}, {StripKind::Solid, 0.2, -2, {}}};
    EXPECT_EQ(simple_cross_section(r), (SimpleCrossSection{0.5, 0, Join::Bevel, true}));
    // Without strips the view is all zeros and not solid; only the join, which belongs to the
    // road, still comes through.
    r.profile.strips.clear();
    EXPECT_EQ(simple_cross_section(r), (SimpleCrossSection{0, 0, Join::Bevel, false}));
}

TEST(QuerySimpleCrossSection, WritesTheViewBackIntoTheStrips) {
    Profile two;
    // The strips differ in kind and material, so a merge into one lane can be told from strips
    // left alone, even where the total width stays 7.
    two.strips = {lane_strip(3.5), {StripKind::LaneForward, 3.5, 0.2, 1000}};
    // Edges, props and level get values of their own, so that the loop below would notice if an
    // edit of the strips reset them.
    two.edges = {{Side::Left, EdgeKind::Fence, 1, 0.1, {}}};
    two.props = {{Side::Right, PropKind::Tree, 10, 1}};
    two.level = level::Bridge{5};
    Profile single;
    single.strips = {{StripKind::Footpath, 2, 0.3, 7}};
    Profile empty;

    struct Case {
        const char *name;
        Profile start;
        SimpleCrossSection view;
        // The strips expected afterwards. For a refused view they equal the starting ones.
        std::vector<Strip> strips;
        bool accepted;
    } cases[] = {
        {"equal view leaves the strips", two, {7.0, 0.2, Join::Round, false}, two.strips, true},
        {"new width merges into one lane",
         two,
         {8.0, 0.2, Join::Round, false},
         {lane_strip(8.0)},
         true},
        {"solid view gives one solid strip",
         two,
         {7.0, 0.2, Join::Round, true},
         {{StripKind::Solid, 7.0, 0.2, {}}},
         true},
        {"one strip keeps kind and material",
         single,
         {2.5, 0.1, Join::Round, false},
         {{StripKind::Footpath, 2.5, 0.1, 7}},
         true},
        {"empty profile and empty view", empty, {0, 0, Join::Round, false}, {}, true},
        {"empty profile gets a strip",
         empty,
         {4, 0, Join::Round, true},
         {{StripKind::Solid, 4, 0, {}}},
         true},
        {"zero width refused", two, {0, 0.2, Join::Round, false}, two.strips, false},
        {"negative width refused", single, {-1, 0.2, Join::Round, false}, single.strips, false},
        {"NaN width refused", two, {std::nan(""), 0.2, Join::Round, false}, two.strips, false},
        {"infinite width refused",
         single,
         {std::numeric_limits<double>::infinity(), 0.2, Join::Round, false},
         single.strips,
         false},
        {"negative height refused", two, {7.5, -0.1, Join::Round, false}, two.strips, false},
        {"NaN height refused", empty, {3, std::nan(""), Join::Round, false}, {}, false},
    };
    // A view equal to the present one is accepted as it stands, which is why width 0 passes for
    // the empty profile and fails for the two lanes. The negative height comes with a new width of
    // 7.5, so the refusal can only be due to the height.
    for (const Case &c : cases) {
        Profile p = c.start;
        EXPECT_EQ(set_simple_cross_section(p, c.view), c.accepted) << c.name;
        EXPECT_EQ(p.strips, c.strips) << c.name;
        EXPECT_EQ(p.edges, c.start.edges) << c.name;
        EXPECT_EQ(p.props, c.start.props) << c.name;
        EXPECT_EQ(p.level, c.start.level) << c.name;
    }
}

TEST(QuerySimpleCrossSection, SegmentEditStoresAnOverrideOrNone) {
    Polyline r = road(1, {{0, 0}, {10, 0}, {20, 0}});
    // The road is 7 wide, so 9 differs and is stored for segment 1, and the list grows to both
    // segments.
    set_segment_cross_section(r, 1, {9, 0.2, Join::Round, false});
    ASSERT_EQ(r.overrides.size(), 2u);
    EXPECT_EQ(r.overrides[1], one_strip(9));
    // back to the road's own values: the override goes
    set_segment_cross_section(r, 1, {7, 0.2, Join::Round, false});
    // A view that leads back to the road's own profile counts as no override, and with none left
    // the list empties.
    EXPECT_TRUE(r.overrides.empty());
    // Both calls are ignored without an error: a width of 0 is refused, and segment 5 doesn't
    // exist on a road of two segments.
    set_segment_cross_section(r, 0, {0, 0.2, Join::Round, false});
    set_segment_cross_section(r, 5, {9, 0.2, Join::Round, false});
    EXPECT_TRUE(r.overrides.empty());
}

TEST(QueryProfileRuns, GroupSegmentsOfEqualCrossSection) {
    Polyline open = road(1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    // The two overrides of width 3 are separate objects, so joining them shows that runs go by
    // equal value and not by identity.
    open.overrides = {std::nullopt, one_strip(3), one_strip(3), std::nullopt, std::nullopt};
    auto runs = segment_profile_runs(open);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first_segment, 0u);
    EXPECT_EQ(runs[0].last_segment, 0u);
    EXPECT_EQ(runs[1].first_segment, 1u);
    EXPECT_EQ(runs[1].last_segment, 2u);
    // A run of n segments has n + 1 points; neighbouring runs share the point where they meet.
    EXPECT_EQ(runs[1].points, (std::vector<Vec2>{{1, 0}, {2, 0}, {3, 0}}));
    // The run points into the road, at the override of its first segment, so it is valid only
    // while the road and its override list stay unchanged.
    EXPECT_EQ(runs[1].profile, &*open.overrides[1]);
    EXPECT_EQ(runs[2].first_segment, 3u);
    EXPECT_EQ(runs[2].last_segment, 4u);
    EXPECT_EQ(runs[2].profile, &open.profile);

    Polyline loop = road(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // Segment 2 is the first whose cross-section differs from the one before it, so the runs start
    // there and not at segment 0.
    loop.overrides = {std::nullopt, std::nullopt, one_strip(3), std::nullopt};
    runs = segment_profile_runs(loop);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first_segment, 2u);
    EXPECT_EQ(runs[0].last_segment, 2u);
    // This run covers segments 3, 0 and 1. A first segment greater than the last one means that
    // the run crosses the closing point.
    EXPECT_EQ(runs[1].first_segment, 3u);
    EXPECT_EQ(runs[1].last_segment, 1u);
    EXPECT_EQ(runs[1].points, (std::vector<Vec2>{{0, 10}, {0, 0}, {10, 0}, {10, 10}}));

    // overrides equal to each other (and to the road) join one run from segment 0
    loop.overrides = {one_strip(7), std::nullopt, one_strip(7), std::nullopt};
    runs = segment_profile_runs(loop);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first_segment, 0u);
    EXPECT_EQ(runs[0].last_segment, 3u);
    // One run round the whole loop repeats its first point at the end: four segments, five points.
    EXPECT_EQ(runs[0].points, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));

    // A single point makes no segment and so no run.
    EXPECT_TRUE(segment_profile_runs(road(3, {{0, 0}})).empty());
}

namespace {

// Runs grown one segment at a time, as the definition reads: the reference for the runs.
std::vector<ProfileRun> plain_profile_runs(const Polyline &road) {
    std::vector<ProfileRun> runs;
    const std::size_t count = segment_count(road), n = road.points.size();
    // A loop with overrides starts at a segment whose cross-section differs from the one before.
    std::size_t first = 0;
    // If no segment differs from the one before, the start stays at 0. Adding count before
    // subtracting 1 keeps the unsigned index from wrapping below zero: with seven segments,
    // segment 0 is compared with segment 6.
    if (road.closed && n > 2 && !road.overrides.empty())
        for (std::size_t i = 0; i < count; ++i)
            if (!(effective_profile(road, i) == effective_profile(road, (i + count - 1) % count))) {
                first = i;
                break;
            }
    for (std::size_t k = 0; k < count; ++k) {
        // Walks the whole road once from the chosen start: with first = 2 and four segments the
        // order is 2, 3, 0, 1.
        std::size_t i = (first + k) % count;
        const Profile &p = effective_profile(road, i);
        // The remainder matters for the closing segment of a loop, which ends at point 0.
        const Vec2 &end = road.points[(i + 1) % n];
        // The address is compared first, so segments that share one profile object join even if it
        // holds a NaN and is unequal to itself.
        if (!runs.empty() && (runs.back().profile == &p || *runs.back().profile == p)) {
            runs.back().points.push_back(end);
            runs.back().last_segment = i;
        } else {
            // The run keeps the profile of the segment that opened it; later segments with an
            // equal profile don't replace it.
            runs.push_back({{road.points[i], end}, &p, i, i});
        }
    }
    return runs;
}

} // namespace

TEST(QueryProfileRuns, MeasuredRunsMatchRunsGrownSegmentBySegment) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Seven points make six segments when open and seven when closed, which sets the length of the
    // override lists below.
    const std::vector<Vec2> pts = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 0}, {6, 1}};
    struct Case {
        const char *name;
        bool closed;
        std::vector<std::optional<Profile>> overrides;
    };
    // In the loop with width 2 at both ends, segment 0 equals segment 6, so the runs start at
    // segment 1 and the last one goes from 6 to 0. Two NaN overrides give two runs, since NaN
    // never equals NaN.
    const Case cases[] = {
        {"no overrides", false, {}},
        {"alternating", false, {one_strip(3), {}, one_strip(3), {}, one_strip(4), one_strip(4)}},
        {"equal to the road", false, {one_strip(7), {}, one_strip(7), {}, {}, one_strip(7)}},
        {"NaN widths never equal", false, {one_strip(nan), one_strip(nan), {}, {}, {}, {}}},
        {"loop with a run across the closing point",
         true,
         {one_strip(2), {}, one_strip(3), one_strip(3), {}, {}, one_strip(2)}},
        {"loop of one override", true, {{}, {}, {}, {}, one_strip(2), {}, {}}},
        {"loop of equal overrides", true, {one_strip(7), {}, {}, {}, {}, {}, {}}},
    };
    for (const Case &c : cases) {
        Polyline r = road(1, pts, c.closed);
        r.overrides = c.overrides;
        // Both results come from the same road object, which is what makes their profile pointers
        // comparable.
        auto got = segment_profile_runs(r), want = plain_profile_runs(r);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].points, want[k].points) << c.name << " run " << k;
            // Compares addresses: where an override equals the road's profile, both must name the
            // profile of the run's first segment, not just an equal one.
            EXPECT_EQ(got[k].profile, want[k].profile) << c.name << " run " << k;
            EXPECT_EQ(got[k].first_segment, want[k].first_segment) << c.name << " run " << k;
            EXPECT_EQ(got[k].last_segment, want[k].last_segment) << c.name << " run " << k;
        }
    }
}

TEST(QuerySnapPoint, PrefersVerticesThenSegmentsThenTheGrid) {
    MapDoc doc;
    // Roads 1 and 2 run parallel, 2 m apart. Road 3 is a closed triangle whose closing side passes
    // through (25, 5), where one row shows that this side is no snap target.
    doc.polylines = {road(1, {{0, 0}, {10, 0}}), road(2, {{0, 2}, {10, 2}}),
                     road(3, {{20, 0}, {30, 0}, {30, 10}}, true)};
    // In the first row the vertex is about 1.12 away and the segment 0.5, yet the vertex wins. In
    // the second, both vertices are exactly 1 away, so the radius is inclusive and the later road
    // takes the tie.
    struct Case {
        const char *name;
        double x, y, radius;
        std::optional<double> grid;
        SnapResult want;
    } cases[] = {
        {"vertex beats a nearer segment", 9, 0.5, 2, std::nullopt, {10, 0, SnapKind::Vertex}},
        {"later road wins a tie", 0, 1, 1, std::nullopt, {0, 2, SnapKind::Vertex}},
        {"projection on a segment", 5, 0.4, 1, std::nullopt, {5, 0, SnapKind::OnSegment}},
        {"no closing segment", 25, 5, 1, 1.0, {25, 5, SnapKind::Grid}},
        {"grid rounds half away", 1.26, -0.75, 0.1, 0.5, {1.5, -1.0, SnapKind::Grid}},
        {"grid step zero", 1.26, -0.75, 0.1, 0.0, {1.26, -0.75, SnapKind::Grid}},
        {"free", 50, 50, 1, std::nullopt, {50, 50, SnapKind::Free}},
    };
    // With a step of 0.5, 1.26 is 2.52 steps and rounds to 1.5, while -0.75 is -1.5 steps and
    // rounds away from zero to -1. A step of 0 leaves the position unchanged.
    for (const Case &c : cases)
        EXPECT_EQ(snap_point(doc, c.x, c.y, c.radius, c.grid, nullptr, nullptr), c.want) << c.name;

    // The first filter applies to vertices. With road 2 left out, the tie from the table goes to
    // road 1.
    auto skip_road2 = [](std::uint64_t id, std::size_t) { return id == 2; };
    EXPECT_EQ(snap_point(doc, 0, 1, 1, std::nullopt, skip_road2, nullptr),
              (SnapResult{0, 0, SnapKind::Vertex}));
    // The second filter applies to segments. Road 2 is nearer, 0.8 against 1.2, so the snap to
    // road 1 shows that the filter works.
    auto skip_all = [](std::uint64_t, std::size_t) { return true; };
    EXPECT_EQ(snap_point(doc, 5, 1.2, 1.5, std::nullopt, skip_all, skip_road2),
              (SnapResult{5, 0, SnapKind::OnSegment}));
}

TEST(QuerySnapDirection, SnapsAngleAndLength) {
    // The angle of about 5.7 degrees rounds to 0, and without a length step the length of about
    // 10.05 is kept.
    Vec2 r = snap_direction({0, 0}, {10, 1}, 15, std::nullopt);
    EXPECT_DOUBLE_EQ(r.x, std::sqrt(101.0));
    EXPECT_DOUBLE_EQ(r.y, 0);
    // About 10.05 is 5.02 steps of 2, which rounds to 10.
    r = snap_direction({0, 0}, {10, 1}, 15, 2.0);
    EXPECT_DOUBLE_EQ(r.x, 10);
    EXPECT_DOUBLE_EQ(r.y, 0);
    // The offset (0.3, 0.9) lies at about 71.6 degrees and rounds to 90. Its length of 0.95 would
    // round to 0 steps and is raised to one. The x value is only near 1, because the cosine of 90
    // degrees isn't exactly 0 in floating point.
    r = snap_direction({1, 1}, {1.3, 1.9}, 45, 2.0); // length never below one step
    EXPECT_NEAR(r.x, 1, 1e-12);
    EXPECT_DOUBLE_EQ(r.y, 3);
    // An angle step of 0 switches angle snapping off.
    EXPECT_EQ(snap_direction({0, 0}, {3, 1}, 0, std::nullopt), (Vec2{3, 1}));
    // Equal points have no direction, so the point comes back unmoved and the minimum length isn't
    // applied.
    EXPECT_EQ(snap_direction({2, 2}, {2, 2}, 15, 1.0), (Vec2{2, 2}));
}

TEST(QuerySphereBounds, CoverEveryRoadPointWithHalfTheWidestCrossSection) {
    MapDoc doc;
    EXPECT_FALSE(sphere_bounds(doc));
    // A road without points gives no box, just as no road does, and not a box of size zero.
    doc.polylines = {road(1, {})};
    EXPECT_FALSE(sphere_bounds(doc));

    doc.polylines = {road(1, {{0, 0}, {10, 5}, {20, -5}}), road(2, {{-3, 40}, {-2, 41}})};
    doc.polylines[0].overrides = {std::nullopt, one_strip(12)};
    auto radii = road_point_radii(doc);
    ASSERT_EQ(radii.size(), 5u);
    // The first point touches only the segment that is 7 wide, yet gets 6, half of the 12 of the
    // other segment: the widest cross-section counts for the whole road.
    EXPECT_EQ(radii[0].second, 6);
    EXPECT_EQ(radii[3], (std::pair<Vec2, double>{{-3, 40}, 3.5}));
    auto box = sphere_bounds(doc);
    ASSERT_TRUE(box);
    // Each road sets some of the sides: -3 - 3.5 = -6.5 and 41 + 3.5 = 44.5 come from road 2, -5 -
    // 6 = -11 and 20 + 6 = 26 from road 1.
    EXPECT_EQ(box->first, (Vec2{-6.5, -11}));
    EXPECT_EQ(box->second, (Vec2{26, 44.5}));
}

TEST(QueryPresetProfiles, BuildTheirStripsEdgesAndProps) {
    // The direction names the lane that comes first across the road, so Backward puts the backward
    // lane at index 1.
    Profile street = street_profile(Dir::Backward);
    ASSERT_EQ(street.strips.size(), 4u);
    EXPECT_EQ(street.strips[1], (Strip{StripKind::LaneBackward, 3.5, 0.2, {}}));
    EXPECT_EQ(street.strips[2], (Strip{StripKind::LaneForward, 3.5, 0.2, {}}));
    EXPECT_EQ(street.strips[0], (Strip{StripKind::Footpath, 2.0, 0.35, {}}));
    // The last strip is covered only through the count and this sum: 2 + 3.5 + 3.5 + 2.
    EXPECT_EQ(total_width(street), 11.0);
    std::vector<RoadsideProp> lamps = {{Side::Left, PropKind::Lamp, 30.0, -0.7},
                                       {Side::Right, PropKind::Lamp, 30.0, -0.7}};
    EXPECT_EQ(street.props, lamps);
    EXPECT_TRUE(street.edges.empty());
    EXPECT_EQ(street.level, Level{level::Ground{}});

    // The lane count is held between 1 and 6, so 0 gives one lane per side and 9 gives six. Each
    // further lane per side adds 7 to the width: 13 + 5 * 7 = 48.
    struct Case {
        std::uint32_t n;
        std::size_t lanes_per_side;
        double width;
    } cases[] = {{0, 1, 13.0}, {2, 2, 20.0}, {3, 3, 27.0}, {9, 6, 48.0}};
    for (const Case &c : cases) {
        Profile p = divided_road_profile(Dir::Forward, c.n);
        // For n lanes per side the strips are one outer strip, n lanes, the median at n + 1, n
        // lanes from n + 2 and another outer strip: 2n + 3.
        ASSERT_EQ(p.strips.size(), 2 * c.lanes_per_side + 3) << c.n;
        EXPECT_EQ(total_width(p), c.width) << c.n;
        EXPECT_EQ(p.strips[c.lanes_per_side + 1], (Strip{StripKind::Median, 2.0, 0.3, {}}));
        // With Forward, the lanes before the median run forward and those after it backward.
        EXPECT_EQ(p.strips[1].kind, StripKind::LaneForward);
        EXPECT_EQ(p.strips[c.lanes_per_side + 2].kind, StripKind::LaneBackward);
        EXPECT_EQ(p.props, lamps);
    }

    Profile walled = walled_lane_profile();
    EXPECT_EQ(walled.strips, (std::vector<Strip>{lane_strip(7.0)}));
    // The walls are edge items and add no strip, so the width stays that of the single lane.
    EXPECT_EQ(walled.edges, (std::vector<EdgeItem>{{Side::Left, EdgeKind::Wall, 2.5, 0.3, {}},
                                                   {Side::Right, EdgeKind::Wall, 2.5, 0.3, {}}}));
    EXPECT_TRUE(walled.props.empty());

    Profile trees = tree_lined_road_profile();
    EXPECT_EQ(trees.strips, (std::vector<Strip>{{StripKind::Verge, 2.5, 0.22, {}},
                                                lane_strip(7.0),
                                                {StripKind::Verge, 2.5, 0.22, {}}}));
    // The trees are props beside the verges, one row on each side with equal values.
    EXPECT_EQ(trees.props, (std::vector<RoadsideProp>{{Side::Left, PropKind::Tree, 12.0, -1.2},
                                                      {Side::Right, PropKind::Tree, 12.0, -1.2}}));
}

} // namespace
