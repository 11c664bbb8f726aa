// The whole scene of generated street grids of 1,000 and 2,000 roads (lamps along every road),
// with 300 and 600 three-storey buildings in the blocks, trees, the rolling terrain, lakes,
// rivers and grounds of the land benchmark: the scene build by stage, the GLB write against one
// fwrite of the same bytes, and triangles per second; the write also on curved roads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/scene_map.h"
#include "bench/timing.h"
#include "velbase/scene/build.h"
#include "velbase/scene/gltf.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

std::size_t triangles(const SceneBuild &s) {
    std::size_t n = 0;
    for (const auto *list :
         {&s.buckets, &s.terrain_buckets, &s.marking_buckets, &s.prop_buckets, &s.building_buckets})
        for (const MeshBucket &b : *list)
            n += b.mesh.indices.size() / 3;
    return n;
}

// Small images for every set, so that the file holds textured materials and their images.
TextureSetImages fake_set(std::string_view) {
    // a frame header, then filler up to the size of a real texture's bytes, give or take
    static const std::vector<std::uint8_t> jpeg = [] {
        const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0,
                                     8,    0,    8,    1,    1,    0x11, 0};
        std::vector<std::uint8_t> b(64 * 1024, 0);
        std::copy(std::begin(head), std::end(head), b.begin());
        return b;
    }();
    return {jpeg, jpeg, std::nullopt};
}

struct Run {
    double build = 1e300;
    double build_one_thread = 1e300;
    double glb = 1e300;
    double fwrite = 1e300;
    std::size_t triangles = 0;
    std::size_t bytes = 0;
    std::vector<BuildStageTime> stages;
};

void measure_write(const MapDoc &doc, const SceneBuild &scene, Run &r, const std::string &path);

void measure(const MapDoc &doc, Run &r, const std::string &path) {
    std::vector<BuildStageTime> stages;
    SceneBuild scene;
    const double t = bench::best_seconds(1, [&] {
        scene = build_scene(doc, std::nullopt, {0, &stages});
    });
    if (t < r.build) {
        r.build = t;
        r.stages = stages;
    }
    r.build_one_thread = std::min(r.build_one_thread, bench::best_seconds(1, [&] {
                                      scene = build_scene(doc, std::nullopt, {1, nullptr});
                                  }));
    r.triangles = triangles(scene);
    measure_write(doc, scene, r, path);
}

void measure_write(const MapDoc &doc, const SceneBuild &scene, Run &r, const std::string &path) {
    // The GLB write and one fwrite of the same bytes in turns, so that load hits both alike.
    // The file is moved out, not copied, and the last one is freed before the clock starts; the
    // fwrite goes to a fresh file, so neither pays for dropping what the other left.
    std::vector<std::uint8_t> file;
    for (int k = 0; k < 3; ++k) {
        file = {};
        r.glb = std::min(r.glb, bench::best_seconds(1, [&] {
                             file = std::move(**scene_glb(doc, scene, fake_set));
                         }));
        std::remove(path.c_str());
        r.fwrite = std::min(r.fwrite, bench::best_seconds(1, [&] {
                                FILE *f = std::fopen(path.c_str(), "wb");
                                std::fwrite(file.data(), 1, file.size(), f);
                                std::fclose(f);
                            }));
    }
    r.bytes = file.size();
    std::remove(path.c_str());
}

} // namespace

int main() {
    const int sizes[] = {1000, 2000};
    std::vector<MapDoc> maps;
    for (int n : sizes)
        maps.push_back(bench::scene_map(n));
    const std::string path = "/tmp/bench_scene_" + std::to_string(::getpid()) + ".glb";
    Run runs[2];
    // The write again on curved roads with their lamps, about as large a file as the 1,000
    // roads' grid, so that the weld is not timed on a grid's meshes alone.
    const MapDoc curved = bench::organic_scene_map(2000);
    const SceneBuild curved_scene = build_scene(curved, std::nullopt);
    Run curved_run;
    // the sizes taken in turns, so that a busy moment of the machine hits them alike
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < maps.size(); ++i)
            measure(maps[i], runs[i], path);
        measure_write(curved, curved_scene, curved_run, path);
    }
    std::printf("threads: %u\n", build_thread_count({}));
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const Run &r = runs[i];
        std::printf("%d roads, %zu buildings: build_scene %.1f ms (one thread %.1f ms), %zu "
                    "triangles, %.1f M triangles/s; GLB of %.1f MB written in %.1f ms, one fwrite "
                    "%.1f ms\n",
                    sizes[i], maps[i].buildings.size(), r.build * 1e3, r.build_one_thread * 1e3,
                    r.triangles, r.triangles / r.build * 1e-6, r.bytes / 1e6, r.glb * 1e3,
                    r.fwrite * 1e3);
        for (const BuildStageTime &s : r.stages)
            std::printf("    %-28s %8.1f ms\n", std::string(s.stage).c_str(), s.seconds * 1e3);
    }
    std::printf("2,000 curved roads: GLB of %.1f MB written in %.1f ms, one fwrite %.1f ms\n",
                curved_run.bytes / 1e6, curved_run.glb * 1e3, curved_run.fwrite * 1e3);
    bench::goal("build_scene_1000", runs[0].build * 1e3, "ms", "<", 1000);
    bench::goal("glb_write_vs_fwrite", runs[0].glb / runs[0].fwrite, "x", "<=", 1.5);
    bench::goal("glb_write_vs_fwrite_organic", curved_run.glb / curved_run.fwrite, "x", "<=", 1.5);
    bench::goal("build_scene_doubling", runs[1].build / runs[0].build, "x", "<=", 2.3);
    return 0;
}
