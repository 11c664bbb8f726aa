// The regions closed in by the roads, kept with everything they were built from, so that after
// an edit of a few roads only the ground around those roads is built again.
#pragma once

#include <cstdint>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/generate/roads/build_junctions.h"
#include "velbase/generate/roads/intersect.h"
#include "velbase/geometry/mod.h"

namespace velbase::geom {

// What the regions and their match to the grounds were last built from.
struct RegionCache {
    bool filled = false;
    std::vector<Polyline> polylines;
    std::vector<JunctionStyle> junctions;
    std::vector<Crossing> crossings;
    std::vector<RoundaboutRecord> records;
    RoadItemLists strokes;         // each road's items before the roundabout cuts
    RoadItemLists lists;           // after them, then the roundabouts' own items (maybe none)
    std::vector<ShapeList> united; // per list, its flat items at grade united
    std::vector<std::vector<PlaneBox>> united_boxes; // the box of each of those shapes
    ShapeList regions;                               // in `canonical_regions` order
    std::vector<PlaneBox> region_windows; // per region, the window its hole was taken through
    std::vector<PlaneBox> windows;        // every window taken, sorted
    std::vector<Ground> grounds;          // the grounds that `match` was made for
    GroundMatch match;
    // How often the regions were built whole and how often only around a change.
    std::uint64_t whole_builds = 0;
    std::uint64_t partial_builds = 0;
};

// Each ring turned to start at its least point (by x, then y), the holes of each region and
// the regions sorted: the same regions come out alike whatever order they were found in.
ShapeList canonical_regions(ShapeList regions);

// Brings the cache up to `doc`: its regions are then the ground regions of the document in
// canonical form, each taken through the window of its hole, and its match that of
// `doc.grounds` to them. Where only some roads differ from the cached ones, the windows away
// from them keep their regions and only the rest are taken again; the outcome is the same as a
// build from an empty cache.
void refresh_regions(RegionCache &cache, const MapDoc &doc);

} // namespace velbase::geom
