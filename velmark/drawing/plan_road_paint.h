// The road stage of the plan painter: every road as bands of its cross-section, level layer by
// level layer (tunnels, ground, bridges), with casings, strip fills, corner wedges, edge
// objects, markings, arrows, props and the highlights of the selection and the hover.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/document/query.h"
#include "velbase/generate/roads/props.h"
#include "velmark/editor/layout.h"
#include "velmark/editor/plan_state.h"
#include "velmark/paint/painter.h"
#include "velmark/plan/plan_roads.h"

namespace velmark::viewport2d {

// The points on screen, in a buffer reused by the next call: hand them straight to the painter.
const std::vector<paint::Pt> &screen_points(const PlanTransform &view,
                                            const std::vector<velbase::Vec2> &points);

// Tunnel -1, ground 0, bridge 1.
int level_layer(const velbase::Level &level);

// A line's sideways offsets at any distance: offsetting moves each kept point along its own
// mitred normal, so two offsets give them all.
struct OffsetFrame {
    // The line's own points when offsetting keeps them all, as it nearly always does; else none.
    const std::vector<velbase::Vec2> *line = nullptr;
    std::vector<velbase::Vec2> kept;   // the points that offsetting keeps, when it drops some
    std::vector<velbase::Vec2> normal; // per kept point, its move for an offset of 1 m

    const std::vector<velbase::Vec2> &base() const { return line ? *line : kept; }
};
// Reads the points for as long as the frame lives: keep them unchanged meanwhile.
OffsetFrame offset_frame(const std::vector<velbase::Vec2> &points);
// The line shifted by `offset` to the right, as `offset_polyline` gives it.
std::vector<velbase::Vec2> offset_points(const OffsetFrame &frame, double offset);

// One run of a road as the road stage draws it. The run, with its points and cross-section, is
// the frame's shared road list's; the record is made afresh from it every frame.
struct RoadDrawRecord {
    bool joined_single = false; // this run and the next (the first, when wrapping) one strip each
    velbase::Vec2 next_first_point;
    double next_strip_width = 0;
    bool join = false; // equal strips (two or more) continue into the following run
    velbase::Vec2 join_point;
    velbase::Vec2 incoming; // unit direction of this run's last segment
    velbase::Vec2 outgoing; // unit direction of the next run's first segment
    int join_layer = 0;     // the lower of the two runs' layers
    const velbase::ProfileRun *run = nullptr;
    double total_width = 0;
    double tallest_strip = 0; // NaN heights skipped, 0 without strips
    bool start_cap = false;
    bool end_cap = false;
    bool all_solid = false;
    velbase::Join join_kind = velbase::Join::Round;
    int layer = 0;
    OffsetFrame offsets; // of the run's points, shared by its strips, edges and markings

    const velbase::Profile &profile() const { return *run->profile; }
    const std::vector<velbase::Vec2> &points() const { return run->points; }
};

// A closed road whose segments each have a run start and that carries an override: its last
// run continues into its first.
bool road_wraps(const velbase::Polyline &road);

std::vector<RoadDrawRecord> road_draw_records(const PlanRoad &road);

// The records of every road of the frame, made once and read by every pass of the stage.
struct RoadStage {
    const PlanRoads *roads = nullptr;
    std::span<const velbase::MaterialDef> materials;  // the document's own, for the fills
    std::vector<std::vector<RoadDrawRecord>> records; // per road, in document order
    // Road indices by their widest cross-section rounded to whole metres, narrowest first,
    // stable: the order lanes and markings are painted in, so wider roads lie on top.
    std::vector<std::size_t> lane_order;
};
RoadStage road_stage(const PlanRoads &roads, std::span<const velbase::MaterialDef> materials);

// (road, record) over all roads in document order, keeping the records of one layer.
std::vector<std::pair<const PlanRoad *, const RoadDrawRecord *>>
collect_road_draw_records(const RoadStage &stage, int layer);

// Strip and edge colours: the material's (the document's `materials` first, then the built-in
// ones) when it is known, else the kind's.
paint::Colour strip_colour(const velbase::Strip &strip,
                           std::span<const velbase::MaterialDef> materials);
paint::Colour edge_colour(const velbase::EdgeItem &edge,
                          std::span<const velbase::MaterialDef> materials);
// The colour of a one-strip run.
paint::Colour single_strip_colour(const RoadDrawRecord &record,
                                  std::span<const velbase::MaterialDef> materials);

void paint_record_line(paint::Painter &painter, const PlanTransform &view,
                       const RoadDrawRecord &record, float extra, paint::Colour colour);
// `offset` to the right of the direction of travel.
void paint_offset_line(paint::Painter &painter, const PlanTransform &view,
                       const std::vector<velbase::Vec2> &points, double offset, double width,
                       float extra, paint::Colour colour);
void paint_offset_line(paint::Painter &painter, const PlanTransform &view, const OffsetFrame &frame,
                       double offset, double width, float extra, paint::Colour colour);
void paint_thick_polyline(paint::Painter &painter, const PlanTransform &view,
                          const std::vector<velbase::Vec2> &points, double width, float extra,
                          paint::Colour colour);
void paint_segment_highlight(paint::Painter &painter, const PlanTransform &view,
                             const PlanRoads &roads, std::uint64_t road, std::size_t segment,
                             float extra, paint::Colour colour);

// Edge objects, picked elements, lanes, markings, arrows and props of one layer.
void paint_road_layer(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                      const RoadStage &stage, std::span<const velbase::geom::PlacedProp> props,
                      int layer);

// The whole road stage, once per frame.
void paint_roads_by_level(paint::Painter &painter, const PlanTransform &view, const PlanState &plan,
                          const PlanRoads &roads, std::span<const velbase::MaterialDef> materials,
                          ui::PlanTool tool, std::span<const velbase::geom::PlacedProp> props);

} // namespace velmark::viewport2d
