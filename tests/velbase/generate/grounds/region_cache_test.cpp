// The cached road regions against a build from nothing: random edits on a street grid, each
// refreshed into one cache and built afresh, must give the same regions, match and fitting.
#include <gtest/gtest.h>

#include <random>

#include "bench/street_grid.h"
#include "tests/velbase/road_block.h"
#include "velbase/generate/grounds/region_cache.h"
#include "velbase/generate/roads/build_footprint.h"
#include "velbase/history/ground_commands.h"

namespace velbase::geom {
namespace {

// The grid with an attached ground over every other cell, reaching into its roads.
MapDoc grid_with_grounds(int roads) {
    MapDoc doc = bench::street_grid(roads);
    const double cell = bench::kBlock * (bench::kPointsPerRoad - 1);
    const int per_side = static_cast<int>(std::ceil(std::sqrt(roads / 2.0)));
    for (int i = 0; i < per_side; ++i)
        for (int j = 0; j < per_side; ++j) {
            if ((i + j) % 2)
                continue;
            Ground g;
            g.id = doc.next_id++;
            g.kind = static_cast<GroundKind>((i + j) % 5);
            g.attached = true;
            const double x = i * cell, y = j * cell;
            g.area = {{{{x - 5, y - 5},
                        {x + cell + 5, y - 5},
                        {x + cell + 5, y + cell + 5},
                        {x - 5, y + cell + 5}}}};
            doc.grounds.push_back(std::move(g));
        }
    return doc;
}

// One random edit of the kinds a user makes to roads.
void random_edit(MapDoc &doc, std::mt19937 &rng) {
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    auto offset = [&](double r) { return std::uniform_real_distribution<double>(-r, r)(rng); };
    Polyline &road = doc.polylines[pick(doc.polylines.size())];
    Vec2 &p = road.points[pick(road.points.size())];
    switch (pick(8)) {
    case 0: // a long drag, across the neighbouring roads
    case 1:
        p = {p.x + offset(30), p.y + offset(30)};
        break;
    case 2: // a nudge
        p = {p.x + offset(0.5), p.y + offset(0.5)};
        break;
    case 3: // a wider road
        road.profile.strips[1].width += 1.5;
        break;
    case 4: { // an end dragged onto a roundabout or off it
        if (!doc.junctions.empty())
            road.points.front() = doc.junctions[pick(doc.junctions.size())].anchor;
        break;
    }
    case 5: // a road removed
        if (doc.polylines.size() > 4)
            doc.polylines.erase(doc.polylines.begin() +
                                static_cast<std::ptrdiff_t>(pick(doc.polylines.size())));
        break;
    case 6: // a point added
        road.points.push_back(
            {road.points.back().x + offset(40), road.points.back().y + offset(40)});
        break;
    default: // a road put back where it was drawn first (often a no-op)
        break;
    }
}

void expect_same_cache(const RegionCache &kept, const RegionCache &fresh, const MapDoc &doc,
                       const std::string &where) {
    EXPECT_EQ(kept.crossings, fresh.crossings) << where;
    EXPECT_EQ(kept.crossings, find_crossings(doc.polylines)) << where;
    EXPECT_EQ(kept.records, fresh.records) << where;
    EXPECT_EQ(kept.lists, fresh.lists) << where;
    EXPECT_EQ(kept.united, fresh.united) << where;
    ASSERT_EQ(kept.regions.size(), fresh.regions.size()) << where;
    EXPECT_TRUE(kept.regions == fresh.regions) << where;
    EXPECT_EQ(kept.region_windows, fresh.region_windows) << where;
    EXPECT_EQ(kept.match, fresh.match) << where;
}

TEST(RegionCache, RandomEditsRefreshToTheWholeBuild) {
    const GroundSplitPolicy policies[] = {GroundSplitPolicy::KeepBoth,
                                          GroundSplitPolicy::KeepLarger, GroundSplitPolicy::Ask};
    std::uint64_t partial = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        MapDoc doc = grid_with_grounds(60);
        const GroundSplitPolicy policy = policies[seed % 3];
        RegionCache cache;
        for (int step = 0; step < 30; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + " step " + std::to_string(step);
            random_edit(doc, rng);
            MapDoc plain = doc;
            auto by_cache = update_grounds_command(doc, policy, cache);
            auto by_whole = update_grounds_command(plain, policy);
            RegionCache fresh;
            refresh_regions(fresh, doc);
            expect_same_cache(cache, fresh, doc, where);
            ASSERT_EQ(by_cache != nullptr, by_whole != nullptr) << where;
            EXPECT_EQ(doc.next_id, plain.next_id) << where;
            if (!by_cache)
                continue;
            MapDoc a = doc, b = doc;
            by_cache->apply(a);
            by_whole->apply(b);
            EXPECT_EQ(a.grounds, b.grounds) << where;
            // the grounds follow the roads, as in the undo history
            by_cache->apply(doc);
        }
        partial += cache.partial_builds;
    }
    // edits inside the grid are rebuilt near the change only (the roads along the grid's edge
    // border open ground, where the whole build is taken)
    EXPECT_GT(partial, 20u);
}

TEST(RegionCache, WholeBuildIsTheRegionsOfTheDocumentInCanonicalOrder) {
    for (int roads : {18, 40}) {
        MapDoc doc = grid_with_grounds(roads);
        RegionCache cache;
        refresh_regions(cache, doc);
        const ShapeList regions = canonical_regions(ground_regions(doc));
        EXPECT_FALSE(regions.empty());
        EXPECT_TRUE(cache.regions == regions) << roads;
        EXPECT_EQ(cache.match, match_grounds_to_regions(doc.grounds, regions)) << roads;
        EXPECT_EQ(cache.whole_builds, 1u);
        // a second refresh of the same document builds nothing
        refresh_regions(cache, doc);
        EXPECT_EQ(cache.whole_builds + cache.partial_builds, 1u);
    }
}

TEST(RegionCache, CanonicalFormStartsRingsAtTheirLeastPointAndSorts) {
    const Shape b{{{5, 5}, {6, 5}, {6, 6}, {5, 6}}};
    const Shape a{{{1, 1}, {0, 1}, {0, 0}, {1, 0}},
                  {{0.6, 0.6}, {0.5, 0.4}, {0.4, 0.6}},
                  {{0.3, 0.2}, {0.2, 0.1}, {0.1, 0.2}}};
    const ShapeList out = canonical_regions({b, a});
    const ShapeList want{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                          {{0.1, 0.2}, {0.3, 0.2}, {0.2, 0.1}},
                          {{0.4, 0.6}, {0.6, 0.6}, {0.5, 0.4}}},
                         b};
    EXPECT_TRUE(out == want);
}

// A road drawn across the open side of a U of roads closes a new region far from the others;
// one dragged away opens it again. Both go through the cache.
TEST(RegionCache, ClosingAndOpeningARegionAtTheMapsEdge) {
    MapDoc doc = block_of_four_roads();
    Ground g;
    g.id = 50;
    g.attached = true;
    g.area = {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}};
    doc.grounds.push_back(g);
    doc.next_id = 51;
    RegionCache cache;
    const Vec2 far[] = {{-20, 300}, {120, 300}};
    const Vec2 near[] = {{-20, 100}, {120, 100}};
    for (int round = 0; round < 4; ++round) {
        const Vec2 *at = round % 2 ? near : far;
        doc.polylines[2].points = {at[1], at[0]};
        refresh_regions(cache, doc);
        RegionCache fresh;
        refresh_regions(fresh, doc);
        EXPECT_EQ(cache.regions.size(), round % 2 ? 1u : 0u) << round;
        expect_same_cache(cache, fresh, doc, "round " + std::to_string(round));
    }
}

} // namespace
} // namespace velbase::geom
