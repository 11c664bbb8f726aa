// Wall pieces and looks, inner and outer faces, and the interior walls of a storey.
#include "velbase/generate/buildings/walls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// Openings thinner or lower than this leave the wall whole.
constexpr double kLeastSpan = 0.05;
// Pieces, bands and clipped intervals thinner than this are not drawn.
constexpr double kSliver = 1e-6;
// Half the interior wall thickness of 0.15.
constexpr double kHalfThickness = 0.075;
// How near a wall end has to come to a wall's line to cut it, and the margin at its ends.
constexpr double kJunctionReach = 0.15;
// Also the least distance between two cuts: a later one closer than this to the last kept is
// dropped.
constexpr double kJunctionMargin = 0.02;
// How far off the wall a room is looked for.
constexpr double kRoomProbe = 0.175;

double len(Vec2 v) {
    return std::hypot(v.x, v.y);
}

// The quad of a piece on the line origin + direction * x, pushed with `normal`.
void push_piece_quad(MeshPart &part, Vec2 origin, Vec2 u, double x0, double x1, double y0,
                     double y1, Vec2 normal) {
    // The x values are distances along u, so u has to be a unit vector. y0 and y1 are final
    // heights, and the plan's y becomes the mesh's z.
    Vec2 p0 = origin + u * x0, p1 = origin + u * x1;
    Vec3f n{static_cast<float>(normal.x), 0.0f, static_cast<float>(normal.y)};
    push_face_quad(part, at3(p0, y0), at3(p1, y0), at3(p1, y1), at3(p0, y1), n);
}

bool same_look(const WallLook &a, const WallLook &b) {
    return a == b;
}

} // namespace

// [SECTION] Buckets

std::size_t building_bucket(BucketList &buckets, SurfaceKind kind,
                            std::optional<MaterialId> material, double height) {
    // One bucket per pair of kind and material, found by a linear search. A bucket that is found
    // is only raised, never lowered, so its height ends up as the largest one asked for. New ones
    // go at the end, which keeps indices handed out earlier right.
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        MeshBucket &bucket = buckets[i];
        if (bucket.kind == kind && bucket.material == material) {
            bucket.height = std::max(bucket.height, height);
            return i;
        }
    }
    MeshBucket bucket;
    bucket.kind = kind;
    bucket.material = material;
    bucket.height = height;
    bucket.fit = GroundFit::Absolute;
    buckets.push_back(std::move(bucket));
    return buckets.size() - 1;
}

// [SECTION] Spans and pieces

std::optional<OpeningSpan> opening_span(const Opening &o, double length, double height) {
    // Cuts the opening down to the wall it sits in. On a wall 2.2 long, an opening at 2 and 1 wide
    // runs from 1.5 to 2.2, because `at` is its middle. The height has to be positive here, or the
    // clamp below would get its bounds the wrong way round.
    if (!std::isfinite(o.at) || !std::isfinite(o.width) || !std::isfinite(o.height) ||
        !std::isfinite(o.sill) || !(height > 0)) {
        return std::nullopt; // a span of NaN would cut the wall anywhere
    }
    OpeningSpan s;
    s.bottom = std::clamp(o.sill, 0.0, height);
    // The top is measured from the unclamped sill: a sill of -0.2 and a height of 2 give a span
    // from 0 to 1.8. The inner max keeps the top from falling under the bottom.
    s.top = std::min(height, std::max(s.bottom, o.sill + o.height));
    s.start = std::max(0.0, o.at - o.width / 2);
    s.end = std::min(length, o.at + o.width / 2);
    s.kind = o.kind;
    if (s.end - s.start > kLeastSpan && s.top - s.bottom > kLeastSpan) {
        return s;
    }
    return std::nullopt;
}

std::vector<OpeningSpan> interior_openings_on_piece(const std::vector<Opening> &openings,
                                                    double length, double height) {
    std::vector<OpeningSpan> spans;
    for (const Opening &o : openings) {
        if (auto s = opening_span(o, length, height)) {
            spans.push_back(*s);
        }
    }
    return spans;
}

void sort_spans(std::vector<OpeningSpan> &spans) {
    // Stable, so openings with equal starts stay in stored order. solid_wall_pieces gives an
    // overlapped stretch to the span that comes first, which makes this order visible in the wall.
    std::stable_sort(spans.begin(), spans.end(), [](const OpeningSpan &a, const OpeningSpan &b) {
        return total_less(a.start, b.start);
    });
}

// Sweeps along the wall, with d as the end of what is settled; the spans have to be sorted by
// start. For a wall 4 long and 2.7 high with a window from 1 to 2 and 0.9 to 2.1, the pieces are 0
// to 1 at full height, 1 to 2 below 0.9, 1 to 2 above 2.1, and 2 to 4 at full height.
std::vector<WallPiece> solid_wall_pieces(double length, double bottom, double top,
                                         const std::vector<OpeningSpan> &spans) {
    std::vector<WallPiece> pieces;
    double d = 0;
    for (const OpeningSpan &span : spans) {
        // An overlapping span counts only from where the last one ended: after 1 to 2, a span from
        // 1.5 to 3 gives pieces for 2 to 3 alone.
        double s = std::max(span.start, d), e = span.end;
        if (e <= s) {
            continue; // inside an earlier span
        }
        if (s > d + kSliver) {
            pieces.push_back({d, s, bottom, top});
        }
        // Span heights are relative to the foot of the wall, hence the added bottom. A door that
        // starts at the floor gets no piece under it.
        if (span.bottom > kSliver) {
            pieces.push_back({s, e, bottom, bottom + span.bottom});
        }
        if (top - kSliver > bottom + span.top) {
            pieces.push_back({s, e, bottom + span.top, top});
        }
        d = e;
    }
    if (d < length - kSliver) {
        pieces.push_back({d, length, bottom, top});
    }
    return pieces;
}

// [SECTION] Looks and faces

std::vector<WallBand> wall_look_bands(const WallLook &look, double height) {
    // The bands follow each other from 0 to the height without a gap, so clipping a wall piece to
    // each of them in turn covers the whole piece.
    switch (look.style) {
    case WallStyle::TwoTone:
    case WallStyle::GlassTop: {
        double split = std::isfinite(look.split) ? look.split : 0.6;
        // The clamp leaves both bands at least 15 percent of the height. At a height of 3 a split
        // of 0.6 parts them at 1.8, while 0.95 is held to 0.85 and parts them at 2.55.
        double s = std::clamp(split, 0.15, 0.85) * height;
        return {{0, s, false}, {s, height, true}};
    }
    case WallStyle::Trim: {
        // On a wall 2.7 high the strips are 0.18 and 0.12 and the middle runs from 0.18 to 2.58.
        // The quarter limit matters on low walls: at 0.4 both strips are 0.1, so at least half the
        // height is left for the middle.
        double b = std::min(0.25 * height, 0.18), t = std::min(0.25 * height, 0.12);
        return {{0, b, true}, {b, height - t, false}, {height - t, height, true}};
    }
    case WallStyle::Plain:
        break;
    }
    return {{0, height, false}};
}

// The piece has final heights and the bands count from `base`, which is why base is added before
// clipping. Both buckets have to exist already, as nothing is looked up here. A plain look needs
// no clipping and goes out as one quad.
void push_wall_face(BucketList &buckets, std::size_t main, std::size_t accent, const WallLook &look,
                    double base, double height, const FaceFrame &frame, const WallPiece &piece) {
    if (look.style == WallStyle::Plain) {
        push_piece_quad(buckets[main].mesh, frame.origin, frame.direction, piece.x0, piece.x1,
                        piece.y0, piece.y1, frame.normal);
        return;
    }
    for (const WallBand &band : wall_look_bands(look, height)) {
        double lo = std::max(piece.y0, base + band.lo), hi = std::min(piece.y1, base + band.hi);
        if (hi - lo > kSliver) {
            MeshPart &part = buckets[band.accent ? accent : main].mesh;
            push_piece_quad(part, frame.origin, frame.direction, piece.x0, piece.x1, lo, hi,
                            frame.normal);
        }
    }
}

bool storey_has_wall_looks(const Building &b, std::size_t storey) {
    const FloorPlan *plan = floor_plan(b, storey);
    return plan && std::any_of(plan->rooms.begin(), plan->rooms.end(),
                               [](const RoomInfo &r) { return !is_default_wall_look(r.walls); });
}

std::vector<RoomLook> rooms_with_wall_look(const Building &b, std::size_t storey) {
    // Working out the room shapes is left until a label is known to ask for a look.
    if (!storey_has_wall_looks(b, storey)) {
        return {}; // no room polygons worked out
    }
    return rooms_with_wall_look(b, storey, room_shapes(b, storey));
}

std::vector<RoomLook> rooms_with_wall_look(const Building &b, std::size_t storey,
                                           const ShapeList &rooms) {
    // Also guards the dereference of the plan below, since a storey without one has no looks.
    if (!storey_has_wall_looks(b, storey)) {
        return {};
    }
    const FloorPlan *plan = floor_plan(b, storey);
    std::vector<bool> taken(rooms.size(), false);
    std::vector<RoomLook> looks;
    for (const RoomInfo &info : plan->rooms) {
        // Skipped before any room is searched, so a label with the default look does not claim its
        // room from a later label that sets one.
        if (is_default_wall_look(info.walls)) {
            continue;
        }
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            if (shape_contains(rooms[i], info.at)) {
                // The first label in a room decides its look and later ones there are ignored. A
                // label that lies in no room adds nothing.
                if (!taken[i]) {
                    taken[i] = true;
                    looks.push_back({rooms[i], info.walls});
                }
                break;
            }
        }
    }
    return looks;
}

// Splits the line from a to c wherever another wall ends against it, then takes one look per side
// for each stretch. A stretch is judged at its middle only, so a cut missed here would give two
// neighbouring rooms the same look.
std::vector<JunctionInterval> wall_junctions(const Building &b, std::size_t storey, Vec2 a, Vec2 c,
                                             std::optional<std::size_t> skip,
                                             const std::vector<RoomLook> &looks) {
    Vec2 d = c - a;
    double length = len(d);
    if (!(length >= kSliver) || !std::isfinite(length)) {
        return {};
    }
    // With no looks at all both sides are plain along the whole length, so the cuts need not be
    // found.
    if (looks.empty()) {
        return {{WallLook{}, 0, length, WallLook{}}};
    }
    Vec2 u = d * (1 / length);
    std::vector<double> cuts{0, length};
    if (const FloorPlan *plan = floor_plan(b, storey)) {
        for (std::size_t i = 0; i < plan->walls.size(); ++i) {
            if (skip && *skip == i) {
                continue;
            }
            for (Vec2 p : {plan->walls[i].a, plan->walls[i].b}) {
                Vec2 r = p - a;
                // t is the distance along the wall and off the distance from its line. For a wall
                // from (0, 0) to (5, 0), another wall ending at (2, 0.1) has t = 2 and off = 0.1
                // and cuts it at 2; one ending at (2, 0.3) is too far off.
                double t = r.x * u.x + r.y * u.y;
                double off = std::abs(r.x * u.y - r.y * u.x);
                if (t > kJunctionMargin && t < length - kJunctionMargin && off < kJunctionReach) {
                    cuts.push_back(t);
                }
            }
        }
    }
    std::sort(cuts.begin(), cuts.end(), total_less);
    std::vector<double> kept;
    // Two walls that meet this one at nearly the same spot, one from each side, would otherwise
    // leave a sliver between their cuts.
    for (double t : cuts) {
        if (kept.empty() || t - kept.back() >= kJunctionMargin) {
            kept.push_back(t);
        }
    }
    auto look_at = [&](Vec2 p) {
        for (const RoomLook &r : looks) {
            if (shape_contains(r.polygon, p)) {
                return r.look;
            }
        }
        // Outside the rooms with a look of their own the wall is plain.
        return WallLook{};
    };
    Vec2 left{-u.y, u.x};
    std::vector<JunctionInterval> out;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        double m = (kept[i] + kept[i + 1]) / 2;
        Vec2 mid = a + u * m;
        // The probe goes 0.175 from the centre line, which is 0.1 beyond the wall's face at 0.075.
        // On a wall running along +x the left look is read at larger y and the right one at
        // smaller y.
        out.push_back({look_at(mid + left * kRoomProbe), kept[i], kept[i + 1],
                       look_at(mid - left * kRoomProbe)});
    }
    return out;
}

std::pair<SurfaceKind, std::optional<MaterialId>> inner_band_key(const WallLook &look,
                                                                 bool accent) {
    SurfaceKind kind = SurfaceKind::Plaster;
    switch (look.style) {
    case WallStyle::Plain:
        break;
    case WallStyle::TwoTone:
        kind = accent ? SurfaceKind::Plaster : SurfaceKind::Wood;
        break;
    case WallStyle::Trim:
        kind = accent ? SurfaceKind::Wood : SurfaceKind::Plaster;
        break;
    case WallStyle::GlassTop:
        kind = accent ? SurfaceKind::Window : SurfaceKind::Plaster;
        break;
    }
    // Accent bands take the upper material and the others the lower one. With Trim both the foot
    // and the top strip are accents, so the foot strip takes `upper` too.
    return {kind, accent ? look.upper : look.lower};
}

// Draws the room side of a wall piece: each interval is clipped to the piece along the wall, then
// each band of its look is clipped to it in height. Only the left looks are read, so the line
// given to wall_junctions has to run with the room on its left.
void dress_wall_faces(BucketList &buckets, const std::vector<JunctionInterval> &intervals,
                      const FaceFrame &frame, const WallPiece &piece, double base, double height,
                      double bucket_height) {
    Vec2 inward{-frame.normal.x, -frame.normal.y};
    for (const JunctionInterval &iv : intervals) {
        double from = std::max(iv.from, piece.x0), to = std::min(iv.to, piece.x1);
        if (!(to - from >= kSliver)) {
            continue;
        }
        for (const WallBand &band : wall_look_bands(iv.left, height)) {
            double lo = std::max(piece.y0, base + band.lo), hi = std::min(piece.y1, base + band.hi);
            if (!(hi - lo > kSliver)) {
                continue;
            }
            auto [kind, material] = inner_band_key(iv.left, band.accent);
            // Looked up for each band, because neighbouring bands may differ in kind or material
            // and the lookup may append a bucket.
            std::size_t at = building_bucket(buckets, kind, material, bucket_height);
            // positions count from the wall's start: B - u * (L - x)
            Vec2 start = frame.origin - frame.direction * frame.length;
            push_piece_quad(buckets[at].mesh, start, frame.direction, from, to, lo, hi, inward);
        }
    }
}

// [SECTION] Interior walls

std::vector<InteriorWallGroup> build_interior_walls(const Building &b, std::size_t storey) {
    if (!floor_plan(b, storey)) {
        return {};
    }
    return build_interior_walls(b, storey, rooms_with_wall_look(b, storey));
}

// Collects footprints by height band, kind and material, and merges each group at the end. The
// heights are relative to the floor; build_storey_contents adds the storey's height.
std::vector<InteriorWallGroup> build_interior_walls(const Building &b, std::size_t storey,
                                                    const std::vector<RoomLook> &looks) {
    const FloorPlan *plan = floor_plan(b, storey);
    if (!plan) {
        return {};
    }
    double height = storey_climb(b, storey);
    std::vector<InteriorWallGroup> groups;
    struct Key {
        double lo, hi;
        SurfaceKind kind;
        std::optional<MaterialId> material;
    };
    std::vector<Key> keys;
    // keys and groups grow together, so one index serves both. Heights are compared in whole
    // centimetres: tops of 1.799 and 1.801 both give 180 and share a group, which keeps the
    // heights of the first footprint put in it.
    auto add = [&](double lo, double hi, const WallLook &look, bool accent, Shape footprint) {
        auto [kind, material] = inner_band_key(look, accent);
        double klo = round_half_away(lo * 100), khi = round_half_away(hi * 100);
        for (std::size_t g = 0; g < keys.size(); ++g) {
            if (keys[g].lo == klo && keys[g].hi == khi && keys[g].kind == kind &&
                keys[g].material == material) {
                groups[g].shapes.push_back(std::move(footprint));
                return;
            }
        }
        keys.push_back({klo, khi, kind, material});
        groups.push_back({lo, hi, kind, material, {std::move(footprint)}});
    };
    for (std::size_t i = 0; i < plan->walls.size(); ++i) {
        const InteriorWall &wall = plan->walls[i];
        Vec2 d = wall.b - wall.a;
        double length = len(d);
        if (!(length >= kSliver) || !std::isfinite(length)) {
            continue;
        }
        Vec2 u = d * (1 / length);
        Vec2 left{-u.y, u.x};
        std::vector<OpeningSpan> spans = interior_openings_on_piece(wall.openings, length, height);
        sort_spans(spans);
        // Uses the wall's own index i as `skip`, so its two ends are not tried as cuts.
        std::vector<JunctionInterval> intervals =
            wall_junctions(b, storey, wall.a, wall.b, i, looks);
        // Door and window gaps are already left out of the pieces. Each piece is then split by
        // interval, by side and by height band, and every part that remains becomes one footprint.
        for (const WallPiece &piece : solid_wall_pieces(length, 0, height, spans)) {
            for (const JunctionInterval &iv : intervals) {
                double from = std::max(iv.from, piece.x0), to = std::min(iv.to, piece.x1);
                if (to - from < kSliver) {
                    continue;
                }
                // a wall end reaches half a thickness past its end point
                if (to >= length - kSliver) {
                    // Lets two walls that meet at a corner overlap and fill it: a wall 4 long is
                    // drawn to 4.075. This comes after clipping, so a piece that stops at an
                    // opening in the middle of the wall is not lengthened into it.
                    to += kHalfThickness;
                }
                if (from <= kSliver) {
                    from -= kHalfThickness;
                }
                Vec2 p0 = wall.a + u * from, p1 = wall.a + u * to;
                struct Side {
                    const WallLook *look;
                    int side; // 0 both, 1 left, -1 right
                };
                std::vector<Side> sides;
                // Equal looks give one footprint of the full 0.15. Different looks give two of
                // 0.075 that meet on the centre line, so each room sees its own material. The
                // pointers refer to iv and stay valid only within this pass of the loop.
                if (same_look(iv.left, iv.right)) {
                    sides.push_back({&iv.left, 0});
                } else {
                    sides.push_back({&iv.left, 1});
                    sides.push_back({&iv.right, -1});
                }
                for (const Side &side : sides) {
                    for (const WallBand &band : wall_look_bands(*side.look, height)) {
                        double lo = std::max(piece.y0, band.lo), hi = std::min(piece.y1, band.hi);
                        if (!(hi - lo > kSliver)) {
                            continue;
                        }
                        // A zero offset puts that edge on the centre line. Side 1 runs from the
                        // centre to the left face, -1 from the right face to the centre, and 0
                        // from face to face.
                        Vec2 l0 = side.side >= 0 ? left * kHalfThickness : Vec2{};
                        Vec2 r0 = side.side <= 0 ? left * -kHalfThickness : Vec2{};
                        // Right edge first, then back along the left one, which makes the ring
                        // counterclockwise.
                        Contour ring{p0 + r0, p1 + r0, p1 + l0, p0 + l0};
                        add(lo, hi, *side.look, band.accent, Shape{std::move(ring)});
                    }
                }
            }
        }
    }
    // Has to wait until all walls are in. The lengthened ends overlap where walls meet, and
    // without the union the prisms would have faces inside each other.
    for (InteriorWallGroup &g : groups) {
        g.shapes = union_shapes(std::move(g.shapes));
    }
    return groups;
}

} // namespace velbase::geom
