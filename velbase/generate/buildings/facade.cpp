// The automatic facade, custom storeys and the exterior wall of one storey along one edge.
#include "velbase/generate/buildings/facade.h"

#include <algorithm>
#include <cmath>

namespace velbase::geom {

namespace {

// The wall kept free at both ends of an edge before windows fit.
constexpr double kWindowMargin = 1.8;
// Windows keep this far from the door's centre on its edge.
constexpr double kDoorClearance = 1.2;
// The shortest edge that takes the front door.
constexpr double kLeastDoorEdge = 4.0;
// Panels of an automatic storey stand this far in front of the wall.
constexpr double kDoorPanelOut = 0.04;
// An automatic storey's wall is built solid behind its windows, so a panel without this offset
// would lie in the plane of the wall face.
constexpr double kWindowPanelOut = 0.03;
// More windows than this on one edge would be a wall kilometres long.
constexpr double kMaxWindows = 10000;

// The quad [x0, x1] x [y0, y1] along origin + u * x, moved `out` along n.
void push_panel(MeshPart &part, Vec2 origin, Vec2 u, Vec2 n, double out, double x0, double x1,
                double y0, double y1, Vec2 normal) {
    Vec2 shift = n * out;
    Vec2 p0 = origin + u * x0 + shift, p1 = origin + u * x1 + shift;
    // The normal is passed apart from n, so the caller can draw one quad facing either way. The
    // plan's y becomes the third component, since height is the second.
    Vec3f nn{static_cast<float>(normal.x), 0.0f, static_cast<float>(normal.y)};
    push_face_quad(part, at3(p0, y0), at3(p1, y0), at3(p1, y1), at3(p0, y1), nn);
}

} // namespace

FacadeStyle facade_style(BuildingStyle style) {
    switch (style) {
    case BuildingStyle::Brick:
        return {1.2, 2.6, 0.5, 0.9};
    case BuildingStyle::Concrete:
        return {1.8, 3.0, 0.45, 0.9};
    case BuildingStyle::Plaster:
        return {1.0, 2.4, 0.5, 0.9};
    case BuildingStyle::Glass:
        return {2.6, 3.0, 0.75, 0.5};
    }
    // A value outside the enumeration gets the brick numbers.
    return {1.2, 2.6, 0.5, 0.9};
}

double front_door_height(const Building &b) {
    // A ground storey of 2.4 gives a door of 2.1, one of 4 gives 2.5, and one of 0.6 gives 0.5
    // rather than 0.3.
    return std::max(std::min(b.ground_height - 0.3, 2.5), 0.5);
}

std::optional<std::size_t> door_edge_of(const std::vector<double> &lengths) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // The >= lets a later equal edge replace an earlier one: lengths 5, 8, 8 give index 2. A
        // NaN length fails the first comparison and is passed over.
        if (lengths[i] >= kLeastDoorEdge && (!best || lengths[i] >= lengths[*best])) {
            best = i;
        }
    }
    return best;
}

std::vector<double> edge_lengths(const std::vector<WallEdge> &edges) {
    std::vector<double> lengths;
    lengths.reserve(edges.size());
    for (const WallEdge &e : edges) {
        lengths.push_back(std::hypot(e.end.x - e.start.x, e.end.y - e.start.y));
    }
    return lengths;
}

std::vector<double> window_starts(double length, const FacadeStyle &s) {
    // The negated comparison also turns away a NaN length. An infinite one needs its own test,
    // because capping the count would still leave an infinite first start.
    if (!(s.width <= length - kWindowMargin) || !std::isfinite(length)) {
        return {};
    }
    // n windows take width + (n - 1) * bay, solved here for the largest n that leaves
    // kWindowMargin free in total. Brick on an edge of 10 gives floor(9.6 / 2.6) = 3.
    double k = std::floor((length - kWindowMargin + s.bay - s.width) / s.bay);
    if (!(k >= 1)) {
        return {};
    }
    k = std::min(k, kMaxWindows);
    // The count is capped before this, so a capped row is still centred. With 3 brick windows the
    // row is 6.4 long and starts at 1.8, 4.4 and 7.0, leaving 1.8 free at both ends.
    double first = (length - (s.width - s.bay + k * s.bay)) / 2;
    std::vector<double> starts;
    for (double j = 0; j < k; ++j) {
        starts.push_back(first + j * s.bay);
    }
    return starts;
}

bool window_clear_of_door(double left, double width, double centre) {
    // Strict comparisons let a window touch the clearance zone. With a door at 5 the zone is 3.8
    // to 6.2: the brick window from 4.4 is blocked, while the one from 1.8 to 3.0 is clear.
    return !(left < centre + kDoorClearance && left + width > centre - kDoorClearance);
}

std::vector<OuterOpening> facade_openings(const Building &b, const std::vector<WallEdge> &edges,
                                          std::size_t storey) {
    std::vector<double> lengths = edge_lengths(edges);
    std::optional<std::size_t> door = storey == 0 ? door_edge_of(lengths) : std::nullopt;
    FacadeStyle style = facade_style(b.style);
    double height = storey_climb(b, storey);
    std::vector<OuterOpening> out;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        double length = lengths[i];
        bool has_door = door && *door == i;
        if (has_door) {
            // The middle is equally far from both ends, so the door needs no correction for a
            // reversed edge.
            out.push_back({edges[i].key,
                           {OpeningKind::Door, length / 2, kDoorWidth, front_door_height(b), 0}});
        }
        for (double left : window_starts(length, style)) {
            if (has_door && !window_clear_of_door(left, style.width, length / 2)) {
                continue;
            }
            double centre = left + style.width / 2;
            // Starts are measured from edge.start, but a reversed edge stores positions from its
            // other end: on a length of 10, a centre at 2.4 is stored as 7.6.
            double at = edges[i].reversed ? length - centre : centre;
            out.push_back(
                {edges[i].key,
                 {OpeningKind::Window, at, style.width, style.share * height, style.sill}});
        }
    }
    return out;
}

void make_floors_custom(Building &b) {
    // Must come first, because the loop indexes b.floors by storey.
    ensure_floor_plans(b);
    for (std::size_t j = 0; j < b.stories; ++j) {
        FloorPlan &plan = b.floors[j];
        // Storeys already custom keep their openings, so a second call changes nothing.
        if (!plan.custom) {
            plan.outer = facade_openings(b, storey_wall_edges(b, j), j);
            plan.custom = true;
        }
    }
}

std::vector<OpeningSpan> openings_on_edge(const std::vector<OuterOpening> &outer,
                                          const WallEdge &edge, double length, double height) {
    std::vector<OpeningSpan> spans;
    for (const OuterOpening &o : outer) {
        if (o.edge != edge.key) {
            continue;
        }
        // Works on a copy, so turning the position round for a reversed edge leaves the stored
        // opening as it was. An opening for which opening_span gives nothing is left out of the
        // result.
        Opening own = o.opening;
        if (edge.reversed) {
            own.at = length - own.at;
        }
        if (auto s = opening_span(own, length, height)) {
            spans.push_back(*s);
        }
    }
    return spans;
}

void build_outer_wall_edge(BucketList &buckets, const WallSlots &slots, const Building &b,
                           const WallLook &look, const std::vector<std::vector<RoomLook>> &rooms,
                           std::size_t storey, const WallEdge &edge, bool door_edge,
                           double door_centre, double bucket_height) {
    Vec2 d = edge.end - edge.start;
    double length = std::hypot(d.x, d.y);
    // Written negated so that a NaN length returns too, before the division by length.
    if (!(length >= 1e-6) || !std::isfinite(length)) {
        return; // a wall of no length has no face
    }
    Vec2 u = d * (1 / length);
    // n is u turned to the right: an edge along +x gets (0, -1), which points outward on a
    // counterclockwise outline.
    Vec2 n{u.y, -u.x};
    double base = storey_floor(b, storey), height = storey_climb(b, storey);
    const FloorPlan *plan = floor_plan(b, storey);
    bool custom = plan && plan->custom;
    std::vector<OpeningSpan> spans;
    if (custom) {
        spans = openings_on_edge(plan->outer, edge, length, height);
        // Spans arrive in stored order, not in order along the wall, and the wall is cut into
        // solid pieces from them below.
        sort_spans(spans);
    }
    // Gives the reference below something lasting to bind to when rooms has no entry for this
    // storey.
    static const std::vector<RoomLook> kNoLooks;
    const std::vector<RoomLook> &looks = storey < rooms.size() ? rooms[storey] : kNoLooks;
    FaceFrame outer{edge.start, u, n, length};
    FaceFrame inner{edge.end, u, n, length};
    std::vector<JunctionInterval> junctions;
    if (!b.floors.empty()) {
        junctions = wall_junctions(b, storey, edge.start, edge.end, std::nullopt, looks);
    }
    // On an automatic storey spans is empty here, so the wall is cut by no opening and the panels
    // go in front of it.
    for (const WallPiece &piece : solid_wall_pieces(length, base, base + height, spans)) {
        push_wall_face(buckets, slots.main, slots.accent, look, base, height, outer, piece);
        if (!b.floors.empty()) {
            dress_wall_faces(buckets, junctions, inner, piece, base, height, bucket_height);
        }
    }
    if (custom) {
        for (const OpeningSpan &s : spans) {
            // A gap stays an open hole with no panel.
            if (s.kind == OpeningKind::Gap) {
                continue;
            }
            MeshPart &part = buckets[s.kind == OpeningKind::Door ? slots.door : slots.window].mesh;
            // The panel fills a real hole in the wall plane, so it is drawn once for each side.
            for (Vec2 face : {n, Vec2{-n.x, -n.y}}) {
                push_panel(part, edge.start, u, n, 0, s.start, s.end, base + s.bottom, base + s.top,
                           face);
            }
        }
        return;
    }
    bool door = door_edge && storey == 0;
    if (door) {
        push_panel(buckets[slots.door].mesh, edge.start, u, n, kDoorPanelOut,
                   door_centre - kDoorWidth / 2, door_centre + kDoorWidth / 2, 0,
                   front_door_height(b), n);
    }
    FacadeStyle style = facade_style(b.style);
    // Uses the same starts, door clearance, sill and share as facade_openings. Change both
    // together, or windows will shift when an automatic storey becomes custom.
    for (double left : window_starts(length, style)) {
        if (door && !window_clear_of_door(left, style.width, door_centre)) {
            continue;
        }
        push_panel(buckets[slots.window].mesh, edge.start, u, n, kWindowPanelOut, left,
                   left + style.width, base + style.sill, base + style.sill + style.share * height,
                   n);
    }
}

} // namespace velbase::geom
