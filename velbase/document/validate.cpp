// Load checks: ids, point counts, finite numbers, positive widths and existing materials.
#include "velbase/document/validate.h"

#include <cmath>
#include <fmt/format.h>
#include <initializer_list>
#include <set>
#include <string_view>
#include <vector>

#include "velbase/document/materials.h"

namespace velbase {

namespace {

// The geometry works on a grid of 0.1 mm in 64-bit integers and keeps clear of its ends:
// beyond 10,000 km from the origin a map could not be built into a scene.
constexpr double kFarthest = 1e7;
// Both phrases are worded to follow "has", so a caller can put the kind and id of the record in
// front, as in "water #7 has a value that is not a finite number".
constexpr const char *not_finite = "a value that is not a finite number";
constexpr const char *too_far = "a point farther than 10,000 km from the origin";

bool finite(double v) {
    return std::isfinite(v);
}
bool finite_point(const Vec2 &p) {
    return finite(p.x) && finite(p.y);
}
// Goes through the public test, so the load check and the edit commands measure reach against one
// limit.
bool near_point(const Vec2 &p) {
    return within_map_reach(p);
}
bool all_finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!finite(v))
            return false;
    return true;
}

// The phrase for the first point of the list that is not finite, or too far out.
template <class Points> std::optional<std::string> points_problem(const Points &points) {
    // The list is walked twice so that finiteness is settled for all points before distance is
    // asked. With (2e7, 0) followed by a NaN point the answer is the finite-number phrase. A NaN
    // also fails the reach test, so a single walk with only that test would report it as too far.
    // An empty list has no problem.
    for (const auto &pt : points)
        if (!finite_point(pt))
            return "a point that is not a finite number";
    for (const auto &pt : points)
        if (!near_point(pt))
            return too_far;
    return std::nullopt;
}

bool finite_opening(const Opening &o) {
    return all_finite({o.at, o.width, o.height, o.sill});
}

bool finite_roof(const Roof &r) {
    return all_finite({r.pitch, r.overhang, r.parapet});
}

// Every number of the storey's items, and how far out its points lie.
std::optional<std::string> floor_problem(const FloorPlan &f) {
    // Positions are gathered here and tested together at the end, while sizes and angles are
    // tested as they are met. A storey with a far-off stair and a NaN column size therefore
    // reports the NaN. A storey with no items passes.
    std::vector<Vec2> points;
    for (const Stair &s : f.stairs) {
        if (!all_finite({s.angle, s.width}))
            return not_finite;
        points.push_back(s.at);
    }
    if (f.roof && !finite_roof(*f.roof))
        return not_finite;
    for (const Ring &r : f.voids)
        points.insert(points.end(), r.begin(), r.end());
    for (const Column &c : f.columns) {
        if (!all_finite({c.size, c.angle}))
            return not_finite;
        points.push_back(c.at);
    }
    for (const Furniture &g : f.furniture) {
        if (!all_finite({g.angle, g.width, g.depth}))
            return not_finite;
        points.push_back(g.at);
    }
    for (const RoomInfo &r : f.rooms) {
        if (!finite(r.walls.split))
            return not_finite;
        points.push_back(r.at);
    }
    for (const InteriorWall &w : f.walls) {
        for (const Opening &o : w.openings)
            if (!finite_opening(o))
                return not_finite;
        points.push_back(w.a);
        points.push_back(w.b);
    }
    // The footprint is optional. When present, the points of its rings, holes or not, join the
    // common list and meet the same limit as the furniture and walls.
    if (f.footprint)
        for (const Shape &shape : *f.footprint)
            for (const Ring &r : shape)
                points.insert(points.end(), r.begin(), r.end());
    for (const OuterOpening &o : f.outer)
        if (!finite_opening(o.opening))
            return not_finite;
    return points_problem(points);
}

// Plain numbers are tested before the outline, so a bad level or river width is named ahead of a
// far-off point. The river's levels are tested one by one because they are separate from its
// points.
std::optional<std::string> water_phrase(const Water &w) {
    if (!all_finite({w.level, w.depth}))
        return not_finite;
    if (auto *river = std::get_if<water_shape::River>(&w.shape)) {
        if (!finite(river->width))
            return not_finite;
        for (double l : river->levels)
            if (!finite(l))
                return not_finite;
    }
    // The spelled-out reference return type keeps the visit from copying: with plain auto the
    // lambda would return the vector by value. The reference stays valid because it points into w.
    const std::vector<Vec2> &points =
        std::visit([](const auto &s) -> const std::vector<Vec2> & { return s.points; }, w.shape);
    return points_problem(points);
}
bool in_unit_range(float v, float hi) {
    return v >= 0 && v <= hi;
} // NaN fails

// The ranges include both ends. The zero-width space 0x200B lies just past 0x200A and so does not
// count as white space: a name made of it alone is not blank.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A name of only white space counts as empty.
bool blank(std::string_view s) {
    // An empty string never enters the loop and so is blank. A decoded length of 0 ends the scan
    // as "not blank"; it must not reach the step below, where i would stand still and the loop
    // would not end.
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = decode_utf8(s, i, cp);
        if (n == 0 || !is_unicode_space(cp))
            return false;
        i += n;
    }
    return true;
}

// The ranges are compared by hand rather than with isalnum, whose answer depends on the locale.
// "brick01" passes, while "brick_01", a path separator or a letter outside ASCII does not.
bool valid_set_name(std::string_view set) {
    if (set.empty())
        return false;
    for (char c : set)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The upper bound is a parameter because the two uses differ: a material's own colour runs from 0
// to 1, a texture's tint from 0 to 2. Both ends are allowed.
bool valid_colour(const Rgb &c, float hi) {
    for (float v : c)
        if (!std::isfinite(v) || !in_unit_range(v, hi))
            return false;
    return true;
}

// A polygon without rings fails, and each ring needs three points, holes as much as the outer one.
bool finite_rings(const CoordPolygon &poly) {
    if (poly.empty())
        return false;
    for (const CoordRing &ring : poly) {
        if (ring.size() < 3)
            return false;
        for (const Coord &c : ring)
            if (!finite(c[0]) || !finite(c[1]))
                return false;
    }
    return true;
}

// Gives a plain yes or no, so it is meant to follow valid_outlines: once the numbers are known to
// be finite, a false here can only mean too far out.
bool near_rings(const std::vector<CoordPolygon> &polys) {
    for (const CoordPolygon &poly : polys)
        for (const CoordRing &ring : poly)
            for (const Coord &c : ring)
                if (!near_point({c[0], c[1]}))
                    return false;
    return true;
}

// A ground with an empty area passes, since there is no polygon to fail, but a polygon in it that
// has no rings does not. The pieces of a split are outlines stored beside the area, so they must
// meet the same rule.
bool valid_outlines(const Ground &g) {
    for (const CoordPolygon &poly : g.area)
        if (!finite_rings(poly))
            return false;
    if (auto *split = std::get_if<ground_issue::Split>(&g.issue))
        for (const CoordPolygon &poly : split->pieces)
            if (!finite_rings(poly))
                return false;
    return true;
}

// A building's corners, storeys and numbers, apart from its id and materials.
std::optional<std::string> building_phrase(const Building &b) {
    // Too few corners and a non-finite corner share one phrase, so both are folded into one flag.
    bool corners = b.points.size() >= 3;
    for (const Vec2 &pt : b.points)
        corners = corners && finite_point(pt);
    if (!corners)
        return "fewer than three corners, or a corner that is not a finite point";
    if (b.stories < 1 || b.stories > 100)
        return "a number of stories outside 1 to 100";
    // The finite test is needed beside the comparison because infinity is greater than zero. Zero
    // itself is refused.
    if (!(finite(b.storey_height) && b.storey_height > 0 && finite(b.ground_height) &&
          b.ground_height > 0))
        return "a storey height that is not a positive number";
    // The corners are known to be finite by now, so the one problem left to find is distance, and
    // the phrase can be given directly.
    if (points_problem(b.points))
        return too_far;
    if (!finite_roof(b.roof) || !finite(b.wall_look.split))
        return not_finite;
    for (const FloorPlan &f : b.floors)
        if (auto phrase = floor_problem(f))
            return phrase;
    return std::nullopt;
}

// An absent id passes: it names no material, so there is nothing to look up.
bool known(const MaterialIndex &materials, const std::optional<MaterialId> &id) {
    return !id || materials.find(*id) != nullptr;
}

} // namespace

// Each axis is measured alone, so the reach is a square rather than a circle: (1e7, 1e7) passes,
// and so does a point exactly on the limit. Infinity fails the comparison.
bool within_map_reach(const Vec2 &p) {
    return std::abs(p.x) <= kFarthest && std::abs(p.y) <= kFarthest; // false for NaN
}

// The checks sit in building_phrase so that validate_map_document can run the id and material
// checks first and then word the result in the same way.
std::optional<std::string> building_refusal(const Building &b) {
    if (auto phrase = building_phrase(b))
        return fmt::format("building #{} has {}", b.id, *phrase);
    return std::nullopt;
}

std::optional<std::string> water_refusal(const Water &w) {
    if (auto phrase = water_phrase(w))
        return fmt::format("water #{} has {}", w.id, *phrase);
    return std::nullopt;
}

std::optional<std::string> scenery_refusal(const Scenery &s) {
    // The position is tested for finiteness together with the sizes, before reach, or a NaN
    // coordinate would be reported as too far out.
    if (!all_finite({s.at.x, s.at.y, s.size, s.angle}))
        return fmt::format("a scenery item has {}", not_finite);
    if (!near_point(s.at))
        return fmt::format("a scenery item has {}", too_far);
    return std::nullopt;
}

Result<std::monostate> material_def_valid(const MaterialDef &m) {
    constexpr const char *invalid = "a name, colour or finish that is not valid";
    // A texture is optional, and its parts are tested only when there is one. The order of the
    // tests below does not show in the result, because each failure gives the same phrase.
    if (m.texture) {
        const TextureRef &t = *m.texture;
        if (!valid_set_name(t.set) || !(std::isfinite(t.tile) && t.tile > 0) ||
            !valid_colour(t.tint, 2))
            return failure(invalid);
    }
    if (blank(m.name))
        return failure(invalid);
    if (!valid_colour(m.color, 1))
        return failure(invalid);
    if (!in_unit_range(m.roughness, 1) || !in_unit_range(m.metallic, 1))
        return failure(invalid);
    return std::monostate{};
}

bool check_material_refs(const Polyline &road, const MapDoc &doc) {
    return check_material_refs(road, MaterialIndex(doc));
}

bool check_material_refs(const Polyline &road, const MaterialIndex &materials) {
    // Looks through one cross-section. It is used for the road's own profile and for each
    // override; an override of none is skipped, as it names no material itself.
    auto missing = [&](const Profile &p) {
        for (const Strip &s : p.strips)
            if (!known(materials, s.material))
                return true;
        for (const EdgeItem &e : p.edges)
            if (!known(materials, e.material))
                return true;
        return false;
    };
    if (missing(road.profile))
        return true;
    for (const std::optional<Profile> &o : road.overrides)
        if (o && missing(*o))
            return true;
    return false;
}

std::optional<std::string> profile_problem(const Profile &p) {
    if (p.strips.empty())
        return "a cross-section with no strips";
    for (const Strip &s : p.strips)
        if (!(finite(s.width) && s.width > 0))
            return "a width that is not a positive number";
    // Zero is accepted here, unlike for the width: a strip may lie flat, but it must cover some
    // ground.
    for (const Strip &s : p.strips)
        if (!(finite(s.height) && s.height >= 0))
            return "a height that is not a non-negative number";
    for (const EdgeItem &e : p.edges)
        if (!all_finite({e.height, e.thickness}))
            return "an edge item size that is not a finite number";
    for (const RoadsideProp &r : p.props)
        if (!all_finite({r.spacing, r.inset}))
            return "a roadside prop spacing that is not a finite number";
    if (!finite(level_offset(p.level)))
        return "a bridge height or tunnel depth that is not a finite number";
    return std::nullopt;
}

std::optional<std::string> road_problem(const Polyline &road, const MapDoc &doc) {
    return road_problem(road, MaterialIndex(doc));
}

// The steps run from the points to the cross-sections and then to the materials, and the first
// problem wins. Phrases from the helpers are passed on unchanged, since they are already worded to
// follow "has".
std::optional<std::string> road_problem(const Polyline &road, const MaterialIndex &materials) {
    if (road.points.size() < 2)
        return "fewer than two points";
    if (auto phrase = points_problem(road.points))
        return phrase;
    if (auto phrase = profile_problem(road.profile))
        return phrase;
    for (const std::optional<Profile> &o : road.overrides)
        if (o)
            if (auto phrase = profile_problem(*o))
                return phrase;
    if (check_material_refs(road, materials))
        return "a material that does not exist";
    // An empty list means no overrides and fits any road. Otherwise there must be one entry per
    // segment, so an open road of four points needs three, because entries are found by segment
    // number.
    if (!road.overrides.empty() && road.overrides.size() != segment_count(road))
        return "per-segment overrides that do not match its segments";
    if (!finite(road.elevation))
        return "an elevation that is not a finite number";
    return std::nullopt;
}

std::optional<std::string> junction_kind_problem(const JunctionKind &kind) {
    // The island's radius and height may be zero, but the ring must have some width. A kind other
    // than a roundabout falls through and passes.
    if (auto *r = std::get_if<junction::Roundabout>(&kind)) {
        bool ok = finite(r->island_r) && r->island_r >= 0 && finite(r->ring_w) && r->ring_w > 0 &&
                  finite(r->island_h) && r->island_h >= 0;
        if (!ok)
            return "roundabout sizes that are not valid numbers";
    }
    return std::nullopt;
}

std::optional<std::string> junction_style_problem(const JunctionStyle &j) {
    if (!finite_point(j.anchor))
        return "an anchor that is not a finite point";
    if (!near_point(j.anchor))
        return too_far;
    return junction_kind_problem(j.style);
}

// Stops at the first failing check. Materials come first because later steps look ids up among
// them, and roads come before grounds and buildings because those compare their ids with the road
// ids gathered on the way.
std::optional<std::string> validate_map_document(const MapDoc &doc) {
    std::set<MaterialId> material_ids;
    for (const MaterialDef &m : doc.materials) {
        // Ids below the first map id belong to the built-in materials. The insert reports false
        // when the id is already in the set, which makes one call both the test and the record.
        if (m.id < first_map_material_id || !material_ids.insert(m.id).second)
            return fmt::format("material #{} has {}", m.id, "an id that is built in or used twice");
        if (auto valid = material_def_valid(m); !valid)
            return fmt::format("material #{} has {}", m.id, valid.error());
    }
    // built once: a map of many materials and many references then loads in linear time
    const MaterialIndex materials(doc);

    std::set<std::uint64_t> road_ids;
    for (const Polyline &p : doc.polylines) {
        if (!road_ids.insert(p.id).second)
            return fmt::format("road id #{} appears twice", p.id);
        if (auto phrase = road_problem(p, materials))
            return fmt::format("road #{} has {}", p.id, *phrase);
    }

    for (const JunctionStyle &j : doc.junctions)
        if (auto phrase = junction_style_problem(j))
            return fmt::format("a junction style has {}", *phrase);

    std::set<std::uint64_t> area_ids; // grounds and buildings share one id space
    for (const Ground &g : doc.grounds) {
        auto problem = [&](const char *phrase) {
            return fmt::format("ground #{} has {}", g.id, phrase);
        };
        // Two tests in one: the insert fails for an id seen on an earlier ground, and the lookup
        // fails one that a road holds. Road #5 and ground #5 cannot be in the same map.
        if (!area_ids.insert(g.id).second || road_ids.count(g.id))
            return problem("an id that is used twice");
        if (!known(materials, g.material))
            return problem("a material that does not exist");
        // Must precede the reach test, which would also turn down a NaN and then call it too far.
        if (!valid_outlines(g))
            return problem("an outline that is not made of finite rings of at least three points");
        const auto *split = std::get_if<ground_issue::Split>(&g.issue);
        if (!near_rings(g.area) || (split && !near_rings(split->pieces)))
            return problem(too_far);
    }

    for (const Building &b : doc.buildings) {
        auto problem = [&](const char *phrase) {
            return fmt::format("building #{} has {}", b.id, phrase);
        };
        if (!area_ids.insert(b.id).second || road_ids.count(b.id))
            return problem("an id that is used twice");
        const BuildingMaterials &m = b.materials;
        if (!known(materials, m.walls) || !known(materials, m.windows) ||
            !known(materials, m.roof) || !known(materials, m.door))
            return problem("a material that does not exist");
        // The phrase is alive for the whole call, and problem copies it into the text it returns,
        // so handing over a bare pointer is enough.
        if (auto phrase = building_phrase(b))
            return problem(phrase->c_str());
    }

    // The text is returned as it is, because water_refusal has already put the id in.
    for (const Water &w : doc.waters)
        if (auto text = water_refusal(w))
            return text;

    for (const Scenery &s : doc.scenery)
        if (auto text = scenery_refusal(s))
            return text;
    return std::nullopt;
}

} // namespace velbase
