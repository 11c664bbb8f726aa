// Terrain relief speed: recording the shaded mesh and contours of 10 x 10 chunks, framed whole
// in a plan of 1280 x 800 points, over smooth hills and over rough random heights.
#include <cstdint>
#include <cstdio>

#include "bench/landgen.h"
#include "bench/timing.h"
#include "velmark/paint/painter.h"
#include "velmark/drawing/plan_relief.h"

using namespace velmark;

namespace {

// Heights of up to +-20 m with no two neighbours alike: a contour in nearly every cell.
velbase::Terrain random_terrain() {
    velbase::Terrain t;
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (int row = 0; row < bench::kReliefSide * velbase::chunk_side; ++row)
        for (int col = 0; col < bench::kReliefSide * velbase::chunk_side; ++col) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            velbase::set_terrain_sample(t, col, row, std::int16_t(int(state >> 33) % 4000 - 2000));
        }
    return t;
}

struct Run {
    std::size_t corners = 0, contours = 0;
};

Run record_relief(const viewport2d::PlanTransform &view, const velbase::Terrain &terrain) {
    paint::RecordingPainter painter;
    std::vector<viewport2d::ContourSegment> contours =
        viewport2d::paint_terrain_layer(painter, view, terrain);
    viewport2d::paint_contours(painter, contours);
    Run run;
    for (const paint::Record *r : painter.of(paint::Call::Triangles))
        run.corners += r->points.size();
    run.contours = contours.size();
    return run;
}

} // namespace

int main() {
    constexpr double side = bench::kReliefSide * velbase::chunk_side * 2.0; // metres
    const viewport2d::PlanTransform view{{0, 0, 1280, 800}, {side / 2, side / 2}, 800 / side};
    velbase::MapDoc map = velbase::empty_map_document();
    bench::add_relief(map);
    const velbase::Terrain &hills = map.terrain, rough = random_terrain();

    double hills_ms = 0;
    for (const auto &[name, kind] :
         {std::pair{"smooth hills", &hills}, std::pair{"random heights", &rough}}) {
        const velbase::Terrain *terrain = kind; // a lambda may not capture a structured binding
        Run run;
        const double ms =
            bench::best_seconds(20, [&] { run = record_relief(view, *terrain); }) * 1e3;
        std::printf("%s: %zu chunks, %zu mesh corners, %zu contour pieces recorded in %.2f ms\n",
                    name, velbase::terrain_chunk_keys(*terrain).size(), run.corners, run.contours,
                    ms);
        if (terrain == &hills)
            hills_ms = ms;
    }
    bench::goal("relief_paint_100_chunks", hills_ms, "ms", "<", 8);
    return 0;
}
