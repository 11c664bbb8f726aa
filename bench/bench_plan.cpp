// Plan painting speed: one recorded frame of the plan view of the generated 1,000-road map with
// structures and 300 buildings of 200-point footprints under hip roofs, framed whole, with the
// props and warnings of its scene build.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "bench/mapgen.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/scene/build.h"
#include "velmark/editor/intersections.h"
#include "velmark/paint/painter.h"
#include "velmark/drawing/plan_paint.h"
#include "velmark/view3d/rebuild.h"

using namespace velmark;

// Takes every call and keeps nothing: what the painting costs without a recorder.
class NullPainter : public paint::Painter {
  public:
    paint::Pt text_size(float size, std::string_view) const override { return {size, size}; }
    void push_clip(paint::Pt, paint::Pt) override {}
    void pop_clip() override {}

  protected:
    void draw_line(paint::Pt, paint::Pt, paint::Stroke) override {}
    void draw_polyline(std::span<const paint::Pt>, bool, paint::Stroke) override {}
    void draw_polygon(std::span<const paint::Pt>, paint::Colour, paint::Stroke) override {}
    void draw_triangles(std::span<const paint::Pt>, std::span<const paint::Colour>) override {}
    void draw_circle(paint::Pt, float, paint::Colour, paint::Stroke) override {}
    void draw_rect(paint::Pt, paint::Pt, float, paint::Colour, paint::Stroke) override {}
    void draw_text(paint::Pt, paint::Anchor, float, paint::Colour, std::string_view) override {}
};

// What one frame paints, made once.
struct Frame {
    editor::Editor editor;
    intersections::Intersections junctions;
    rebuild::Rebuild rebuild;
    velbase::geom::SceneBuild scene;
    viewport2d::PlanState plan;
    viewport2d::PlanTransform view;
};

// One frame through the given painter, out of line so that a profiler can pick it out.
template <class P> [[gnu::noinline]] std::size_t paint_frame(const Frame &f, std::size_t reserve) {
    viewport2d::PlanRoads roads = viewport2d::plan_roads(f.editor.doc);
    P painter;
    if constexpr (std::is_same_v<P, paint::RecordingPainter>)
        painter.records.reserve(reserve);
    viewport2d::PlanWarnings warnings{f.scene.low_clearances, f.scene.bridges_in_hills};
    viewport2d::paint_plan_view(painter, f.view, f.plan, f.editor, ui::PlanTool::Select,
                                f.junctions, f.rebuild, roads, warnings);
    if constexpr (std::is_same_v<P, paint::RecordingPainter>)
        return painter.records.size();
    return 0;
}

// An optional argument repeats the timed frame that many times (for a profiler).
int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    Frame f;
    editor::Editor &editor = f.editor;
    editor.doc = bench::structures_grid(1000);
    const double cell = bench::kBlock * (bench::kPointsPerRoad - 1);
    // detailed footprints under hip roofs, the costliest roof lines to work out
    for (int b = 0; b < 300; ++b) {
        double x = (b % 23) * cell + 40, y = (b / 23) * cell + 40;
        velbase::Building bd = bench::three_storey_building(editor.doc.next_id++, x, y, b % 4);
        bd.points = bench::traced_footprint(x, y, 20, 14.5, 200);
        bd.roof = {velbase::RoofShape::Hip, 30, 0.3, false, 0, std::nullopt};
        editor.doc.buildings.push_back(std::move(bd));
    }

    velbase::mark_changed(editor.history, velbase::all_doc_parts);
    intersections::update_intersections(f.junctions, editor);
    f.scene = velbase::geom::build_scene(editor.doc, std::nullopt);
    f.rebuild.props = f.scene.prop_placements;
    f.rebuild.buildings_on_roads = f.scene.buildings_on_roads;

    // Framed whole in an 800 x 600 plan, as the F key frames it.
    viewport2d::PlanState &plan = f.plan;
    auto box = velbase::sphere_bounds(editor.doc);
    const double w = std::max(box->second.x - box->first.x, 1.0),
                 h = std::max(box->second.y - box->first.y, 1.0);
    plan.centre = {(box->first.x + box->second.x) / 2, (box->first.y + box->second.y) / 2};
    plan.scale = std::clamp(std::min(800 * 0.85 / w, 600 * 0.85 / h), 0.5, 500.0);
    f.view = {{0, 0, 800, 600}, plan.centre, plan.scale};

    // The recorder keeps room for as many calls as the frame before, as a reused one would.
    std::size_t records = 0;
    std::clock_t c0 = std::clock();
    const double frame_s = bench::best_seconds(
        runs, [&] { records = paint_frame<paint::RecordingPainter>(f, records); });
    const double mean_cpu_ms = double(std::clock() - c0) / CLOCKS_PER_SEC * 1e3 / runs;
    const double null_s = bench::best_seconds(runs, [&] { paint_frame<NullPainter>(f, 0); });
    std::printf("%zu roads, %zu buildings, %zu props, %zu junction points at %.2f px/m: "
                "%zu painter calls, %.2f ms a frame\n",
                editor.doc.polylines.size(), editor.doc.buildings.size(), f.rebuild.props.size(),
                f.junctions.junction_points.size(), plan.scale, records, frame_s * 1e3);
    std::printf("  mean processor time of a recorded frame %.2f ms; the same frame without "
                "recording the calls %.2f ms\n",
                mean_cpu_ms, null_s * 1e3);
    bench::goal("plan_paint_1000", frame_s * 1e3, "ms", "<", 8);
    return 0;
}
