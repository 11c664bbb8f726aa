// Defaults and small derived facts of the document records.
#include "velbase/document/doc.h"

#include <algorithm>

#include <fmt/format.h>

namespace velbase {

double level_offset(const Level &l) {
    if (auto *b = std::get_if<level::Bridge>(&l))
        return b->height;
    if (auto *t = std::get_if<level::Tunnel>(&l))
        return -t->depth;
    return 0;
}

std::size_t segment_count(const Polyline &p) {
    std::size_t n = p.points.size();
    // Must come before the subtraction below: size_t is unsigned, so 0 - 1 would wrap to a huge
    // count.
    if (n == 0)
        return 0;
    // Closing two points would just run back over their one segment, so they count 1 either way.
    // Three points give 3 closed and 2 open; a single point gives 0.
    return (p.closed && n > 2) ? n : n - 1;
}

const Profile &effective_profile(const Polyline &p, std::size_t segment) {
    // The bounds test lets a short or empty override list work: segments past its end take the
    // road's own profile. The returned reference points into p.
    if (segment < p.overrides.size() && p.overrides[segment])
        return *p.overrides[segment];
    return p.profile;
}

std::string to_string(PolyId id) {
    return fmt::format("PolyId({})", id.value);
}

bool is_default_roof(const Roof &r) {
    return r == Roof{};
}

bool is_default_wall_look(const WallLook &w) {
    return w == WallLook{};
}

bool building_materials_set(const BuildingMaterials &m) {
    return m.walls || m.windows || m.roof || m.door;
}

MapDoc empty_map_document() {
    return MapDoc{};
}

double strips_width(const std::vector<Strip> &strips) {
    double w = 0;
    for (const Strip &s : strips)
        w += s.width;
    return w;
}

double profile_width(const Profile &p) {
    return strips_width(p.strips);
}

double widest_profile_width(const Polyline &p) {
    double w = profile_width(p.profile);
    for (const std::optional<Profile> &o : p.overrides)
        if (o)
            w = std::max(w, profile_width(*o));
    return w;
}

} // namespace velbase
