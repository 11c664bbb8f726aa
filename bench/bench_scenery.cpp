// Painting scenery over a 1 km square with a street grid, buildings and lakes: building the
// stroke's grid from 2,000 existing items, then brush dabs until 10,000 new pieces stand, each
// try tested against the road and building footprint, the water and the spacing rule.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "velbase/document/doc.h"
#include "velbase/generate/land/plants.h"
#include "velbase/generate/land/scenery.h"
#include "velbase/generate/roads/build_footprint.h"

using namespace velbase;
using namespace velbase::geom;

namespace {

constexpr double kSide = 1000; // metres of the painted square
constexpr int kStreets = 10;   // streets each way, 100 m apart
constexpr int kBuildings = 40; // 12 m blocks between the streets
constexpr int kLakes = 12;
constexpr int kExisting = 2000; // items already in the map when the stroke starts
constexpr std::size_t kWanted = 10000;
constexpr double kDabStep = 9; // metres between dabs along a brush row

MapDoc painted_map() {
    MapDoc doc = empty_map_document();
    Profile street;
    street.strips = {{StripKind::Footpath, 1.8, 0.15, {}},
                     {StripKind::LaneForward, 3.5, 0, {}},
                     {StripKind::LaneBackward, 3.5, 0, {}},
                     {StripKind::Footpath, 1.8, 0.15, {}}};
    for (int i = 0; i < kStreets; ++i) {
        for (bool east : {true, false}) {
            Polyline p;
            p.id = doc.next_id++;
            p.profile = street;
            double v = 50 + i * 100;
            p.points = east ? std::vector<Vec2>{{0, v}, {kSide, v}}
                            : std::vector<Vec2>{{v, 0}, {v, kSide}};
            doc.polylines.push_back(std::move(p));
        }
    }
    for (int b = 0; b < kBuildings; ++b) {
        Building bd;
        bd.id = doc.next_id++;
        double x = 70 + (b % 8) * 120.0, y = 70 + (b / 8) * 200.0;
        bd.points = {{x, y}, {x + 12, y}, {x + 12, y + 12}, {x, y + 12}};
        doc.buildings.push_back(std::move(bd));
    }
    for (int w = 0; w < kLakes; ++w) {
        Water lake;
        lake.id = doc.next_id++;
        double cx = std::fmod(w * 377.0 + 20, kSide), cy = std::fmod(w * 613.0 + 25, kSide);
        std::vector<Vec2> ring;
        for (int i = 0; i < 12; ++i)
            ring.push_back({cx + 15 * std::cos(i * 0.5236), cy + 15 * std::sin(i * 0.5236)});
        lake.shape = water_shape::Lake{ring};
        doc.waters.push_back(std::move(lake));
    }
    for (int s = 0; s < kExisting; ++s)
        doc.scenery.push_back({static_cast<SceneryKind>(s % 10),
                               {std::fmod(s * 7.31, kSide), std::fmod(s * 3.97, kSide)},
                               1,
                               0});
    return doc;
}

// One stroke as the scenery tool paints it: rows of dabs until enough pieces stand.
std::vector<Scenery> paint(const MapDoc &doc, const ShapeList &blocking) {
    SceneryGrid grid;
    for (const Scenery &s : doc.scenery)
        scenery_grid_insert(grid, s);
    SceneryBrush brush{{SceneryKind::RoundTree, SceneryKind::Pine, SceneryKind::Bush,
                        SceneryKind::Grass, SceneryKind::Flowers, SceneryKind::Rock},
                       10,
                       1,
                       0.5};
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto taken = [&](double x, double y) { return !scenery_spot_free(doc, blocking, x, y); };
    std::vector<Scenery> placed;
    for (double y = 0; placed.size() < kWanted && y <= 4 * kSide; y += kDabStep) {
        for (double x = 0; placed.size() < kWanted && x <= kSide; x += kDabStep) {
            std::vector<Scenery> dab =
                scatter_scenery(brush, x, std::fmod(y, kSide), state, grid, taken);
            placed.insert(placed.end(), dab.begin(), dab.end());
        }
    }
    if (placed.size() > kWanted)
        placed.resize(kWanted);
    return placed;
}

} // namespace

int main() {
    const MapDoc doc = painted_map();
    const ShapeList blocking = road_footprint_polygons(doc);
    std::vector<Scenery> placed;
    const double scatter = bench::best_seconds(5, [&] { placed = paint(doc, blocking); });
    std::size_t triangles = 0;
    const double meshes = bench::best_seconds(5, [&] {
        triangles = 0;
        for (const MeshBucket &b : scenery_meshes(placed, [](double, double) { return 0.0; }))
            triangles += b.mesh.indices.size() / 3;
    });
    std::printf("%zu blocking shapes; scattered %zu pieces in %.1f ms; their meshes (%zu "
                "triangles) in %.1f ms\n",
                blocking.size(), placed.size(), scatter * 1e3, triangles, meshes * 1e3);
    // a measure of the work only when the stroke really placed them all
    bench::goal("scatter_10000", placed.size() == kWanted ? scatter * 1e3 : 1e9, "ms", "<", 200);
    return 0;
}
