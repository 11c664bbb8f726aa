// Roof faces, their meshes with underside and eave walls, parapets and plan lines.
#include "velbase/generate/buildings/roof.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velbase/generate/buildings/walls.h"
#include "velbase/generate/roads/elevation.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// The pitch is held between these, in degrees.
constexpr double kLeastPitch = 1;
constexpr double kMostPitch = 70;
constexpr double kLeastOverhang = 1e-6;
// Half size of the half-plane quads a gable side is cut from.
constexpr double kHalfPlane = 1e5;
// Margin round the hull for the hip regions.
constexpr double kHipMargin = 10;
// A flat roof with overhang is a slab top this high.
constexpr double kFlatTop = 0.02;
// Thickness of the roof and of a parapet.
constexpr double kThickness = 0.15;
constexpr double kVertexTol = 1e-6;
constexpr double kShortestParapet = 0.05;
constexpr double kOnExcluded = 0.06;

double slope_of(const Roof &roof) {
    double pitch = std::isfinite(roof.pitch) ? roof.pitch : 30; // NaN: the default pitch
    return std::tan(std::clamp(pitch, kLeastPitch, kMostPitch) * std::numbers::pi / 180);
}

double face_height(const RoofFace &f, Vec2 p) {
    return f.c + f.a * p.x + f.b * p.y;
}

// The part of the polygon where value(p) >= 0.
template <class F> Contour clip_half_plane(const Contour &poly, F value) {
    Contour out;
    std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 p = poly[i], q = poly[(i + 1) % n];
        double vp = value(p), vq = value(q);
        if (vp >= 0) {
            out.push_back(p);
        }
        if ((vp >= 0) != (vq >= 0)) {
            double t = vp / (vp - vq);
            out.push_back(p + (q - p) * t);
        }
    }
    return out;
}

// Counterclockwise hull by the monotone chain; collinear points dropped.
Contour convex_hull(Contour pts) {
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) {
        return total_less(a.x, b.x) || (a.x == b.x && total_less(a.y, b.y));
    });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) {
        return {};
    }
    auto turn = [](Vec2 o, Vec2 a, Vec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    Contour hull(2 * pts.size());
    std::size_t k = 0;
    for (Vec2 p : pts) {
        while (k >= 2 && !(turn(hull[k - 2], hull[k - 1], p) > 0)) {
            --k;
        }
        hull[k++] = p;
    }
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        Vec2 p = pts[i];
        while (k >= lower && !(turn(hull[k - 2], hull[k - 1], p) > 0)) {
            --k;
        }
        hull[k++] = p;
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return hull.size() >= 3 ? hull : Contour{};
}

std::vector<RoofFace> gable_faces(const Contour &contour, const Contour &eave, double slope,
                                  bool turned) {
    Vec2 d{1, 0};
    double longest = -1;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        Vec2 e = contour[(i + 1) % contour.size()] - contour[i];
        double l = std::hypot(e.x, e.y);
        if (l > longest) {
            longest = l;
            d = l > 0 ? e * (1 / l) : Vec2{1, 0};
        }
    }
    if (turned) {
        d = {-d.y, d.x};
    }
    Vec2 n{-d.y, d.x};
    double lo = INFINITY, hi = -INFINITY;
    for (Vec2 p : eave) {
        lo = std::min(lo, dot(n, p));
        hi = std::max(hi, dot(n, p));
    }
    double x = (lo + hi) / 2, half = (hi - lo) / 2;
    Vec2 r = n * x, far_d = d * kHalfPlane, far_n = n * kHalfPlane;
    std::vector<RoofFace> faces;
    ShapeList eave_list{Shape{eave}};
    ShapeList one{Shape{{r - far_d, r + far_d, r + far_d + far_n, r - far_d + far_n}}};
    for (Shape &s : intersect_shapes(eave_list, one)) {
        faces.push_back({std::move(s), slope * (half + x), slope * d.y, -slope * d.x});
    }
    ShapeList two{Shape{{r - far_d, r + far_d, r + far_d - far_n, r - far_d - far_n}}};
    for (Shape &s : intersect_shapes(eave_list, two)) {
        faces.push_back({std::move(s), slope * (half - x), -slope * d.y, slope * d.x});
    }
    return faces;
}

std::vector<RoofFace> hip_faces(const Contour &eave, double slope) {
    Contour hull = convex_hull(eave);
    if (hull.size() < 3) {
        return {};
    }
    std::vector<EdgePlane> planes = roof_edge_planes(hull);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Vec2 p : hull) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    Contour start{{x0 - kHipMargin, y0 - kHipMargin},
                  {x1 + kHipMargin, y0 - kHipMargin},
                  {x1 + kHipMargin, y1 + kHipMargin},
                  {x0 - kHipMargin, y1 + kHipMargin}};
    ShapeList eave_list{Shape{eave}};
    std::vector<RoofFace> faces;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        Contour region = start;
        for (std::size_t j = 0; j < planes.size() && region.size() >= 3; ++j) {
            if (j == i) {
                continue;
            }
            Vec2 dn = planes[j].normal - planes[i].normal;
            double doff = planes[j].offset - planes[i].offset;
            region = clip_half_plane(region, [&](Vec2 p) { return dot(dn, p) - doff; });
        }
        if (region.size() < 3) {
            continue;
        }
        for (Shape &s : intersect_shapes(eave_list, ShapeList{Shape{region}})) {
            faces.push_back({std::move(s), -slope * planes[i].offset, slope * planes[i].normal.x,
                             slope * planes[i].normal.y});
        }
    }
    return faces;
}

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

} // namespace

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

std::vector<EdgePlane> roof_edge_planes(const Contour &contour) {
    std::vector<EdgePlane> planes;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        Vec2 a = contour[i], d = contour[(i + 1) % contour.size()] - a;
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
    bool flat = roof.shape == RoofShape::Flat;
    if (flat && !(roof.overhang >= kLeastOverhang && std::isfinite(roof.overhang))) {
        return std::nullopt;
    }
    if (contour.size() < 3 || !contour_finite(contour) || !std::isfinite(base)) {
        return std::pair<MeshPart, MeshPart>{};
    }
    Contour eave = offset_roof_outline(contour, roof.overhang);
    std::vector<RoofFace> faces = flat ? std::vector<RoofFace>{{Shape{eave}, kFlatTop, 0, 0}}
                                       : solve_roof(contour, roof, cap);
    MeshPart surface, underside;
    for (const RoofFace &f : faces) {
        RoofFacetPlane plane{{}, f.c, f.a, f.b};
        MeshPart top = field_caps(ShapeList{f.shape}, plane_height_offset(plane, base));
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
    double foot = base - kThickness;
    for (std::size_t i = 0; i < eave.size(); ++i) {
        Vec2 p = eave[i], q = eave[(i + 1) % eave.size()], d = q - p;
        double l = std::hypot(d.x, d.y);
        if (!(l >= 1e-9)) {
            continue;
        }
        std::vector<double> ts{0, 1};
        if (roof.shape == RoofShape::Gable) {
            for (const RoofFace &f : faces) {
                for (const Ring &ring : f.shape) {
                    for (Vec2 v : ring) {
                        SegmentProjection pr = project_onto_segment(v, p, q);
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
            if (kept.empty() || t - kept.back() >= 1e-9) {
                kept.push_back(t);
            }
        }
        Vec3f normal{static_cast<float>(d.y / l), 0, static_cast<float>(-d.x / l)};
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            Vec2 p0 = p + d * kept[k], p1 = p + d * kept[k + 1];
            std::optional<double> h0 = flat ? kFlatTop : height_at_end(faces, p0);
            std::optional<double> h1 = flat ? kFlatTop : height_at_end(faces, p1);
            if (!h0 || !h1) {
                continue;
            }
            push_face_triangle(underside, at3(p0, foot), at3(p1, foot), at3(p1, base + *h1),
                               normal);
            push_face_triangle(underside, at3(p0, foot), at3(p1, base + *h1), at3(p0, base + *h0),
                               normal);
        }
    }
    return std::pair{std::move(surface), std::move(underside)};
}

void build_parapet(MeshPart &part, const ShapeList &shapes, const ShapeList &excluded, double base,
                   double height) {
    if (!std::isfinite(base) || !std::isfinite(height)) {
        return;
    }
    std::vector<std::pair<Vec2, Vec2>> segments;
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
                bool covered = std::any_of(segments.begin(), segments.end(), [&](const auto &seg) {
                    return near(mid, seg) && near(p, seg) && near(q, seg);
                });
                if (!covered) {
                    auto top = static_cast<float>(base + height);
                    MeshPart wall;
                    push_wall_slab(wall, p, q, {-d.y / l, d.x / l}, kThickness,
                                   static_cast<float>(base), top, top);
                    append_sound(part, std::move(wall));
                }
            }
        }
    }
}

std::vector<Contour> roof_plan_lines(const Building &b) {
    std::optional<Contour> ring = clean_polygon(b.points);
    if (!ring) {
        return {};
    }
    std::vector<Contour> lines;
    for (const RoofFace &f : solve_roof(*ring, b.roof, std::nullopt)) {
        for (const Ring &r : f.shape) {
            lines.push_back(r);
        }
    }
    return lines;
}

} // namespace velbase::geom
