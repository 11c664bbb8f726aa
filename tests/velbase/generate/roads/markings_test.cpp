// Road markings: the lines of a cross-section, dashes and arrows along a line, junction
// priority by road width, roundabout rings, raised layers, and odd roads that must stay finite.
#include "velbase/generate/roads/markings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "bench/road_shapes.h"
#include "bench/street_grid.h"
#include "tests/velbase/maps.h"
#include "tests/velbase/shapes.h"
#include "velbase/generate/roads/intersect.h"
#include "velbase/generate/roads/stroke.h"

namespace velbase::geom {
namespace {

constexpr SurfaceKind kPaint = SurfaceKind::Paint, kLine = SurfaceKind::LaneLine;

Strip strip(StripKind kind, double width, double height = 0) {
    return {kind, width, height, std::nullopt};
}

Profile lanes(std::vector<Strip> strips, Level level = level::Ground{}) {
    Profile p;
    p.strips = std::move(strips);
    p.level = level;
    return p;
}

// One lane each way, `width` wide in all.
Profile two_way(double width) {
    return lanes(
        {strip(StripKind::LaneForward, width / 2), strip(StripKind::LaneBackward, width / 2)});
}

Polyline road(std::uint64_t id, std::vector<Vec2> points, Profile profile) {
    Polyline r;
    r.id = id;
    r.points = std::move(points);
    r.profile = std::move(profile);
    r.ramps = false;
    return r;
}

// The markings as the scene build makes them: strokes, then the roundabout cuts.
std::vector<MeshBucket> markings_of(const MapDoc &doc) {
    RoadItemLists lists;
    for (const Polyline &r : doc.polylines)
        lists.push_back(stroke_roads(r));
    cut_roundabouts(lists, junction_specs(doc));
    return build_road_markings(doc, lists);
}

// Painted plan area of the buckets of one kind inside a box (every kind when none is given).
double paint_inside(const std::vector<MeshBucket> &buckets, const Contour &box,
                    std::optional<SurfaceKind> kind = std::nullopt) {
    double area = 0;
    for (const MeshBucket &b : buckets) {
        if (kind && b.kind != *kind)
            continue;
        const MeshPart &m = b.mesh;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            Contour tri;
            for (std::size_t k = 0; k < 3; ++k) {
                const Vec3f &p = m.positions[m.indices[i + k]];
                tri.push_back({p[0], p[2]});
            }
            if (signed_area(tri) < 0)
                tri = reversed(tri);
            for (const Shape &s : intersect_shapes({{tri}}, {{box}}))
                area += shape_area(s);
        }
    }
    return area;
}

TEST(LaneLinePlan, LinesOfCrossSections) {
    struct Case {
        const char *name;
        std::vector<Strip> strips;
        std::vector<LineSpec> want;
    } cases[] = {
        {"footpath, lane each way, footpath: edge lines and a paint divider",
         {strip(StripKind::Footpath, 1.8, 0.15), strip(StripKind::LaneForward, 3.5),
          strip(StripKind::LaneBackward, 3.5), strip(StripKind::Footpath, 1.8, 0.15)},
         {{0, 0.15, 0, kPaint, false},
          {-3.5 + 0.25, 0.12, 0, kLine, true},
          {3.5 - 0.25, 0.12, 0, kLine, true}}},
        {"two lanes one way: a lane-line divider at the lower lane's height",
         {strip(StripKind::LaneForward, 3, 0.1), strip(StripKind::LaneForward, 3, 0.2)},
         {{0, 0.15, 0.1, kLine, false},
          {-3 + 0.25, 0.12, 0.1, kLine, true},
          {3 - 0.25, 0.12, 0.2, kLine, true}}},
        {"a two-way lane of 3.0 has a centre line",
         {strip(StripKind::LaneBoth, 3.0), strip(StripKind::Verge, 1)},
         {{-0.5, 0.15, 0, kPaint, false},
          {-2 + 0.25, 0.12, 0, kLine, true},
          {1 - 0.25, 0.12, 0, kLine, true}}},
        {"a two-way lane of 2.99 has none",
         {strip(StripKind::LaneBoth, 2.99), strip(StripKind::Verge, 1)},
         {{-1.995 + 0.25, 0.12, 0, kLine, true}, {0.995 - 0.25, 0.12, 0, kLine, true}}},
        {"a lone two-way lane of 6: its centre line only",
         {strip(StripKind::LaneBoth, 6)},
         {{0, 0.15, 0, kPaint, false}}},
        {"no lanes", {strip(StripKind::Footpath, 2), strip(StripKind::Median, 1)}, {}},
    };
    for (const Case &c : cases) {
        std::vector<LineSpec> got = lane_line_plan(lanes(c.strips));
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].offset, c.want[i].offset, 1e-12) << c.name << " line " << i;
            LineSpec rest = got[i];
            rest.offset = c.want[i].offset;
            EXPECT_EQ(rest, c.want[i]) << c.name << " line " << i;
        }
    }
}

TEST(DashQuads, ThreeMetresOnThreeOffFromTheFirstPoint) {
    struct Case {
        const char *name;
        std::vector<Vec2> line;
        ShapeList want;
    } cases[] = {
        {"10 m: dashes over [0, 3] and [6, 9]",
         {{0, 0}, {10, 0}},
         {{{{0, 0.1}, {3, 0.1}, {3, -0.1}, {0, -0.1}}},
          {{{6, 0.1}, {9, 0.1}, {9, -0.1}, {6, -0.1}}}}},
        {"the pattern runs on round a corner",
         {{0, 0}, {2, 0}, {2, 10}},
         {{{{0, 0.1}, {2, 0.1}, {2, -0.1}, {0, -0.1}}},
          {{{1.9, 0}, {1.9, 1}, {2.1, 1}, {2.1, 0}}},
          {{{1.9, 4}, {1.9, 7}, {2.1, 7}, {2.1, 4}}}}},
        {"a repeated point is passed over",
         {{0, 0}, {0, 0}, {4, 0}},
         {{{{0, 0.1}, {3, 0.1}, {3, -0.1}, {0, -0.1}}}}},
        {"one point", {{1, 1}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dash_quads(c.line, 0.2), c.want) << c.name;
}

TEST(DirectionArrows, AtTwelveAndEveryForty) {
    struct Case {
        const char *name;
        double length;
        bool along;
        std::vector<std::tuple<double, double, double>> want; // tail, centre, tip x
    } cases[] = {
        {"11.9 m: none", 11.9, true, {}},
        {"12 m: one at the end, reaching past it", 12, true, {{10.5, 12, 13.5}}},
        {"100 m", 100, true, {{10.5, 12, 13.5}, {50.5, 52, 53.5}, {90.5, 92, 93.5}}},
        {"against the line", 60, false, {{13.5, 12, 10.5}, {53.5, 52, 50.5}}},
    };
    for (const Case &c : cases) {
        std::vector<LaneArrow> got = direction_arrows({{0, 0}, {c.length, 0}}, c.along);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            auto [tail, centre, tip] = c.want[i];
            EXPECT_EQ(got[i].tail, (Vec2{tail, 0})) << c.name;
            EXPECT_EQ(got[i].centre, (Vec2{centre, 0})) << c.name;
            EXPECT_EQ(got[i].tip, (Vec2{tip, 0})) << c.name;
        }
    }
    // the outline: shaft 0.36 wide, head 1.1 wide from 0.3 ahead of the centre
    Ring want{{10.5, -0.18}, {12.3, -0.18}, {12.3, -0.55}, {13.5, 0},
              {12.3, 0.55},  {12.3, 0.18},  {10.5, 0.18}};
    ASSERT_EQ(direction_arrows({{0, 0}, {12, 0}}, true)[0].shape.size(), 1u);
    Ring got = direction_arrows({{0, 0}, {12, 0}}, true)[0].shape[0];
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12);
    }
}

double area_of(const ShapeList &shapes) {
    double a = 0;
    for (const Shape &s : shapes)
        a += shape_area(s);
    return a;
}

// A solid line's quads paint its mitred stroke: the same plan, each part once, also at each
// corner, and round a ring whose two end quads are united; lines the quads cannot tile are left
// to the stroke.
TEST(LineQuads, TileTheStrokeOrDecline) {
    const double pi = std::acos(-1.0);
    auto arc = [&](double r, double turn, int n) {
        std::vector<Vec2> out;
        for (int i = 0; i <= n; ++i)
            out.push_back({r * std::cos(turn * i / n), r * std::sin(turn * i / n)});
        return out;
    };
    std::vector<Vec2> wobbling;
    for (int i = 0; i < 10; ++i)
        wobbling.push_back({i * 25.0 + 0.3, (i % 2) * 0.4 - 7.1});
    struct Case {
        const char *name;
        std::vector<Vec2> line;
        double width;
        bool ring;
    } tiled[] = {
        {"a straight line", {{-3, 2}, {47, 2}}, 0.12, false},
        {"a road's wobbling edge", wobbling, 0.12, false},
        {"a bend of nearly 60 degrees",
         {{0, 0}, {10, 0}, {10 + 10 * std::cos(1.04), 10 * std::sin(1.04)}},
         0.15,
         false},
        {"an arc turning a quarter", arc(30, pi / 2, 12), 0.12, false},
        {"a ring closed on its first point", arc(8.25, 2 * pi, 50), 0.12, true},
    };
    // the stroke snaps to the polygon grid of 0.1 mm: allow that much along every edge
    for (const Case &c : tiled) {
        SCOPED_TRACE(c.name);
        std::optional<ShapeList> quads = line_quads(c.line, c.width, c.ring);
        ASSERT_TRUE(quads);
        ASSERT_EQ(quads->size(), c.line.size() - 1);
        const ShapeList stroke = stroke_polyline(c.line, false, c.width, Join::Miter, false, false);
        ShapeList painted = *quads;
        if (c.ring) {
            painted = union_shapes({quads->front(), quads->back()});
            painted.insert(painted.end(), quads->begin() + 1, quads->end() - 1);
        }
        const double length = 2 * path_length(c.line), snapped = 1e-4 * length;
        const ShapeList united = union_shapes(painted);
        EXPECT_NEAR(area_of(painted), area_of(united), snapped) << "painted twice";
        EXPECT_NEAR(area_of(subtract_shapes(stroke, united)), 0, snapped);
        EXPECT_NEAR(area_of(subtract_shapes(united, stroke)), 0, snapped);
        EXPECT_NEAR(area_of(united), area_of(stroke), snapped);
        // corner by corner, where the mitres lie
        std::vector<MeshBucket> fast(1), general(1);
        if (c.ring) {
            fast[0].mesh = mark_caps({quads->begin() + 1, quads->end() - 1}, 0.1);
            append_mesh(fast[0].mesh, flat_caps({painted.front()}, 0.1));
        } else {
            fast[0].mesh = mark_caps(*quads, 0.1);
        }
        general[0].mesh = flat_caps(stroke, 0.1);
        for (const Vec2 &p : c.line) {
            const Contour box = rect(p.x - 0.5, p.y - 0.5, p.x + 0.5, p.y + 0.5);
            EXPECT_NEAR(paint_inside(fast, box), paint_inside(general, box), 1e-4)
                << "at " << p.x << ", " << p.y;
        }
    }

    const Case declined[] = {
        {"a right-angled corner", {{0, 0}, {10, 0}, {10, 10}}, 0.12, false},
        {"a segment under twice the width", {{0, 0}, {10, 0}, {10.2, 0}}, 0.12, false},
        {"an arc turning more than a quarter", arc(30, 0.6 * pi, 12), 0.12, false},
        {"one point", {{1, 1}}, 0.12, false},
        {"no width", {{0, 0}, {10, 0}}, 0, false},
        {"out of reach", {{0, 0}, {2e9, 0}}, 0.12, false},
    };
    for (const Case &c : declined)
        EXPECT_FALSE(line_quads(c.line, c.width, c.ring)) << c.name;
}

// A solid line turning any amount paints its stroke once: as quads where they reach only their
// neighbours, united where the line comes back near itself, stroked whole past a sharp turn.
TEST(SolidLinePaint, PaintsTheStrokeOnce) {
    const double pi = std::acos(-1.0);
    auto arc = [&](Vec2 c, double r, double from, double turn, int n) {
        std::vector<Vec2> out;
        for (int i = 0; i <= n; ++i) {
            const double a = from + turn * i / n;
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        return out;
    };
    // two 20 m legs 1 m apart, joined by a tight half circle
    std::vector<Vec2> hairpin{{20, -0.5}};
    for (Vec2 p : arc({0, 0}, 0.5, -pi / 2, -pi, 6))
        hairpin.push_back(p);
    hairpin.push_back({20, 0.5});
    struct Case {
        const char *name;
        std::vector<Vec2> line;
        std::size_t united_at_most; // quads of the line not painted as marks
        bool stroked;
    } cases[] = {
        {"an arc turning three quarters", arc({0, 0}, 60, 0, 1.5 * pi, 24), 0, false},
        {"a ring closed on its first point", arc({5, -3}, 90, 0.3, 2 * pi, 30), 2, false},
        {"a loop crossing itself", arc({0, 0}, 40, 0, 2.3 * pi, 40), 12, false},
        {"a hairpin", hairpin, 7, false},
        {"a right-angled corner", {{0, 0}, {30, 0}, {30, 30}}, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SolidLinePaint paint = solid_line_paint(c.line, 0.12);
        EXPECT_EQ(paint.marks.empty(), c.stroked);
        EXPECT_GE(paint.marks.size() + c.united_at_most, c.stroked ? 0 : c.line.size() - 1);
        const ShapeList stroke = stroke_polyline(c.line, false, 0.12, Join::Miter, false, false);
        ShapeList painted = paint.marks;
        painted.insert(painted.end(), paint.shapes.begin(), paint.shapes.end());
        const double snapped = 2e-4 * path_length(c.line);
        const ShapeList united = union_shapes(painted);
        EXPECT_NEAR(area_of(painted), area_of(united), snapped) << "painted twice";
        EXPECT_NEAR(area_of(subtract_shapes(stroke, united)), 0, snapped);
        EXPECT_NEAR(area_of(subtract_shapes(united, stroke)), 0, snapped);
    }
}

// Two roads crossing at (0, 0): paint inside the square where both lane surfaces lie belongs to
// the road whose rounded width is the larger; equal rounded widths cut each other.
// Dashes and arrows meshed straight paint just what the general caps paint, part by part of
// the plan, whichever way their rings wind, flat and on a ramp.
TEST(MarkCaps, PaintWhatTheGeneralCapsPaint) {
    const std::vector<Vec2> bent{{3, -2}, {40, 9}, {41, 60}};
    auto shapes_of = [](std::vector<LaneArrow> arrows) {
        ShapeList out;
        for (LaneArrow &a : arrows)
            out.push_back(std::move(a.shape));
        return out;
    };
    ShapeList clockwise;
    for (const Shape &s : dash_quads(bent, 0.15))
        clockwise.push_back({reversed(s.front())});
    struct Case {
        const char *name;
        ShapeList marks;
        std::size_t triangles_each;
    };
    const Case cases[] = {
        {"dashes along a bent line", dash_quads(bent, 0.15), 2},
        {"dashes wound clockwise", clockwise, 2},
        {"arrows along", shapes_of(direction_arrows(bent, true)), 3},
        {"arrows against", shapes_of(direction_arrows(bent, false)), 3},
        {"a lone rectangle", {{rect(-1, -1, 2, 0.5)}}, 2},
    };
    auto bucket = [](MeshPart part) {
        MeshBucket b;
        b.mesh = std::move(part);
        return std::vector<MeshBucket>{std::move(b)};
    };
    // the probe cuts snap to the polygon grid: a stray or missing triangle is 0.01 m2 or more
    constexpr double y = 0.27, probe = 5, snapped = 1e-4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.marks.empty());
        const std::vector<MeshBucket> fast = bucket(mark_caps(c.marks, y)),
                                      general = bucket(flat_caps(c.marks, y));
        const MeshPart &m = fast.front().mesh;
        EXPECT_EQ(m.indices.size(), 3 * c.triangles_each * c.marks.size());
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            EXPECT_EQ(m.positions[v][1], static_cast<float>(y));
            EXPECT_EQ(m.normals[v], (Vec3f{0, 1, 0}));
        }
        // on a ramp rising 1 in 10 along x and 1 in 20 along y
        const HeightFn ramp = [](double x, double yy) { return 0.1 * x + 0.05 * yy; };
        const std::vector<MeshBucket> fast_ramp = bucket(mark_caps(c.marks, ramp)),
                                      general_ramp = bucket(field_caps(c.marks, ramp));
        const MeshPart &r = fast_ramp.front().mesh;
        EXPECT_EQ(r.indices.size(), m.indices.size());
        const double n = std::sqrt(1 + 0.1 * 0.1 + 0.05 * 0.05);
        for (std::size_t v = 0; v < r.positions.size(); ++v) {
            const Vec3f &p = r.positions[v];
            EXPECT_NEAR(p[1], ramp(p[0], p[2]), 1e-4);
            EXPECT_NEAR(r.normals[v][0], -0.1 / n, 1e-5);
            EXPECT_NEAR(r.normals[v][1], 1 / n, 1e-5);
            EXPECT_NEAR(r.normals[v][2], -0.05 / n, 1e-5);
        }
        for (double x0 = -5; x0 < 45; x0 += probe)
            for (double y0 = -5; y0 < 65; y0 += probe) {
                const Contour box = rect(x0, y0, x0 + probe, y0 + probe);
                EXPECT_NEAR(paint_inside(fast, box), paint_inside(general, box), snapped)
                    << "box at " << x0 << ", " << y0;
                EXPECT_NEAR(paint_inside(fast_ramp, box), paint_inside(general_ramp, box), snapped)
                    << "ramp box at " << x0 << ", " << y0;
            }
    }
}

TEST(RoadMarkings, JunctionPriorityByRoundedWidth) {
    struct Case {
        const char *name;
        double east_width;
        double north_width;
        bool east_runs_through;
        bool north_runs_through;
    } cases[] = {
        {"7.4 against 7.6: the narrower is cut", 7.4, 7.6, false, true},
        {"7.6 against 7.4", 7.6, 7.4, true, false},
        {"7.4 against 7.2, both 7 m: both cut", 7.4, 7.2, false, false},
    };
    const Contour square = rect(-3.6, -3.6, 3.6, 3.6);
    for (const Case &c : cases) {
        Polyline east = road(1, {{-100, 0}, {100, 0}}, two_way(c.east_width));
        Polyline north = road(2, {{0, -100}, {0, 100}}, two_way(c.north_width));
        double alone_east = paint_inside(markings_of(map_of({east})), square);
        double alone_north = paint_inside(markings_of(map_of({north})), square);
        ASSERT_GT(alone_east, 1) << c.name;
        ASSERT_GT(alone_north, 1) << c.name;
        double want =
            (c.east_runs_through ? alone_east : 0) + (c.north_runs_through ? alone_north : 0);
        EXPECT_NEAR(paint_inside(markings_of(map_of({east, north})), square), want, 1e-3) << c.name;
    }
}

// Narrow roads ending along a long wide one, listed from either end: each stops at the wide
// road, whichever roads lie between them along it.
TEST(RoadMarkings, EveryNarrowRoadStopsAtTheLongRoad) {
    const Polyline wide = road(1, {{-100, 0}, {100, 0}}, two_way(10));
    std::vector<Polyline> narrow;
    for (double x : {60.0, -60.0, 20.0, -20.0})
        narrow.push_back(road(2 + narrow.size(), {{x, 50}, {x, 0}}, two_way(6)));
    std::vector<Polyline> all = narrow;
    all.insert(all.begin() + 2, wide);
    const std::vector<MeshBucket> together = markings_of(map_of(all));
    const std::vector<MeshBucket> wide_alone = markings_of(map_of({wide}));
    for (const Polyline &n : narrow) {
        const double x = n.points.front().x;
        SCOPED_TRACE(x);
        const Contour junction = rect(x - 4, -4.9, x + 4, 4.9);
        const Contour beyond = rect(x - 4, 10, x + 4, 40);
        EXPECT_NEAR(paint_inside(together, junction), paint_inside(wide_alone, junction), 1e-3);
        const double narrow_beyond = paint_inside(markings_of(map_of({n})), beyond);
        ASSERT_GT(narrow_beyond, 1);
        EXPECT_NEAR(paint_inside(together, beyond), narrow_beyond, 1e-3);
    }
}

// Two roads of one width drawn one on the other each keep their markings, where crossing roads
// of that width cut each other's.
TEST(RoadMarkings, RoadsDrawnOneOnTheOtherKeepTheirMarkings) {
    const Polyline a = road(1, {{-50, 0}, {10, 0.5}, {50, 0}}, two_way(7));
    Polyline b = a;
    b.id = 2;
    const Contour everywhere = rect(-60, -10, 60, 10);
    const double alone = paint_inside(markings_of(map_of({a})), everywhere);
    ASSERT_GT(alone, 1);
    EXPECT_NEAR(paint_inside(markings_of(map_of({a, b})), everywhere), 2 * alone, 1e-6);
}

// The plan area of the triangles inside an axis-aligned square, cut exactly.
double paint_in_square(const std::vector<MeshBucket> &buckets, Vec2 lo, Vec2 hi) {
    double area = 0;
    for (const MeshBucket &b : buckets)
        for (std::size_t t = 0; t + 2 < b.mesh.indices.size(); t += 3) {
            Contour poly;
            for (std::size_t k = 0; k < 3; ++k) {
                const Vec3f &v = b.mesh.positions[b.mesh.indices[t + k]];
                poly.push_back({v[0], v[2]});
            }
            // the triangle cut by each side of the square in turn
            for (int side = 0; side < 4 && !poly.empty(); ++side) {
                const bool along_x = side < 2;
                const double at = side == 0 ? lo.x : side == 1 ? hi.x : side == 2 ? lo.y : hi.y;
                auto inside = [&](Vec2 p) {
                    const double v = along_x ? p.x : p.y;
                    return side % 2 == 0 ? v >= at : v <= at;
                };
                Contour out;
                for (std::size_t i = 0; i < poly.size(); ++i) {
                    const Vec2 p = poly[i], q = poly[(i + 1) % poly.size()];
                    if (inside(p))
                        out.push_back(p);
                    if (inside(p) != inside(q)) {
                        const double t =
                            along_x ? (at - p.x) / (q.x - p.x) : (at - p.y) / (q.y - p.y);
                        out.push_back(p + (q - p) * t);
                    }
                }
                poly = std::move(out);
            }
            if (poly.size() >= 3)
                area += std::abs(signed_area(poly));
        }
    return area;
}

// The benchmarks' networks that are not grids, scaled down, every third road twice as wide: at
// each crossing clear of others, the paint in a square inside both roads' lanes is what a slow
// cut gives: each road's markings built alone, left out where the surfaces of the roads that cut
// it cover the square.
TEST(RoadMarkings, NetworksPaintWhatTheSlowCutPaints) {
    struct Case {
        const char *name;
        MapDoc doc;
        std::size_t crossings; // at least this many measured
    } cases[] = {
        {"rings crossed by radials", bench::ring_radial(4, 5), 6},
        {"long roads all crossing", bench::long_crossing(4), 12},
        {"curved random roads", bench::organic(80, 7), 10},
    };
    Profile wide = bench::street();
    wide.strips.insert(wide.strips.begin() + 1, wide.strips[1]);
    wide.strips.insert(wide.strips.begin() + 3, wide.strips[3]);
    constexpr double kClear = 15; // no other crossing or road end this near
    constexpr double kHalf = 1.5; // of the square, well inside 3.5 m of lane either side
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // wide roads far from one another, so that no cut reaches their markings
        std::vector<PlaneBox> wide_boxes;
        for (std::size_t i = 0; i < c.doc.polylines.size(); i += 3) {
            PlaneBox box;
            box.add(c.doc.polylines[i].points);
            box = box.widened(kClear);
            if (std::none_of(wide_boxes.begin(), wide_boxes.end(),
                             [&](const PlaneBox &o) { return o.overlaps(box); })) {
                c.doc.polylines[i].profile = wide;
                wide_boxes.push_back(box);
            }
        }
        const std::vector<Polyline> &roads = c.doc.polylines;
        RoadItemLists lists;
        for (const Polyline &r : roads)
            lists.push_back(stroke_roads(r));
        const std::vector<MeshBucket> fast = build_road_markings(c.doc, lists);
        const std::vector<MarkedRoad> marked = marked_roads(c.doc, lists.size());
        std::vector<std::vector<MeshBucket>> alone;
        std::vector<ShapeList> cutters;
        for (std::size_t r = 0; r < marked.size(); ++r) {
            alone.push_back(markings_of(map_of({roads[marked[r].index]})));
            cutters.push_back(junction_line_choice(r, marked, lists, 0, 0));
        }
        const std::vector<Crossing> crossings = find_crossings(roads);
        std::size_t measured = 0;
        for (const Crossing &x : crossings) {
            const Vec2 p = x.point, lo{p.x - kHalf, p.y - kHalf}, hi{p.x + kHalf, p.y + kHalf};
            auto near = [&](Vec2 q) { return length(q - p) < kClear; };
            bool clear = x.kind == CrossingKind::Cross;
            for (const Crossing &o : crossings)
                clear = clear && (&o == &x || !near(o.point));
            for (const Polyline &r : roads)
                clear = clear && (r.closed || (!near(r.points.front()) && !near(r.points.back())));
            if (!clear)
                continue;
            const ShapeList square{{rect(lo.x, lo.y, hi.x, hi.y)}};
            std::vector<MeshBucket> kept;
            bool across = false;
            for (std::size_t r = 0; r < marked.size(); ++r) {
                double open = 0;
                for (const Shape &s : subtract_shapes(square, cutters[r]))
                    open += shape_area(s);
                across = across || (open > 1e-9 && open < 9 - 1e-3);
                if (open > 1)
                    kept.insert(kept.end(), alone[r].begin(), alone[r].end());
            }
            if (across)
                continue; // a road's edge, or a seam between its strips, runs through the square
            EXPECT_NEAR(paint_in_square(fast, lo, hi), paint_in_square(kept, lo, hi), 1e-6)
                << "crossing at " << p.x << ", " << p.y;
            ++measured;
        }
        EXPECT_GE(measured, c.crossings);
    }
}

// Roads painted and caps meshed through a for-each, here taken last index first, give the
// buckets of one pass in document order: enough rings, radials and marks that the roads go in
// several runs and the caps in several chunks.
TEST(RoadMarkings, SameBucketsWhateverOrderTheRunsTake) {
    for (const MapDoc &doc : {bench::ring_radial(8, 6), bench::organic(120, 3)}) {
        RoadItemLists lists;
        for (const Polyline &r : doc.polylines)
            lists.push_back(stroke_roads(r));
        const std::vector<RoundaboutRecord> none;
        const std::vector<MeshBucket> one_pass = build_road_markings(doc, lists, none);
        const ForEachIndex backwards = [](std::size_t count,
                                          const std::function<void(std::size_t)> &body) {
            for (std::size_t i = count; i-- > 0;)
                body(i);
        };
        ASSERT_FALSE(one_pass.empty());
        EXPECT_EQ(build_road_markings(doc, lists, none, backwards), one_pass);
    }
}

// A street grid with a roundabout at one crossing in seven: enough marks in a layer that they are
// tried against the discs in several runs. Every disc is cleared of the roads' paint, and the
// runs and layers taken in any order give the buckets of one pass.
TEST(RoadMarkings, EveryDiscOfAGridIsClearedWhateverOrderTheRunsTake) {
    const MapDoc doc = bench::street_grid(300);
    const std::vector<RoundaboutRecord> discs = junction_specs(doc);
    ASSERT_GT(discs.size(), 10u);
    RoadItemLists lists;
    for (const Polyline &r : doc.polylines)
        lists.push_back(stroke_roads(r));
    cut_roundabouts(lists, discs);
    const std::vector<MeshBucket> one_pass = build_road_markings(doc, lists, discs);
    const ForEachIndex backwards = [](std::size_t count,
                                      const std::function<void(std::size_t)> &body) {
        for (std::size_t i = count; i-- > 0;)
            body(i);
    };
    EXPECT_EQ(build_road_markings(doc, lists, discs, backwards), one_pass);
    // the ring between island and disc edge at grade, where only the ring's own lines lie
    std::size_t inside = 0;
    for (const MeshBucket &b : one_pass) {
        if (b.kind != kPaint)
            continue;
        const MeshPart &m = b.mesh;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            Vec2 c{0, 0};
            float y = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                const Vec3f &p = m.positions[m.indices[i + k]];
                c = c + Vec2{p[0] / 3.0, p[2] / 3.0};
                y = std::max(y, std::abs(p[1]));
            }
            for (const RoundaboutRecord &d : discs) {
                const double r = length(c - d.centre);
                if (y < 0.1f && r > d.island_r + 0.05 && r < d.island_r + d.ring_w - 0.05)
                    ++inside;
            }
        }
    }
    EXPECT_EQ(inside, 0u);
}

// A narrow road ending on a wider one: its lines stop at the wider road's lanes, and an arrow
// with only its tip (or tail) on them goes whole; the wider road is untouched.
TEST(RoadMarkings, NarrowRoadEndsAtTheWiderRoad) {
    // arrows at 12, 52 and 92 m: the last centred at x = -5, its tip or tail at -3.5; moved
    // 35.5 m east, those lie on a line between tiles of the lane surfaces
    for (double east : {0.0, 35.5}) {
        SCOPED_TRACE(east);
        Polyline narrow = road(1, {{east - 97, 0}, {east, 0}}, two_way(7.4));
        Polyline wide = road(2, {{east, -100}, {east, 100}}, two_way(7.6));
        std::vector<MeshBucket> both = markings_of(map_of({narrow, wide}));
        std::vector<MeshBucket> wide_alone = markings_of(map_of({wide}));
        std::vector<MeshBucket> narrow_alone = markings_of(map_of({narrow}));
        auto box = [&](double x0, double y0, double x1, double y1) {
            return rect(east + x0, y0, east + x1, y1);
        };
        const Contour on_wide = box(-3.8, -3.7, 3.8, 3.7);
        EXPECT_NEAR(paint_inside(both, on_wide), paint_inside(wide_alone, on_wide), 1e-3);
        for (const Contour &arrow_lane : {box(-6.6, 1.2, -3.8, 2.5), box(-6.6, -2.5, -3.8, -1.2)}) {
            EXPECT_GT(paint_inside(narrow_alone, arrow_lane, kLine), 0.5);
            EXPECT_NEAR(paint_inside(both, arrow_lane, kLine), 0, 1e-9);
        }
        const Contour everywhere = box(-200, -200, 200, 200);
        EXPECT_NEAR(paint_inside(both, everywhere) - paint_inside(wide_alone, everywhere),
                    paint_inside(narrow_alone, box(-200, -200, -3.8, 200)) -
                        paint_inside(narrow_alone, box(-6.6, -2.5, -3.8, 2.5), kLine),
                    1e-3);
    }
}

// The rings, the dashed middle circle on a ring of 6 m or more, and the arrows painted over a
// roundabout whose disc the road markings have left.
TEST(RoadMarkings, RoundaboutRingsPainted) {
    struct Case {
        const char *name;
        double ring_w;
        std::vector<double> arrow_radii;
        bool middle_circle;
    } cases[] = {
        {"a 6 m ring: middle circle and two arrow circles", 6, {8 + 1.5, 8 + 4.5}, true},
        {"a 5.99 m ring: one arrow circle", 5.99, {8 + 2.995}, false},
    };
    const double pi = std::acos(-1.0), arrow_area = 1.8 * 0.36 + 1.2 * 1.1 / 2;
    for (const Case &c : cases) {
        MapDoc doc = map_of({road(1, {{-100, 0}, {100, 0}}, two_way(7)),
                             road(2, {{0, -100}, {0, 100}}, two_way(7))});
        doc.junctions.push_back({{0, 0}, junction::Roundabout{8, c.ring_w, 0.3}});
        double outer = 8 + c.ring_w;
        // a ring of 48 to 192 points, so a little shorter than the circle
        auto perimeter = [&](double r) {
            double n = std::clamp(std::ceil(6 * r), 48.0, 192.0);
            return 2 * n * r * std::sin(pi / n);
        };
        double want = 0.12 * (perimeter(8.25) + perimeter(outer - 0.25));
        if (c.middle_circle) {
            double p = perimeter(8 + c.ring_w / 2);
            want += 0.15 * (3 * std::floor(p / 6) + std::min(3.0, std::fmod(p, 6)));
        }
        for (double r : c.arrow_radii)
            want += arrow_area * (std::floor((perimeter(r) - 12) / 40) + 1);
        std::vector<MeshBucket> got = markings_of(doc);
        const Contour disc = circle_polygon(0, 0, outer).front();
        EXPECT_NEAR(paint_inside(got, disc, kLine), want, 0.01 * want) << c.name;
        // the roads' dividers are cleared from the disc
        EXPECT_NEAR(paint_inside(got, disc, kPaint), 0, 1e-6) << c.name;

        // the other traffic side turns the ring arrows round and nothing else
        doc.traffic = Traffic::Right;
        std::vector<MeshBucket> turned = markings_of(doc);
        ASSERT_EQ(turned.size(), got.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(turned[i].kind, got[i].kind) << c.name;
            EXPECT_EQ(turned[i] == got[i], got[i].kind == kPaint) << c.name << " bucket " << i;
        }
        EXPECT_NEAR(paint_inside(turned, disc, kLine), paint_inside(got, disc, kLine), 1e-3)
            << c.name;
    }
}

// Every disc clears what lies in it, wherever along the map it is and whatever its size, and
// only that.
TEST(RoadMarkings, EveryRoundaboutDiscIsCleared) {
    const std::vector<std::pair<double, double>> discs = {{-250, 6}, {-20, 15}, {40, 9}, {260, 30}};
    std::vector<Polyline> roads = {road(1, {{-300, 0}, {300, 0}}, two_way(7))};
    for (auto [x, r] : discs)
        roads.push_back(road(roads.size() + 1, {{x, -60}, {x, 60}}, two_way(7)));
    MapDoc doc = map_of(roads);
    for (auto [x, r] : discs)
        doc.junctions.push_back({{x, 0}, junction::Roundabout{r - 7, 7, 0.3}});
    std::vector<MeshBucket> got = markings_of(doc);
    for (auto [x, r] : discs) {
        EXPECT_NEAR(paint_inside(got, circle_polygon(x, 0, r).front(), kPaint), 0, 1e-6) << x;
        EXPECT_GT(paint_inside(got, rect(x + r + 0.5, -1, x + r + 6.5, 1), kPaint), 0.4) << x;
        EXPECT_GT(paint_inside(got, rect(x - 1, r + 0.5, x + 1, r + 6.5), kPaint), 0.4) << x;
    }
}

// A 100 m road of one lane: no edge lines, so its lane-line paint is its arrows alone.
TEST(RoadMarkings, ArrowsOnOneWayLanesFromTwoMetres) {
    struct Case {
        const char *name;
        StripKind kind;
        double width;
        int arrows;
    } cases[] = {
        {"one way, 2.0 wide", StripKind::LaneForward, 2.0, 3},
        {"one way, 1.99 wide", StripKind::LaneForward, 1.99, 0},
        {"the other way, 2.0 wide", StripKind::LaneBackward, 2.0, 3},
        {"two ways", StripKind::LaneBoth, 6, 0},
    };
    const double arrow_area = 1.8 * 0.36 + 1.2 * 1.1 / 2;
    for (const Case &c : cases) {
        MapDoc doc = map_of({road(1, {{0, 0}, {100, 0}}, lanes({strip(c.kind, c.width)}))});
        EXPECT_NEAR(paint_inside(markings_of(doc), rect(-10, -10, 110, 10), kLine),
                    c.arrows * arrow_area, 1e-6)
            << c.name;
    }
}

TEST(RoadMarkings, LayersByHeightAndFit) {
    Profile deck = two_way(7);
    deck.level = level::Bridge{5};
    Polyline raised = road(1, {{0, 0}, {100, 0}, {200, 0}, {300, 0}}, two_way(7));
    raised.overrides = {std::nullopt, deck, std::nullopt};
    Polyline ramped = raised;
    ramped.ramps = true;
    struct Case {
        const char *name;
        std::vector<Polyline> roads;
        std::vector<std::tuple<SurfaceKind, double, GroundFit>> want;
    } cases[] = {
        {"no roads", {}, {}},
        {"no lanes", {road(1, {{0, 0}, {50, 0}}, lanes({strip(StripKind::Footpath, 3)}))}, {}},
        {"a bridge piece: its own layers, fitted to the road",
         {raised},
         {{kPaint, 0, GroundFit::SplitGround},
          {kLine, 0, GroundFit::SplitGround},
          {kPaint, 5, GroundFit::SplitRoad},
          {kLine, 5, GroundFit::SplitRoad}}},
        {"ramps up and down: layers of their own after the flat ones",
         {ramped},
         {{kPaint, 0, GroundFit::SplitGround},
          {kLine, 0, GroundFit::SplitGround},
          {kPaint, 5, GroundFit::SplitRoad},
          {kLine, 5, GroundFit::SplitRoad},
          {kPaint, 5, GroundFit::SplitGround},
          {kLine, 5, GroundFit::SplitGround},
          {kPaint, 5, GroundFit::SplitGround},
          {kLine, 5, GroundFit::SplitGround}}},
    };
    for (const Case &c : cases) {
        std::vector<MeshBucket> got = markings_of(map_of(c.roads));
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            auto [kind, height, fit] = c.want[i];
            EXPECT_EQ(got[i].kind, kind) << c.name << " bucket " << i;
            // a ramp's top is read just inside its end
            EXPECT_NEAR(got[i].height, height, 1e-6) << c.name << " bucket " << i;
            EXPECT_EQ(got[i].fit, fit) << c.name << " bucket " << i;
            EXPECT_FALSE(got[i].material) << c.name;
        }
    }
}

// Odd roads and the usual ones alike: every normal is a unit vector, every vertex finite, and a
// road thousands of kilometres long still gets a bounded number of marks.
TEST(RoadMarkings, BucketsStayFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Profile deck = two_way(7);
    deck.level = level::Bridge{6};
    Polyline raised = road(5, {{-80, 30}, {0, 30}, {80, 30}}, two_way(7));
    raised.overrides = {deck, std::nullopt};
    raised.ramps = true;
    MapDoc doc = map_of({
        road(1, std::vector<Vec2>(50, Vec2{4, 4}), two_way(7)),
        road(2, {{nan, 0}, {0, nan}, {10, 10}, {-10, -10}}, two_way(7)),
        road(3, {{-1e300, 0}, {1e300, 0}, {0, -1e300}}, two_way(7)),
        road(4, {{0, -5e6}, {0, 5e6}}, two_way(7)),
        raised,
        road(6, {{-50, -20}, {50, -20}}, lanes({strip(StripKind::LaneForward, 3.5, nan)})),
        road(7, {{-50, -40}, {50, -40}}, lanes({strip(StripKind::LaneForward, 3.5, 1e300)})),
        road(8, {{-50, -60}, {50, -60}},
             lanes({strip(StripKind::LaneBoth, 7)}, level::Bridge{nan})),
    });
    doc.junctions.push_back({{0, 30}, junction::Roundabout{8, 7, 0.3}});
    std::vector<MeshBucket> got = markings_of(doc);
    ASSERT_FALSE(got.empty());
    std::size_t triangles = 0;
    for (const MeshBucket &b : got) {
        const MeshPart &m = b.mesh;
        ASSERT_EQ(m.normals.size(), m.positions.size());
        triangles += m.indices.size() / 3;
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            const Vec3f &n = m.normals[v], &p = m.positions[v];
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5);
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        }
        EXPECT_TRUE(std::isfinite(b.height));
    }
    EXPECT_LT(triangles, 200'000u);
}

} // namespace
} // namespace velbase::geom

namespace velbase::geom {
namespace {

// Area of the shapes, and how many of the probe points on a fine grid over the box they hold.
std::pair<double, int> paint_of(const ShapeList &shapes, const Contour &over) {
    double area = 0;
    for (const Shape &s : shapes)
        area += shape_area(s);
    int held = 0;
    const double x0 = over[0].x, y0 = over[0].y, x1 = over[2].x, y1 = over[2].y;
    for (double x = x0 + 0.013; x < x1; x += 0.05)
        for (double y = y0 + 0.017; y < y1; y += 0.05)
            held += std::any_of(shapes.begin(), shapes.end(), [&](const Shape &s) {
                return inside_shape_even_odd(s, {x, y});
            });
    return {area, held};
}

// A 3 m dash across x from x0, 0.15 wide around y, run clockwise as the lines lay them out.
Shape dash_at(double x0, double y) {
    return {reversed(rect(x0, y - 0.075, x0 + 3, y + 0.075))};
}

TEST(SubtractFromMarks, PaintsWhatTheFullCutPaints) {
    const Contour lanes = rect(0, 0, 10, 10);
    const Shape arrow = direction_arrows({{-20, 5}, {20, 5}}, true).front().shape; // at x = -8
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // enough surfaces that they are looked up by place, the lanes among far ones
    ShapeList many;
    for (int i = 0; i < 40; ++i)
        many.push_back({rect(100 + 20 * i, 100, 110 + 20 * i, 110)});
    many.insert(many.begin() + 17, {lanes});
    ShapeList many_and_nan = many;
    many_and_nan.push_back({{{nan, 0}, {1, 1}, {2, 0}}});
    struct Case {
        const char *name;
        ShapeList marks;
        ShapeList surfaces;
        double left; // painted area afterwards
    } cases[] = {
        {"a dash well inside goes", {dash_at(3, 5)}, {{lanes}}, 0},
        {"a dash across the edge is cut there", {dash_at(8, 5)}, {{lanes}}, 0.15},
        {"a dash a hair inside the edge", {dash_at(6.99999, 5)}, {{lanes}}, -1},
        {"a dash touching the edge from inside", {dash_at(7, 5)}, {{lanes}}, 0},
        {"a dash in a hole stays", {dash_at(3.5, 5)}, {{lanes, reversed(rect(3, 4, 7, 6))}}, 0.45},
        {"surfaces winding against each other cover nothing",
         {dash_at(3, 5)},
         {{lanes}, {reversed(rect(1, 1, 9, 9))}},
         0.45},
        {"a hole of the surface inside the dash is painted",
         {dash_at(3, 5)},
         {{lanes, reversed(rect(4, 4.95, 4.1, 5.05))}},
         0.01},
        {"two surfaces over each other cover it", {dash_at(3, 5)}, {{lanes}, {lanes}}, 0},
        {"a surface inside the mark makes a hole",
         {{rect(-5, 4, 15, 6)}},
         {{rect(2, 4.5, 3, 5.5)}},
         40 - 1},
        {"an arrow round a surface in its notch", {arrow}, {{rect(-8, 5.3, -7.9, 5.4)}}, -1},
        {"far surfaces are passed by",
         {dash_at(8, 5)},
         {{rect(100, 100, 110, 110)}, {lanes}, {rect(-100, 0, -90, 10)}},
         0.15},
        {"a surface with a point at NaN",
         {dash_at(3, 5)},
         {{lanes}, {{{nan, 0}, {1, 1}, {2, 0}}}},
         -1},
        {"covered, cut and clear dashes together",
         {dash_at(3, 5), dash_at(8, 5), dash_at(20, 5), dash_at(-1.5, 3), dash_at(2, 9.95)},
         {{lanes}},
         -1},
        {"overlapping dashes, one covered", {dash_at(2, 5), dash_at(4, 5.05)}, {{lanes}}, 0},
        {"many surfaces, most far",
         {dash_at(3, 5), dash_at(8, 5), dash_at(20, 5), dash_at(105, 105)},
         many,
         -1},
        {"many surfaces, one at NaN", {dash_at(8, 5), dash_at(20, 5)}, many_and_nan, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Contour over = rect(-22, -2, 22, 12);
        const auto want = paint_of(subtract_shapes(c.marks, c.surfaces), over);
        const auto got = paint_of(subtract_from_marks(c.marks, c.surfaces), over);
        EXPECT_NEAR(got.first, want.first, 1e-9);
        EXPECT_EQ(got.second, want.second);
        if (c.left >= 0) {
            EXPECT_NEAR(got.first, c.left, 1e-6);
        }
    }
}

} // namespace
} // namespace velbase::geom
