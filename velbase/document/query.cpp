// Document queries, cross-section edits and the preset road profiles.
#include "velbase/document/query.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "velbase/document/terrain.h"
#include "velbase/geometry/util.h"

namespace velbase {

namespace {

// Answers questions about a document's roads, edits their cross-sections, snaps positions, builds
// preset profiles and shifts a whole map. A road's override list is kept either empty or with one
// slot per segment, where an empty slot stands for the road's own profile; segment edits go
// through one function that restores this form. Profile runs point to profiles instead of copying
// them, so they must not outlive a change to the road. Moving a map has to reach each stored
// position, so a new kind of placed item needs a step there too.
double strip_height_max(const Profile &p) {
    double h = 0;
    for (const Strip &s : p.strips)
        h = std::max(h, s.height);
    return h;
}

// True for a profile without strips as well, which is why simple_cross_section tests for that case
// separately.
bool all_solid(const Profile &p) {
    return std::all_of(p.strips.begin(), p.strips.end(),
                       [](const Strip &s) { return s.kind == StripKind::Solid; });
}

bool all_none(const std::vector<std::optional<Profile>> &list) {
    return std::all_of(list.begin(), list.end(), [](const auto &o) { return !o.has_value(); });
}

// Both has no opposite and maps to itself, so a preset built with it gets two-way lanes on both
// sides.
Dir other_dir(Dir d) {
    switch (d) {
    case Dir::Forward:
        return Dir::Backward;
    case Dir::Backward:
        return Dir::Forward;
    case Dir::Both:
        break;
    }
    return Dir::Both;
}

Strip strip(StripKind kind, double width, double height) {
    return {kind, width, height, {}};
}

void add_prop_rows(Profile &p, PropKind kind, double spacing, double inset) {
    p.props.push_back({Side::Left, kind, spacing, inset});
    p.props.push_back({Side::Right, kind, spacing, inset});
}

} // namespace

// Replaces and never merges: each style whose anchor lies within the match radius, its edge
// included, is dropped before the new one is stored at the exact point given.
void set_junction_style_at(MapDoc &doc, double x, double y,
                           const std::optional<JunctionKind> &kind) {
    std::erase_if(doc.junctions, [&](const JunctionStyle &j) {
        return distance(j.anchor, Vec2{x, y}) <= junction_match_radius;
    });
    // Auto is expressed by having no entry, so it is not stored; passing it, or no kind, only
    // clears the place.
    if (kind && !std::holds_alternative<junction::Auto>(*kind))
        doc.junctions.push_back({{x, y}, *kind});
}

// On a road of three segments without overrides, setting segment 1 gives the list none, profile,
// none; clearing it again gives back an empty list. A segment out of range changes nothing.
void set_segment_override(Polyline &road, std::size_t segment, std::optional<Profile> value) {
    std::size_t count = segment_count(road);
    if (segment >= count)
        return;
    // A profile equal to the road's own is stored as no override, so equal segments do not differ
    // in how they are held.
    if (value && *value == road.profile)
        value.reset();
    // Resizing fills new slots with empty ones and drops those beyond the last segment.
    if (road.overrides.size() != count)
        road.overrides.resize(count);
    road.overrides[segment] = std::move(value);
    if (all_none(road.overrides))
        road.overrides.clear();
}

// An infinite width would pass the test against zero, so finiteness is tested too. Zero is refused
// as a width but allowed as a height.
bool simple_cross_section_acceptable(const SimpleCrossSection &simple) {
    return std::isfinite(simple.width) && simple.width > 0 && std::isfinite(simple.height) &&
           simple.height >= 0;
}

void set_segment_cross_section(Polyline &road, std::size_t segment,
                               const SimpleCrossSection &simple) {
    if (segment >= segment_count(road))
        return;
    // A copy, so the edit of one segment leaves the road's own profile alone, even where that is
    // the one in force.
    Profile p = effective_profile(road, segment);
    if (!set_simple_cross_section(p, simple))
        return;
    set_segment_override(road, segment, std::move(p));
}

// Reduces the strips to a total width, the height of the tallest and one solid flag. The street
// preset, for instance, gives height 0.35 and not solid.
SimpleCrossSection simple_cross_section(const Polyline &road) {
    const Profile &p = road.profile;
    return {profile_width(p), strip_height_max(p), road.join, !p.strips.empty() && all_solid(p)};
}

// True means that the profile now matches the request, also when nothing had to change; false
// means that the values were refused and the profile is untouched.
bool set_simple_cross_section(Profile &profile, const SimpleCrossSection &simple) {
    std::vector<Strip> &s = profile.strips;
    // Values that equal the present summary leave the strips alone, so a profile of several strips
    // is not flattened by an edit that changes nothing. This comes before the range test, so that
    // an empty profile's zero width is accepted when it is handed back unchanged.
    if (s.empty()) {
        if (!simple.solid && simple.width == 0 && simple.height == 0)
            return true;
    } else if (simple.solid == all_solid(profile) && simple.width == profile_width(profile) &&
               simple.height == strip_height_max(profile)) {
        return true;
    }
    // the loader refuses strips without a positive width or with a negative height
    if (!simple_cross_section_acceptable(simple))
        return false;
    // A lone strip is edited in place, so its kind survives: a footpath stays a footpath when only
    // its width changes.
    if (s.size() == 1 && simple.solid == (s[0].kind == StripKind::Solid)) {
        s[0].width = simple.width;
        s[0].height = simple.height;
        return true;
    }
    // Otherwise one strip replaces them all. The street preset set to height 0.5 and not solid
    // becomes a single two-way lane; its edges and props stay.
    StripKind kind = simple.solid ? StripKind::Solid : lane(Dir::Both);
    s.assign(1, strip(kind, simple.width, simple.height));
    return true;
}

// Cuts the road into the longest stretches of consecutive segments with equal profiles.
// Neighbouring runs share the point where they meet.
std::vector<ProfileRun> segment_profile_runs(const Polyline &road) {
    std::vector<ProfileRun> runs;
    std::size_t count = segment_count(road);
    if (count == 0)
        return runs;
    const std::size_t n = road.points.size();
    const bool loop = road.closed && n > 2;

    std::size_t first = 0;
    bool any_set = std::any_of(road.overrides.begin(), road.overrides.end(),
                               [](const auto &o) { return o.has_value(); });
    // On a loop a run may cross the point where the list begins, so the walk starts at a segment
    // that differs from the one before it. Segment profiles A B B A give first = 1 and two runs,
    // segments 1 to 2 and 3 to 0, where a start at 0 would give three. If all are equal, first
    // stays 0 and the loop is one run.
    if (loop && any_set) {
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t before = i == 0 ? count - 1 : i - 1;
            if (!(effective_profile(road, i) == effective_profile(road, before))) {
                first = i;
                break;
            }
        }
    }

    // Each run is measured before its points are copied, so they take one allocation.
    for (std::size_t k = 0; k < count;) {
        // k and end count steps from `first`; the remainder turns a step into the real segment
        // index.
        const std::size_t i = (first + k) % count;
        const Profile &p = effective_profile(road, i);
        std::size_t end = k + 1;
        for (; end < count; ++end) {
            const Profile &q = effective_profile(road, (first + end) % count);
            // The address test is a short cut that spares comparing the contents when both
            // segments use the same profile object.
            if (!(&p == &q || p == q))
                break;
        }
        ProfileRun &run = runs.emplace_back();
        run.points.reserve(end - k + 1);
        run.points.push_back(road.points[i]);
        // Each segment adds its end point. On a loop of 4 points, segment 3 ends at (3 + 1) % 4 =
        // 0, so a run around the whole loop begins and ends with the same point.
        for (std::size_t m = k; m < end; ++m)
            run.points.push_back(road.points[((first + m) % count + 1) % n]);
        run.profile = &p;
        run.first_segment = i;
        // Can be smaller than first_segment on a loop, as with the run from 3 to 0.
        run.last_segment = (first + end - 1) % count;
        k = end;
    }
    return runs;
}

// The kind decides before the distance: a vertex within the radius beats a nearer point on a
// segment, and the grid is used only when neither was found. The radius does not limit the grid.
SnapResult snap_point(const MapDoc &doc, double x, double y, double radius,
                      std::optional<double> grid_step, const SnapFilter &exclude_vertex,
                      const SnapFilter &exclude_segment) {
    std::optional<SnapResult> vertex, on_segment;
    double vertex_d = 0, segment_d = 0;
    // Roads are walked from last to first and only a strictly smaller distance replaces a find, so
    // on a tie the later road wins.
    for (auto road = doc.polylines.rbegin(); road != doc.polylines.rend(); ++road) {
        const std::vector<Vec2> &pts = road->points;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            double d = distance(pts[i], Vec2{x, y});
            if (d <= radius && !(exclude_vertex && exclude_vertex(road->id, i)) &&
                (!vertex || d < vertex_d)) {
                vertex = SnapResult{pts[i].x, pts[i].y, SnapKind::Vertex};
                vertex_d = d;
            }
        }
        for (std::size_t j = 0; j + 1 < pts.size(); ++j) {
            const Vec2 &a = pts[j], &b = pts[j + 1];
            double dx = b.x - a.x, dy = b.y - a.y;
            double len2 = dx * dx + dy * dy;
            // The share of the way from a to b at which the nearest point lies, held within the
            // segment. For a = (0, 0), b = (10, 0) and the position (4, 3) it is 40 / 100 = 0.4,
            // giving (4, 0) at distance 3. A segment of no length keeps 0, which avoids dividing
            // by zero.
            double t = 0;
            if (len2 > 0)
                t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0);
            double px = a.x + t * dx, py = a.y + t * dy;
            double d = distance(Vec2{px, py}, Vec2{x, y});
            if (d <= radius && !(exclude_segment && exclude_segment(road->id, j)) &&
                (!on_segment || d < segment_d)) {
                on_segment = SnapResult{px, py, SnapKind::OnSegment};
                segment_d = d;
            }
        }
    }
    if (vertex)
        return *vertex;
    if (on_segment)
        return *on_segment;
    if (grid_step) {
        double step = *grid_step;
        if (!(step > 0)) // NaN too: it would make every coordinate NaN
            return {x, y, SnapKind::Grid};
        // With a step of 0.5, x = 1.3 becomes 2.6 steps, rounds to 3 and gives 1.5.
        return {round_half_away(x / step) * step, round_half_away(y / step) * step, SnapKind::Grid};
    }
    return {x, y, SnapKind::Free};
}

Vec2 snap_direction(Vec2 from, Vec2 to, double step_degrees, std::optional<double> length_step) {
    double l = distance(to, from);
    // Two equal points have no direction to snap. A step that is not above zero, NaN included,
    // turns off the length snapping as well.
    if (!(step_degrees > 0) || l == 0)
        return to;
    double a = std::atan2(to.y - from.y, to.x - from.x);
    double s = step_degrees * 0.017453292519943295;
    double k = round_half_away(a / s);
    // The result is at least one step long, so a short line does not collapse onto its start: with
    // a step of 5, a length of 2 rounds to 0 and is raised to 5.
    if (length_step && *length_step > 0)
        l = std::max(round_half_away(l / *length_step) * *length_step, *length_step);
    return {from.x + std::cos(k * s) * l, from.y + std::sin(k * s) * l};
}

// Uses half the widest profile of a road for all its points, so the radius may be larger than
// needed where the road is narrower.
std::vector<std::pair<Vec2, double>> road_point_radii(const MapDoc &doc) {
    std::vector<std::pair<Vec2, double>> out;
    for (const Polyline &road : doc.polylines) {
        double r = widest_profile_width(road) * 0.5;
        for (const Vec2 &p : road.points)
            out.emplace_back(p, r);
    }
    return out;
}

// The box encloses a circle around each road point. Without road points there is no box, which a
// caller must tell apart from an empty one.
std::optional<std::pair<Vec2, Vec2>> sphere_bounds(const MapDoc &doc) {
    std::optional<std::pair<Vec2, Vec2>> box;
    for (const auto &[p, r] : road_point_radii(doc)) {
        Vec2 lo{p.x - r, p.y - r}, hi{p.x + r, p.y + r};
        if (!box) {
            box = std::pair{lo, hi};
            continue;
        }
        box->first = {std::min(box->first.x, lo.x), std::min(box->first.y, lo.y)};
        box->second = {std::max(box->second.x, hi.x), std::max(box->second.y, hi.y)};
    }
    return box;
}

Profile street_profile(Dir first) {
    Profile p;
    p.strips = {strip(StripKind::Footpath, 2.0, 0.35), strip(lane(first), 3.5, 0.2),
                strip(lane(other_dir(first)), 3.5, 0.2), strip(StripKind::Footpath, 2.0, 0.35)};
    add_prop_rows(p, PropKind::Lamp, 30.0, -0.7);
    return p;
}

Profile divided_road_profile(Dir first, std::uint32_t lanes_per_side) {
    // A request for 0 lanes gives 1 and one for 9 gives 6. With 2 per side the profile has 7
    // strips: footpath, two lanes, median, two opposite lanes, footpath.
    std::uint32_t n = std::clamp<std::uint32_t>(lanes_per_side, 1, 6);
    Profile p;
    p.strips.push_back(strip(StripKind::Footpath, 2.0, 0.35));
    for (std::uint32_t i = 0; i < n; ++i)
        p.strips.push_back(strip(lane(first), 3.5, 0.2));
    p.strips.push_back(strip(StripKind::Median, 2.0, 0.3));
    for (std::uint32_t i = 0; i < n; ++i)
        p.strips.push_back(strip(lane(other_dir(first)), 3.5, 0.2));
    p.strips.push_back(strip(StripKind::Footpath, 2.0, 0.35));
    add_prop_rows(p, PropKind::Lamp, 30.0, -0.7);
    return p;
}

Profile walled_lane_profile() {
    Profile p;
    p.strips = {strip(lane(Dir::Both), 7.0, 0.2)};
    p.edges = {{Side::Left, EdgeKind::Wall, 2.5, 0.3, {}},
               {Side::Right, EdgeKind::Wall, 2.5, 0.3, {}}};
    return p;
}

Profile tree_lined_road_profile() {
    Profile p;
    p.strips = {strip(StripKind::Verge, 2.5, 0.22), strip(lane(Dir::Both), 7.0, 0.2),
                strip(StripKind::Verge, 2.5, 0.22)};
    add_prop_rows(p, PropKind::Tree, 12.0, -1.2);
    return p;
}

// [SECTION] Moving a map

namespace {

void move_points(std::vector<Vec2> &points, Vec2 d) {
    for (Vec2 &p : points)
        p = p + d;
}

void move_polygon(CoordPolygon &polygon, Vec2 d) {
    for (CoordRing &ring : polygon)
        for (Coord &c : ring)
            c = {c[0] + d.x, c[1] + d.y};
}

// Terrain moves by whole samples, 2 units apart, so it keeps exact step with the rest of the map
// only when the offset is a multiple of 2: an offset of 5 rounds to 3 samples, which is 6 units.
void move_terrain(Terrain &t, Vec2 d) {
    const auto dc = static_cast<std::int32_t>(std::lround(d.x / 2));
    const auto dr = static_cast<std::int32_t>(std::lround(d.y / 2));
    if (dc == 0 && dr == 0)
        return;
    // Built apart from the old terrain, since writing in place could overwrite samples that are
    // still to be read.
    Terrain moved;
    // A shift by whole chunks needs only new keys. The remainder is 0 for negative multiples too,
    // so this holds in both directions.
    if (dc % chunk_side == 0 && dr % chunk_side == 0) {
        for (auto &[key, chunk] : t.chunks)
            moved.chunks.emplace(ChunkKey{key.x + dc / chunk_side, key.y + dr / chunk_side}, chunk);
    } else {
        // Otherwise each sample is placed anew by its overall column and row, as it may land in
        // another chunk: i % chunk_side is its column within the chunk and i / chunk_side its row.
        // Zero samples are not carried over.
        for (const auto &[key, chunk] : t.chunks)
            for (int i = 0; i < chunk_samples; ++i)
                if (chunk[i] != 0)
                    set_terrain_sample(moved, key.x * chunk_side + i % chunk_side + dc,
                                       key.y * chunk_side + i / chunk_side + dr, chunk[i]);
    }
    t = std::move(moved);
}

} // namespace

void move_map(MapDoc &doc, Vec2 d) {
    for (Polyline &road : doc.polylines)
        move_points(road.points, d);
    for (JunctionStyle &j : doc.junctions)
        j.anchor = j.anchor + d;
    for (Building &b : doc.buildings) {
        move_points(b.points, d);
        // Floor contents are held in map coordinates and not relative to the building, so moving
        // the outline alone would leave them behind.
        for (FloorPlan &f : b.floors) {
            for (InteriorWall &w : f.walls) {
                w.a = w.a + d;
                w.b = w.b + d;
            }
            for (Ring &v : f.voids)
                move_points(v, d);
            for (Stair &s : f.stairs)
                s.at = s.at + d;
            for (Column &c : f.columns)
                c.at = c.at + d;
            for (Furniture &item : f.furniture)
                item.at = item.at + d;
            for (RoomInfo &r : f.rooms)
                r.at = r.at + d;
            if (f.footprint)
                for (Shape &shape : *f.footprint)
                    for (Ring &ring : shape)
                        move_points(ring, d);
        }
    }
    // Relies on each water shape having a `points` list; a new shape without one fails to compile
    // here.
    for (Water &w : doc.waters)
        std::visit([&](auto &shape) { move_points(shape.points, d); }, w.shape);
    for (Ground &g : doc.grounds) {
        for (CoordPolygon &polygon : g.area)
            move_polygon(polygon, d);
        // A Split issue holds polygons of its own, which must follow the area they belong to.
        if (auto *split = std::get_if<ground_issue::Split>(&g.issue))
            for (CoordPolygon &polygon : split->pieces)
                move_polygon(polygon, d);
    }
    for (Scenery &s : doc.scenery)
        s.at = s.at + d;
    move_terrain(doc.terrain, d);
}

} // namespace velbase
