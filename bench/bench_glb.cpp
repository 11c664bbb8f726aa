// The GLB export of the generated 2,000-road map with its buildings: the file's length against
// the same layout with every vertex of the scene as built, its triangles against the scene's
// drawn ones, and the peak memory of the process while it built and wrote the file; then a
// small town exported twice with the editor's texture sets, the second reusing their images.
// The file's length is also measured on curved roads, so that the weld is not tuned to a grid.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/scene_map.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/document/json.h"
#include "velbase/scene/build.h"
#include "velbase/scene/gltf.h"
#include "velmark/shell/files.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr double kBytesTarget = 0.45, kPeakTargetGb = 1.5, kSecondExportTargetMs = 150;

void print_short(const char *why) {
    std::printf("note: %s; the goals are not measured\n", why);
    bench::goal("glb_bytes_2000", 1e9, "x", "<", kBytesTarget);
    bench::goal("glb_bytes_organic", 1e9, "x", "<", kBytesTarget);
    bench::goal("glb_export_2000", 1e9, "GB", "<", kPeakTargetGb);
    bench::goal("glb_second_export_town", 1e9, "ms", "<", kSecondExportTargetMs);
}

TextureSetImages fake_set(std::string_view) {
    static const std::vector<std::uint8_t> jpeg = [] {
        const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0,
                                     8,    0,    8,    1,    1,    0x11, 0};
        std::vector<std::uint8_t> b(64 * 1024, 0);
        std::copy(std::begin(head), std::end(head), b.begin());
        return b;
    }();
    return {jpeg, jpeg, std::nullopt};
}

double peak_gb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024 / 1e9; // kilobytes on Linux
}

bool has_area(const MeshPart &m, std::size_t t) {
    const Vec3f &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                &c = m.positions[m.indices[t + 2]];
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = double(b[k]) - a[k];
        v[k] = double(c[k]) - a[k];
    }
    return u[1] * v[2] - u[2] * v[1] != 0 || u[2] * v[0] - u[0] * v[2] != 0 ||
           u[0] * v[1] - u[1] * v[0] != 0;
}

std::uint32_t u32_at(const std::vector<std::uint8_t> &b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The file's length against the same layout with every vertex of the scene as built: each
// mesh's vertex layout, read from the file, times the bucket's own vertices; and its triangles
// against the scene's drawn ones.
struct Bytes {
    bool ok = false;
    double ratio = 0, unwelded_file = 0, triangle_gap = 1;
    std::uint64_t triangles = 0;
    std::size_t drawn = 0;
};

Bytes bytes_against_built(const MapDoc &doc, const std::vector<std::uint8_t> &file) {
    Bytes out;
    const SceneBuild scene = build_scene(doc, std::nullopt);
    std::vector<const MeshBucket *> buckets;
    for (const auto *list : {&scene.buckets, &scene.terrain_export_buckets, &scene.marking_buckets,
                             &scene.prop_buckets, &scene.building_buckets})
        for (const MeshBucket &b : *list) {
            std::size_t n = 0;
            for (std::size_t t = 0; t + 2 < b.mesh.indices.size(); t += 3)
                n += has_area(b.mesh, t);
            out.drawn += n;
            if (n)
                buckets.push_back(&b);
        }
    const std::uint32_t json_length = u32_at(file, 12);
    Result<json::Value> parsed = json::parse(
        std::string_view(reinterpret_cast<const char *>(file.data() + 20), json_length));
    if (!parsed)
        return out;
    const json::Array &meshes = parsed->find("meshes")->as_array();
    const json::Array &accessors = parsed->find("accessors")->as_array();
    if (meshes.size() != buckets.size())
        return out;
    std::uint64_t welded = 0, unwelded = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const json::Value &p = meshes[i].find("primitives")->as_array()[0];
        std::uint64_t stride = 0, vertices = 0;
        for (const json::Member &m : p.find("attributes")->as_object()) {
            const json::Value &a = accessors[m.value.as_uint()];
            const std::string type = a.find("type")->as_string();
            stride += 4 * (type == "VEC4" ? 4 : type == "VEC3" ? 3 : 2);
            vertices = a.find("count")->as_uint();
        }
        const std::uint64_t indices =
            accessors[p.find("indices")->as_uint()].find("count")->as_uint();
        out.triangles += indices / 3;
        welded += stride * vertices + 4 * indices;
        unwelded +=
            stride * buckets[i]->mesh.positions.size() + 4 * buckets[i]->mesh.indices.size();
    }
    out.unwelded_file = double(file.size()) - double(welded) + double(unwelded);
    out.ratio = double(file.size()) / out.unwelded_file;
    out.triangle_gap =
        out.drawn ? std::abs(double(out.triangles) - double(out.drawn)) / out.drawn : 1;
    out.ok = true;
    return out;
}

void bytes_goal(const char *name, const Bytes &b) {
    bench::goal(name, b.ok && b.triangle_gap <= 0.001 ? b.ratio : 1e9, "x", "<", kBytesTarget);
}

} // namespace

int main() {
    const MapDoc big = bench::scene_map(2000);
    // The export alone first, so that the process's peak is the export's.
    const double rss_before = peak_gb();
    std::size_t file_bytes = 0;
    std::vector<std::uint8_t> file;
    {
        Result<std::optional<std::vector<std::uint8_t>>> r = export_glb(big, fake_set);
        if (!r || !*r) {
            print_short("the map exported nothing");
            return 0;
        }
        file = std::move(**r);
        file_bytes = file.size();
    }
    const double peak = peak_gb();

    const Bytes grid = bytes_against_built(big, file);
    if (!grid.ok) {
        print_short("the file's meshes are not the scene's buckets");
        return 0;
    }
    std::printf("2,000 roads, %zu buildings: GLB of %.1f MB, %.1f MB with every vertex as built "
                "(%.2fx); %llu triangles written, %zu drawn in the scene; peak %.2f GB (%.2f GB "
                "before the export)\n",
                big.buildings.size(), file_bytes / 1e6, grid.unwelded_file / 1e6, grid.ratio,
                static_cast<unsigned long long>(grid.triangles), grid.drawn, peak, rss_before);
    file = {};

    // Curved roads instead of the grid, with their lamps on the same land.
    const MapDoc curved = bench::organic_scene_map(2000);
    Bytes organic;
    if (auto r = export_glb(curved, fake_set); r && *r) {
        organic = bytes_against_built(curved, **r);
        std::printf("2,000 curved roads: GLB of %.1f MB, %.1f MB with every vertex as built "
                    "(%.2fx); %llu triangles written, %zu drawn in the scene\n",
                    (*r)->size() / 1e6, organic.unwelded_file / 1e6, organic.ratio,
                    static_cast<unsigned long long>(organic.triangles), organic.drawn);
    }

    // A small town with the editor's own texture sets: the first export reads and encodes the
    // images, the second takes them as they were read.
    ::setenv("VELMARK_ASSETS", VELMARK_BENCH_ASSETS, 0);
    MapDoc town = bench::street_grid(60);
    bench::add_block_houses(town, 60, 20);
    auto t0 = std::chrono::steady_clock::now();
    auto first = export_glb(town, velmark::files::texture_set_files);
    const double first_ms = ms_since(t0);
    double second_ms = 1e300;
    for (int k = 0; k < 3; ++k) {
        auto t1 = std::chrono::steady_clock::now();
        auto again = export_glb(town, velmark::files::texture_set_files);
        second_ms = std::min(second_ms, ms_since(t1));
        if (!again || !*again || !first || !*first || **again != **first) {
            print_short("a second export of the town gave another file");
            return 0;
        }
    }
    std::printf("a town of 60 roads and 20 houses: first export %.0f ms, the next %.0f ms\n",
                first_ms, second_ms);

    bytes_goal("glb_bytes_2000", grid);
    bytes_goal("glb_bytes_organic", organic);
    bench::goal("glb_export_2000", peak, "GB", "<", kPeakTargetGb);
    bench::goal("glb_second_export_town", second_ms, "ms", "<", kSecondExportTargetMs);
    return 0;
}
