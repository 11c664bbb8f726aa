// What lies under a point of the plan: the roads near it topmost first, the building, water or
// ground holding it, the nearest corner, point, junction or roadside prop, and the roads a
// selection box touches. Tolerances are in metres; the tools divide their pixels by the scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/generate/grounds/ground.h"
#include "velbase/generate/roads/props.h"
#include "velbase/geometry/plane.h"
#include "velmark/editor/intersections.h"
#include "velmark/plan/plan_roads.h"

namespace velmark::viewport2d {

// Pick radii on screen, in points; divide by the view scale for metres.
namespace pick_px {
inline constexpr double road = 3;
inline constexpr double prop = 8;
inline constexpr double junction = 9;
inline constexpr double vertex = 10; // also corners, water points, closing an outline, snapping
inline constexpr double marker = 13;
} // namespace pick_px

inline double pick_metres(double pixels, double scale) {
    return pixels / scale;
}

// Gets the level height of a segment (0 on the ground, the bridge height, minus the tunnel
// depth) and says whether the segment can be picked.
using LevelFilter = std::function<bool(double)>;

struct RoadHit {
    velbase::Vec2 foot; // nearest point of the centre line
    std::uint64_t road = 0;
    std::size_t segment = 0;
    double distance = 0;
    bool operator==(const RoadHit &) const = default;
};

// Every road with a segment within reach (half its width, its thickest edge item and the
// tolerance), with its nearest such segment; topmost first: higher level first, then the road
// later in the document (drawn later, so on top).
std::vector<RoadHit> roads_at_point(const PlanRoads &roads, velbase::Vec2 p, double tolerance,
                                    const LevelFilter &level_ok);
// Builds the frame's road list once; callers holding it use the form above.
std::vector<RoadHit> roads_at_point(const velbase::MapDoc &doc, velbase::Vec2 p, double tolerance,
                                    const LevelFilter &level_ok);

// Ids, in document order, of the roads with a point in the box or an open segment crossing
// one of its edges.
std::vector<std::uint64_t> box_select_roads(const PlanRoads &roads, velbase::Vec2 min,
                                            velbase::Vec2 max);
std::vector<std::uint64_t> box_select_roads(const velbase::MapDoc &doc, velbase::Vec2 min,
                                            velbase::Vec2 max);

// The last building whose cleaned outline holds the point; outlines that clean away never do.
std::optional<std::uint64_t> building_at(const velbase::MapDoc &doc, velbase::Vec2 p);
// The last water that holds the point: inside a lake, or within half a river's width of it.
std::optional<std::uint64_t> water_at(const velbase::MapDoc &doc, velbase::Vec2 p);
// The last ground piece of the build holding the point, else the document's last ground.
std::optional<std::uint64_t> ground_at(const velbase::MapDoc &doc,
                                       const std::vector<velbase::geom::GroundSurface> &pieces,
                                       velbase::Vec2 p);

// Nearest searches: within the tolerance (inclusive), the strictly nearest wins, so ties go to
// the first in order.
std::optional<velbase::Vec2> snap_to_building_point(const velbase::MapDoc &doc, velbase::Vec2 p,
                                                    double tolerance);
std::optional<std::size_t> nearest_building_corner(const velbase::MapDoc &doc,
                                                   std::uint64_t building, velbase::Vec2 p,
                                                   double radius);
// A lake's outline point or a river's centre point.
std::optional<std::size_t> nearest_water_point(const velbase::MapDoc &doc, std::uint64_t water,
                                               velbase::Vec2 p, double radius);
std::optional<std::size_t> nearest_vertex(const std::vector<velbase::Vec2> &points, velbase::Vec2 p,
                                          double tolerance);
std::optional<velbase::Vec2>
nearest_crossing(const std::vector<intersections::JunctionPoint> &points, velbase::Vec2 p,
                 double tolerance);
// Among the props of the road whose run holds the segment; the caller uses the prop's index
// in its cross-section.
std::optional<velbase::geom::PlacedProp>
nearest_placed_prop(const std::vector<velbase::geom::PlacedProp> &props, std::uint64_t road,
                    std::size_t segment, velbase::Vec2 p, double tolerance);

} // namespace velmark::viewport2d
