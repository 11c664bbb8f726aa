// Bridge structure: which pieces are raised, the pier stations with their shifts off the
// at-grade roads, the piers and cap beams, and the railings.
//
// [SECTION] Pieces
// [SECTION] Piers
// [SECTION] Railings
// [SECTION] Build
#include "velbase/generate/roads/bridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "velbase/generate/roads/elevation.h"
#include "velbase/generate/roads/ramps.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/threads.h"

namespace velbase::geom {
namespace {

constexpr double kRaised = 0.3;     // a piece lower than this everywhere carries nothing
constexpr double kDeckDepth = 0.6;  // road top to deck underside
constexpr double kPierSpacing = 20; // at most this far between the piers of a deck
constexpr double kEndPier = 1;      // the end piers stand this far in from the road's ends
constexpr std::array<double, 7> kPierShifts = {0, 2, -2, 4, -4, 6, -6};
constexpr double kTwinPiersAbove = 7; // wider decks stand on two piers side by side
constexpr float kPierRadius = 0.55f;
constexpr unsigned kPierSides = 10;
constexpr double kPierTopBelowDeck = 0.35;
constexpr double kLeastPierRoom = 1; // less clear height under the deck than this: no pier
constexpr double kCapHeight = 0.35;
constexpr double kCapLength = 1.4;
constexpr double kCapInset = 0.6; // the cap is this much narrower than the deck, at least 2
constexpr double kCapLeast = 2;
constexpr double kRailingInset = 0.1; // railings stand this far inside the deck edges
constexpr double kPostSpacing = 2.5;
constexpr float kPostRadius = 0.05f;
constexpr float kPostHeight = 1;
constexpr unsigned kPostSides = 4;
struct Rail {
    double height; // above the post base
    double size;   // side of the square section
};
constexpr std::array<Rail, 2> kRails = {{{1.0, 0.12}, {0.5, 0.07}}};
constexpr double kSameRailPoint = 0.001; // railing points closer than this are one
constexpr double kEps = 1e-9;
constexpr double kShortest = 1e-6;
// Absurdly long pieces get their piers and posts spread wider rather than without end.
constexpr double kMostPiersPerPiece = 4096;
constexpr double kMostPostsPerSegment = 4096;

// [SECTION] Pieces

// What a piece's structure is measured from.
struct PieceSizes {
    double length = 0; // L
    double h0 = 0, dh = 0;
    double width = 0;       // W, all strips
    double kerb_top = 0;    // hk, the railing stands on the highest strip
    bool has_edges = false; // a wall, fence or rail of its own takes the railing's place
};

PieceSizes piece_sizes(const ProfilePiece &piece) {
    PieceSizes s;
    s.length = path_length(piece.path);
    s.h0 = piece.start_height;
    s.dh = piece.end_height - piece.start_height;
    for (const Strip &strip : piece.cross_section->strips) {
        s.width += strip.width;
        s.kerb_top = std::max(s.kerb_top, strip.height);
    }
    s.has_edges = !piece.cross_section->edges.empty();
    return s;
}

// A road carries bridge structure only when some segment is raised (a tunnel of negative depth
// stands above the ground too).
bool has_raised_segment(const Polyline &road) {
    for (std::size_t s = 0; s < segment_count(road); ++s) {
        const Level &l = effective_profile(road, s).level;
        if (auto *b = std::get_if<level::Bridge>(&l); b && b->height > 0)
            return true;
        if (auto *t = std::get_if<level::Tunnel>(&l); t && t->depth < 0)
            return true;
    }
    return false;
}

// [SECTION] Piers

// The point at arc length p and the direction of the segment holding it.
struct PathPoint {
    Vec2 at;
    Vec2 along;
};

std::optional<PathPoint> point_at_length(const std::vector<Vec2> &path, double p) {
    double walked = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Vec2 seg = path[i + 1] - path[i];
        double m = length(seg);
        if (m < kEps)
            continue;
        if (walked + m >= p) {
            Vec2 t = seg * (1 / m);
            return PathPoint{path[i] + t * (p - walked), t};
        }
        walked += m;
    }
    return std::nullopt;
}

std::vector<double> pier_stations(const ProfilePiece &piece, double length) {
    double n = std::clamp(std::ceil(length / kPierSpacing), 1.0, kMostPiersPerPiece);
    std::vector<double> stations;
    for (double k = 1; k < n; ++k)
        stations.push_back(k * length / n);
    if (piece.is_first)
        stations.push_back(std::min(length / 2, kEndPier));
    if (piece.is_last)
        stations.push_back(std::max(length - kEndPier, length / 2));
    return stations;
}

// Where the piers of one station stand: the centre-line point with its frame and one or two
// pier points, the first shift that keeps them all off the at-grade roads.
struct PierSite {
    PathPoint centre;
    std::vector<Vec2> points;
};

std::optional<PierSite> pier_site(const std::vector<Vec2> &path, const PieceSizes &s,
                                  double station, const EvenOddCover &at_grade) {
    for (double shift : kPierShifts) {
        double p = station + shift;
        if (!(p > 0 && p < s.length))
            continue;
        std::optional<PathPoint> e = point_at_length(path, p);
        if (!e)
            continue;
        Vec2 n{-e->along.y, e->along.x};
        PierSite site{*e, {}};
        if (s.width > kTwinPiersAbove)
            site.points = {e->at - n * (s.width / 4), e->at + n * (s.width / 4)};
        else
            site.points = {e->at};
        if (std::none_of(site.points.begin(), site.points.end(),
                         [&](Vec2 q) { return at_grade.covers(q); }))
            return site;
    }
    return std::nullopt;
}

void build_piers(MeshPart &piers, const ProfilePiece &piece, const PieceSizes &s,
                 const EvenOddCover &at_grade, const TerrainSurface *terrain) {
    const double underside = s.h0 - kDeckDepth;
    const double pier_top = underside - kPierTopBelowDeck;
    for (double station : pier_stations(piece, s.length)) {
        std::optional<PierSite> site = pier_site(piece.path, s, station, at_grade);
        if (!site)
            continue;
        // pier bottoms, relative to the road grids the bucket is draped on
        std::vector<double> bottoms;
        for (Vec2 q : site->points) {
            if (!terrain) {
                bottoms.push_back(0);
                continue;
            }
            double g = graded_ground_height(terrain->index, q.x, q.y);
            double r = road_surface_height_at(terrain->index, q.x, q.y);
            if (!(r - g + underside >= kLeastPierRoom)) {
                bottoms.clear();
                break;
            }
            bottoms.push_back(g - r);
        }
        if (bottoms.empty())
            continue;
        for (std::size_t i = 0; i < site->points.size(); ++i)
            push_cylinder(piers, site->points[i], kPierRadius, static_cast<float>(bottoms[i]),
                          static_cast<float>(pier_top), kPierSides);
        Vec2 n{-site->centre.along.y, site->centre.along.x};
        double across = std::max(s.width / 2 - kCapInset / 2, kCapLeast / 2);
        push_box(piers, at3(site->centre.at, underside - kCapHeight / 2),
                 {static_cast<float>(across), static_cast<float>(kCapHeight / 2),
                  static_cast<float>(kCapLength / 2)},
                 {static_cast<float>(n.x), static_cast<float>(n.y)});
    }
}

// [SECTION] Railings

// The railing line: a point at most a post spacing from the next along each segment, each with
// its station.
struct RailingLine {
    std::vector<Vec2> points;
    std::vector<double> stations;
};

RailingLine resample(const std::vector<Vec2> &path, double s0) {
    RailingLine line;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Vec2 a = path[i], b = path[i + 1];
        double m = std::clamp(std::ceil(distance(a, b) / kPostSpacing), 1.0, kMostPostsPerSegment);
        for (double k = 0; k < m; ++k)
            line.points.push_back(a + (b - a) * (k / m));
    }
    line.points.push_back(path.back());
    double s = s0;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
        if (i > 0)
            s += distance(line.points[i - 1], line.points[i]);
        line.stations.push_back(s);
    }
    return line;
}

// The line without points closer than 1 mm to the one kept before them; a point so close to the
// end gives its place to the end, so the last post still stands at the end of the stretch.
RailingLine without_near_points(const RailingLine &line) {
    RailingLine kept;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
        const Vec2 &p = line.points[i];
        if (!kept.points.empty() && distance(kept.points.back(), p) < kSameRailPoint) {
            if (i + 1 == line.points.size() && kept.points.size() > 1) {
                kept.points.back() = p;
                kept.stations.back() = line.stations[i];
            }
            continue;
        }
        kept.points.push_back(p);
        kept.stations.push_back(line.stations[i]);
    }
    return kept;
}

// A straight beam of square section from p to q, its middle line at heights hp and hq; the
// ends stay open.
void push_rail(MeshPart &part, Vec2 p, Vec2 q, double hp, double hq, double size) {
    Vec2 d = q - p;
    double m = length(d);
    if (m < kEps)
        return;
    Vec2 t = d * (1 / m);
    Vec2 n{-t.y, t.x};
    double r = size / 2;
    auto corner = [&](Vec2 base, double h, double side, double up) {
        return at3(base + n * (side * r), h + up * r);
    };
    Vec3f pl_lo = corner(p, hp, 1, -1), pl_hi = corner(p, hp, 1, 1);
    Vec3f ql_lo = corner(q, hq, 1, -1), ql_hi = corner(q, hq, 1, 1);
    Vec3f pr_lo = corner(p, hp, -1, -1), pr_hi = corner(p, hp, -1, 1);
    Vec3f qr_lo = corner(q, hq, -1, -1), qr_hi = corner(q, hq, -1, 1);
    Vec3f left{static_cast<float>(-t.y), 0, static_cast<float>(t.x)};
    Vec3f right{static_cast<float>(t.y), 0, static_cast<float>(-t.x)};
    push_face_quad(part, pl_lo, ql_lo, ql_hi, pl_hi, left);
    push_face_quad(part, pr_lo, qr_lo, qr_hi, pr_hi, right);
    push_face_quad(part, pl_hi, ql_hi, qr_hi, pr_hi, {0, 1, 0});
    push_face_quad(part, pl_lo, ql_lo, qr_lo, pr_lo, {0, -1, 0});
}

void build_railing(MeshPart &part, const ProfilePiece &piece, const PieceSizes &s, double s0,
                   double s1) {
    if (s1 - s0 < kSameRailPoint)
        return;
    RailingLine line = resample(path_between_lengths(piece.path, s0, s1), s0);
    if (line.points.size() < 2)
        return;
    auto base = [&](double station) {
        return s.h0 + s.dh * std::min(station, s.length) / s.length + s.kerb_top;
    };
    RailingLine kept = without_near_points(line);
    if (kept.points.size() < 2)
        return;
    const double offset = s.width / 2 - kRailingInset;
    for (double side : {-offset, offset}) {
        std::vector<Vec2> edge =
            offset_polyline_points(kept.points, false, side, 0, kept.points.size());
        if (edge.size() != kept.points.size())
            continue;
        for (std::size_t i = 0; i < edge.size(); ++i) {
            auto b = static_cast<float>(base(kept.stations[i]));
            push_cylinder(part, edge[i], kPostRadius, b, b + kPostHeight, kPostSides);
        }
        for (std::size_t i = 0; i + 1 < edge.size(); ++i) {
            if (distance(edge[i], edge[i + 1]) < kEps)
                continue;
            double bi = base(kept.stations[i]), bj = base(kept.stations[i + 1]);
            for (const Rail &rail : kRails)
                push_rail(part, edge[i], edge[i + 1], bi + rail.height, bj + rail.height,
                          rail.size);
        }
    }
}

// [SECTION] Build

constexpr std::size_t kParts = BridgeLayout::part_count;
constexpr std::array<SurfaceKind, kParts> kPartKinds = {SurfaceKind::Concrete, SurfaceKind::Metal,
                                                        SurfaceKind::Metal};
constexpr std::array<GroundFit, kParts> kPartFits = {GroundFit::DrapeRoad, GroundFit::DrapeRoad,
                                                     GroundFit::DrapeGround};

// The footprint's shapes that may hold a pier of these roads: those whose box meets a road's
// box grown by its width. The cover of these answers as the cover of all does at every point
// a pier of them may stand on.
ShapeList near_roads(const ShapeList &at_grade, const std::vector<const Polyline *> &roads) {
    std::vector<PlaneBox> boxes;
    for (const Polyline *road : roads) {
        PlaneBox b;
        for (Vec2 p : road->points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return at_grade;
            b.add(p);
        }
        const double reach = widest_profile_width(*road) + 1;
        if (!std::isfinite(b.lo.x) || !std::isfinite(reach))
            return at_grade;
        boxes.push_back(b.widened(reach));
    }
    const BoxSet reach(std::move(boxes));
    ShapeList out;
    for (const Shape &shape : at_grade) {
        PlaneBox b;
        for (const Ring &ring : shape)
            b.add(ring);
        const bool finite = std::isfinite(b.lo.x) && std::isfinite(b.lo.y) &&
                            std::isfinite(b.hi.x) && std::isfinite(b.hi.y);
        if (!finite || reach.meets(b))
            out.push_back(shape);
    }
    return out;
}

// One raised road's piers and, when `railings`, its railings, each part as it goes to the
// bucket (through the guards on its own, so that the roads' parts join by plain appends).
std::array<MeshPart, kParts> road_bridge_parts(const Polyline &road, const EvenOddCover &footprint,
                                               const TerrainSurface *terrain, bool railings) {
    std::array<MeshPart, kParts> raw;
    MeshPart &piers = raw[0], &level_rails = raw[1], &sloped_rails = raw[2];
    VerticalProfile profile = road_vertical_profile(road);
    for (const ProfilePiece &piece : split_spans_at_grade_breaks(road, profile)) {
        if (piece.path.size() < 2)
            continue;
        PieceSizes s = piece_sizes(piece);
        if (!(s.length >= kShortest) || !(std::max(piece.start_height, piece.end_height) > kRaised))
            continue;
        if (std::abs(s.dh) > kEps) {
            if (s.has_edges || !railings)
                continue;
            double c = std::clamp((kRaised - s.h0) / s.dh * s.length, 0.0, s.length);
            if (s.dh > 0)
                build_railing(sloped_rails, piece, s, c, s.length);
            else
                build_railing(sloped_rails, piece, s, 0, c);
            continue;
        }
        if (terrain || s.h0 - kDeckDepth >= kLeastPierRoom)
            build_piers(piers, piece, s, footprint, terrain);
        if (!s.has_edges && railings)
            build_railing(level_rails, piece, s, 0, s.length);
    }
    std::array<MeshPart, kParts> sound;
    for (std::size_t p = 0; p < kParts; ++p)
        append_sound(sound[p], std::move(raw[p]));
    return sound;
}

} // namespace

BridgeBuild build_bridges_kept(const MapDoc &doc, const ShapeList &at_grade,
                               const TerrainSurface *terrain, unsigned threads,
                               const BridgeLayout *before,
                               const std::vector<const MeshBucket *> &before_buckets) {
    std::vector<const Polyline *> raised;
    for (const Polyline &road : doc.polylines)
        if (has_raised_segment(road))
            raised.push_back(&road);
    BridgeBuild out;
    if (raised.empty())
        return out;

    // the earlier parts, and the earlier place of each road that is as it was
    std::array<const MeshPart *, kParts> earlier{};
    std::vector<const BridgeLayout::Road *> kept(raised.size(), nullptr);
    if (before) {
        for (std::size_t p = 0; p < kParts; ++p)
            if (before->bucket[p] && *before->bucket[p] < before_buckets.size() &&
                spans_cleanly(before_buckets[*before->bucket[p]]->mesh))
                earlier[p] = &before_buckets[*before->bucket[p]]->mesh;
        std::unordered_map<std::uint64_t, const BridgeLayout::Road *> by_id;
        for (const BridgeLayout::Road &r : before->roads)
            by_id.emplace(r.road.id, &r);
        for (std::size_t i = 0; i < raised.size(); ++i) {
            auto it = by_id.find(raised[i]->id);
            if (it == by_id.end() || !(it->second->road == *raised[i]))
                continue;
            bool whole = true;
            for (std::size_t p = 1; p < kParts; ++p)
                whole = whole && (it->second->parts[p].indices == 0 || earlier[p]);
            if (whole)
                kept[i] = it->second;
        }
    }

    const ShapeList near = near_roads(at_grade, raised);
    const EvenOddCover footprint(near);
    std::vector<std::array<MeshPart, kParts>> parts(raised.size());
    parallel_for(threads, raised.size(), [&](std::size_t i) {
        parts[i] = road_bridge_parts(*raised[i], footprint, terrain, !kept[i]);
    });

    // every road as it was, in the same order, with the same piers: the buckets stand
    if (before && before->roads.size() == raised.size()) {
        bool same = earlier[0] || std::all_of(before->roads.begin(), before->roads.end(),
                                              [](const BridgeLayout::Road &r) {
                                                  return r.parts[0].indices == 0;
                                              });
        for (std::size_t i = 0; same && i < raised.size(); ++i)
            same = kept[i] == &before->roads[i] &&
                   (earlier[0] ? is_mesh_span(parts[i][0], *earlier[0], kept[i]->parts[0])
                               : parts[i][0].indices.empty());
        if (same) {
            out.layout = *before;
            out.as_before = true;
            return out;
        }
    }

    out.layout.roads.resize(raised.size());
    for (std::size_t i = 0; i < raised.size(); ++i)
        out.layout.roads[i].road = *raised[i];
    for (std::size_t p = 0; p < kParts; ++p) {
        MeshBucket bucket;
        bucket.kind = kPartKinds[p];
        bucket.fit = kPartFits[p];
        MeshPart &m = bucket.mesh;
        for (std::size_t i = 0; i < raised.size(); ++i) {
            MeshSpan &span = out.layout.roads[i].parts[p];
            span.first_vertex = m.positions.size();
            span.first_index = m.indices.size();
            if (p > 0 && kept[i] && kept[i]->parts[p].indices > 0)
                append_mesh_span(m, *earlier[p], kept[i]->parts[p]);
            else
                append_mesh(m, std::move(parts[i][p]));
            span.vertices = m.positions.size() - span.first_vertex;
            span.indices = m.indices.size() - span.first_index;
        }
        if (m.indices.empty())
            continue;
        out.layout.bucket[p] = out.buckets.size();
        out.buckets.push_back(std::move(bucket));
    }
    return out;
}

std::vector<MeshBucket> build_bridges(const MapDoc &doc, const ShapeList &at_grade,
                                      const TerrainSurface *terrain) {
    return build_bridges_kept(doc, at_grade, terrain, 1).buckets;
}

} // namespace velbase::geom
