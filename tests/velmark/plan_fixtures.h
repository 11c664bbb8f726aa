// Small roads and profiles the plan painting tests build their cases from.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/editor/plan_state.h"

namespace velmark_test {

using namespace velbase;

inline Strip strip(StripKind kind, double width, double height = 0.2,
                   std::optional<MaterialId> material = {}) {
    return {kind, width, height, material};
}

inline Profile profile_of(std::vector<Strip> strips, Level level = level::Ground{}) {
    Profile p;
    p.strips = std::move(strips);
    p.level = level;
    return p;
}

// One lane for both directions, `width` wide.
inline Profile one_lane(double width = 7, Level level = level::Ground{}) {
    return profile_of({strip(StripKind::LaneBoth, width)}, level);
}

inline Polyline road(std::uint64_t id, std::vector<Vec2> points, Profile profile,
                     bool closed = false, Join join = Join::Round) {
    Polyline p;
    p.id = id;
    p.points = std::move(points);
    p.profile = std::move(profile);
    p.closed = closed;
    p.join = join;
    return p;
}

// A view of 800 x 600 points centred on the world origin.
inline velmark::viewport2d::PlanTransform view_at(double scale, velbase::Vec2 centre = {0, 0}) {
    return {{0, 0, 800, 600}, centre, scale};
}

} // namespace velmark_test
