// Roadside props: lamps, trees and bollards placed along the roads' cross-sections, kept off
// the driving surfaces, and their simple shapes in mesh buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/roads/stroke.h"
#include "velbase/geometry/mesh.h"

namespace velbase::geom {

// No more props than this are placed in one map; the meshes stay bounded.
inline constexpr std::size_t max_roadside_props = 20000;

// One placed prop: where it stands, which way the road lies and which document prop it is.
struct PlacedProp {
    double x = 0;
    double y = 0;
    Vec2 facing;
    double base_height = 0;
    std::uint64_t road_id = 0;
    std::uint64_t prop_index = 0;
    std::uint64_t first_segment = 0;
    std::uint64_t last_segment = 0;
    PropKind kind = PropKind::Lamp;
    bool on_road = false; // level on a bridge or in a tunnel: follows the road, not the ground
    bool operator==(const PlacedProp &) const = default;
};

// The placed props and how many more the cap left out, so that the user can be told.
struct PropPlacement {
    std::vector<PlacedProp> props;
    std::uint64_t left_out = 0;
};

// `footprints` holds one footprint list per road (after the roundabout cuts); every list is
// part of the driving surfaces that props keep off.
PropPlacement place_roadside_props(const MapDoc &doc,
                                   const std::vector<std::vector<FootprintItem>> &footprints);

std::vector<MeshBucket> street_prop_shapes(const std::vector<PlacedProp> &props);

} // namespace velbase::geom
