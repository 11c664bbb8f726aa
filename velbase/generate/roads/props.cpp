// Roadside props: stations along a line beside each road piece, the props that stand there
// unless the spot is on a driving surface or sunk in a cut, and their low-polygon shapes.
//
// [SECTION] Driving surfaces
// [SECTION] Placement
// [SECTION] Shapes
#include "velbase/generate/roads/props.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <optional>
#include <utility>

#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {
namespace {

constexpr double kMinSpacing = 1.5;  // closer props would stand inside one another
constexpr double kAtGrade = 3;       // levels closer than this meet
constexpr double kSunk = -1;         // deeper than this below the ground: in a cut or tunnel
constexpr double kEdgeInside = 0.01; // the strip just inside the road's edge carries the prop
constexpr double kEps = 1e-9;
constexpr double kMaxUnionCoordinate = 1e9; // the polygon operations leave out shapes beyond it

// [SECTION] Driving surfaces

// Horizontal bands over [lo, hi] for sorting edges into: about four edges to a band, at most
// 4096 bands.
struct Bands {
    double lo = 0, hi = 0, band = 1;
    std::size_t count = 1;

    Bands() = default;
    Bands(double low, double high, std::size_t edges) : lo(low), hi(high) {
        count = std::clamp<std::size_t>(edges / 4, 1, 4096);
        band = (hi - lo) / static_cast<double>(count);
        if (!(band > 0) || !std::isfinite(band)) {
            count = 1;
            band = 1;
        }
    }
    std::size_t row(double y) const {
        double r = std::floor((y - lo) / band);
        return static_cast<std::size_t>(std::clamp(r, 0.0, static_cast<double>(count - 1)));
    }
};

// Bands over the heights of the edges (from `a` to `b`, at least one), grown by `grow`.
template <class Edge> Bands bands_over(const std::vector<Edge> &edges, double grow) {
    double lo = edges.front().a.y, hi = lo;
    for (const Edge &e : edges) {
        lo = std::min({lo, e.a.y, e.b.y});
        hi = std::max({hi, e.a.y, e.b.y});
    }
    return Bands(lo - grow, hi + grow, edges.size());
}

// The united driving surfaces of one level with their edges sorted into horizontal bands, so
// that a point looks only at the edges of its own band. The answer is the even-odd rule over
// all contours of each shape, the same as testing every edge.
class SurfaceIndex {
  public:
    explicit SurfaceIndex(const ShapeList &shapes) {
        std::vector<Edge> edges;
        for (std::size_t s = 0; s < shapes.size(); ++s)
            for (const Ring &ring : shapes[s])
                for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                    if (ring[j].y != ring[i].y) // a level edge never crosses the ray
                        edges.push_back({ring[j], ring[i], static_cast<std::uint32_t>(s)});
        if (edges.empty())
            return;
        bands_ = bands_over(edges, 0);
        rows_.resize(bands_.count);
        for (const Edge &e : edges) {
            std::size_t r0 = bands_.row(std::min(e.a.y, e.b.y));
            std::size_t r1 = bands_.row(std::max(e.a.y, e.b.y));
            for (std::size_t r = r0; r <= r1; ++r)
                rows_[r].push_back(e);
        }
    }

    bool contains(Vec2 p) const {
        if (rows_.empty() || !(p.y >= bands_.lo && p.y <= bands_.hi))
            return false;
        crossed_.clear();
        for (const Edge &e : rows_[bands_.row(p.y)]) {
            const Vec2 &a = e.a, &b = e.b;
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                crossed_.push_back(e.shape);
        }
        std::sort(crossed_.begin(), crossed_.end());
        for (std::size_t i = 0; i < crossed_.size();) {
            std::size_t j = i;
            while (j < crossed_.size() && crossed_[j] == crossed_[i])
                ++j;
            if ((j - i) % 2 == 1)
                return true;
            i = j;
        }
        return false;
    }

  private:
    struct Edge {
        Vec2 a, b;
        std::uint32_t shape;
    };

    Bands bands_;
    std::vector<std::vector<Edge>> rows_;
    mutable std::vector<std::uint32_t> crossed_;
};

// The winding of the chosen footprint shapes round a point, from their own edges banded as
// above. Their union is the non-zero fill of those rings, drawn on the polygon grid, so a point
// farther than kClear from every edge lies inside the union exactly when it is wound round;
// nearer points are left to the union itself.
class WindingIndex {
  public:
    explicit WindingIndex(const ShapeList &shapes) {
        for (const Shape &shape : shapes) {
            if (std::all_of(shape.begin(), shape.end(), accepted_by_union)) {
                for (const Ring &ring : shape)
                    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                        edges_.push_back({ring[j], ring[i]});
            }
        }
        if (edges_.empty())
            return;
        bands_ = bands_over(edges_, kClear);
        rows_.resize(bands_.count);
        for (std::uint32_t k = 0; k < edges_.size(); ++k) {
            const Edge &e = edges_[k];
            std::size_t r0 = bands_.row(std::min(e.a.y, e.b.y) - kClear);
            std::size_t r1 = bands_.row(std::max(e.a.y, e.b.y) + kClear);
            for (std::size_t r = r0; r <= r1; ++r)
                rows_[r].push_back(k);
        }
    }

    // Inside or outside the union, or none when the point lies too near an edge to tell.
    std::optional<bool> contains(Vec2 p) const {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false; // the point test on the union finds no such point inside
        if (rows_.empty() || !(p.y >= bands_.lo && p.y <= bands_.hi))
            return false;
        long winding = 0;
        for (std::uint32_t k : rows_[bands_.row(p.y)]) {
            const Vec2 a = edges_[k].a, b = edges_[k].b;
            if (std::min(a.x, b.x) - kClear <= p.x && p.x <= std::max(a.x, b.x) + kClear &&
                std::min(a.y, b.y) - kClear <= p.y && p.y <= std::max(a.y, b.y) + kClear &&
                project_onto_segment(p, a, b).dist <= kClear)
                return std::nullopt;
            const double side = cross(b - a, p - a);
            if (a.y <= p.y && b.y > p.y && side > 0)
                ++winding;
            else if (a.y > p.y && b.y <= p.y && side < 0)
                --winding;
        }
        return winding != 0;
    }

  private:
    // well beyond what the grid's rounding moves an outline through every level of a union
    static constexpr double kClear = 0.01;
    struct Edge {
        Vec2 a, b;
    };

    static bool accepted_by_union(const Ring &ring) {
        return std::all_of(ring.begin(), ring.end(), [](Vec2 p) {
            return std::abs(p.x) <= kMaxUnionCoordinate && std::abs(p.y) <= kMaxUnionCoordinate;
        });
    }

    Bands bands_;
    std::vector<Edge> edges_;
    std::vector<std::vector<std::uint32_t>> rows_;
};

// One level's driving surfaces: most points are told from the footprint's own edges, and the
// union is made only when a point lies on the edge of one of them.
class LevelSurface {
  public:
    explicit LevelSurface(ShapeList shapes) : shapes_(std::move(shapes)) {
        if (shapes_.size() <= 1)
            united_.emplace(shapes_); // the union hands such a list back as it is
        else
            winding_.emplace(shapes_);
    }

    bool contains(Vec2 p) {
        if (winding_) {
            if (std::optional<bool> in = winding_->contains(p))
                return *in;
        }
        if (!united_)
            united_.emplace(union_shapes(shapes_));
        return united_->contains(p);
    }

  private:
    ShapeList shapes_;
    std::optional<WindingIndex> winding_;
    std::optional<SurfaceIndex> united_;
};

// The driving surfaces by level height, for one placement. Levels that select the same
// footprint items share one entry, so bridges at nearby heights cost one union.
class DrivingSurfaces {
  public:
    explicit DrivingSurfaces(const std::vector<std::vector<FootprintItem>> &footprints)
        : footprints_(footprints) {}

    LevelSurface &at_level(double level) {
        if (LevelSurface *found = find(level))
            return *found;
        add(level);
        if (LevelSurface *found = find(level))
            return *found;
        fatal("just added");
    }

  private:
    LevelSurface *find(double level) {
        for (const auto &[l, k] : levels_)
            if (l == level)
                return &surfaces_[k];
        return nullptr;
    }

    void add(double level) {
        std::vector<std::pair<std::size_t, std::size_t>> chosen;
        for (std::size_t r = 0; r < footprints_.size(); ++r)
            for (std::size_t i = 0; i < footprints_[r].size(); ++i) {
                const FootprintItem &item = footprints_[r][i];
                if (!item.slope && item.kind == SurfaceKind::Road &&
                    std::abs(item.level_height - level) < kAtGrade)
                    chosen.emplace_back(r, i);
            }
        auto [it, fresh] = by_selection_.try_emplace(chosen, surfaces_.size());
        if (fresh) {
            ShapeList shapes;
            for (auto [r, i] : chosen) {
                const ShapeList &s = footprints_[r][i].shapes;
                shapes.insert(shapes.end(), s.begin(), s.end());
            }
            surfaces_.emplace_back(std::move(shapes));
        }
        levels_.emplace_back(level, it->second);
    }

    const std::vector<std::vector<FootprintItem>> &footprints_;
    std::vector<std::pair<double, std::size_t>> levels_;
    std::map<std::vector<std::pair<std::size_t, std::size_t>>, std::size_t> by_selection_;
    std::deque<LevelSurface> surfaces_; // entries stay put while others are added
};

// [SECTION] Placement

// The height of the strip just inside the road's edge on the side of `sign`.
double edge_strip_height(const std::vector<Strip> &strips, double sign) {
    if (strips.empty())
        return 0;
    double w = strips_width(strips);
    double t = (w / 2 - kEdgeInside) * sign;
    double left = -w / 2;
    for (const Strip &s : strips) {
        double right = left + s.width;
        if (left <= t && t <= right)
            return s.height;
        left = right;
    }
    return t < 0 ? strips.front().height : strips.back().height;
}

struct Placer {
    DrivingSurfaces surfaces;
    PropPlacement out;

    // Past the cap a prop is only counted.
    void add(const PlacedProp &p) {
        if (out.props.size() < max_roadside_props)
            out.props.push_back(p);
        else
            ++out.left_out;
    }

    void place_piece(const Polyline &road, const ProfilePiece &piece) {
        const Profile &cs = *piece.cross_section;
        const double w = strips_width(cs.strips);
        const double h0 = piece.start_height, h1 = piece.end_height;
        const bool level = std::abs(h1 - h0) <= kEps;
        const double s_level = std::abs(h0) <= std::abs(h1) ? h0 : h1;
        const bool on_road = level && !std::holds_alternative<level::Ground>(cs.level);
        LevelSurface &driving = surfaces.at_level(s_level);

        for (std::size_t k = 0; k < cs.props.size(); ++k) {
            const RoadsideProp &prop = cs.props[k];
            const double sign = prop.side == Side::Right ? 1 : -1;
            // a spacing below the minimum, NaN included, is the minimum
            const double d = prop.spacing > kMinSpacing ? prop.spacing : kMinSpacing;
            std::vector<Vec2> line =
                offset_polyline(piece.path, (prop.inset + w / 2) * sign, false);
            if (line.size() < 2)
                continue;
            const double total = std::max(path_length(line), kEps);
            if (!std::isfinite(total))
                continue; // an inset past any plan
            const double o = edge_strip_height(cs.strips, sign);

            std::uint64_t station = 0;
            double arc = 0;
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                Vec2 seg = line[i + 1] - line[i];
                double m = length(seg);
                double end = arc + m;
                if (m < kEps) {
                    arc = end;
                    continue;
                }
                Vec2 u = seg * (1 / m);
                for (;; ++station) {
                    // counted, not summed, so that long lines keep their stations exact
                    double s = (static_cast<double>(station) + 0.5) * d;
                    if (!(s <= total && s <= end))
                        break;
                    double g = level ? h0 : h0 + std::clamp(s / total, 0.0, 1.0) * (h1 - h0);
                    if (g < kSunk)
                        continue;
                    Vec2 p = line[i] + u * (s - arc);
                    if (driving.contains(p))
                        continue;
                    add({p.x,
                         p.y,
                         {u.y * sign, -u.x * sign},
                         g + o,
                         road.id,
                         k,
                         piece.first_segment,
                         piece.last_segment,
                         prop.kind,
                         on_road});
                }
                arc = end;
            }
        }
    }
};

} // namespace

PropPlacement place_roadside_props(const MapDoc &doc,
                                   const std::vector<std::vector<FootprintItem>> &footprints) {
    Placer placer{DrivingSurfaces(footprints), {}};
    for (const Polyline &road : doc.polylines) {
        VerticalProfile profile = road_vertical_profile(road);
        for (const ProfilePiece &piece : split_spans_at_grade_breaks(road, profile)) {
            if (piece.cross_section && !piece.cross_section->props.empty())
                placer.place_piece(road, piece);
        }
    }
    return std::move(placer.out);
}

// [SECTION] Shapes

namespace {

// Eight side triangles of a cone over P from radius r at height b up to the apex at a; no base.
void push_cone(MeshPart &part, Vec2 p, double r, double b, double a) {
    constexpr int kSides = 8;
    const double k = r / std::max(a - b, 0.001), q = std::sqrt(k * k + 1);
    auto rim = [&](int i) {
        double alpha = i * 2 * std::numbers::pi / kSides;
        return Vec3f{static_cast<float>(p.x + r * std::cos(alpha)), static_cast<float>(b),
                     static_cast<float>(p.y + r * std::sin(alpha))};
    };
    Vec3f apex{static_cast<float>(p.x), static_cast<float>(a), static_cast<float>(p.y)};
    for (int i = 0; i < kSides; ++i) {
        double m = (i + 0.5) * 2 * std::numbers::pi / kSides;
        push_triangle(part, rim(i), rim(i + 1), apex,
                      {static_cast<float>(std::cos(m) / q), static_cast<float>(k / q),
                       static_cast<float>(std::sin(m) / q)});
    }
}

bool finite_in_mesh(const PlacedProp &p) {
    // the tallest prop reaches 6 m over its base; beyond float range nothing can be drawn
    auto fits = [](double v) { return std::isfinite(static_cast<float>(v)); };
    return fits(p.x) && fits(p.y) && fits(p.base_height + 6) && std::isfinite(p.facing.x) &&
           std::isfinite(p.facing.y);
}

// Room for every triangle up front: the shapes are a few fixed solids per prop.
void reserve_for(std::vector<MeshPart> &parts, const std::vector<PlacedProp> &props) {
    std::size_t lamps = 0, trees = 0;
    for (const PlacedProp &p : props) {
        lamps += p.kind == PropKind::Lamp;
        trees += p.kind == PropKind::Tree;
    }
    std::size_t bollards = props.size() - lamps - trees;
    auto room = [&](SurfaceKind kind, std::size_t triangles) {
        MeshPart &m = parts[static_cast<std::size_t>(kind)];
        m.positions.reserve(3 * triangles);
        m.normals.reserve(3 * triangles);
        m.uvs.reserve(3 * triangles);
        m.indices.reserve(3 * triangles);
    };
    room(SurfaceKind::Metal, lamps * (18 + 12));
    room(SurfaceKind::LampLight, lamps * 12);
    room(SurfaceKind::Trunk, trees * 18);
    room(SurfaceKind::Leaves, trees * 16);
    room(SurfaceKind::Concrete, bollards * 24);
}

} // namespace

std::vector<MeshBucket> street_prop_shapes(const std::vector<PlacedProp> &props) {
    std::vector<MeshPart> parts(surface_kind_count);
    auto part = [&](SurfaceKind kind) -> MeshPart & {
        return parts[static_cast<std::size_t>(kind)];
    };
    reserve_for(parts, props);
    for (const PlacedProp &prop : props) {
        if (!finite_in_mesh(prop))
            continue;
        const Vec2 p{prop.x, prop.y}, f = prop.facing;
        const float c = static_cast<float>(prop.base_height);
        const Vec2f dir{static_cast<float>(f.x), static_cast<float>(f.y)};
        auto at = [&](Vec2 q, float h) {
            return Vec3f{static_cast<float>(q.x), h, static_cast<float>(q.y)};
        };
        switch (prop.kind) {
        case PropKind::Lamp:
            push_cylinder(part(SurfaceKind::Metal), p, 0.08f, c, c + 6, 6);
            push_box(part(SurfaceKind::Metal), at(p + f * 0.9, c + 5.95f), {0.9f, 0.04f, 0.04f},
                     dir);
            push_box(part(SurfaceKind::LampLight), at(p + f * 1.7, c + 5.9f), {0.35f, 0.06f, 0.15f},
                     dir);
            break;
        case PropKind::Tree:
            push_cylinder(part(SurfaceKind::Trunk), p, 0.18f, c, c + 2.4f, 6);
            push_cone(part(SurfaceKind::Leaves), p, 1.6, c + 1.6f, c + 4.2f);
            push_cone(part(SurfaceKind::Leaves), p, 1.2, c + 3.3f, c + 5.6f);
            break;
        default:
            push_cylinder(part(SurfaceKind::Concrete), p, 0.12f, c, c + 0.9f, 8);
            break;
        }
    }
    std::vector<std::pair<SurfaceKind, MeshPart>> pairs;
    for (std::size_t k = 0; k < surface_kind_count; ++k)
        pairs.emplace_back(static_cast<SurfaceKind>(k), std::move(parts[k]));
    return kind_parts_to_buckets(std::move(pairs));
}

} // namespace velbase::geom
