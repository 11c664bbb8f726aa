// Outline cleaning, areas and the entry points of the polygon operations, which run on Clipper's
// integer grid (velbase/geometry/grid.h), with the cuts and unions in velbase/geometry/overlay.cpp
// and our own stroker in velbase/geometry/stroker.cpp.
#include "velbase/geometry/mod.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "velbase/geometry/grid.h"
#include "velbase/geometry/overlay.h"
#include "velbase/geometry/stroker.h"
#include "velbase/geometry/util.h"

namespace velbase::geom {

namespace {

// Keeps a point unless it lies closer than `tol` to the last kept one.
std::vector<Vec2> drop_close(const std::vector<Vec2> &points, double tol) {
    std::vector<Vec2> kept;
    kept.reserve(points.size());
    for (const Vec2 &p : points) {
        if (kept.empty() || !(distance(kept.back(), p) < tol)) {
            kept.push_back(p);
        }
    }
    return kept;
}

} // namespace

double signed_area(const Contour &ring) {
    std::size_t n = ring.size();
    if (n < 3) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 &a = ring[i];
        const Vec2 &b = ring[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

std::optional<Contour> clean_polygon(const std::vector<Vec2> &points) {
    if (points.empty()) {
        return std::nullopt;
    }
    Contour ring;
    ring.reserve(points.size());
    for (const Vec2 &p : points) {
        if (ring.empty() || distance(ring.back(), p) > 1e-6) {
            ring.push_back(p);
        }
    }
    while (ring.size() > 2 && distance(ring.back(), ring.front()) <= 1e-6) {
        ring.pop_back();
    }
    if (ring.size() < 3) {
        return std::nullopt;
    }
    double area = signed_area(ring);
    if (!std::isfinite(area) || std::abs(area) < 1.0) {
        return std::nullopt;
    }
    if (area < 0) {
        std::reverse(ring.begin(), ring.end());
        // Reversed, the sum runs in another order; with coordinates far apart in size it can
        // cancel to another value, even of the wrong sign. The ring goes out only if it
        // measures counterclockwise as given.
        if (!(signed_area(ring) >= 1.0)) {
            return std::nullopt;
        }
    }
    return ring;
}

double shape_area(const Shape &shape) {
    if (shape.empty()) {
        return 0;
    }
    double area = std::abs(signed_area(shape.front()));
    for (std::size_t i = 1; i < shape.size(); ++i) {
        area -= std::abs(signed_area(shape[i]));
    }
    return area;
}

PlaneBox shapes_box(const ShapeList &shapes) {
    PlaneBox b;
    for (const Shape &shape : shapes) {
        for (const Ring &ring : shape) {
            b.add(ring);
        }
    }
    return b;
}

ShapeList stroke_polyline(const std::vector<Vec2> &points, bool closed, double width, Join join,
                          bool round_start, bool round_end) {
    std::vector<Vec2> pts = drop_close(points, 0.001);
    if (closed) {
        if (pts.size() < 2) {
            return {};
        }
        if (pts.back() == pts.front()) {
            pts.pop_back();
        }
    }
    if (pts.size() < 2 || !(width > 0) || !std::isfinite(width)) {
        return {};
    }
    auto finite = [](const Vec2 &p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (!std::all_of(pts.begin(), pts.end(), finite)) {
        return {}; // refused
    }
    if (join != Join::Round) {
        round_start = false;
        round_end = false;
    }

    std::vector<grid::Seg> segs;
    std::size_t n = pts.size();
    std::size_t count = closed ? n : n - 1;
    for (std::size_t i = 0; i < count; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        double len = distance(a, b);
        if (!std::isfinite(len)) {
            return {}; // refused: the band would leave the representable range anyway
        }
        if (len > 0) {
            segs.push_back({a, b, (b - a) * (1 / len)});
        }
    }
    if (segs.empty()) {
        return {};
    }

    try {
        auto band =
            grid::stroke_band(std::move(segs), closed, width / 2, join, round_start, round_end);
        return band ? grid::to_shapes(*band) : ShapeList{};
    } catch (const std::exception &) {
        return {}; // Clipper refused the band
    }
}

std::vector<Vec2> offset_polyline_points(const std::vector<Vec2> &points, bool closed,
                                         double distance, std::size_t first, std::size_t last) {
    std::size_t n = points.size();
    last = std::min(last, n);
    std::vector<Vec2> out;
    if (first >= last) {
        return out;
    }
    out.reserve(last - first);
    // A zero-length edge has no normal; it then leaves the other edge's normal in charge.
    auto normal = [](Vec2 from, Vec2 to) {
        double dx = to.x - from.x, dy = to.y - from.y;
        double len = std::hypot(dx, dy);
        return len > 0 ? Vec2{-dy / len, dx / len} : Vec2{0, 0};
    };
    // Each edge's normal serves both its ends: the one going out of a vertex is the one coming
    // into the next, so it is worked out once.
    Vec2 last_out{0, 0};
    for (std::size_t i = first; i < last; ++i) {
        bool has_in = i > 0 || closed;
        bool has_out = i + 1 < n || closed;
        auto incoming = [&] {
            return i > first ? last_out : normal(points[(i + n - 1) % n], points[i]);
        };
        Vec2 dir{0, 0};
        if (has_in && has_out) {
            Vec2 nin = incoming();
            Vec2 nout = normal(points[i], points[(i + 1) % n]);
            double c = 1 + dot(nin, nout);
            dir = c < 1e-9 ? nout : (nin + nout) * (std::min(2 / c, 9.0) * 0.5);
            last_out = nout;
        } else if (has_out) {
            dir = last_out = normal(points[i], points[i + 1]);
        } else if (has_in) {
            dir = incoming();
        }
        out.push_back(points[i] + dir * distance);
    }
    return out;
}

std::vector<Vec2> offset_polyline(const std::vector<Vec2> &points, double distance, bool closed) {
    if (points.empty()) {
        return {};
    }
    std::vector<Vec2> pts = drop_close(points, 0.001);
    if (pts.size() < 2) {
        return pts;
    }
    if (closed) {
        if (pts.back() == pts.front()) {
            pts.pop_back();
        }
        if (pts.size() < 2) {
            return pts;
        }
    }
    return offset_polyline_points(pts, closed, distance, 0, pts.size());
}

ShapeList union_shapes(ShapeList shapes) {
    if (shapes.size() <= 1) {
        return shapes;
    }
    std::vector<ClipperLib::Paths> per_shape;
    std::size_t vertices = 0;
    for (const Shape &shape : shapes) {
        ClipperLib::Paths paths;
        if (grid::add_rings(shape, paths)) {
            for (const ClipperLib::Path &ring : paths) {
                vertices += ring.size();
            }
            per_shape.push_back(std::move(paths));
        }
    }
    return grid::unite_all(std::move(per_shape), vertices);
}

ShapeList union_in_one_pass(const ShapeList &shapes) {
    return grid::overlay(ClipperLib::ctUnion, grid::shape_paths(shapes), {});
}

ShapeList intersect_shapes(ShapeList a, const ShapeList &b) {
    if (a.empty() || b.empty()) {
        return {};
    }
    return grid::cut_overlay(ClipperLib::ctIntersection, a, b);
}

ShapeList subtract_shapes(ShapeList a, const ShapeList &b) {
    if (a.empty() || b.empty()) {
        return a;
    }
    return grid::cut_overlay(ClipperLib::ctDifference, a, b);
}

ShapeList contour_bands(const ShapeList &shapes, double distance) {
    ShapeList bands;
    for (const Shape &shape : shapes) {
        for (const Contour &ring : shape) {
            if (ring.empty()) {
                continue;
            }
            Contour line = ring;
            line.push_back(ring.front());
            // Stroked as a closed line so that the first corner gets its mitre as well; an
            // open line would leave a notch there.
            ShapeList band = stroke_polyline(line, true, 2 * distance, Join::Miter, false, false);
            std::move(band.begin(), band.end(), std::back_inserter(bands));
        }
    }
    return bands;
}

ShapeList offset_shapes(ShapeList shapes, double distance) {
    ShapeList bands = contour_bands(shapes, distance);
    std::move(bands.begin(), bands.end(), std::back_inserter(shapes));
    return union_shapes(std::move(shapes));
}

} // namespace velbase::geom
