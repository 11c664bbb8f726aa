// Load checks: ids, point counts, finite numbers, positive widths and existing materials.
#include "velbase/document/validate.h"

#include <cmath>
#include <fmt/format.h>
#include <set>
#include <string_view>

#include "velbase/document/materials.h"

namespace velbase {

namespace {

bool finite(double v) {
    return std::isfinite(v);
}
bool finite_point(const Vec2 &p) {
    return finite(p.x) && finite(p.y);
}
bool in_unit_range(float v, float hi) {
    return v >= 0 && v <= hi;
} // NaN fails

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A name of only white space counts as empty.
bool blank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = decode_utf8(s, i, cp);
        if (n == 0 || !is_unicode_space(cp))
            return false;
        i += n;
    }
    return true;
}

bool valid_set_name(std::string_view set) {
    if (set.empty())
        return false;
    for (char c : set)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool valid_colour(const Rgb &c, float hi) {
    for (float v : c)
        if (!std::isfinite(v) || !in_unit_range(v, hi))
            return false;
    return true;
}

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

bool known(const MaterialIndex &materials, const std::optional<MaterialId> &id) {
    return !id || materials.find(*id) != nullptr;
}

} // namespace

Result<std::monostate> material_def_valid(const MaterialDef &m) {
    constexpr const char *invalid = "a name, colour or finish that is not valid";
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
    for (const Strip &s : p.strips)
        if (!(finite(s.height) && s.height >= 0))
            return "a height that is not a non-negative number";
    return std::nullopt;
}

std::optional<std::string> road_problem(const Polyline &road, const MapDoc &doc) {
    return road_problem(road, MaterialIndex(doc));
}

std::optional<std::string> road_problem(const Polyline &road, const MaterialIndex &materials) {
    if (road.points.size() < 2)
        return "fewer than two points";
    for (const Vec2 &pt : road.points)
        if (!finite_point(pt))
            return "a point that is not a finite number";
    if (auto phrase = profile_problem(road.profile))
        return phrase;
    for (const std::optional<Profile> &o : road.overrides)
        if (o)
            if (auto phrase = profile_problem(*o))
                return phrase;
    if (check_material_refs(road, materials))
        return "a material that does not exist";
    if (!road.overrides.empty() && road.overrides.size() != segment_count(road))
        return "per-segment overrides that do not match its segments";
    if (!finite(road.elevation))
        return "an elevation that is not a finite number";
    return std::nullopt;
}

std::optional<std::string> junction_kind_problem(const JunctionKind &kind) {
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
    return junction_kind_problem(j.style);
}

std::optional<std::string> validate_map_document(const MapDoc &doc) {
    std::set<MaterialId> material_ids;
    for (const MaterialDef &m : doc.materials) {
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
        if (!area_ids.insert(g.id).second || road_ids.count(g.id))
            return problem("an id that is used twice");
        if (!known(materials, g.material))
            return problem("a material that does not exist");
        if (!valid_outlines(g))
            return problem("an outline that is not made of finite rings of at least three points");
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
        bool corners = b.points.size() >= 3;
        for (const Vec2 &pt : b.points)
            corners = corners && finite_point(pt);
        if (!corners)
            return problem("fewer than three corners, or a corner that is not a finite point");
        if (b.stories < 1 || b.stories > 100)
            return problem("a number of stories outside 1 to 100");
        if (!(finite(b.storey_height) && b.storey_height > 0 && finite(b.ground_height) &&
              b.ground_height > 0))
            return problem("a storey height that is not a positive number");
    }
    return std::nullopt;
}

} // namespace velbase
