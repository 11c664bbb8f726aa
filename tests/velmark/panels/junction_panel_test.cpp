// The junction panel: the node and style it finds, the default roundabout's size, a kind pick
// and a drag of the size rows as steps; and the segment actions.
#include "velmark/panels/junction_panel.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velbase/clipboard_items.h"
#include "velbase/document/query.h"
#include "velbase/history/history.h"
#include "velmark/kit/pending_edit.h"

using namespace velmark;
using namespace velmark::junction_panel;
using velbase::junction::Roundabout;

namespace {

std::vector<std::string> labels(const velbase::History &h) {
    std::vector<std::string> out;
    for (const auto &step : h.undo_steps)
        out.push_back(step->label());
    return out;
}

velbase::geom::GraphNode node_with_arms(velbase::Vec2 at, std::vector<double> angles,
                                        double width) {
    velbase::geom::GraphNode n;
    n.point = at;
    for (double a : angles) {
        velbase::geom::GraphArm arm;
        arm.angle = a;
        arm.width = width;
        arm.direction = {std::cos(a), std::sin(a)};
        n.arms.push_back(arm);
    }
    return n;
}

// The expected island radius is half the arm width over the sine of half the gap between two arms,
// plus 1, less the 7 of the ring, and at least 2. For four 7 m arms that is 3.5 / sin(pi/4) + 1 -
// 7, about -1.05, so 2 stands.
TEST(DefaultRoundabout, SizedAsTheAutomaticRule) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        const char *name;
        std::vector<double> angles;
        double width;
        double island;
    };
    // For a gap of 0.05 the sine formula would give 20 / sin(0.025) - 6, about 794, while the
    // expected value is 20 + 1 - 7 = 14. A single arm has no neighbour to measure a gap to, so
    // even 30 m of width leaves the least size.
    const Case cases[] = {
        {"four 7 m arms at right angles stay at the least size", {-pi / 2, 0, pi / 2, pi}, 7, 2.0},
        {"two 20 m arms 0.4 rad apart", {0, 0.4}, 20, 10 / std::sin(0.2) + 1 - 7},
        {"one arm", {0}, 30, 2.0},
        {"no arm", {}, 7, 2.0},
        {"arms closer than 0.1 rad are not a pair", {0, 0.05}, 40, 2.0 * 40 * 0.25 + 1 - 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Roundabout r = default_roundabout(node_with_arms({0, 0}, c.angles, c.width));
        EXPECT_NEAR(r.island_r, c.island, 1e-9);
        EXPECT_DOUBLE_EQ(r.ring_w, 7.0);
        EXPECT_DOUBLE_EQ(r.island_h, 0.3);
    }
    // 10 / sin(0.2) is about 50.33, so the radius is about 44.33. A plain number checks the result
    // apart from the formula repeated in the table.
    EXPECT_NEAR(default_roundabout(node_with_arms({0, 0}, {0, 0.4}, 20)).island_r, 44.3, 0.05);
}

TEST(RoundaboutSizes, TypedSizesAreClampedToTheirRows) {
    Roundabout before{5, 7, 0.3};
    EXPECT_EQ(clamp_sizes({1e9, -4, 0.5}, before), (Roundabout{60, 2, 0.5}));
    EXPECT_EQ(clamp_sizes({-1, 1e9, 9}, before), (Roundabout{0, 30, 2}));
    // NaN compares false with both bounds, so clamping alone would not remove it. The size from
    // before stands in for that field, while the 8 beside it is still taken.
    EXPECT_EQ(clamp_sizes({std::nan(""), 8, std::nan("")}, before), (Roundabout{5, 8, 0.3}));
}

struct JunctionTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;
    intersections::Intersections junctions;

    void SetUp() override {
        constexpr double pi = std::numbers::pi;
        // a plain crossing at (0, 0), an automatic roundabout at (100, 0)
        junctions.graph = {node_with_arms({0, 0}, {-pi / 2, 0, pi / 2, pi}, 20),
                           node_with_arms({100, 0}, {-pi / 2, 0, pi / 2, pi}, 14)};
        // The record marks a roundabout as built at the second node while the document stores no
        // style there; this combination is what the view calls automatic. The centre equals the
        // node's point so that the two can be matched.
        velbase::geom::RoundaboutRecord rec;
        rec.centre = {100, 0};
        rec.island_r = 4;
        rec.ring_w = 7;
        rec.island_h = 0.3;
        junctions.junction_nodes = {rec};
    }
    // Dereferences the result at once, so a node must lie within reach of the position; a lookup
    // meant to find none calls junction_view itself.
    JunctionView view(velbase::Vec2 at) { return *junction_view(editor.doc, junctions, at); }
    std::optional<velbase::JunctionKind> stored(velbase::Vec2 at) {
        return pending_edit::junction_kind_near(editor.doc, at);
    }
};

TEST_F(JunctionTest, ViewFindsTheNodeTheStyleAndTheRecord) {
    EXPECT_EQ(junction_view(editor.doc, junctions, {0.3, 0.4000001}), std::nullopt);
    JunctionView plain = view({0.3, 0.4}); // 0.5 away: still the node
    EXPECT_EQ(plain.point, (velbase::Vec2{0, 0}));
    EXPECT_EQ(plain.kind, 0);
    EXPECT_EQ(plain.hint, "A plain crossing: the roads overlap.");
    EXPECT_EQ(plain.sizes, std::nullopt);

    JunctionView automatic = view({100, 0});
    EXPECT_EQ(automatic.kind, 0);
    EXPECT_EQ(automatic.hint, "Auto: two divided roads meet, so it became a roundabout.");
    EXPECT_EQ(automatic.sizes, (Roundabout{4, 7, 0.3}));

    // two styles near the node: the nearer decides
    editor.doc.junctions = {{{101.5, 0}, velbase::junction::Merge{}},
                            {{100.5, 0}, Roundabout{6, 8, 0.5}}};
    // The Merge lies 1.5 from the node and the Roundabout 0.5, with the farther one first in the
    // list, so taking the first match would fail. The stored sizes also win over the 4, 7, 0.3 of
    // the built record.
    JunctionView own = view({100, 0});
    EXPECT_EQ(own.kind, 2);
    EXPECT_EQ(own.hint, std::nullopt);
    EXPECT_EQ(own.sizes, (Roundabout{6, 8, 0.5}));

    // a stored roundabout that was not built shows no rows
    editor.doc.junctions = {{{0, 0}, Roundabout{6, 8, 0.5}}};
    // The kind follows the stored style, but there is no record at (0, 0), so the hint and the
    // sizes are still those of a plain crossing.
    JunctionView unbuilt = view({0, 0});
    EXPECT_EQ(unbuilt.kind, 2);
    EXPECT_EQ(unbuilt.hint, "A plain crossing: the roads overlap.");
    EXPECT_EQ(unbuilt.sizes, std::nullopt);

    // of two nodes within reach the nearer, the first of equal distances
    junctions.graph.push_back(node_with_arms({0.4, 0}, {0}, 7));
    // The new node is at 0.4: from 0.3 it is 0.1 away, against 0.3 for the first node. From 0.2
    // both are 0.2 away, exactly so in binary because 0.4 is twice 0.2, and the lower index wins.
    EXPECT_EQ(view({0.3, 0}).node, 2u);
    EXPECT_EQ(view({0.2, 0}).node, 0u);
}

TEST_F(JunctionTest, KindPicksAreOneStepEach) {
    JunctionView plain = view({0, 0});
    pick_junction_kind(plan, editor, junctions, plain, 2);
    // no record yet: the automatic rule's size for these arms
    Roundabout expected = default_roundabout(junctions.graph[0]);
    // For 20 m arms at right angles the rule gives 10 / sin(pi/4) + 1 - 7, about 8.14, well above
    // the least size, so a fixed default could not pass for it.
    EXPECT_EQ(stored({0, 0}), velbase::JunctionKind{expected});
    pick_junction_kind(plan, editor, junctions, view({0, 0}), 1);
    EXPECT_EQ(stored({0, 0}), velbase::JunctionKind{velbase::junction::Merge{}});
    pick_junction_kind(plan, editor, junctions, view({0, 0}), 1); // already so
    // a roundabout picked where one was built takes the built sizes
    pick_junction_kind(plan, editor, junctions, view({100, 0}), 2);
    // The rule would give 7 / sin(pi/4) - 6, about 3.90, for these 14 m arms, so an island of 4
    // shows that the sizes came from the record.
    EXPECT_EQ(stored({100, 0}), (velbase::JunctionKind{Roundabout{4, 7, 0.3}}));
    EXPECT_EQ(labels(editor.history),
              (std::vector<std::string>{"Change junction", "Change junction", "Change junction"}));
    velbase::undo_edit(editor.history, editor.doc);
    EXPECT_EQ(stored({100, 0}), std::nullopt);
}

TEST_F(JunctionTest, SizeRowEvents) {
    struct Frame {
        Roundabout edited;
        bool changed, active;
    };
    struct Case {
        const char *name;
        std::optional<velbase::JunctionKind> before;
        std::vector<Frame> frames;
        std::optional<velbase::JunctionKind> after;
        std::vector<std::string> steps;
    };
    // In the second case the island goes from 3 to 4 and back; a step is judged by its two ends,
    // so none is left. The last case passes the built sizes with nothing changed: drawing the rows
    // must not turn an automatic roundabout into a stored one.
    const Case cases[] = {
        {"a drag over an automatic roundabout stores its sizes in one step",
         std::nullopt,
         {{{5, 7, 0.3}, true, true},
          {{6, 7, 0.3}, true, true},
          {{6, 7, 0.3}, false, true},
          {{6, 7, 0.3}, false, false}},
         Roundabout{6, 7, 0.3},
         {"Change junction"}},
        {"changed and changed back records nothing",
         Roundabout{3, 7, 0.3},
         {{{4, 7, 0.3}, true, true}, {{3, 7, 0.3}, true, true}, {{3, 7, 0.3}, false, false}},
         Roundabout{3, 7, 0.3},
         {}},
        {"a typed size out of range is clamped",
         std::nullopt,
         {{{1e9, 7, 0.3}, true, false}, {{60, 7, 0.3}, false, false}},
         Roundabout{60, 7, 0.3},
         {"Change junction"}},
        {"idle rows record nothing", std::nullopt, {{{4, 7, 0.3}, false, false}}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor = {};
        plan = {};
        if (c.before)
            velbase::set_junction_style_at(editor.doc, 100, 0, c.before);
        // The view is computed again for each frame, so it sees what the frame before did to the
        // document.
        for (const Frame &f : c.frames)
            roundabout_rows_event(plan, editor, view({100, 0}), f.edited, f.changed, f.active);
        EXPECT_FALSE(plan.junction_edit);
        EXPECT_EQ(stored({100, 0}), c.after);
        EXPECT_EQ(labels(editor.history), c.steps);
        if (!c.steps.empty()) {
            velbase::undo_edit(editor.history, editor.doc);
            EXPECT_EQ(stored({100, 0}), c.before);
        }
    }
}

TEST(SegmentSteps, PreviousAndNextWrap) {
    struct Case {
        std::size_t index, count;
        int step;
        std::size_t to;
    };
    // Stepping back from 0 needs care with an unsigned index: 0 - 1 wraps to the greatest value,
    // which modulo 5 is 0 and not 4. With one segment both directions stay on it.
    for (const Case &c : {Case{0, 5, -1, 4}, Case{4, 5, 1, 0}, Case{2, 5, -1, 1}, Case{2, 5, 1, 3},
                          Case{0, 1, 1, 0}, Case{0, 1, -1, 0}})
        EXPECT_EQ(stepped_segment(c.index, c.count, c.step), c.to)
            << c.index << " of " << c.count << " by " << c.step;

    editor::Editor editor;
    editor.doc.polylines = {
        velbase::lane_road(1, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}})};
    viewport2d::PlanState plan;
    segment_action(plan, editor, 1, 0, 5, SegmentAction::Previous);
    EXPECT_EQ(plan.segment, (viewport2d::RoadIndex{1, 4}));
    segment_action(plan, editor, 1, 4, 5, SegmentAction::Next);
    EXPECT_EQ(plan.segment, (viewport2d::RoadIndex{1, 0}));
    EXPECT_TRUE(editor.history.undo_steps.empty());
}

struct SegmentActionTest : ::testing::Test {
    editor::Editor editor;
    viewport2d::PlanState plan;

    void SetUp() override {
        editor.doc.polylines = {
            velbase::lane_road(1, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}})};
        // The road has id 1, so the next new one gets 2; the delete test relies on this to name
        // the second half of a split.
        editor.doc.next_id = 2;
        plan.roads = {1};
    }
    // a live width edit of the segment, still open
    void open_segment_edit(std::size_t index, double width) {
        plan.segment = viewport2d::RoadIndex{1, index};
        // The flags describe a drag frame that is still held, so the change stays pending in
        // plan.segment_edit until a later action closes it.
        pending_edit::edit_segment_width(plan, editor, 1, index, {true, true, false},
                                         {width, 0, velbase::Join::Round, false});
    }
};

TEST_F(SegmentActionTest, DeleteSplitsTheRoadAtTheGap) {
    open_segment_edit(2, 5);
    // a picked strip is not what the segment's button deletes
    plan.cross_section_pick =
        viewport2d::CrossSectionPick{velbase::profile_target::Road{velbase::PolyId{1}}};
    segment_action(plan, editor, 1, 2, 5, SegmentAction::Delete);
    // Segment 2 joins points 2 and 3, from x = 20 to x = 30. Both points survive, one as the end
    // of the old road and one as the start of the new.
    ASSERT_EQ(editor.doc.polylines.size(), 2u);
    EXPECT_EQ(editor.doc.polylines[0].points,
              (std::vector<velbase::Vec2>{{0, 0}, {10, 0}, {20, 0}}));
    EXPECT_EQ(editor.doc.polylines[1].points,
              (std::vector<velbase::Vec2>{{30, 0}, {40, 0}, {50, 0}}));
    EXPECT_EQ(editor.doc.polylines[0].profile.strips.size(), 1u);
    EXPECT_EQ(plan.roads, (std::set<std::uint64_t>{1, 2}));
    EXPECT_EQ(plan.segment, std::nullopt);
    EXPECT_FALSE(plan.segment_edit);
    // the open edit first, then the split
    EXPECT_EQ(labels(editor.history),
              (std::vector<std::string>{"Change segment", "Delete segment"}));
    velbase::undo_edit(editor.history, editor.doc);
    ASSERT_EQ(editor.doc.polylines.size(), 1u);
    EXPECT_EQ(editor.doc.polylines[0].points.size(), 6u);
}

TEST_F(SegmentActionTest, DeleteOfAnEndSegmentShortensTheRoad) {
    plan.segment = viewport2d::RoadIndex{1, 0};
    segment_action(plan, editor, 1, 0, 5, SegmentAction::Delete);
    ASSERT_EQ(editor.doc.polylines.size(), 1u);
    EXPECT_EQ(editor.doc.polylines[0].points.size(), 5u);
    EXPECT_EQ(labels(editor.history), std::vector<std::string>{"Delete segment"});
}

TEST_F(SegmentActionTest, UseTheRoadsStyle) {
    open_segment_edit(1, 5);
    segment_action(plan, editor, 1, 1, 5, SegmentAction::UseRoadStyle);
    EXPECT_FALSE(plan.segment_edit);
    // No override may show as an empty list or as an empty entry. The list is tested first so that
    // index 1 is not read from an empty one.
    EXPECT_TRUE(editor.doc.polylines[0].overrides.empty() || !editor.doc.polylines[0].overrides[1]);
    EXPECT_EQ(labels(editor.history),
              (std::vector<std::string>{"Change segment", "Change segment"}));
    // a segment without its own style: nothing more
    segment_action(plan, editor, 1, 1, 5, SegmentAction::UseRoadStyle);
    EXPECT_EQ(editor.history.undo_steps.size(), 2u);
    velbase::undo_edit(editor.history, editor.doc);
    // Undoing the reset brings back the width of 5, which shows that the pending edit was stored
    // before the override was dropped.
    EXPECT_DOUBLE_EQ(velbase::profile_width(*editor.doc.polylines[0].overrides[1]), 5);
}

} // namespace
