// Roof faces, their meshes with underside and eave walls, parapets and plan lines.
#include "velbase/generate/buildings/roof.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/skeleton.h"
#include "velbase/generate/buildings/walls.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// The pitch is held between these, in degrees.
constexpr double kLeastPitch = 1;
constexpr double kMostPitch = 70;
// An overhang below this counts as none: the outline and the holes stay as they are, and a flat
// roof gets no mesh.
constexpr double kLeastOverhang = 1e-6;
// The half-plane quads a gable side is cut from reach this far past the eave's box, so that
// they hold the whole eave wherever the building stands.
constexpr double kHalfPlaneMargin = 10;
// An eave whose area is within this share of its hull's is convex: the skeleton's regions are
// then the faces as they are.
constexpr double kConvexShare = 1e-9;
// A hip region of less area than this has no face.
constexpr double kLeastFaceArea = 1e-9;
// The regions are cut from the eave in groups of at most this many, each from the part of the
// eave under their box, so that no region is cut from the whole of a detailed eave.
constexpr std::size_t kRegionsPerCut = 16;
// A flat roof with overhang is a slab top this high.
constexpr double kFlatTop = 0.02;
// Thickness of the roof and of a parapet.
constexpr double kThickness = 0.15;
// How far a point may lie from a face's outline, or outside its box, and still belong to it.
constexpr double kVertexTol = 1e-6;
// Outline edges shorter than this, or with a NaN length, get no parapet.
constexpr double kShortestParapet = 0.05;
// An edge counts as lying on an excluded outline when its ends and middle are within this distance
// of it.
constexpr double kOnExcluded = 0.06;

// Gives the rise per unit of plan distance: 30 degrees gives about 0.577 and 45 gives 1. An
// infinite pitch takes the default as well. Holding the pitch under 90 keeps the tangent finite,
// about 2.75 at the upper limit.
double slope_of(const Roof &roof) {
    double pitch = std::isfinite(roof.pitch) ? roof.pitch : 30; // NaN: the default pitch
    return std::tan(std::clamp(pitch, kLeastPitch, kMostPitch) * std::numbers::pi / 180);
}

// The height above the roof's base, not above the ground. The plane is written in plan
// coordinates, so pieces cut from a face keep the same c, a and b.
double face_height(const RoofFace &f, Vec2 p) {
    return f.c + f.a * p.x + f.b * p.y;
}

// Counterclockwise hull by the monotone chain; collinear points dropped.
Contour convex_hull(Contour pts) {
    // Sorting by x and then y puts equal points next to each other, which unique needs, and gives
    // the chain its sweep order.
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) {
        return total_less(a.x, b.x) || (a.x == b.x && total_less(a.y, b.y));
    });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) {
        return {};
    }
    // Positive when o, a, b turn left. Points are popped unless the turn is strictly left, which
    // is what drops collinear ones.
    auto turn = [](Vec2 o, Vec2 a, Vec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Each of the two passes pushes a point at most once, so twice the count is room enough.
    Contour hull(2 * pts.size());
    std::size_t k = 0;
    for (Vec2 p : pts) {
        while (k >= 2 && !(turn(hull[k - 2], hull[k - 1], p) > 0)) {
            --k;
        }
        hull[k++] = p;
    }
    // The way back starts from the last but one point, as the last already ends the lower chain.
    // The bound `lower` keeps this pass from popping that chain. It finishes by pushing the first
    // point again, hence the k - 1 below.
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        Vec2 p = pts[i];
        while (k >= lower && !(turn(hull[k - 2], hull[k - 1], p) > 0)) {
            --k;
        }
        hull[k++] = p;
    }
    hull.resize(k > 0 ? k - 1 : 0);
    // Points that all lie on one line leave only two here and give no hull.
    return hull.size() >= 3 ? hull : Contour{};
}

// The ridge runs along the contour's longest edge, or across it when turned, through the middle of
// the eave's extent. Each side falls from there to height 0 at the eave's outermost line. For an
// eave spanning y = 0 to 6 with the ridge along x and a slope of 0.5, half is 3, the ridge stands
// at 1.5 and the first plane is 3 - 0.5y.
std::vector<RoofFace> gable_faces(const Contour &contour, const Contour &eave, double slope,
                                  bool turned) {
    Vec2 d{1, 0};
    double longest = -1;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        Vec2 e = contour[(i + 1) % contour.size()] - contour[i];
        double l = std::hypot(e.x, e.y);
        // The strict comparison lets the first of equally long edges decide, so a square's ridge
        // follows its first edge.
        if (l > longest) {
            longest = l;
            d = l > 0 ? e * (1 / l) : Vec2{1, 0};
        }
    }
    if (turned) {
        d = {-d.y, d.x};
    }
    Vec2 n{-d.y, d.x};
    double lo = INFINITY, hi = -INFINITY, along_lo = INFINITY, along_hi = -INFINITY;
    for (Vec2 p : eave) {
        lo = std::min(lo, dot(n, p));
        hi = std::max(hi, dot(n, p));
        along_lo = std::min(along_lo, dot(d, p));
        along_hi = std::max(along_hi, dot(d, p));
    }
    double x = (lo + hi) / 2, half = (hi - lo) / 2;
    // A point on the ridge line, at the middle of the eave's length. As n and d are perpendicular
    // unit vectors, its plan position is simply the sum of its two measures along them.
    Vec2 r = n * x + d * ((along_lo + along_hi) / 2);
    Vec2 far_d = d * ((along_hi - along_lo) / 2 + kHalfPlaneMargin);
    Vec2 far_n = n * (half + kHalfPlaneMargin);
    std::vector<RoofFace> faces;
    ShapeList eave_list{Shape{eave}};
    ShapeList one{Shape{{r - far_d, r + far_d, r + far_d + far_n, r - far_d + far_n}}};
    // An eave with notches can fall into several shapes on one side; all of them take that side's
    // plane.
    for (Shape &s : intersect_shapes(eave_list, one)) {
        faces.push_back({std::move(s), slope * (half + x), slope * d.y, -slope * d.x});
    }
    ShapeList two{Shape{{r - far_d, r + far_d, r + far_d - far_n, r - far_d - far_n}}};
    for (Shape &s : intersect_shapes(eave_list, two)) {
        faces.push_back({std::move(s), slope * (half - x), -slope * d.y, slope * d.x});
    }
    return faces;
}

PlaneBox contour_box(const Contour &c) {
    PlaneBox b;
    for (Vec2 p : c) {
        b.add(p);
    }
    return b;
}

Contour box_ring(const PlaneBox &b) {
    return {{b.lo.x, b.lo.y}, {b.hi.x, b.lo.y}, {b.hi.x, b.hi.y}, {b.lo.x, b.hi.y}};
}

PlaneBox joined(PlaneBox a, const PlaneBox &b) {
    a.add(b);
    return a;
}

// Cuts each region from the part of the eave under the group's box, halving the group along
// its longer side until it is small: every cut then works on a piece of the eave near it.
void cut_regions(const ShapeList &eave, const std::vector<Contour> &regions,
                 const std::vector<PlaneBox> &boxes, std::vector<std::size_t> group,
                 std::vector<std::vector<Shape>> &out) {
    if (eave.empty() || group.empty()) {
        return;
    }
    // Results are filed under the region's own number, so the order in which groups are split does
    // not matter and the caller can still pair each piece with its plane.
    if (group.size() <= kRegionsPerCut) {
        for (std::size_t i : group) {
            for (Shape &s : intersect_shapes(eave, ShapeList{Shape{regions[i]}})) {
                out[i].push_back(std::move(s));
            }
        }
        return;
    }
    PlaneBox all = boxes[group.front()];
    for (std::size_t i : group) {
        all = joined(all, boxes[i]);
    }
    bool across_x = all.hi.x - all.lo.x >= all.hi.y - all.lo.y;
    // Twice the box's centre, which orders the boxes just as well.
    auto centre = [&](std::size_t i) {
        return across_x ? boxes[i].lo.x + boxes[i].hi.x : boxes[i].lo.y + boxes[i].hi.y;
    };
    auto middle = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
    // Only the split at the middle matters, not a full sort. Ties are broken by index so the split
    // is the same on each run. A group of 40 becomes 20 and 20, then four of 10, which are cut
    // directly.
    std::nth_element(group.begin(), middle, group.end(), [&](std::size_t a, std::size_t b) {
        return total_less(centre(a), centre(b)) || (centre(a) == centre(b) && a < b);
    });
    for (std::vector<std::size_t> half : {std::vector<std::size_t>(group.begin(), middle),
                                          std::vector<std::size_t>(middle, group.end())}) {
        if (half.empty()) {
            continue;
        }
        PlaneBox box = boxes[half.front()];
        for (std::size_t i : half) {
            box = joined(box, boxes[i]);
        }
        // The eave is narrowed to the half's box before going deeper. Nothing is lost, since every
        // region of the half lies inside that box.
        cut_regions(intersect_shapes(eave, ShapeList{Shape{box_ring(box)}}), regions, boxes,
                    std::move(half), out);
    }
}

// One plane per hull edge over the skeleton region where that edge's line is the nearest,
// cut to the eave.
std::vector<RoofFace> hip_faces(const Contour &eave, double slope) {
    // Hull edge, plane, region and piece list share one index, and that pairing has to survive
    // every step. A face's height is the slope times the distance from its hull edge: 3 in from
    // the edge at slope 0.5 gives 1.5. Where the eave is notched its edge lies inside the hull, so
    // the roof stands above the base there and the eave walls fill the difference.
    Contour hull = convex_hull(eave);
    if (hull.size() < 3) {
        return {};
    }
    std::vector<EdgePlane> planes = roof_edge_planes(hull);
    std::vector<Contour> regions = convex_skeleton_faces(hull);
    double hull_area = signed_area(hull);
    // For a hull of area 100 the two may differ by 1e-7. The eave's sign is dropped because only
    // the size is compared.
    bool convex = std::abs(std::abs(signed_area(eave)) - hull_area) <= kConvexShare * hull_area;
    std::vector<std::vector<Shape>> pieces(regions.size());
    std::vector<std::size_t> group;
    std::vector<PlaneBox> boxes(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The negated test also catches a NaN area. A skipped region keeps its empty piece list,
        // so the later ones do not slip to another plane.
        if (regions[i].size() < 3 || !(signed_area(regions[i]) > kLeastFaceArea)) {
            continue;
        }
        if (convex) {
            pieces[i].push_back(Shape{regions[i]});
        } else {
            boxes[i] = contour_box(regions[i]);
            group.push_back(i);
        }
    }
    if (!convex) {
        cut_regions(ShapeList{Shape{eave}}, regions, boxes, std::move(group), pieces);
    }
    std::vector<RoofFace> faces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (Shape &s : pieces[i]) {
            // The normal points inward and the offset is its product with a point of the edge, so
            // this plane is zero along the edge and rises towards the inside.
            faces.push_back({std::move(s), -slope * planes[i].offset, slope * planes[i].normal.x,
                             slope * planes[i].normal.y});
        }
    }
    return faces;
}

// The faces' boxes in a grid, for the height of a hip roof at an eave point: the lowest plane
// among the faces whose box holds the point, since a hip roof is the lowest of its planes.
class FaceGrid {
  public:
    // Each face is entered in every cell its box touches, so a lookup reads a single cell. With
    // about as many cells as faces (10 faces give a grid of 4 by 4) the lists stay short when the
    // faces are spread out.
    explicit FaceGrid(const std::vector<RoofFace> &faces) : faces_(faces) {
        if (faces.empty()) {
            return;
        }
        box_ = contour_box(faces.front().shape.front());
        // The first ring is the outer contour and bounds the holes, so it is enough for the box.
        for (const RoofFace &f : faces) {
            boxes_.push_back(contour_box(f.shape.front()));
            box_ = joined(box_, boxes_.back());
        }
        side_ = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(faces.size()))));
        cells_.resize(side_ * side_);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            auto [x0, y0] = cell_of(boxes_[i].lo);
            auto [x1, y1] = cell_of(boxes_[i].hi);
            for (std::size_t y = y0; y <= y1; ++y) {
                for (std::size_t x = x0; x <= x1; ++x) {
                    cells_[y * side_ + x].push_back(i);
                }
            }
        }
    }

    // Boxes overlap, so a face may be tried that does not lie under p. Its plane is higher there
    // than the right one, and the minimum drops it. Without a face near p there is no height, and
    // the caller leaves that piece of wall out.
    std::optional<double> height(Vec2 p) const {
        if (cells_.empty()) {
            return std::nullopt;
        }
        auto [x, y] = cell_of(p);
        std::optional<double> best;
        for (std::size_t i : cells_[y * side_ + x]) {
            const PlaneBox &b = boxes_[i];
            if (p.x < b.lo.x - kVertexTol || p.x > b.hi.x + kVertexTol ||
                p.y < b.lo.y - kVertexTol || p.y > b.hi.y + kVertexTol) {
                continue;
            }
            double h = face_height(faces_[i], p);
            best = best ? std::min(*best, h) : h;
        }
        return best;
    }

  private:
    std::pair<std::size_t, std::size_t> cell_of(Vec2 p) const {
        // Points outside the box are clamped to the border cells. The far edge gives f = 1 and so
        // the index side_, which the minimum brings back to the last cell. A box without extent
        // uses cell 0.
        auto along = [&](double v, double lo, double hi) {
            double f = hi > lo ? (v - lo) / (hi - lo) : 0;
            double c = std::floor(std::clamp(f, 0.0, 1.0) * static_cast<double>(side_));
            return std::min(side_ - 1, static_cast<std::size_t>(c));
        };
        return {along(p.x, box_.lo.x, box_.hi.x), along(p.y, box_.lo.y, box_.hi.y)};
    }

    // The cells hold indices into this list and into boxes_, so the faces must stay unchanged
    // while the grid is used.
    const std::vector<RoofFace> &faces_;
    std::vector<PlaneBox> boxes_;
    PlaneBox box_;
    std::size_t side_ = 0;
    std::vector<std::vector<std::size_t>> cells_;
};

// Whether the face's contours pass through p: a vertex or an edge within the tolerance.
bool face_passes(const RoofFace &f, Vec2 p) {
    for (const Ring &ring : f.shape) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            Vec2 v = ring[i];
            if (std::abs(v.x - p.x) <= kVertexTol && std::abs(v.y - p.y) <= kVertexTol) {
                return true;
            }
            if (project_onto_segment(p, v, ring[(i + 1) % ring.size()]).dist <= kVertexTol) {
                return true;
            }
        }
    }
    return false;
}

// Used for gables. At the end of the ridge both faces pass through p and agree up to rounding, so
// taking the larger is enough. No height comes back when no face touches p.
std::optional<double> height_at_end(const std::vector<RoofFace> &faces, Vec2 p) {
    std::optional<double> best;
    for (const RoofFace &f : faces) {
        if (face_passes(f, p)) {
            double h = face_height(f, p);
            best = best ? std::max(*best, h) : h;
        }
    }
    return best;
}

bool contour_finite(const Contour &c) {
    return std::all_of(c.begin(), c.end(),
                       [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// The walls that close the roof along one eave ring, from 0.15 below the base up to the faces;
// the material lies on the ring's left.
void build_eave_walls(MeshPart &underside, const Contour &ring, const std::vector<RoofFace> &faces,
                      const FaceGrid &grid, RoofShape shape, double base, double foot) {
    bool flat = shape == RoofShape::Flat;
    // Heights are above the base. The hip's lookup goes through the grid, while a gable asks each
    // face whether its outline passes the point.
    auto height_at = [&](Vec2 p) -> std::optional<double> {
        if (flat) {
            return kFlatTop;
        }
        return shape == RoofShape::Hip ? grid.height(p) : height_at_end(faces, p);
    };
    for (std::size_t i = 0; i < ring.size(); ++i) {
        Vec2 p = ring[i], q = ring[(i + 1) % ring.size()], d = q - p;
        double l = std::hypot(d.x, d.y);
        // An edge without length has no normal; the negated test skips a NaN length too.
        if (!(l >= 1e-9)) {
            continue;
        }
        std::vector<double> ts{0, 1};
        // A gable's end wall peaks where the ridge meets the eave, partway along one edge.
        // Splitting the edge at the face corners on it puts a wall joint there, say at t = 0.5.
        // Without it the top would run straight from corner to corner and leave the triangle under
        // the ridge open.
        if (shape == RoofShape::Gable) {
            for (const RoofFace &f : faces) {
                for (const Ring &r : f.shape) {
                    for (Vec2 v : r) {
                        SegmentProjection pr = project_onto_segment(v, p, q);
                        // Corners at the edge's own ends are left out, as 0 and 1 are already in
                        // the list.
                        if (pr.dist <= kVertexTol && pr.t > 1e-6 && pr.t < 0.999999) {
                            ts.push_back(pr.t);
                        }
                    }
                }
            }
        }
        std::sort(ts.begin(), ts.end(), total_less);
        std::vector<double> kept;
        for (double t : ts) {
            // Both faces report the shared ridge end, so the same t arrives twice and would give a
            // piece of no width.
            if (kept.empty() || t - kept.back() >= 1e-9) {
                kept.push_back(t);
            }
        }
        // The edge's right side, which faces outward as the material is on the left. Plan y is the
        // third component in the scene.
        Vec3f normal{static_cast<float>(d.y / l), 0, static_cast<float>(-d.x / l)};
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            Vec2 p0 = p + d * kept[k], p1 = p + d * kept[k + 1];
            std::optional<double> h0 = height_at(p0);
            std::optional<double> h1 = height_at(p1);
            if (!h0 || !h1) {
                continue;
            }
            push_face_triangle(underside, at3(p0, foot), at3(p1, foot), at3(p1, base + *h1),
                               normal);
            push_face_triangle(underside, at3(p0, foot), at3(p1, base + *h1), at3(p0, base + *h0),
                               normal);
        }
    }
}

// The holes of a ring footprint as counterclockwise one-contour shapes, narrowed by the
// overhang; a hole the overhang closes is gone.
ShapeList eave_holes(const Shape &footprint, double overhang) {
    // A negative, NaN or infinite overhang is treated as none.
    double o = overhang > 0 && std::isfinite(overhang) ? overhang : 0;
    ShapeList holes;
    // The first contour is the outer outline, so the holes start at 1.
    for (std::size_t k = 1; k < footprint.size(); ++k) {
        Contour h = footprint[k];
        if (h.size() < 3 || !contour_finite(h)) {
            continue;
        }
        // The turn comes before the offset, because a positive offset narrows a counterclockwise
        // contour and the area test below expects positive areas.
        if (signed_area(h) < 0) {
            std::reverse(h.begin(), h.end());
        }
        if (o >= kLeastOverhang) {
            Contour narrowed = offset_polyline(h, o, true);
            double a = narrowed.size() > 2 ? signed_area(narrowed) : 0;
            // The narrowed hole is kept only if its area is positive and smaller than before: a
            // hole of 4 by 3 narrowed by 0.5 to 3 by 2 goes from 12 to 6 and stays.
            if (!(a > 0 && a < signed_area(h))) {
                continue;
            }
            h = std::move(narrowed);
        }
        holes.push_back({std::move(h)});
    }
    return holes;
}

} // namespace

// Expects a counterclockwise contour, which a negative offset widens. The result is used only when
// its area has grown; otherwise the roof ends at the outline itself, without an overhang.
Contour offset_roof_outline(const Contour &contour, double overhang) {
    double o = overhang > 0 && std::isfinite(overhang) ? overhang : 0;
    if (o < kLeastOverhang) {
        return contour;
    }
    Contour r = offset_polyline(contour, -o, true);
    if (r.size() > 2 && signed_area(r) > signed_area(contour)) {
        return r;
    }
    return contour;
}

// One plane per edge, in the contour's order. The normal is the edge's left, inward for a
// counterclockwise contour, so dot(normal, p) - offset is the distance of p inside that edge.
std::vector<EdgePlane> roof_edge_planes(const Contour &contour) {
    std::vector<EdgePlane> planes;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        Vec2 a = contour[i], d = contour[(i + 1) % contour.size()] - a;
        // The lower bound avoids dividing by zero. An edge without length gets a zero normal but
        // keeps its entry, so the indices still match the edges.
        double l = std::max(std::hypot(d.x, d.y), 1e-12);
        Vec2 n{-d.y / l, d.x / l};
        planes.push_back({n, dot(n, a)});
    }
    return planes;
}

std::vector<RoofFace> solve_roof(const Contour &contour, const Roof &roof,
                                 std::optional<double> cap) {
    if (roof.shape == RoofShape::Flat || contour.size() < 3 || !contour_finite(contour)) {
        return {};
    }
    Contour eave = offset_roof_outline(contour, roof.overhang);
    double slope = slope_of(roof);
    std::vector<RoofFace> faces = roof.shape == RoofShape::Gable
                                      ? gable_faces(contour, eave, slope, roof.turned)
                                      : hip_faces(eave, slope);
    // The roof is made shallower rather than cut off. A plane is highest at a corner of its face,
    // so the corners give the largest height. Scaling c, a and b by the same factor leaves points
    // at height 0 where they are and keeps faces joined: with a largest height of 3 and a cap of
    // 2, a point at 1.5 comes down to 1.
    if (cap && std::isfinite(*cap)) {
        double largest = 0;
        for (const RoofFace &f : faces) {
            for (const Ring &ring : f.shape) {
                for (Vec2 p : ring) {
                    largest = std::max(largest, face_height(f, p));
                }
            }
        }
        if (*cap < largest && largest > 1e-9) {
            double k = *cap / largest;
            for (RoofFace &f : faces) {
                f.c *= k, f.a *= k, f.b *= k;
            }
        }
    }
    return faces;
}

std::optional<std::pair<MeshPart, MeshPart>> build_roof(const Contour &contour, const Roof &roof,
                                                        double base, std::optional<double> cap) {
    return build_roof(Shape{contour}, roof, base, cap);
}

std::optional<std::pair<MeshPart, MeshPart>> build_roof(const Shape &footprint, const Roof &roof,
                                                        double base, std::optional<double> cap) {
    bool flat = roof.shape == RoofShape::Flat;
    // No value means that this roof has no mesh of its own, whereas an unusable footprint or base
    // gives a pair of empty parts. Callers can tell the two apart.
    if (flat && !(roof.overhang >= kLeastOverhang && std::isfinite(roof.overhang))) {
        return std::nullopt;
    }
    if (footprint.empty()) {
        return std::pair<MeshPart, MeshPart>{};
    }
    const Contour &contour = footprint.front();
    if (contour.size() < 3 || !contour_finite(contour) || !std::isfinite(base)) {
        return std::pair<MeshPart, MeshPart>{};
    }
    Contour eave = offset_roof_outline(contour, roof.overhang);
    // the faces come from the outer contour; the holes are then cut out of them
    std::vector<Contour> edges{eave};
    ShapeList holes = eave_holes(footprint, roof.overhang);
    for (const Shape &h : holes) {
        // eave_holes gives counterclockwise contours. They are reversed here so that the roof lies
        // on the left of each ring, as build_eave_walls requires.
        edges.emplace_back(h.front().rbegin(), h.front().rend());
    }
    std::vector<RoofFace> faces = flat ? std::vector<RoofFace>{{Shape{eave}, kFlatTop, 0, 0}}
                                       : solve_roof(contour, roof, cap);
    // The cut comes after solving, so the planes and the cap's scaling are those of the whole
    // outline and a courtyard does not change the pitch. Each piece takes over its face's plane.
    if (!holes.empty()) {
        std::vector<RoofFace> cut;
        for (RoofFace &f : faces) {
            for (Shape &s : subtract_shapes(ShapeList{std::move(f.shape)}, holes)) {
                cut.push_back({std::move(s), f.c, f.a, f.b});
            }
        }
        faces = std::move(cut);
    }
    MeshPart surface, underside;
    for (const RoofFace &f : faces) {
        RoofFacetPlane plane{{}, f.c, f.a, f.b};
        MeshPart top = field_caps(ShapeList{f.shape}, plane_height_offset(plane, base));
        // The underside is the top moved straight down, so the thickness is measured vertically at
        // any pitch. Its normals are turned round and two corners of each triangle swapped, so
        // that it faces down.
        MeshPart below = top;
        for (Vec3f &p : below.positions) {
            p[1] -= static_cast<float>(kThickness);
        }
        for (Vec3f &n : below.normals) {
            n = {-n[0], -n[1], -n[2]};
        }
        for (std::size_t i = 0; i + 2 < below.indices.size(); i += 3) {
            std::swap(below.indices[i + 1], below.indices[i + 2]);
        }
        append_mesh(surface, std::move(top));
        append_mesh(underside, std::move(below));
    }
    if (faces.empty()) {
        return std::pair{std::move(surface), std::move(underside)};
    }
    // The level of the underside where a face is at height 0, so the walls meet it along the eave.
    double foot = base - kThickness;
    // the grid keeps a reference to its faces: both choices must outlive it, not a temporary
    const std::vector<RoofFace> no_faces;
    FaceGrid grid(roof.shape == RoofShape::Hip ? faces : no_faces);
    for (const Contour &ring : edges) {
        build_eave_walls(underside, ring, faces, grid, roof.shape, base, foot);
    }
    return std::pair{std::move(surface), std::move(underside)};
}

void build_parapet(MeshPart &part, const ShapeList &shapes, const ShapeList &excluded, double base,
                   double height) {
    if (!std::isfinite(base) || !std::isfinite(height)) {
        return;
    }
    std::vector<std::pair<Vec2, Vec2>> segments;
    // Every edge of the excluded shapes is gathered, those of their holes included.
    for (const Shape &s : excluded) {
        for (const Ring &ring : s) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                segments.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
            }
        }
    }
    auto near = [](Vec2 p, const std::pair<Vec2, Vec2> &seg) {
        return project_onto_segment(p, seg.first, seg.second).dist <= kOnExcluded;
    };
    for (const Shape &s : shapes) {
        for (const Ring &ring : s) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                Vec2 p = ring[i], q = ring[(i + 1) % ring.size()], d = q - p;
                double l = std::hypot(d.x, d.y);
                if (!(l >= kShortestParapet)) {
                    continue;
                }
                Vec2 mid = (p + q) * 0.5;
                // A single excluded edge has to be near both ends and the middle. Several that
                // cover the wall only between them do not count.
                bool covered = std::any_of(segments.begin(), segments.end(), [&](const auto &seg) {
                    return near(mid, seg) && near(p, seg) && near(q, seg);
                });
                if (!covered) {
                    auto top = static_cast<float>(base + height);
                    MeshPart wall;
                    // The direction is the edge's left normal, which points into the shape when
                    // its material lies on the left. Both ends get the same top, so the parapet is
                    // level.
                    push_wall_slab(wall, p, q, {-d.y / l, d.x / l}, kThickness,
                                   static_cast<float>(base), top, top);
                    append_sound(part, std::move(wall));
                }
            }
        }
    }
}

// Each footprint piece is solved on its own. No cap is needed, since it changes only heights and
// not the outlines drawn here. A ridge belongs to two faces and so appears in both of their rings;
// a flat roof gives no lines.
std::vector<Contour> roof_plan_lines(const Building &b) {
    std::vector<Contour> lines;
    for (const Contour &piece : footprint_pieces(b.points)) {
        for (const RoofFace &f : solve_roof(piece, b.roof, std::nullopt)) {
            for (const Ring &r : f.shape) {
                lines.push_back(r);
            }
        }
    }
    return lines;
}

} // namespace velbase::geom
