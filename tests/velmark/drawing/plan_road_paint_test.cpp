#include "velmark/drawing/plan_road_paint.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "tests/velmark/plan_fixtures.h"
#include "velbase/geometry/mod.h"

namespace {

using namespace velmark_test;
using namespace velmark::viewport2d;
using velmark::paint::Call;
using velmark::paint::Colour;
using velmark::paint::Pt;
using velmark::paint::Record;
using velmark::paint::RecordingPainter;

constexpr Colour casing = 0xff98887d, solid_casing = 0xff6884b0, lane_fill = 0xff50423b;
constexpr Colour shadow = 0x46000000, arrow = 0xc8b4b8b8;

// A one-road document with its frame's road list and records, which point into both.
struct Held {
    MapDoc doc = empty_map_document();
    PlanRoads roads;
    std::vector<RoadDrawRecord> records;
};

std::unique_ptr<Held> records_of(const Polyline &r) {
    auto h = std::make_unique<Held>();
    h->doc.polylines = {r};
    h->roads = plan_roads(h->doc);
    h->records = road_draw_records(h->roads.roads[0]);
    return h;
}

// The records of one kind whose stroke or fill has this colour, as indices into all records.
std::vector<std::size_t> indices_in(const RecordingPainter &p, Colour c) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < p.records.size(); ++i) {
        const Record &r = p.records[i];
        if (r.fill == c || r.stroke.colour == c || (!r.colours.empty() && r.colours.front() == c))
            out.push_back(i);
    }
    return out;
}

Profile street() {
    return profile_of({strip(StripKind::Footpath, 2, 0.35), strip(StripKind::LaneForward, 3.5),
                       strip(StripKind::LaneBackward, 3.5), strip(StripKind::Footpath, 2, 0.35)});
}

TEST(RoadDrawRecords, RunsCapsWrapsAndJoins) {
    // An open one-strip road: one run with both caps.
    auto held_open = records_of(road(1, {{0, 0}, {10, 0}, {10, 10}}, one_lane(4)));
    const auto &open = held_open->records;
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].start_cap && open[0].end_cap);
    EXPECT_FALSE(open[0].joined_single || open[0].join);
    EXPECT_EQ(open[0].total_width, 4);
    EXPECT_EQ(open[0].tallest_strip, 0.2);

    // A closed one-strip square without overrides: one run, both caps, no wrap.
    Polyline square = road(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, one_lane(4), true);
    auto held_closed = records_of(square);
    const auto &closed = held_closed->records;
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_FALSE(road_wraps(square));
    EXPECT_TRUE(closed[0].start_cap && closed[0].end_cap);
    EXPECT_EQ(closed[0].points().size(), 5u);

    // With one override it wraps: no caps, and the last run is joined to the first.
    square.overrides.assign(4, std::nullopt);
    square.overrides[1] = one_lane(6);
    EXPECT_TRUE(road_wraps(square));
    auto held_wrapped = records_of(square);
    const auto &wrapped = held_wrapped->records;
    ASSERT_EQ(wrapped.size(), 2u);
    for (const RoadDrawRecord &r : wrapped)
        EXPECT_FALSE(r.start_cap || r.end_cap);
    EXPECT_TRUE(wrapped[1].joined_single);
    EXPECT_EQ(wrapped[1].next_first_point, wrapped[0].points().front());
    EXPECT_EQ(wrapped[1].next_strip_width, wrapped[0].profile().strips[0].width);
    EXPECT_FALSE(wrapped[1].join); // never across the wrap

    // A road without strips: no width, tallest 0, not all-solid.
    auto held_bare = records_of(road(3, {{0, 0}, {5, 0}}, profile_of({})));
    const auto &bare = held_bare->records;
    EXPECT_EQ(bare[0].total_width, 0);
    EXPECT_EQ(bare[0].tallest_strip, 0);
    EXPECT_FALSE(bare[0].all_solid);
}

TEST(RoadDrawRecords, EqualStripsJoinAcrossRunsInTheLowerLayer) {
    struct Case {
        const char *name;
        Level level;
        int join_layer;
    };
    for (const Case &c :
         {Case{"edges only", level::Ground{}, 0}, Case{"bridge", level::Bridge{6}, 0},
          Case{"tunnel", level::Tunnel{8}, -1}}) {
        Polyline r =
            road(1, {{0, 0}, {10, 0}, {20, 5}, {30, 5}, {40, 0}, {50, 0}, {60, 0}}, street());
        Profile changed = street();
        changed.edges = {{Side::Left, EdgeKind::Wall, 1, 0.3, {}}};
        changed.level = c.level;
        r.overrides.assign(6, std::nullopt);
        for (int s = 2; s <= 4; ++s)
            r.overrides[s] = changed;
        auto held = records_of(r);
        const auto &recs = held->records;
        ASSERT_EQ(recs.size(), 3u) << c.name;
        EXPECT_TRUE(recs[0].join && recs[1].join) << c.name;
        EXPECT_FALSE(recs[2].join) << c.name;
        EXPECT_EQ(recs[0].join_layer, c.join_layer) << c.name;
        EXPECT_EQ(recs[1].join_layer, c.join_layer) << c.name;
        EXPECT_EQ(recs[0].join_point, (Vec2{20, 5})) << c.name;
        EXPECT_EQ(recs[0].incoming.x, 10 / std::hypot(10.0, 5.0)) << c.name;
        EXPECT_EQ(recs[0].outgoing, (Vec2{1, 0})) << c.name;
        // Several strips never get caps or single joins.
        EXPECT_FALSE(recs[0].start_cap || recs[0].joined_single) << c.name;
    }
}

TEST(RoadStage, CornerWedgesBetweenRunsLieInTheLowerLayer) {
    // A street turning at (20, 5), where a cross-section of the same strips and a wall begins;
    // the wedges go on the outer side of the turn in the casing, then each strip's colour.
    struct Case {
        Level level;
        float opacity;
    };
    for (const Case &c : {Case{level::Ground{}, 1.0f}, Case{level::Tunnel{8}, 0.42f}}) {
        Polyline r = road(1, {{0, 0}, {10, 0}, {20, 5}, {30, 5}}, street());
        Profile walled = street();
        walled.edges = {{Side::Left, EdgeKind::Wall, 1, 0.3, {}}};
        walled.level = c.level;
        r.overrides = {std::nullopt, walled, walled};
        MapDoc doc = empty_map_document();
        doc.polylines = {r};
        PlanRoads roads = plan_roads(doc);
        RecordingPainter p;
        paint_roads_by_level(p, view_at(4), PlanState{}, roads, {}, velmark::ui::PlanTool::Road,
                             {});
        std::vector<const Record *> wedges;
        for (const Record *q : p.of(Call::Polygon))
            if (q->points.size() == 3 && q->fill != arrow &&
                q->fill != velmark::paint::scale_colour(arrow, c.opacity)) // lane arrows
                wedges.push_back(q);
        // One join, at (10, 0): the casing triangle from the join point, two per strip.
        ASSERT_EQ(wedges.size(), 1u + 2 * 4) << c.opacity;
        EXPECT_EQ(wedges[0]->points[0], (Pt{440, 300}));
        const Colour order[9] = {casing,    0xff808e96, 0xff808e96, lane_fill, lane_fill,
                                 lane_fill, lane_fill,  0xff808e96, 0xff808e96};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(wedges[i]->fill, velmark::paint::scale_colour(order[i], c.opacity)) << i;
        // The turn is to the right (y grows downwards): the casing wedge reaches up, outside.
        EXPECT_LT(wedges[0]->points[1].y, 300);
    }
}

TEST(RoadStage, LayersPaintTunnelsThenGroundThenBridges) {
    MapDoc doc = empty_map_document();
    doc.polylines = {road(1, {{0, 0}, {20, 0}}, one_lane(4, level::Bridge{6})),
                     road(2, {{0, 5}, {20, 5}}, one_lane(4)),
                     road(3, {{0, 10}, {20, 10}}, one_lane(4, level::Tunnel{8}))};
    PlanRoads roads = plan_roads(doc);
    const Colour faded_casing = velmark::paint::scale_colour(casing, 0.42f);
    struct Case {
        PlanLayers layers;
        bool tunnels, bridges;
    };
    for (const Case &c :
         {Case{PlanLayers::All, true, true}, Case{PlanLayers::GroundOnly, false, false},
          Case{PlanLayers::HideTunnels, false, true}}) {
        PlanState plan;
        plan.layers = c.layers;
        RecordingPainter p;
        paint_roads_by_level(p, view_at(4), plan, roads, {}, velmark::ui::PlanTool::Road, {});
        auto tunnel = indices_in(p, faded_casing), ground = indices_in(p, casing),
             bridge = indices_in(p, shadow);
        ASSERT_FALSE(ground.empty());
        EXPECT_EQ(!tunnel.empty(), c.tunnels) << int(c.layers);
        EXPECT_EQ(!bridge.empty(), c.bridges) << int(c.layers);
        if (c.tunnels)
            EXPECT_LT(tunnel.back(), ground.front());
        if (c.bridges)
            EXPECT_LT(indices_in(p, casing).front(), bridge.front());
        EXPECT_EQ(p.opacity(), 1.0f);
    }
    // Ground roads alone paint one layer: nothing faded, no shadows.
    doc.polylines = {road(2, {{0, 5}, {20, 5}}, one_lane(4))};
    roads = plan_roads(doc);
    RecordingPainter p;
    paint_roads_by_level(p, view_at(4), PlanState{}, roads, {}, velmark::ui::PlanTool::Road, {});
    EXPECT_TRUE(indices_in(p, faded_casing).empty());
    EXPECT_TRUE(indices_in(p, shadow).empty());
}

TEST(RoadStage, EqualKeysShareOneCasingPassAndTallerKeysComeLater) {
    MapDoc doc = empty_map_document();
    doc.polylines = {road(1, {{-20, 0}, {20, 0}}, one_lane(4)),
                     road(2, {{0, -20}, {0, 20}}, one_lane(4)),
                     road(3, {{-20, 5}, {20, 5}}, profile_of({strip(StripKind::Solid, 0.5, 1.0)}))};
    PlanRoads roads = plan_roads(doc);
    RecordingPainter p;
    paint_roads_by_level(p, view_at(4), PlanState{}, roads, {}, velmark::ui::PlanTool::Road, {});
    auto casings = indices_in(p, casing);
    auto fills = indices_in(p, lane_fill);
    auto wall_casing = indices_in(p, solid_casing);
    ASSERT_EQ(p.records[casings[0]].call, Call::Band);
    // Both road casings come before either road's fill: no casing line across the crossing.
    auto polylines_of = [&](const std::vector<std::size_t> &idx) {
        std::vector<std::size_t> out;
        for (std::size_t i : idx)
            if (p.records[i].call == Call::Band)
                out.push_back(i);
        return out;
    };
    auto road_casings = polylines_of(casings), road_fills = polylines_of(fills);
    ASSERT_EQ(road_casings.size(), 2u);
    ASSERT_GE(road_fills.size(), 2u);
    EXPECT_LT(road_casings[1], road_fills[0]);
    EXPECT_EQ(p.records[road_casings[0]].stroke.width, 4 * 4 + 3.0f);
    // The wall is taller: its casing covers the roads' fills.
    ASSERT_FALSE(wall_casing.empty());
    EXPECT_GT(wall_casing.front(), road_fills[1]);
}

// Draws bands and dashed polylines as the painter itself does: polylines, discs and dashes.
class PlainPainter : public RecordingPainter {
  protected:
    void draw_band(std::span<const Pt> points, velmark::paint::Stroke s, bool round_start,
                   bool round_end) override {
        Painter::draw_band(points, s, round_start, round_end);
    }
    void draw_dashed_polyline(std::span<const Pt> points, velmark::paint::Stroke s, float dash,
                              float gap) override {
        Painter::draw_dashed_polyline(points, s, dash, gap);
    }
};

TEST(RoadStage, RoundBandsCapTheirEndsAndJoinSingleRuns) {
    Polyline open = road(1, {{0, 0}, {10, 0}, {10, 10}}, one_lane(1));
    Polyline looped = road(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, one_lane(1), true);
    looped.overrides.assign(4, std::nullopt);
    looped.overrides[1] = one_lane(2);
    auto a = records_of(open), b = records_of(looped);
    RecordingPainter p;
    paint_record_line(p, view_at(10), a->records[0], 0, lane_fill);
    paint_record_line(p, view_at(10), b->records[1], 3, lane_fill);
    auto bands = p.of(Call::Band);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_TRUE(bands[0]->round_start && bands[0]->round_end);
    EXPECT_FALSE(bands[1]->round_start || bands[1]->round_end);
    EXPECT_EQ(bands[1]->stroke.width, 10 + 3.0f);
    // The loop opens where its cross-section changes, at point 1; the wrapping run's disc lies
    // there, as wide as the narrower run plus the extra.
    auto discs = p.of(Call::Circle);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0]->points[0], (Pt{500, 300}));
    EXPECT_EQ(discs[0]->radius, (3 + 10) / 2.0f);
    // Drawn plainly, a band is its polyline and a disc at each point that gets one.
    PlainPainter q;
    paint_record_line(q, view_at(10), a->records[0], 0, lane_fill);
    EXPECT_EQ(q.of(Call::Polyline).size(), 1u);
    EXPECT_EQ(q.of(Call::Circle).size(), 3u);
    EXPECT_EQ(q.of(Call::Circle)[0]->radius, 5);
}

TEST(RoadStage, MitreAndBevelCorners) {
    struct Case {
        const char *name;
        Join join;
        double turn_degrees;
        std::size_t corner_points; // 4: a mitre point, 3: a bevel triangle
    };
    const double pi = 3.14159265358979323846;
    for (const Case &c :
         {Case{"mitre at 90", Join::Miter, 90, 4}, Case{"mitre at 150 bevels", Join::Miter, 150, 3},
          Case{"bevel at 90", Join::Bevel, 90, 3}}) {
        double a = c.turn_degrees * pi / 180;
        MapDoc doc = empty_map_document();
        doc.polylines = {road(1, {{-10, 0}, {0, 0}, {10 * std::cos(a), 10 * std::sin(a)}},
                              one_lane(2), false, c.join)};
        PlanRoads roads = plan_roads(doc);
        auto recs = road_draw_records(roads.roads[0]);
        RecordingPainter p;
        paint_record_line(p, view_at(10), recs[0], 0, lane_fill);
        auto polys = p.of(Call::Polygon);
        ASSERT_EQ(polys.size(), 3u) << c.name; // two segments and the corner
        EXPECT_EQ(polys[2]->points.size(), c.corner_points) << c.name;
        EXPECT_EQ(polys[2]->points[0], (Pt{400, 300})) << c.name;
        EXPECT_TRUE(p.of(Call::Circle).empty()) << c.name; // no caps in this form
    }
}

TEST(RoadStage, LaneArrowStations) {
    MapDoc doc = empty_map_document();
    Profile two_way =
        profile_of({strip(StripKind::LaneForward, 3.5), strip(StripKind::LaneBackward, 3.5)});
    doc.polylines = {road(1, {{-20, 0}, {0, 0}, {20, 0}}, two_way),
                     road(2, {{-20, 30}, {20, 30}}, one_lane(7))}; // both ways: no arrows
    PlanRoads roads = plan_roads(doc);
    struct Case {
        double scale;
        std::size_t arrows;
    };
    for (const Case &c : {Case{1.7, 0}, Case{2, 8}}) {
        RecordingPainter p;
        paint_roads_by_level(p, view_at(c.scale), PlanState{}, roads, {},
                             velmark::ui::PlanTool::Road, {});
        std::vector<const Record *> tris;
        for (const Record *r : p.of(Call::Polygon))
            if (r->fill == arrow)
                tris.push_back(r);
        ASSERT_EQ(tris.size(), c.arrows) << c.scale;
        if (!c.arrows)
            continue;
        // The forward lane (left of the centre line) at 5, 15, 25 and 35 m from the start,
        // size 3 points, pointing along the road.
        for (int i = 0; i < 4; ++i) {
            float x = 400 + float((-20 + 5 + 10 * i) * c.scale);
            const Record &r = *tris[i];
            EXPECT_FLOAT_EQ(r.points[0].x, x + 3) << i;
            EXPECT_FLOAT_EQ(r.points[1].x, x - 0.7f * 3) << i;
        }
        // The backward lane walks from the same first point and points back.
        EXPECT_FLOAT_EQ(tris[4]->points[0].x, 400 + float(-15 * c.scale) - 3);
    }
}

TEST(RoadStage, HighlightsAndPickedStrip) {
    MapDoc doc = empty_map_document();
    Polyline r = road(7, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, street());
    r.overrides.assign(3, std::nullopt);
    Profile walled = street();
    walled.edges = {{Side::Right, EdgeKind::Fence, 1, 0.2, {}}};
    r.overrides[1] = walled;
    doc.polylines = {r};
    PlanRoads roads = plan_roads(doc);
    PlanState plan;
    plan.roads = {7};
    plan.hover_road = 7;
    struct Case {
        velmark::ui::PlanTool tool;
        Colour colour;
    };
    for (const Case &c : {Case{velmark::ui::PlanTool::Erase, 0xff5c5cff},
                          Case{velmark::ui::PlanTool::Select, 0xffffa95a}}) {
        RecordingPainter p;
        paint_roads_by_level(p, view_at(4), plan, roads, {}, c.tool, {});
        auto hl = indices_in(p, c.colour);
        ASSERT_FALSE(hl.empty());
        EXPECT_EQ(p.records[hl[0]].stroke.width, 11 * 4 + 5.0f);
    }
    // A strip picked on segment 1 is overlaid along the run holding that segment only.
    plan.cross_section_pick =
        CrossSectionPick{profile_target::Segment{PolyId{7}, 1}, CrossSectionRow::Strip, 1};
    RecordingPainter p;
    paint_roads_by_level(p, view_at(4), plan, roads, {}, velmark::ui::PlanTool::Select, {});
    std::vector<std::size_t> picked;
    for (std::size_t i : indices_in(p, 0x8c2e638c))
        if (p.records[i].call == Call::Band)
            picked.push_back(i);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_FLOAT_EQ(p.records[picked[0]].points.front().x, 400 + 10 * 4);
    EXPECT_FLOAT_EQ(p.records[picked[0]].points.back().x, 400 + 20 * 4);
}

TEST(RoadStage, StripColoursFollowTheDocumentMaterials) {
    Strip s = strip(StripKind::Footpath, 2, 0.3, 1000);
    EXPECT_EQ(strip_colour(s, {}), 0xff808e96u); // unknown material: the kind's fill
    const std::vector<velbase::MaterialDef> materials = {
        {1000, "Red", "Roads", {1.0f, 0.5f, 0.0f}, 1, 0, {}}};
    EXPECT_EQ(strip_colour(s, materials), 0xff0080ffu);
}

TEST(OffsetFrame, OffsetsMatchOffsettingTheLine) {
    // A line with no close points, and one with a point within a millimetre that offsetting drops.
    const std::vector<std::vector<Vec2>> lines = {{{0, 0}, {10, 0}, {14, 6}, {20, 6}},
                                                  {{0, 0}, {10, 0}, {10.0004, 0}, {14, 6}}};
    for (const std::vector<Vec2> &line : lines) {
        const OffsetFrame frame = offset_frame(line);
        const OffsetFrame copy = frame; // a record's frame is read wherever the record goes
        for (double d : {-3.5, 0.0, 1.75}) {
            std::vector<Vec2> want = velbase::geom::offset_polyline(line, d, false);
            for (const OffsetFrame *f : {&frame, &copy}) {
                std::vector<Vec2> got = offset_points(*f, d);
                ASSERT_EQ(got.size(), want.size()) << d;
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_LT(velbase::distance(got[i], want[i]), 1e-9) << d << " " << i;
            }
        }
    }
}

// The marking lines of one road: solid and dashed lines in the two marking colours.
std::vector<const Record *> marking_lines(const RecordingPainter &p) {
    std::vector<const Record *> out;
    for (const Record &r : p.records)
        if ((r.call == Call::Polyline || r.call == Call::DashedPolyline) &&
            (r.stroke.colour == 0xc837a0b9 || r.stroke.colour == 0xaa999d9d))
            out.push_back(&r);
    return out;
}

TEST(RoadStage, MarkingsOfManyRoadsMatchEachRoadPaintedAlone) {
    // Runs of equal and differing strips in turn, so that the lines planned for one set of
    // strips must never be reused for another.
    Profile three =
        profile_of({strip(StripKind::LaneForward, 3.5), strip(StripKind::LaneForward, 3.5),
                    strip(StripKind::LaneBackward, 3.5)});
    Profile narrow = street();
    narrow.strips[1].width = 3;
    Profile high = street();
    high.strips[2].height = 0.4;
    MapDoc doc = empty_map_document();
    const Profile profiles[] = {street(), three, street(), narrow, street(), high, street()};
    for (std::size_t i = 0; i < std::size(profiles); ++i) {
        double y = 20.0 * double(i);
        Polyline r = road(i + 1, {{-30, y}, {0, y + 2}, {30, y}}, profiles[i]);
        if (i == 2) { // a run of its own whose strips differ from the road's other runs
            r.overrides.assign(2, std::nullopt);
            r.overrides[1] = three;
        }
        doc.polylines.push_back(r);
    }
    PlanRoads roads = plan_roads(doc);
    RecordingPainter all;
    paint_roads_by_level(all, view_at(3), PlanState{}, roads, {}, velmark::ui::PlanTool::Road, {});
    std::vector<const Record *> together = marking_lines(all);

    std::vector<std::unique_ptr<RecordingPainter>> alone;
    std::vector<const Record *> expected;
    for (std::size_t i : road_stage(roads, {}).lane_order) {
        MapDoc one = empty_map_document();
        one.polylines = {doc.polylines[i]};
        PlanRoads one_roads = plan_roads(one);
        alone.push_back(std::make_unique<RecordingPainter>());
        paint_roads_by_level(*alone.back(), view_at(3), PlanState{}, one_roads, {},
                             velmark::ui::PlanTool::Road, {});
        for (const Record *r : marking_lines(*alone.back()))
            expected.push_back(r);
    }
    ASSERT_EQ(together.size(), expected.size());
    ASSERT_GT(together.size(), 20u);
    for (std::size_t k = 0; k < together.size(); ++k) {
        EXPECT_EQ(together[k]->call, expected[k]->call) << k;
        EXPECT_EQ(together[k]->stroke, expected[k]->stroke) << k;
        EXPECT_EQ(together[k]->points, expected[k]->points) << k;
    }
}

TEST(DashedPolyline, PatternRunsOnAcrossCorners) {
    PlainPainter p;
    std::vector<Pt> line{{0, 0}, {8, 0}, {8, 10}};
    p.dashed_polyline(line, {1, 0xffffffff}, 6, 5);
    auto dashes = p.of(Call::Line);
    // Dashes over [0, 6] and [11, 17] of the 18 points walked: the second starts 3 down.
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_EQ(dashes[0]->points[1], (Pt{6, 0}));
    EXPECT_EQ(dashes[1]->points[0], (Pt{8, 3}));
    EXPECT_EQ(dashes[1]->points[1], (Pt{8, 9}));
    // A pattern that cannot advance draws the line whole instead of looping.
    PlainPainter q;
    q.dashed_polyline(line, {1, 0xffffffff}, 0, 0);
    EXPECT_EQ(q.of(Call::Polyline).size(), 1u);
    // The recorder keeps the call whole, faded like any other.
    RecordingPainter r;
    r.set_opacity(0.5f);
    r.dashed_polyline(line, {1.2f, 0xff8a786e}, 6, 5);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].call, Call::DashedPolyline);
    EXPECT_EQ(r.records[0].dash, 6);
    EXPECT_EQ(r.records[0].stroke.colour, 0x80453c37u);
}

} // namespace
