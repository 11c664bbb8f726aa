// The junction bookkeeping: what it computes on small maps worked out by hand, and when it
// recomputes across a run of frames with edits, undo and NaNs in the document.
#include "velmark/editor/intersections.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velbase/document/terrain.h"
#include "velbase/edit/commands.h"
#include "velbase/history/history.h"

namespace velmark::intersections {
namespace {

using namespace velbase;

// A NaN is unequal even to itself. A step that compared the roads by value would find a change on
// every frame, so the cases with a NaN show that revisions decide instead.
const double nan = std::numeric_limits<double>::quiet_NaN();

// One strip takes up the whole width. Two such parallel roads 5 m apart and 7 m wide therefore
// overlap by 2 m, which one of the cases below relies on.
Polyline road(std::uint64_t id, std::vector<Vec2> points, double width = 7) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile.strips = {{StripKind::LaneBoth, width, 0, {}}};
    return p;
}

// A map just opened: every part has a new revision.
editor::Editor editor_of(std::vector<Polyline> roads, std::vector<JunctionStyle> styles = {}) {
    MapDoc doc = empty_map_document();
    doc.polylines = std::move(roads);
    doc.junctions = std::move(styles);
    doc.next_id = 100;
    editor::Editor e;
    editor::set_document(e, std::move(doc));
    return e;
}

// Each case starts from a fresh state. A new editor's revision already matches that state, so
// nothing is computed; opening a map gives new revisions, so even an empty one is computed once.
TEST(Intersections, WhatOneComputationHolds) {
    const junction::Roundabout ring{6, 5, 0.3};
    struct Case {
        const char *name;
        editor::Editor editor;
        bool computes;
        // A range, because three roads meeting within millimetres give at least one crossing per
        // pair, while the exact number may depend on rounding. The other cases set both ends to
        // the same number.
        std::size_t crossings_at_least;
        std::size_t crossings_at_most;
        std::size_t junction_points;
        std::size_t strip_overlaps;
        std::size_t junction_nodes;
    };
    // The three roads cross pairwise near (0, 0), (0.002, 0) and (0.002, 0.002), close enough to
    // merge into one junction point. The roundabout style is anchored at (1, 1), about 1.4 m from
    // the crossing, and still finds it; without roads the same style gives no node.
    Case cases[] = {
        {"the empty map of a new editor computes nothing", editor::Editor{}, false, 0, 0, 0, 0, 0},
        {"an empty map opened", editor_of({}), true, 0, 0, 0, 0, 0},
        {"a road of one point", editor_of({road(1, {{3, 4}})}), true, 0, 0, 0, 0, 0},
        {"a NaN point", editor_of({road(1, {{0, 0}, {nan, 5}, {10, 0}})}), true, 0, 0, 0, 0, 0},
        {"two roads crossing in one point",
         editor_of({road(1, {{-50, 0}, {50, 0}}), road(2, {{0, -50}, {0, 50}})}), true, 1, 1, 1, 0,
         0},
        {"three roads through nearly one point",
         editor_of({road(1, {{-50, 0}, {50, 0}}), road(2, {{0.002, -50}, {0.002, 50}}),
                    road(3, {{-50, -50.001}, {50, 50.001}})}),
         true, 3, 99, 1, 0, 0},
        {"parallel roads whose strips overlap",
         editor_of({road(1, {{0, 0}, {100, 0}}), road(2, {{0, 5}, {100, 5}})}), true, 0, 0, 0, 1,
         0},
        {"a roundabout style on a crossing",
         editor_of({road(1, {{-50, 0}, {50, 0}}), road(2, {{0, -50}, {0, 50}})}, {{{1, 1}, ring}}),
         true, 1, 1, 1, 0, 1},
        {"a style alone", editor_of({}, {{{1, 1}, ring}}), true, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Intersections state;
        EXPECT_EQ(update_intersections(state, c.editor), c.computes);
        EXPECT_GE(state.crossings.size(), c.crossings_at_least);
        EXPECT_LE(state.crossings.size(), c.crossings_at_most);
        EXPECT_EQ(state.junction_points.size(), c.junction_points);
        EXPECT_EQ(state.strip_overlaps.size(), c.strip_overlaps);
        EXPECT_EQ(state.junction_nodes.size(), c.junction_nodes);
        // Holds for the case that computes nothing too, since there both revisions still have
        // their starting value.
        EXPECT_EQ(state.roads_revision, c.editor.history.revisions.roads);
        if (!c.computes) {
            EXPECT_EQ(state.ms, 0.0f);
        }
        // Once computed, the step idles until the next edit, NaNs included.
        EXPECT_FALSE(update_intersections(state, c.editor));
    }
}

// Road 1 crosses road 2 at (10, 0) and road 3 at (-30, 0), far enough apart to stay two junction
// points.
TEST(Intersections, MergedPointsKeepEverythingButTheirCrossings) {
    const editor::Editor e =
        editor_of({road(1, {{-50, 0}, {50, 0}}), road(2, {{10, -50}, {10, 50}}),
                   road(3, {{-30, -50}, {-30, 50}})});
    Intersections state;
    ASSERT_TRUE(update_intersections(state, e));
    const std::vector<geom::JunctionPoint> merged = geom::merge_crossing_points(state.crossings);
    ASSERT_EQ(state.junction_points.size(), 2u);
    ASSERT_EQ(merged.size(), 2u);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        // Compared field by field, because the crossings inside a point are deliberately left out
        // of the comparison.
        EXPECT_EQ(state.junction_points[i].point, merged[i].point);
        EXPECT_EQ(state.junction_points[i].roads, merged[i].roads);
        EXPECT_EQ(state.junction_points[i].kind, merged[i].kind);
        EXPECT_EQ(state.junction_points[i].overlap, merged[i].overlap);
    }
    // The graph must come from the same crossings the state holds, so building it again from them
    // gives an equal one.
    EXPECT_EQ(state.graph, geom::build_road_graph(e.doc.polylines, state.crossings));
}

// One live edit per frame, on one document and one state, each saying what it changed: does
// the frame after it recompute?
TEST(Intersections, RecomputesOnlyAfterAnEditOfRoadsOrJunctionStyles) {
    // The steps below build on one another, so each sees the document as the earlier ones left it.
    editor::Editor e = editor_of({road(1, {{-50, 0}, {50, 0}}), road(2, {{0, -50}, {0, 50}})},
                                 {{{1, 1}, junction::Roundabout{6, 5, 0.3}}});
    Intersections state;
    ASSERT_TRUE(update_intersections(state, e));
    const std::vector<geom::Crossing> first_crossings = state.crossings;
    // Looks the style up on every call, because a later step replaces it. std::get throws once the
    // style is a Merge, so the ring width step has to come before that one.
    auto roundabout = [&]() -> junction::Roundabout & {
        return std::get<junction::Roundabout>(e.doc.junctions[0].style);
    };
    struct Step {
        const char *name;
        std::function<void()> edit;
        // The parts reported as changed. The edits write straight into the document, so this
        // report is what gives the roads a new revision; buildings and land have parts of their
        // own and leave the junctions alone.
        DocParts parts;
        bool recomputes;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, {}, false},
        {"a building added", [&] { e.doc.buildings.push_back(Building{}); }, building_parts, false},
        {"a terrain sample", [&] { set_terrain_sample(e.doc.terrain, 2, 2, 50); }, land_parts,
         false},
        {"a road point moved", [&] { e.doc.polylines[1].points[0].x = 1; }, road_parts, true},
        {"a strip width", [&] { e.doc.polylines[0].profile.strips[0].width = 8; }, road_parts,
         true},
        {"only the style's anchor", [&] { e.doc.junctions[0].anchor.y = 1.5; }, road_parts, true},
        {"only the ring width", [&] { roundabout().ring_w = 6; }, road_parts, true},
        {"roundabout to merge", [&] { e.doc.junctions[0].style = junction::Merge{}; }, road_parts,
         true},
        {"a NaN road point", [&] { e.doc.polylines[0].points[1].y = nan; }, road_parts, true},
        {"the NaN point stays", [] {}, {}, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.edit();
        mark_changed(e.history, s.parts);
        EXPECT_EQ(update_intersections(state, e), s.recomputes);
        // A second frame without an edit must idle, which shows that the first one stored the new
        // revision.
        EXPECT_FALSE(update_intersections(state, e));
    }

    // Deleting every road empties the lists and still records how long that took.
    e.doc.polylines.clear();
    mark_changed(e.history, road_parts);
    // An impossible time, so that a value of 0 or more below can only have been written by this
    // update, however quick it was.
    state.ms = -1;
    EXPECT_TRUE(update_intersections(state, e));
    EXPECT_TRUE(state.crossings.empty());
    EXPECT_TRUE(state.junction_points.empty());
    EXPECT_TRUE(state.strip_overlaps.empty());
    EXPECT_TRUE(state.graph.empty());
    EXPECT_TRUE(state.junction_nodes.empty());
    EXPECT_GE(state.ms, 0.0f);
    // The map did have crossings at the start, so the empty lists above come from the deletion.
    EXPECT_FALSE(first_crossings.empty());
}

// Two commands are pushed before the next update, and one computation takes in both. Undo then
// goes back in reverse order: first the roundabout, which empties the nodes, then the added point,
// which brings back exactly the first crossings.
TEST(Intersections, UndoAndRedoOfRoadAndJunctionEdits) {
    editor::Editor e = editor_of({road(1, {{-50, 0}, {50, 0}}), road(2, {{0, -50}, {0, 50}})});
    Intersections state;
    ASSERT_TRUE(update_intersections(state, e));
    const std::vector<geom::Crossing> before = state.crossings;

    auto point = add_point_command(e.doc, 1, 0, {20, 0});
    // The command is checked before use, since a null one cannot be applied. Pushing moves it into
    // the history and leaves this pointer empty.
    ASSERT_TRUE(point);
    apply_and_push(e.history, std::move(point), e.doc);
    auto ring = change_junction_command(e.doc, 0, 0, junction::Roundabout{6, 5, 0.3});
    ASSERT_TRUE(ring);
    apply_and_push(e.history, std::move(ring), e.doc);
    EXPECT_TRUE(update_intersections(state, e));
    EXPECT_EQ(state.junction_nodes.size(), 1u);
    EXPECT_FALSE(update_intersections(state, e));

    undo_edit(e.history, e.doc);
    EXPECT_TRUE(update_intersections(state, e));
    EXPECT_TRUE(state.junction_nodes.empty());
    EXPECT_FALSE(update_intersections(state, e));
    undo_edit(e.history, e.doc);
    EXPECT_TRUE(update_intersections(state, e));
    EXPECT_EQ(state.crossings, before);
    EXPECT_FALSE(update_intersections(state, e));
    redo_edit(e.history, e.doc);
    EXPECT_TRUE(update_intersections(state, e));
    // The point at (20, 0) lies on road 1's own straight line and does not change its shape, yet
    // the crossings compare unequal to those from before it was added.
    EXPECT_NE(state.crossings, before);
}

} // namespace
} // namespace velmark::intersections
