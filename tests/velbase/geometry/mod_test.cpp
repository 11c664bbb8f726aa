// Outline cleaning, areas, stroking, offsets and the boolean operations, with the empty and
// degenerate inputs the callers rely on.
#include "tests/velbase/shapes.h"
#include "velbase/geometry/earcut.h"
#include "velbase/geometry/mesh.h"
#include "velbase/geometry/mod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

double list_area(const ShapeList &shapes) {
    double sum = 0;
    for (const Shape &s : shapes) {
        sum += shape_area(s);
    }
    return sum;
}

// Largest distance of a result point from p along the unit direction d.
double reach(const ShapeList &shapes, Vec2 p, Vec2 d) {
    double best = -std::numeric_limits<double>::infinity();
    for (const Shape &s : shapes) {
        for (const Contour &ring : s) {
            for (const Vec2 &q : ring) {
                best = std::max(best, (q.x - p.x) * d.x + (q.y - p.y) * d.y);
            }
        }
    }
    return best;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(GeomCleanPolygon, RefusesTooLittle) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one point", {{1, 1}}},
        {"two points", {{0, 0}, {5, 5}}},
        {"three points within 1e-6", {{0, 0}, {5e-7, 0}, {0, 5e-7}}},
        {"triangle of 0.9 square metres", {{0, 0}, {1.8, 0}, {0, 1}}},
        {"repeats leaving one point", {{0, 0}, {0, 0}, {1e-7, 0}}},
        {"not a number", {{0, 0}, {kNaN, 0}, {0, 5}}},
        // its area sums to -124 one way round and to another value reversed: no ring measures
        // counterclockwise here
        {"a vertex at 5.2e120",
         {{-0.65625, -341.34375},
          {-341.34375, -341.34375},
          {-341.34375, -341.34375},
          {-341.34375, -341.34375},
          {5.1821495655308968e+120, 5.3395151908401765e-307},
          {411.984375, -341.34375},
          {-341.34375, -341.34375},
          {-341.34375, -341.34375},
          {-341.34375, 36.046875}}},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(clean_polygon(c.points).has_value()) << c.name;
    }
}

TEST(GeomCleanPolygon, TurnsCounterclockwiseAndDropsRepeats) {
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        Contour expected;
    };
    const Case cases[] = {
        {"clockwise square reversed",
         {{0, 0}, {0, 2}, {2, 2}, {2, 0}},
         {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
        {"closing point repeated exactly",
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"closing point repeated within 1e-6",
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {5e-7, 5e-7}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"points 5e-7 apart count as one",
         {{0, 0}, {5e-7, 0}, {2, 0}, {2, 2}, {0, 2}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"a triangle of exactly 1 square metre kept",
         {{0, 0}, {2, 0}, {0, 1}},
         {{0, 0}, {2, 0}, {0, 1}}},
    };
    for (const Case &c : cases) {
        auto got = clean_polygon(c.points);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
        EXPECT_GT(signed_area(*got), 0) << c.name;
    }
}

TEST(GeomShapeArea, OuterMinusHolesWhateverTheWindings) {
    EXPECT_EQ(shape_area({}), 0);
    const Contour outer = rect(0, 0, 10, 10), hole = rect(4, 4, 6, 6);
    for (bool flip_outer : {false, true}) {
        for (bool flip_hole : {false, true}) {
            Shape s{flip_outer ? reversed(outer) : outer, flip_hole ? reversed(hole) : hole};
            EXPECT_DOUBLE_EQ(shape_area(s), 96) << flip_outer << flip_hole;
        }
    }
    EXPECT_DOUBLE_EQ(shape_area({outer, {{1, 1}, {2, 2}}}), 100) << "a two-point hole adds 0";
}

TEST(GeomStroke, NothingToStroke) {
    std::vector<Vec2> far_line; // one point beyond the grid's 64 bits
    for (int i = 0; i < 100; ++i) {
        far_line.push_back({i == 50 ? 1e16 : i - 200.0, (i % 2) * 0.5});
    }
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        bool closed;
        double width;
    };
    const Case cases[] = {
        {"no point", {}, false, 2},
        {"one point", {{1, 1}}, false, 2},
        {"points within 0.001 of the first", {{0, 0}, {0.0005, 0}, {0, 0.0009}}, false, 2},
        {"width 0", {{0, 0}, {10, 0}}, false, 0},
        {"negative width", {{0, 0}, {10, 0}}, false, -1},
        {"width not a number", {{0, 0}, {10, 0}}, false, kNaN},
        {"infinite width", {{0, 0}, {10, 0}}, false, kInf},
        {"closed line of two points, the last the first", {{3, 3}, {3, 3}}, true, 2},
        {"closed line of one point", {{3, 3}}, true, 2},
        {"a point not a number", {{0, 0}, {kNaN, 5}, {10, 0}}, false, 2},
        {"a point at infinity", {{0, 0}, {kInf, 0}}, false, 2},
        {"a band beyond the representable range", {{0, 0}, {10, 0}}, false, 1e300},
        {"points beyond the representable range", {{-1e12, 0}, {1e12, 0}}, false, 2},
        {"a line of many stretches reaching beyond the grid", far_line, false, 2},
    };
    for (const Case &c : cases) {
        for (Join join : {Join::Round, Join::Miter, Join::Bevel}) {
            EXPECT_TRUE(stroke_polyline(c.points, c.closed, c.width, join, true, true).empty())
                << c.name << " join " << static_cast<int>(join);
        }
    }
}

TEST(GeomStroke, AreasByJoinAndEnds) {
    // Half a circle of radius 1 drawn in 0.2 rad steps.
    const double half_disc = 0.5 * (15 * std::sin(0.2) + std::sin(std::numbers::pi - 3.0));
    // A quarter at the outer corner of a right angle.
    const double quarter = 0.5 * (7 * std::sin(0.2) + std::sin(std::numbers::pi / 2 - 1.4));
    const std::vector<Vec2> straight{{0, 0}, {10, 0}};
    const std::vector<Vec2> corner{{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        Join join;
        bool round_start, round_end;
        double area;
    };
    const Case cases[] = {
        {"straight, flat ends", straight, Join::Round, false, false, 20},
        {"straight, round start", straight, Join::Round, true, false, 20 + half_disc},
        {"straight, round both ends", straight, Join::Round, true, true, 20 + 2 * half_disc},
        {"straight, mitre ignores round flags", straight, Join::Miter, true, true, 20},
        {"straight, bevel ignores round flags", straight, Join::Bevel, true, true, 20},
        {"right angle, mitre", corner, Join::Miter, false, false, 40},
        {"right angle, bevel", corner, Join::Bevel, false, false, 39.5},
        {"right angle, round", corner, Join::Round, false, false, 39 + quarter},
        {"right angle turning right, bevel",
         {{0, 0}, {10, 0}, {10, -10}},
         Join::Bevel,
         false,
         false,
         39.5},
    };
    for (const Case &c : cases) {
        ShapeList band = stroke_polyline(c.points, false, 2, c.join, c.round_start, c.round_end);
        ASSERT_EQ(band.size(), 1u) << c.name;
        EXPECT_NEAR(list_area(band), c.area, 2e-3) << c.name;
    }
}

TEST(GeomStroke, MitreCutBeyondALimitOfPiOverThree) {
    // How far the band reaches from the corner (10, 0) along the outer bisector, for a line
    // of half width 1 turning left by `turn`.
    struct Case {
        const char *name;
        double turn;
        double reach;
    };
    const Case cases[] = {
        {"right angle keeps its tip", std::numbers::pi / 2, std::sqrt(2.0)},
        {"120 degree turn (a corner of pi/3) keeps its tip", 2 * std::numbers::pi / 3, 2},
        {"150 degree turn is cut at twice the half width", 5 * std::numbers::pi / 6, 2},
        {"reversal is cut at twice the half width", std::numbers::pi, 2},
    };
    for (const Case &c : cases) {
        std::vector<Vec2> line{
            {0, 0}, {10, 0}, {10 + 10 * std::cos(c.turn), 10 * std::sin(c.turn)}};
        ShapeList band = stroke_polyline(line, false, 2, Join::Miter, false, false);
        Vec2 out{std::sin(c.turn / 2), -std::cos(c.turn / 2)};
        EXPECT_NEAR(reach(band, {10, 0}, out), c.reach, 1e-3) << c.name;
    }
}

TEST(GeomStroke, ClosedAndSelfCrossingLines) {
    // A closed square ring of width 2: outer 12 x 12 minus inner 8 x 8, one shape with a hole.
    ShapeList ring = stroke_polyline(rect(0, 0, 10, 10), true, 2, Join::Miter, false, false);
    ASSERT_EQ(ring.size(), 1u);
    ASSERT_EQ(ring[0].size(), 2u);
    EXPECT_NEAR(shape_area(ring[0]), 144 - 64, 1e-6);
    EXPECT_GT(signed_area(ring[0][0]), 0);
    EXPECT_LT(signed_area(ring[0][1]), 0);
    // The repeated closing point of a closed line is dropped, not stroked as a reversal.
    Contour repeated = rect(0, 0, 10, 10);
    repeated.push_back(repeated.front());
    EXPECT_NEAR(list_area(stroke_polyline(repeated, true, 2, Join::Miter, false, false)), 80, 1e-6);
    // A cross: two bands of 20 x 2 sharing a 2 x 2 square, merged into one.
    ShapeList cross = stroke_polyline({{0, 10}, {20, 10}, {20, 0}, {10, 0}, {10, 20}}, false, 2,
                                      Join::Bevel, false, false);
    ASSERT_EQ(cross.size(), 1u);
}

// The area of a band with round joins whose corners all turn by less than one arc step: the
// quads, plus the triangle on the outer side of each corner, minus the overlap of the two quads
// on its inner side.
double band_area(const std::vector<Vec2> &points, bool closed, double width) {
    double hw = width / 2, area = 0;
    std::size_t n = points.size(), segments = closed ? n : n - 1;
    auto dir = [&](std::size_t i) {
        Vec2 a = points[i % n], b = points[(i + 1) % n];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        return Vec2{(b.x - a.x) / len, (b.y - a.y) / len};
    };
    for (std::size_t i = 0; i < segments; ++i) {
        Vec2 a = points[i], b = points[(i + 1) % n];
        area += std::hypot(b.x - a.x, b.y - a.y) * width;
        if (i > 0 || closed) {
            Vec2 d0 = dir(i + n - 1), d1 = dir(i);
            double turn =
                std::abs(std::atan2(d0.x * d1.y - d0.y * d1.x, d0.x * d1.x + d0.y * d1.y));
            area += hw * hw * (0.5 * std::sin(turn) - std::tan(turn / 2));
        }
    }
    return area;
}

TEST(GeomStroke, LongLinesComeOutAsOneBand) {
    std::vector<Vec2> lane, circle, loop, eight;
    for (int i = 0; i < 100; ++i) { // an arc of radius 50 m, points 2 m apart
        lane.push_back({50 * std::sin(i * 0.04), 50 - 50 * std::cos(i * 0.04)});
    }
    for (int i = 0; i <= 1250; ++i) {
        double a = 2 * std::numbers::pi * i / 1000;
        (i < 1000 ? circle : loop).push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    loop.insert(loop.begin(), circle.begin(), circle.end());
    for (int i = 0; i < 400; ++i) { // crossing itself at right angles at the origin
        double t = 2 * std::numbers::pi * i / 400;
        eight.push_back({50 * std::sin(t), 50 * std::sin(t) * std::cos(t)});
    }
    struct Case {
        const char *name;
        const std::vector<Vec2> &points;
        bool closed;
        double width;
        std::size_t holes;
        double area;
    };
    const Case cases[] = {
        {"gently curved lane", lane, false, 3.5, 0, band_area(lane, false, 3.5)},
        {"closed circle of 1000 points", circle, true, 4, 1, band_area(circle, true, 4)},
        // its last quarter turn lies on its first: the closed circle's band
        {"open line running one and a quarter turns round the circle", loop, false, 4, 1,
         band_area(circle, true, 4)},
        {"closed figure of eight", eight, true, 4, 2, band_area(eight, true, 4) - 4 * 4},
    };
    for (const Case &c : cases) {
        ShapeList band = stroke_polyline(c.points, c.closed, c.width, Join::Round, false, false);
        ASSERT_EQ(band.size(), 1u) << c.name;
        EXPECT_EQ(band[0].size() - 1, c.holes) << c.name;
        EXPECT_GT(signed_area(band[0][0]), 0) << c.name;
        for (std::size_t h = 1; h < band[0].size(); ++h) {
            EXPECT_LT(signed_area(band[0][h]), 0) << c.name;
        }
        // every corner on the 0.1 mm grid
        EXPECT_NEAR(shape_area(band[0]), c.area, 2e-6 * c.area) << c.name;
    }
}

// Wide bands round sharp corners reach over the places where a long line is cut into stretches;
// those stretches must still join without slivers.
TEST(GeomStroke, ZigzagsComeOutWhole) {
    struct Case {
        const char *name;
        double turn; // alternately left and right, every 0.5 m
        double width;
    };
    const Case cases[] = {
        {"gentle zigzag, narrow", 0.5, 1},
        {"gentle zigzag, wide", 0.5, 4},
        {"sharp zigzag", 1.3, 2},
    };
    for (const Case &c : cases) {
        std::vector<Vec2> line;
        Vec2 p{0, 0};
        double heading = 0;
        for (int i = 0; i < 200; ++i) {
            line.push_back(p);
            heading += (i % 2 ? c.turn : -c.turn) * (1 + 0.1 * std::sin(i * 0.7));
            p = {p.x + 0.5 * std::cos(heading), p.y + 0.5 * std::sin(heading)};
        }
        for (Join join : {Join::Round, Join::Miter, Join::Bevel}) {
            ShapeList band = stroke_polyline(line, false, c.width, join, true, true);
            ASSERT_EQ(band.size(), 1u) << c.name << " join " << static_cast<int>(join);
            EXPECT_EQ(band[0].size(), 1u) << c.name << " join " << static_cast<int>(join);
        }
    }
}

TEST(GeomOffsetPolyline, CornerFactors) {
    struct Case {
        const char *name;
        double turn_deg;
        double factor;
    };
    const Case cases[] = {
        {"straight on", 0, 1},
        {"right angle", 90, std::sqrt(2.0)},
        {"120 degree turn", 120, 2},
        {"150 degree turn", 150, 2.3294},
        {"170 degree turn, factor held at 9", 170, 0.7844},
    };
    for (const Case &c : cases) {
        double t = c.turn_deg * std::numbers::pi / 180;
        std::vector<Vec2> line{{0, 0}, {10, 0}, {10 + 10 * std::cos(t), 10 * std::sin(t)}};
        std::vector<Vec2> out = offset_polyline(line, 0.5, false);
        ASSERT_EQ(out.size(), 3u) << c.name;
        EXPECT_NEAR(std::hypot(out[1].x - 10, out[1].y), 0.5 * c.factor, 1e-4) << c.name;
        // The ends move along their own edge's normal (-dy, dx).
        EXPECT_NEAR(out[0].x, 0, 1e-12) << c.name;
        EXPECT_NEAR(out[0].y, 0.5, 1e-12) << c.name;
    }
    // An exact reversal moves by the distance along the outgoing normal.
    std::vector<Vec2> back = offset_polyline({{0, 0}, {10, 0}, {5, 0}}, 1, false);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[1].x, 10, 1e-12);
    EXPECT_NEAR(back[1].y, -1, 1e-12);
}

TEST(GeomOffsetPolyline, DegenerateAndClosedLines) {
    EXPECT_TRUE(offset_polyline({}, 1, false).empty());
    EXPECT_EQ(offset_polyline({{3, 4}}, 1, false), (std::vector<Vec2>{{3, 4}}));
    EXPECT_EQ(offset_polyline({{3, 4}, {3.0005, 4}}, 1, true), (std::vector<Vec2>{{3, 4}}));
    // A straight line moves by exactly the distance; near-duplicates are dropped first.
    std::vector<Vec2> line = offset_polyline({{0, 0}, {0, 0.0004}, {0, 5}, {0, 10}}, 2, false);
    EXPECT_EQ(line, (std::vector<Vec2>{{-2, 0}, {-2, 5}, {-2, 10}}));
    // A closed counterclockwise square with a negative distance grows (normals point inward).
    Contour square = rect(0, 0, 10, 10);
    square.push_back(square.front());
    std::vector<Vec2> grown = offset_polyline(square, -1, true);
    EXPECT_EQ(grown, (std::vector<Vec2>{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}));
    // The per-vertex rule over a range of vertices.
    std::vector<Vec2> some = offset_polyline_points(rect(0, 0, 10, 10), true, -1, 1, 3);
    EXPECT_EQ(some, (std::vector<Vec2>{{11, -1}, {11, 11}}));
    EXPECT_TRUE(offset_polyline_points(rect(0, 0, 10, 10), true, -1, 3, 99).size() == 1);
}

namespace {

// The per-vertex rule written plainly: both edge normals of every vertex looked up afresh.
std::vector<Vec2> plain_offset_points(const std::vector<Vec2> &points, bool closed, double distance,
                                      std::size_t first, std::size_t last) {
    const std::size_t n = points.size();
    last = std::min(last, n);
    std::vector<Vec2> out;
    auto normal = [](Vec2 from, Vec2 to) {
        double dx = to.x - from.x, dy = to.y - from.y;
        double len = std::hypot(dx, dy);
        return len > 0 ? Vec2{-dy / len, dx / len} : Vec2{0, 0};
    };
    for (std::size_t i = first; i < last; ++i) {
        bool has_in = i > 0 || closed, has_out = i + 1 < n || closed;
        Vec2 dir{0, 0};
        if (has_in && has_out) {
            Vec2 nin = normal(points[(i + n - 1) % n], points[i]);
            Vec2 nout = normal(points[i], points[(i + 1) % n]);
            double c = 1 + dot(nin, nout);
            dir = c < 1e-9 ? nout : (nin + nout) * (std::min(2 / c, 9.0) * 0.5);
        } else if (has_out) {
            dir = normal(points[i], points[i + 1]);
        } else if (has_in) {
            dir = normal(points[i - 1], points[i]);
        }
        out.push_back(points[i] + dir * distance);
    }
    return out;
}

} // namespace

TEST(GeomOffsetPolyline, EachEdgeNormalOnceGivesThePlainRuleBitForBit) {
    const std::vector<Vec2> wiggle = {{0, 0},    {3.1, 0.2},     {3.1, 0.2}, {7, -4.4}, {7.3, 9},
                                      {1e-7, 9}, {-2, 9.000001}, {5, 2},     {5, 2.5}};
    struct Case {
        const char *name;
        std::vector<Vec2> points;
        bool closed;
        std::size_t first, last;
    };
    const Case cases[] = {
        {"open, whole", wiggle, false, 0, 99},
        {"closed, whole", wiggle, true, 0, wiggle.size()},
        {"open, a middle range", wiggle, false, 2, 6},
        {"closed, a range ending at the closing point", wiggle, true, 5, 99},
        {"open, the last point alone", wiggle, false, 8, 9},
        {"hairpin", {{0, 0}, {10, 0}, {0, 1e-12}}, false, 0, 3},
        {"two points, closed", {{1, 1}, {4, 5}}, true, 0, 2},
        {"one point", {{1, 1}}, true, 0, 1},
        {"empty range", wiggle, false, 4, 4},
    };
    for (const Case &c : cases)
        for (double d : {1.0, -2.75, 0.0})
            EXPECT_EQ(offset_polyline_points(c.points, c.closed, d, c.first, c.last),
                      plain_offset_points(c.points, c.closed, d, c.first, c.last))
                << c.name << " at " << d;
}

TEST(GeomBoolean, EmptyAndSingleInputsComeBackAsGiven) {
    EXPECT_TRUE(union_shapes({}).empty());
    // One shape: not cleaned, not re-oriented, not merged within itself.
    Shape odd{reversed(rect(0, 0, 4, 4)), {{0, 0}, {2, 0}, {2, 2}, {0, 0}}};
    EXPECT_EQ(union_shapes({odd}), ShapeList{odd});
    ShapeList a{{rect(0, 0, 4, 4)}};
    EXPECT_TRUE(intersect_shapes(a, {}).empty());
    EXPECT_TRUE(intersect_shapes({}, a).empty());
    ShapeList weird{{reversed(rect(0, 0, 4, 4))}};
    EXPECT_EQ(subtract_shapes(weird, {}), weird);
    EXPECT_TRUE(subtract_shapes({}, a).empty());
}

struct BoolCase {
    const char *name;
    ShapeList result;
    std::size_t shapes;
    std::size_t holes; // over all shapes
    double area;
};

void expect_bool(const BoolCase &c) {
    ASSERT_EQ(c.result.size(), c.shapes) << c.name;
    std::size_t holes = 0;
    for (const Shape &s : c.result) {
        ASSERT_FALSE(s.empty()) << c.name;
        EXPECT_GT(signed_area(s[0]), 0) << c.name << ": outer counterclockwise";
        for (std::size_t h = 1; h < s.size(); ++h) {
            EXPECT_LT(signed_area(s[h]), 0) << c.name << ": hole clockwise";
        }
        holes += s.size() - 1;
    }
    EXPECT_EQ(holes, c.holes) << c.name;
    EXPECT_NEAR(list_area(c.result), c.area, 1e-6) << c.name;
}

TEST(GeomBoolean, UnionIntersectionDifferenceWithHoles) {
    const Shape framed{rect(0, 0, 10, 10), reversed(rect(3, 3, 7, 7))};
    const BoolCase cases[] = {
        {"two overlapping squares", union_shapes({{rect(0, 0, 4, 4)}, {rect(2, 2, 6, 6)}}), 1, 0,
         28},
        {"squares sharing an edge", union_shapes({{rect(0, 0, 4, 4)}, {rect(4, 0, 8, 4)}}), 1, 0,
         32},
        {"apart", union_shapes({{rect(0, 0, 1, 1)}, {rect(5, 5, 6, 6)}}), 2, 0, 2},
        {"a hole covered by another shape", union_shapes({framed, {rect(2, 2, 8, 8)}}), 1, 0, 100},
        {"a hole partly covered", union_shapes({framed, {rect(2, 2, 5, 8)}}), 1, 1, 92},
        {"an island inside a hole", union_shapes({framed, {rect(4, 4, 6, 6)}}), 2, 1, 88},
        {"a frame of four bands around a hole",
         union_shapes({{rect(0, 0, 10, 2)},
                       {rect(8, 0, 10, 10)},
                       {rect(0, 8, 10, 10)},
                       {rect(0, 0, 2, 10)}}),
         1, 1, 64},
        {"intersection with a hole", intersect_shapes({framed}, {{rect(5, 0, 15, 10)}}), 1, 0,
         50 - 8},
        {"intersection inside the hole", intersect_shapes({framed}, {{rect(4, 4, 6, 6)}}), 0, 0, 0},
        {"difference cutting a hole", subtract_shapes({{rect(0, 0, 10, 10)}}, {{rect(3, 3, 7, 7)}}),
         1, 1, 84},
        {"difference across a hole", subtract_shapes({framed}, {{rect(-1, 4, 11, 6)}}), 2, 0,
         84 - 12},
        {"difference of everything", subtract_shapes({framed}, {{rect(-1, -1, 11, 11)}}), 0, 0, 0},
        {"difference with a clockwise subject",
         subtract_shapes({{reversed(rect(0, 0, 10, 10))}}, {{rect(0, 0, 5, 10)}}), 1, 0, 50},
    };
    for (const BoolCase &c : cases) {
        expect_bool(c);
    }
}

// A cut over a whole map (a road network: one outline with many holes) against shapes here and
// there: what the cut does near each shape is all that counts, its rings elsewhere included.
TEST(GeomBoolean, LargeCutsAgainstScatteredShapes) {
    // a strip of 20 cells, each with a hole in its left half, and a far hole beside a lone shape
    Shape cut{rect(0, 0, 200, 10)};
    ShapeList squares;
    for (int i = 0; i < 20; ++i) {
        double x = 10.0 * i;
        cut.push_back(reversed(rect(x + 1, 1, x + 5, 9)));
        // even cells: a square in the hole; odd cells: one under the cut
        squares.push_back({i % 2 == 0 ? rect(x + 2, 2, x + 4, 4) : rect(x + 6, 2, x + 8, 4)});
    }
    squares.push_back({rect(300, 0, 302, 2)}); // beyond the cut's box
    const Shape holed{rect(0, 0, 100, 100), reversed(rect(3, 3, 7, 7)),
                      reversed(rect(80, 80, 90, 90))};
    const BoolCase cases[] = {
        {"difference inside one hole of a cut with holes far away",
         subtract_shapes({{rect(4, 4, 6, 6)}}, {holed}), 1, 0, 4},
        {"difference under a cut, away from its holes",
         subtract_shapes({{rect(40, 40, 42, 42)}}, {holed}), 0, 0, 0},
        {"difference with a far ring only",
         subtract_shapes({{rect(0, 0, 2, 2)}}, {{rect(50, 50, 60, 60)}}), 1, 0, 4},
        {"difference of scattered shapes", subtract_shapes(squares, {cut}), 11, 0, 44},
        {"intersection of scattered shapes", intersect_shapes(squares, {cut}), 10, 0, 40},
        {"intersection with a far ring only",
         intersect_shapes({{rect(0, 0, 2, 2)}}, {{rect(50, 50, 60, 60)}}), 0, 0, 0},
    };
    for (const BoolCase &c : cases) {
        expect_bool(c);
    }
}

// Shapes far apart are cut one by one, each seeing the clip through a window around it: the
// cut of all of them at once must be the cuts of each alone, for clip rings that wind round the
// window more than once, run in and out of it, or hold holes.
TEST(GeomBoolean, ScatteredShapesAreCutAsEachAlone) {
    auto star = [](int points, int turns, double phase) {
        Contour ring;
        for (int i = 0; i < points; ++i) {
            double a = 2 * std::numbers::pi * turns * i / points;
            double r = 20 + 30 * std::abs(std::sin(i * 1.7 + phase));
            ring.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
        }
        return ring;
    };
    // teeth running up through every row of shapes, so that the ring leaves and enters the
    // windows around groups of them again and again
    Contour comb{{-5, -5}, {110, -5}};
    for (int k = 11; k >= 0; --k) {
        double x = 9.0 * k;
        comb.insert(comb.end(), {{x + 4, 0}, {x + 4, 85}, {x, 85}, {x, 0}});
    }
    struct Case {
        const char *name;
        ShapeList clip;
    };
    const Case cases[] = {
        {"a comb through all rows", {{comb}}},
        {"a star around the shapes", {{star(60, 1, 0)}}},
        {"a star running round twice", {{star(97, 2, 1)}}},
        {"a clockwise star", {{reversed(star(71, 1, 2))}}},
        {"a frame with a hole and a star inside",
         {{rect(-10, -10, 110, 110), reversed(rect(20, 20, 80, 80))}, {star(40, 1, 3)}}},
    };
    ShapeList squares;
    for (int k = 0; k < 24; ++k) { // 3 x 3 squares on a 6 x 4 lattice, shaken a little
        double x = 17.0 * (k % 6) + 3 * std::sin(k), y = 25.0 * (k / 6) + 3 * std::cos(k);
        squares.push_back({rect(x, y, x + 3, y + 3)});
    }
    for (const Case &c : cases) {
        double each_difference = 0, each_intersection = 0;
        for (const Shape &square : squares) {
            each_difference += list_area(subtract_shapes({square}, c.clip));
            each_intersection += list_area(intersect_shapes({square}, c.clip));
        }
        EXPECT_NEAR(list_area(subtract_shapes(squares, c.clip)), each_difference, 1e-9) << c.name;
        EXPECT_NEAR(list_area(intersect_shapes(squares, c.clip)), each_intersection, 1e-9)
            << c.name;
        EXPECT_NEAR(each_difference + each_intersection, 24 * 9, 1e-6) << c.name;
    }
}

// Crossings rounded to the grid can put a corner of a hole a grid step outside the outer it
// touches there: the hole must still be given to that outer, not dropped.
TEST(GeomBoolean, HolesTouchingTheirOuterStayInIt) {
    const Contour wedge{{0, 0}, {10, 0}, {10, 10}, {5, 0}};
    const Contour fan{{1, 15},    {5, 15},    {-0.5, -0.25}, {-0.25, -0.25}, {15, 5},
                      {15, 0},    {1, -12.5}, {-12.5, -5},   {-12.5, -5},    {-5, -12.5},
                      {-5, 0.75}, {1, 0.75},  {5, 5}};
    const Contour bow{{5, 5}, {-0.25, -0.25}, {-0.25, 8.25}, {5, 5}, {5, 7},
                      {0, 0}, {0, 5},         {5, 5},        {5, 9}, {0, 0}};
    const Contour sliver{{5, 5}, {3, 1}, {-5, 0}};
    const ShapeList shapes{{wedge}, {{}, fan}, {bow, {}, sliver}};
    // The area and rings of the package's own union of these rings.
    // Clipper pinches its rings here: the strictly simple rings split off the triangles that
    // touch the big outer at one point.
    expect_bool(
        {"a hole with a corner on its outer's edge", union_shapes(shapes), 4, 4, 247.486053345});
}

// Clipper's own union of the first rings pinches a ring into loops, one of them wound the wrong
// way, and comes out 7.2 m2 short; the offset's union leaves holes touching each other twice,
// which no ear clipping can take. Both must come out with the area their inputs cover and
// triangulate whole.
TEST(GeomBoolean, PinchedRingsFromClipperComeOutRightAndTriangulate) {
    const ShapeList spiked{
        {rect(0, 0, 10, 10)},
        {rect(5, 5, 15, 15)},
        {{},
         {{0, 1},
          {5, 5},
          {15, -5},
          {1, -12.5},
          {-12.5, -5},
          {-14, 0},
          {10, 11.75},
          {26, 26},
          {26, 26},
          {26, 26},
          {26, 26},
          {26, 26},
          {26, 26},
          {26, 26},
          {26, 26}}},
        {{{26, 26}, {0.25, 0}, {0, 0}, {0, 1}}},
        {{}, {{26, 26}, {26, 26}, {26, 1.25}}},
    };
    const ShapeList crossed{
        {{{27.25, 4.75},
          {15.75, 11},
          {0, -1},
          {0.25, 1.5},
          {8.25, 12},
          {23.75, -11},
          {-11, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {-17.5, -11},
          {4.75, 15.75}},
         {{0, -1},
          {0.25, 1.5},
          {8.25, 12},
          {23.75, -11},
          {-11, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {-17.5, -11},
          {-11, -11},
          {-11, -11},
          {-11, -11},
          {-11, 0.25},
          {1, 0.5},
          {0, 1},
          {0, 0},
          {10, 0},
          {10, 10},
          {0, 10}},
         {{1, 7.5},
          {-2.5, 12.5},
          {-2.5, 12.5},
          {-13.75, 7.5},
          {2.5, 0.25},
          {1, 2.5},
          {0, 1.25},
          {0, 5},
          {2.25, 25.75},
          {25.75, 25.75}}},
        {{}, {}, {}},
        {{{-9.75, 7.5},
          {0, 1.25},
          {0, 10.5},
          {22.5, 19.25},
          {29.5, 29.75},
          {1.5, -2},
          {23.25, 23.25},
          {14.25, 0}},
         {{0, 0}}},
    };
    // Clipper's strictly simple intersection of these holds a ring that pinches where a corner
    // meets its own edge: a lobe outside the outer and a hole inside it. Taken for one hole lying
    // partly outside every outer, it was dropped, and the cut came out 0.65 m2 too large.
    const ShapeList fan{
        {{{0, 0}, {0, 0}, {0, 16.25}, {10, 0}}},
        {{{0, -2.5},
          {12.5, -2.5},
          {12.75, 0},
          {0, 0},
          {16.25, 10},
          {0, 10},
          {10, 0},
          {10, 0},
          {1, -13},
          {7.5, -2.5},
          {12.5, -2.5},
          {-3.5, 0.25},
          {0, 1},
          {2.5, 2.5},
          {-20, -2.75}},
         {{-0.25, -0.25}, {0, 10}, {-13, -27.75}, {-13, -13}, {-13, -13}}},
    };
    const ShapeList cutter{
        {{{-13, -13}, {-13, -13}, {-13, 10}, {0, 10}}, {}, {}},
        {{{7.5, -2.5}, {12.5, -2.5}, {2.5, 0.25}, {0, 1}},
         {{-13, -13},
          {-13, 2.5},
          {2.5, -20},
          {-2.75, -0.25},
          {2.5, -6.5},
          {-2.75, 0.25},
          {0, 11},
          {2.5, 2.5},
          {17.5, 2.5}}},
    };
    // Clipper's union of these pinches a ring whose loops, all wound forward, lie over the big
    // outer: 125 m2 too many, with no loop wound backward to tell.
    const ShapeList overlaid{
        {{{-1.25, -0.25},
          {-0.25, -10.25},
          {-0.25, 10},
          {0, 0},
          {0, 0},
          {-30.25, 12.5},
          {-2.5, 12.5},
          {7.5, -0.25},
          {-0.25, -0.25},
          {-0.25, -0.25},
          {-0.25, -0.25},
          {0, -0.25},
          {-0.25, -0.25},
          {21.75, 21.75}}},
        {{{21.75, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {-0.25, -0.25},
          {-0.25, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 10.75}}},
        {{{21.75, 21.75},
          {-25, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {24, 21.75},
          {-13, -13},
          {-13, 1.25},
          {7.5, -2.5},
          {12.25, -2.5},
          {2.5, 0.25},
          {0, 1},
          {2.5, 2.5}}},
        {{{17.5, 17.5},   {2.5, 17.5},    {10, 10},    {0, -13},   {-13, -13},
          {10, 10},       {0, 0},         {-13, -13},  {-13, 1},   {7.5, -2.5},
          {12.5, -2.5},   {12.5, 2.5},    {6.75, -29}, {-29, 0},   {-32, 0},
          {21.75, 21.75}, {21.75, 21.75}, {24, 21.75}, {-13, -13}, {0, 0}},
         {},
         {{10, 0},
          {10, 10},
          {-23.25, -23.25},
          {-23.25, -23.25},
          {-23.25, 0},
          {10, 0},
          {1, -29},
          {-29, -29},
          {29, 21.75},
          {21.75, 21.75},
          {11, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 21.75},
          {21.75, 1.5}}},
    };
    // Clipper's strictly simple difference of these holds a hole whose edge passes a hair
    // beside its outer's corner and on past it: no outer could take it, and it was dropped.
    const ShapeList stars{
        {{{0, 10}, {0, 10}, {0, 10}, {0, 0}},
         {{1, 7.5},
          {-12.75, -2.5},
          {13, 12.5},
          {0, 1.75},
          {23.25, 29},
          {29, 0},
          {24.75, 30.75},
          {11.5, 9.25},
          {28.5, 15.75},
          {8.75, 7.75},
          {-10, -9.75},
          {8, -20.25},
          {-5.75, 8.75},
          {11.75, -29.5},
          {-3.5, 8.25}},
         {{-24.5, -7}, {-27.75, -14.75}, {-19.75, 3}, {31.25, -18.75}, {-22.5, -15.25}, {-1, 7.5}}},
        {{{16.5, -27.25},
          {-13.25, -14},
          {-0.5, 10.25},
          {21.25, -6.75},
          {-12.75, -28.5},
          {17.5, -9},
          {-28.5, -11},
          {-18.25, -15.5},
          {19.25, 29.5},
          {1.5, 1},
          {0.25, 31.75},
          {-32, -32},
          {7.5, 10.5},
          {22.5, 19.25},
          {29.5, 29.75},
          {1.5, -2},
          {23.25, 14},
          {29, 29}},
         {},
         {{30.75, 11.5},   {-9.75, 7.5},  {15.75, -13.25}, {-9.5, 28.25}, {6.25, -28.5},
          {5.75, 17},      {-27, -10.5},  {11.5, -9.75},   {8, -20.25},   {-5.75, 8.75},
          {11.75, -29.5},  {-3.5, 8.25},  {7.75, -24.5},   {7, 27.5},     {14.5, 19.5},
          {-3.25, -27.25}, {18.5, -1.75}, {-2, 23.25},     {13, 29},      {29, 7.75},
          {1.75, 0},       {23, 23},      {23, 23},        {23, 23}}},
    };
    const ShapeList wedges{
        {{{6.25, 29.75}, {5.75, 17}, {-27, -10.5}}, {{15, 13}, {29, 29}, {0, 24.75}, {30.75, 0}}}};
    // Clipper's strictly simple intersection of these hands back a small hole inside a larger
    // one: a shape the ear clipper refuses, whose area takes the small hole off twice.
    const ShapeList crossing{
        {{{0, 10}, {0, 10}, {0, 9}, {0, 0}},
         {{1, 7.5},
          {-12.75, -2.5},
          {12.75, 1.75},
          {0, 0},
          {0, 29},
          {-8.5, -10.5},
          {8.75, 30.75},
          {7.5, 11.5},
          {-9.75, 15.75},
          {28.5, 7.75},
          {-13.25, 6.25},
          {28.25, 5.75},
          {17, -27},
          {-10.5, 18.25},
          {-0.75, -0.25}},
         {{-0.25, 24}, {-16.5, 12.25}, {8, 7.5}, {26.25, -0.5}, {-9.5, -24}}},
        {{{-6, -17.75},
          {-25.75, 31.75},
          {11.5, 31},
          {10.25, -25.75},
          {11.5, -9.75},
          {7.5, 15.75},
          {28.5, 7.75},
          {-13.25, 6.25},
          {28.25, 5.75}},
         {{-27, -0.75},
          {-20.25, -6.75},
          {-27.25, 9.25},
          {-0.25, -0.25},
          {-0.25, -0.25},
          {-4.75, 31.75},
          {8.25, 0},
          {-12, 0.25},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, -5},
          {-9.25, -1},
          {-18.75, 21.5},
          {-27.75, 15},
          {-7.75, 24.75},
          {16.5, 29.75},
          {-13.25, 25.75}}},
    };
    const ShapeList crossed_by{
        {{{21.75, 21.75},
          {-28.25, 17.5},
          {-9, -28.5},
          {-11, -18.25},
          {-15.5, 0},
          {0, 0},
          {-0.5, 19.25},
          {29.5, 29.75},
          {1.5, -2},
          {23.25, 13},
          {29, 29},
          {9, 0.25}}},
        {{{11.5, -9.75},
          {7.5, 15.75},
          {28.5, 7.75},
          {-13.25, 6.25},
          {28.25, 5.75},
          {17, -27},
          {-10.5, 18.25},
          {15, -24.75},
          {29, 29},
          {0, 0},
          {-0.25, -0.25},
          {-0.25, 24},
          {-16.5, 12.25},
          {8, 7.5},
          {26.25, -0.5},
          {-9.5, -24},
          {-4.5, 14.75},
          {-6, -17.75},
          {-25.75, 17.5}}},
    };
    // Clipper's difference of these holds a hole pinched where its outer's corner lies a rounding
    // step off one of the hole's edges, so that the hole reaches a little beyond the outer's box:
    // no outer took it, and the difference came out 2.2 m2 too large.
    const ShapeList past_corner{
        {{{0, 10}, {0, 10}, {0, 10}, {0, 0}},
         {{1, 7.5},
          {-12.75, -2.5},
          {12.5, 12.25},
          {0, 1.75},
          {23.25, 29},
          {29, 0},
          {24.75, 30.75},
          {11.5, 9.25},
          {28.5, 15.75},
          {8.75, 7.75},
          {-10, -9.75},
          {8, -20.25},
          {-5.75, 8.75},
          {11.75, -29.5},
          {-3.5, 8.25}},
         {{-24.5, -7}, {-27.75, -14.75}, {-19.75, 3}, {31.25, -18.75}, {-22.5, -15.25}, {-3, 7.5}}},
        {{{16.5, -27.25},
          {-13.25, -14},
          {-0.5, 10.25},
          {21.25, -6.75},
          {-12.75, -28.5},
          {17.5, -9},
          {-28.5, -11},
          {-18.25, -15.5},
          {19.25, 29.5},
          {1.5, 1},
          {0.25, 31.75},
          {-16, -16},
          {7.5, 10.5},
          {22.5, 19.25},
          {29.5, 29.75},
          {1.5, -2},
          {23.25, 14},
          {29, 29}},
         {},
         {{30.75, 11}, {-9.75, 7.5},   {15.75, -13.25}, {-9.5, 20.25}, {6.25, -28.5},
          {5.75, 17},  {-15.5, 29.5},  {19.25, 10.5},   {22.5, 19.25}, {29.5, 29.75},
          {1.5, -2},   {23.25, 13},    {29, 29},        {0, -27},      {-10.5, 11.5},
          {-9.75, 8},  {21.25, -6.75}, {-12.75, -28.5}, {17.5, -11},   {-28.5, -11},
          {-24.5, 7},  {27.5, 14.5},   {19.5, -3.25},   {-27.25, 18.5}}},
    };
    const ShapeList corner_cutter{
        {{{13, 29},
          {29, 7.75},
          {1.75, -0.75},
          {-0.25, -0.25},
          {-0.25, 23},
          {23, 23},
          {23, 23},
          {-13.25, 6.25},
          {29.75, 5.75},
          {17, -27},
          {-10.5, 18.25},
          {15, 13},
          {29, 29},
          {0, 24.75},
          {30.75, 0}}},
    };
    // The same past a corner, where the hole beyond the pinch winds a lobe the other way
    // outside the outer: given whole, the lobe's area came back into the shape.
    const ShapeList lobed{
        {{{0, 10}, {0, 10}, {0, 0}, {10, 0}},
         {{1, 7.5},
          {-12.75, -2.5},
          {12.5, 1.75},
          {0, 23.25},
          {9, 29},
          {29, 0},
          {24.75, 30.75},
          {11.5, -9.75},
          {28.5, 15.75},
          {7.5, 7.75},
          {-13.25, 6.25},
          {28.25, 5.75},
          {17, -27},
          {0, 0},
          {29, -8.5}},
         {{-18.5, 9.5},
          {0, -16},
          {24, 0},
          {0, -10.5},
          {8.75, 30.75},
          {11.5, -9.75},
          {8, -20.25},
          {-5.75, 8.75},
          {10.5, 22.5},
          {19.25, 29.5},
          {29.75, 1.5},
          {-2, -27},
          {0, 0},
          {29, -8.5},
          {-16.25, -18.5},
          {9.5, 0}}},
        {{{0, 0},         {-10.5, 8.75}, {30.75, 11.5}, {-9.75, 7.5},  {15.75, -28.5}, {29, 29},
          {7.75, -13.25}, {6.25, 28.25}, {5.75, 17},    {-27, -10.5},  {18.25, 15},    {13.25, 29},
          {0.25, 31.75},  {-32, -32},    {7.5, 10.5},   {22.5, 19.25}, {29.5, 29.75},  {1.5, -2},
          {-27, 0},       {0, 29},       {-8.5, -16.25}}},
    };
    const ShapeList lobe_cutter{
        {{},
         {{24, -28.5},
          {-11, -18.25},
          {-15.5, 29.5},
          {19.25, 1.5},
          {1, 0.25},
          {31.75, -32},
          {-32, 7.5},
          {10.5, 22.5},
          {19.25, 29.5},
          {29.75, 1.5},
          {-2, -27},
          {0, 0},
          {29, -8.5},
          {-16.25, -18.5},
          {9.5, 0},
          {-16, 24},
          {0, 0}},
         {{8.75, 30.75},
          {11.5, -9.75},
          {7.5, 15.75},
          {-28.5, 29},
          {29, 7.75},
          {-13.25, 6.25},
          {28.25, 5.75},
          {17, -27},
          {-10.5, 18.25},
          {15, 13.25},
          {29, 29},
          {0, 24.75},
          {30.75, 0}}},
    };
    // Clipper's difference of these holds a three-corner speck of 6e-7 m2 wound as a hole,
    // 7 cm outside the outer next to it: given to that outer, the ear clipper refused the shape.
    const ShapeList specked{
        {{{0, 0}, {0, -1.703125}, {0, 1.015625}, {0.625, 0}}},
        {{{0, 0.625},
          {0, 0.0625},
          {-0.8125, 0.46875},
          {-0.15625, 0.8125},
          {-0.15625, 0.15625},
          {0.015625, 0},
          {0.0625, 0.15625},
          {0.15625, -1.25},
          {-0.171875, 1.09375},
          {1.09375, 0.15625},
          {1.09375, 0.625},
          {0.625, 0},
          {0.625, 0},
          {0.0625, 0.46875},
          {-0.15625, 0.765625}},
         {{0.796875, 0},        {0, 0},
          {1.015625, 1.890625}, {-0.015625, 0.296875},
          {0.625, 0},           {0.625, 0},
          {0.0625, -0.8125},    {0.46875, -0.15625},
          {0.78125, -0.15625},  {0.15625, 0.15625},
          {0.015625, 0.0625},   {0, 0.15625},
          {-1.25, -0.171875},   {-0.015625, -0.015625},
          {-0.015625, 0},       {0.625, -0.5625},
          {-1.734375, -0.8125}, {-0.8125, 1.078125},
          {-0.8125, -0.8125},   {0.078125, -0.8125},
          {-0.8125, -0.8125}}},
    };
    const ShapeList speck_cutter{
        {{{0.625, 0}, {0.625, 0}, {0.0625, 0.46875}, {-0.15625, 0.796875}}},
        {{{-1.8125, -1.8125}, {-1.8125, 0}, {0, 0}, {0, 0}, {1, 0}},
         {{0.625, 0},
          {0.625, 0.625},
          {0, 0.625},
          {0.5625, -0.828125},
          {0.5625, 0.5625},
          {0.5625, 0.5625},
          {0.5625, 0.5625},
          {0.5625, 0.5625},
          {0.5625, 0.5625},
          {0, 0},
          {0.015625, 0},
          {0, 0.046875},
          {1, 0.625},
          {0.625, 0},
          {0.625, 0}}},
        {{{0.46875, -0.15625}, {0.796875, -0.15625}, {0.15625, 0.015625}, {0, 0.0625}},
         {{0.15625, -1.25},
          {-0.171875, 1.09375},
          {1.09375, 0.109375},
          {1.09375, 0.625},
          {0.625, 0},
          {0.625, 0},
          {0.0625, 0.46875},
          {-0.15625, 0.703125},
          {-0.15625, 0.796875},
          {0, 1.5625}}},
    };
    // 20 x 20 copies of a ring whose spikes run along one diagonal, so that the copies' spikes
    // lie on shared lines: Clipper's union comes out 380, 11 and 79 m2 too large unturned, a
    // quarter and three quarters turned, and right only half a turn round.
    const Contour spiky{{0.078125, 0.15625},
                        {0.078125, 0},
                        {0.3125, -0.078125},
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {-2, -2},
                        {-2, -2},
                        {-2, -2},
                        {-2, -2},
                        {-2, -2},
                        {1.890625, -0.984375},
                        {-0.984375, -0.984375},
                        {-0.984375, -0.984375},
                        {-0.984375, -0.984375},
                        {0.96875, 0.96875},
                        {0.96875, 0},
                        {0, 0.96875},
                        {0.96875, 0.90625}};
    // Clipper's difference of these holds an outer ring pinched at a corner that a crossing,
    // rounded to the grid, put a step past one of its own edges: the ring crosses itself there,
    // and the caps, which fill such an outline by the non-zero rule, took its loop beyond for
    // part of it (6.1 m2 too much) until the corner went into that edge as well.
    const ShapeList stepped{
        {{{0, 10}, {0, 10}, {0, 10}, {0, 0}},
         {{1, 7.5},
          {-12.75, -2.5},
          {13, 12.5},
          {0, 1.75},
          {23.25, 29},
          {29, 0},
          {24.75, 30.75},
          {11.5, 14.5},
          {19.5, 3.25},
          {27, -18.75},
          {1.5, 9.5},
          {-8.25, 20},
          {6, 8.75},
          {11.75, -29.5},
          {-3.5, 8.25}},
         {{-24.5, -7}, {-27.75, 12.25}, {-19.75, 3}, {31.25, -18.75}, {-22.5, -15.25}, {-1, 7.5}}},
        {{{16.5, -27.25},
          {-13.25, -14},
          {-0.5, 10.25},
          {21.25, -6.75},
          {-12.75, -28.5},
          {17.5, -9},
          {-28.5, -11},
          {-18.25, -15.5},
          {19.25, 29.5},
          {1.5, 0},
          {0.25, 31.75},
          {-32, -32},
          {7.5, 10.5},
          {22.5, 19.25},
          {29.5, 29.75},
          {1.5, -2},
          {23.25, 13},
          {29, 29}},
         {},
         {{30.75, 11.5}, {-9.75, 7.5},  {15.75, -13.25}, {-9.5, 28.25}, {6.25, -28.5},  {5.75, 17},
          {-27, -10.5},  {11.5, -9.75}, {8, -20.25},     {-5.75, 8.75}, {11.75, -29.5}, {0.25, 1},
          {0, 0},        {16, 0},       {0, 0},          {0, -3.5},     {8.25, 7.75},   {-24.5, 7},
          {27.5, 14.5},  {19.5, -3.25}, {-27.25, 18.5},  {-1.75, -2},   {23.25, 12.25}, {29, 29}}},
    };
    const ShapeList step_cutter{
        {{},
         {{23, 23},
          {23, 23},
          {23, 23},
          {23, -13.25},
          {6.25, 29.75},
          {5.75, 17},
          {-27, -10.5},
          {25, 18.25},
          {15, 13},
          {29, 29},
          {0, 24.75},
          {30.75, 0}}},
    };
    // 15 x 15 copies of these: Clipper's union holds holes lying across the loops cut from one
    // pinched outer, within no single outer's box; dropped, they cost 6.3 m2.
    const ShapeList pinched_tile{
        {{{-2, -2}, {-2, -2}, {0, 0.0625}},
         {{0.3125, 0.078125}},
         {{1.921875, 0},
          {0.3125, -0.078125},
          {0.03125, 0.546875},
          {-0.078125, 0.078125},
          {0.078125, 1.96875},
          {0.125, 0.125},
          {0.015625, 0.125},
          {-2, 1.90625},
          {-2, -2},
          {1.984375, 1.984375}}},
        {{{-2, -1.125}, {-1.125, -1.125}, {-2, -2}},
         {{-1.359375, -2}, {-2, -2}, {-2, -2}},
         {{-2, -1.984375}, {-2, -0.6875}, {-1.921875, 0.65625}}},
        {{{-1.921875, -1.921875}, {-1.921875, -1.921875}, {-1.921875, -1.921875}},
         {{-1.921875, -1.921875},
          {-1.921875, 0.015625},
          {0.0625, 0.03125},
          {-2, 0.0625},
          {0, 0.625},
          {0, 0.625},
          {0, 0.625},
          {0, 0}}},
    };
    ShapeList pinched_tiling;
    for (int i = 0; i < 15; ++i) {
        for (int j = 0; j < 15; ++j) {
            for (Shape copy : pinched_tile) {
                for (Contour &ring : copy) {
                    for (Vec2 &p : ring) {
                        p = p + Vec2{3.2473046875 * i, 3.2473046875 * j};
                    }
                }
                pinched_tiling.push_back(std::move(copy));
            }
        }
    }
    ShapeList tiled;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            Contour copy = spiky;
            for (Vec2 &p : copy) {
                p = p + Vec2{1.9553125 * i, 1.9553125 * j};
            }
            tiled.push_back({copy});
        }
    }
    struct Case {
        const char *name;
        ShapeList result;
        double covered; // where the inputs wind non-zero, integrated exactly along y
        // what rounding to the grid may add up to (a tiling has many rings), and slivers under
        // 1 mm high that the triangles may leave out
        double rounding = 0.01;
    } cases[] = {
        {"a union pinched over another outer", union_shapes(overlaid), 1639.8348},
        {"a difference with a hole past its outer's corner", subtract_shapes(stars, wedges),
         1390.9352},
        {"a union with spikes", union_shapes(spiked), 403.2369},
        {"an offset by nothing of crossed rings", offset_shapes(crossed, 0), 748.925},
        {"an intersection pinched at a corner on an edge", intersect_shapes(fan, cutter), 91.9739},
        {"the difference of the same", subtract_shapes(fan, cutter), 146.1535},
        {"a difference whose hole reaches past its outer's box",
         subtract_shapes(past_corner, corner_cutter), 1014.6122},
        {"a difference with a corner a step past its ring's own edge",
         subtract_shapes(stepped, step_cutter), 1399.6074},
        {"a difference whose hole has a lobe outside its outer",
         subtract_shapes(lobed, lobe_cutter), 395.6986},
        {"the intersection of the same", intersect_shapes(lobed, lobe_cutter), 1260.4068},
        {"a difference with a speck beside an outer", subtract_shapes(specked, speck_cutter),
         0.8692},
        {"the intersection of the same", intersect_shapes(specked, speck_cutter), 1.3211},
        {"an intersection whose strict rings nest a hole in a hole",
         intersect_shapes(crossing, crossed_by), 787.9786},
        {"a tiling of shapes with holes across a pinched outer's loops",
         union_shapes(pinched_tiling), 499.6935, 0.05},
        {"a tiling of rings spiked along shared lines", union_shapes(tiled), 418.9634, 0.05},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(list_area(c.result), c.covered, c.rounding) << c.name;
        for (const Shape &s : c.result) {
            FlatRings flat = flatten_rings(s);
            auto tris = earcut(flat.coords, flat.hole_starts);
            ASSERT_TRUE(tris) << c.name;
            std::vector<Vec2> points;
            for (std::size_t k = 0; k + 1 < flat.coords.size(); k += 2)
                points.push_back({flat.coords[k], flat.coords[k + 1]});
            EXPECT_NEAR(signed_triangles_area(points, *tris), shape_area(s), c.rounding) << c.name;
            // the caps, which clean rings that cross or touch before clipping them
            Triangulation caps = triangulate(fix_orientation(s));
            EXPECT_NEAR(signed_triangles_area(caps.points, caps.indices), shape_area(s), c.rounding)
                << c.name << ": the caps";
        }
    }
}

// Clipper winds one outer of this union clockwise (a triangle that touches the big outer at two
// points, outside it); taken for a hole it cost the union twice its 2.32 m2, and the cuts no
// longer added up to their subject.
TEST(GeomBoolean, OuterWoundClockwiseByClipperStaysAnOuter) {
    const ShapeList a{
        {{{0, 0}, {0, 0}, {0, 16.25}, {10, 0}},
         {{0, 10},
          {0, 1},
          {-13, 7.5},
          {-2.5, 12.75},
          {-2.5, 2.5},
          {-0.25, -0.25},
          {-0.25, -0.25},
          {-0.25, -0.25},
          {-0.25, -0.25},
          {17.5, 2.5},
          {17.5, 10},
          {10, 0},
          {10, 0},
          {17, 7.5},
          {-2.5, 12.5}}},
        {{{12.75, 0},   {0, 0},         {16.25, 10},  {0, 10},     {10, 0},       {10, 0},
          {1, -13},     {7.5, -2.5},    {12.5, -2.5}, {2.5, 0.25}, {0, 1},        {2.5, 2.5},
          {-20, -2.75}, {-0.25, -0.25}, {-0.25, 0},   {10, -13},   {-27.75, -13}, {-13, -13},
          {-13, -13},   {1.25, -13},    {-13, -13}}}};
    const ShapeList b{{{{10, 0}, {10, 0}, {1, 7.5}, {-2.5, 12.5}}, {}},
                      {{{2.5, 0.25}, {0, 1}, {2.5, 2.5}, {17.5, 2.5}, {2.5, 7.5}}},
                      {{{0.25, 0}, {11, 2.5}, {2.5, 17.5}, {2.5, 0}}}};
    // The region where the rings of `a` wind non-zero, integrated exactly along y.
    const double covered = 336.3776263;
    ShapeList united = union_shapes(a);
    struct Case {
        const char *name;
        double area;
    };
    const Case cases[] = {
        {"the union", list_area(united)},
        {"the difference and the intersection",
         list_area(subtract_shapes(a, b)) + list_area(intersect_shapes(a, b))},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(c.area, covered, 0.01) << c.name;
    }
    // every hole of the union lies in its outer
    for (const Shape &s : united) {
        for (std::size_t k = 1; k < s.size(); ++k) {
            for (std::size_t i = 0; i < s[k].size(); ++i) {
                Vec2 mid = (s[k][i] + s[k][(i + 1) % s[k].size()]) * 0.5;
                EXPECT_TRUE(inside_even_odd(s.front(), mid)) << mid.x << ", " << mid.y;
            }
        }
    }
}

// Large unions are built half by half; they must agree with one pass of the package (an
// intersection with a box around everything is the same union taken in one go).
TEST(GeomBoolean, LargeUnionsAgreeWithOnePass) {
    struct Case {
        const char *name;
        ShapeList shapes;
        bool generic; // no shapes that only touch: the same shapes and holes come out
        // edges doubling back on themselves, where the package's own difference of the inputs
        // and their union leaves a few square metres
        bool spikes = false;
    };
    std::mt19937 rng(99);
    auto bands = [&](int n, double side) {
        std::uniform_real_distribution<double> pos(0, side), len(20, 80), ang(0, 3.14159);
        ShapeList out;
        for (int i = 0; i < n; ++i) {
            double cx = pos(rng), cy = pos(rng), l = len(rng) / 2, a = ang(rng);
            double dx = std::cos(a), dy = std::sin(a);
            out.push_back({{{cx - l * dx + 2 * dy, cy - l * dy - 2 * dx},
                            {cx + l * dx + 2 * dy, cy + l * dy - 2 * dx},
                            {cx + l * dx - 2 * dy, cy + l * dy + 2 * dx},
                            {cx - l * dx - 2 * dy, cy - l * dy + 2 * dx}}});
        }
        return out;
    };
    ShapeList frames;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            double x = 12.0 * i, y = 12.0 * j;
            // a frame with a hole, an island in the hole, and a square beside it
            frames.push_back(
                {rect(x, y, x + 10, y + 10), reversed(rect(x + 2, y + 2, x + 8, y + 8))});
            frames.push_back({rect(x + 4, y + 4, x + 6, y + 6)});
            frames.push_back({rect(x + 10, y, x + 12, y + 3)});
        }
    }
    ShapeList grid;
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 50; ++j) {
            if ((i * 7 + j * 3) % 5 != 0) {
                grid.push_back({rect(i, j, i + 1, j + 1)}); // shares edges with its neighbours
            }
        }
    }
    // copies of small shapes found by fuzzing, overlapping their neighbours
    auto tiled = [](const ShapeList &base, int side, double step) {
        ShapeList out;
        for (int i = 0; i < side; ++i) {
            for (int j = 0; j < side; ++j) {
                for (Shape s : base) {
                    for (Contour &ring : s) {
                        for (Vec2 &p : ring) {
                            p = {p.x + i * step, p.y + j * step};
                        }
                    }
                    out.push_back(std::move(s));
                }
            }
        }
        return out;
    };
    // a ring crossing itself, with lobes wound both ways
    ShapeList crossed =
        tiled({{{{480.075, 480.225}, {480.225, 25.575}, {57.675, 480}, {0.225, 0}}}}, 48, 144.0685);
    // a ring doubling back on itself many times, beside degenerate rings
    ShapeList doubled = tiled({{{{0.025, 0}, {256, 0}}, {}},
                               {{},
                                {{0, 1},
                                 {0.075, 0},
                                 {64.5, 0},
                                 {1.2, 0.5},
                                 {-6.4, 620.775},
                                 {6.45, 0.1},
                                 {0.5, 1.25},
                                 {1.5, 0},
                                 {819, 0},
                                 {0, 0},
                                 {0.5, 0},
                                 {0.5, 0.5},
                                 {0.25, 0.25},
                                 {25.6, 0.25},
                                 {313.6, 1}}}},
                              24, 273.41475);
    // an outline with a hole, from a tiled cut, whose outline rounding tied into a loop of one
    // grid step where it nearly meets itself; copies of it among bands
    ShapeList looped = tiled({{{{2193.6292, 661.8329}, {2193.6293, 661.8329}, {2210.8632, 668.2952},
                                {2242.0862, 680.4393}, {2297.5722, 700.421},  {2300.4031, 701.302},
                                {2300.4035, 701.302},  {2304, 702.4212},      {2304, 703.8263},
                                {2299.9647, 703.0507}, {2299.964, 703.0505},  {2258.5478, 695.0902},
                                {2243.9243, 692.2795}, {2243.7524, 692.2282}, {2243.7099, 692.2094},
                                {2202.2761, 672.559},  {2202.1222, 672.4661}, {2202.0387, 672.3952},
                                {2192.6505, 663.3883}, {2189.3611, 660.2324}, {2189.361, 660.2324}},
                               {{2203.1794, 670.9952},
                                {2244.3766, 690.5335},
                                {2288.1846, 698.9535},
                                {2241.4656, 682.1289},
                                {2241.4443, 682.121},
                                {2210.221, 669.9768},
                                {2196.9187, 664.9888}}}},
                             16, 130.0);
    {
        ShapeList more = bands(800, 2000);
        looped.insert(looped.end(), more.begin(), more.end());
    }
    ShapeList mixed = bands(2100, 700);
    for (std::size_t i = 0; i < mixed.size(); i += 7) {
        mixed[i][0] = reversed(mixed[i][0]);
    }
    // a band whose ring runs on, over a doubled bridge, backwards round a square lobe: the lobe
    // lies over another shape (one pass cancels it there into a hole) or over nothing (one pass
    // covers it); a few copies among bands
    auto lobed = [&](bool held) {
        ShapeList pair = {{{{10, 0},
                            {20, 0},
                            {20, 10},
                            {10, 10},
                            {10, 5},
                            {8, 5},
                            {8, 2},
                            {2, 2},
                            {2, 8},
                            {8, 8},
                            {8, 5},
                            {10, 5}}}};
        if (held) {
            pair.push_back({rect(0, 0, 10, 10)});
        }
        ShapeList out = tiled(pair, 6, 100);
        ShapeList more = bands(2100, 2500);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    Case cases[] = {
        {"dense bands", bands(2100, 700), true},
        {"sparse bands", bands(2100, 2500), true},
        {"frames, holes and islands", frames, true},
        // strips that touch at corners may come out as one shape or several
        {"grid cells sharing edges", grid, false},
        // where windings of both signs overlap, the non-zero rule over the whole list cancels
        {"some bands wound the other way", mixed, true},
        {"copies of a ring crossing itself", crossed, true},
        // the loop's lobe wound the other way may cut a hole of rounding in a band in one pass
        {"copies of an outline with a loop of rounding, among bands", looped, false},
        {"copies of a ring doubling back on itself", doubled, true, true},
        {"bands wound back in a lobe over another shape", lobed(true), true},
        // the halves round crossings once more along each cut: among sparse bands that has left
        // one speck of a hole more than the single pass
        {"bands wound back in a lobe over nothing", lobed(false), false},
    };
    for (Case &c : cases) {
        ShapeList one_pass = intersect_shapes(c.shapes, {{rect(-1e4, -1e4, 1e4, 1e4)}});
        ShapeList halves = union_shapes(c.shapes);
        auto holes = [](const ShapeList &l) {
            std::size_t n = 0;
            for (const Shape &s : l) {
                n += s.size() - 1;
            }
            return n;
        };
        if (c.generic) {
            EXPECT_EQ(halves.size(), one_pass.size()) << c.name;
            EXPECT_EQ(holes(halves), holes(one_pass)) << c.name;
        }
        // Both round crossings to the 0.1 mm grid, the halves once more along each cut.
        double area = list_area(one_pass);
        EXPECT_NEAR(list_area(halves), area, 1e-7 * area) << c.name;
        // Nothing of the union lies outside the inputs, nothing of the inputs outside it.
        if (!c.spikes) {
            EXPECT_LT(list_area(subtract_shapes(halves, c.shapes)), 1e-6 * area) << c.name;
            EXPECT_LT(list_area(subtract_shapes(c.shapes, halves)), 1e-6 * area) << c.name;
        }
        // Each hole lies in its own outer: taken alone, the shape keeps its area.
        for (const ShapeList *result : {&one_pass, &halves}) {
            double misplaced = 0;
            for (const Shape &s : *result) {
                if (s.size() > 1) {
                    misplaced +=
                        std::abs(list_area(intersect_shapes({s}, {{rect(-1e4, -1e4, 1e4, 1e4)}})) -
                                 shape_area(s));
                }
            }
            EXPECT_LT(misplaced, 1e-6 * area) << c.name;
        }
    }
}

TEST(GeomBoolean, ShapesWithUnusableCoordinatesAreLeftOut) {
    const Shape good{rect(0, 0, 4, 4)};
    struct Case {
        const char *name;
        Shape bad;
    };
    const Case cases[] = {
        {"not a number", {{{10, 10}, {kNaN, 10}, {12, 12}}}},
        {"infinite", {{{10, 10}, {kInf, 10}, {12, 12}}}},
        {"beyond 1e9 m", {{{10, 10}, {2e9, 10}, {12, 12}}}},
        {"a bad hole", {rect(10, 10, 20, 20), {{11, 11}, {kNaN, 12}, {12, 12}}}},
    };
    for (const Case &c : cases) {
        ShapeList u = union_shapes({good, c.bad});
        EXPECT_NEAR(list_area(u), 16, 1e-9) << c.name;
        EXPECT_NEAR(list_area(subtract_shapes({good}, {c.bad})), 16, 1e-9) << c.name;
        EXPECT_TRUE(intersect_shapes({c.bad}, {good}).empty()) << c.name;
    }
}

TEST(GeomOffsetShapes, GrowsOutlinesAndShrinksHoles) {
    struct Case {
        const char *name;
        ShapeList shapes;
        double distance;
        double area;
        std::size_t holes;
    };
    const Case cases[] = {
        // every corner, the first too, gets its mitre: 12 x 12
        {"square", {{rect(0, 0, 10, 10)}}, 1, 144, 0},
        {"square with a hole", {{rect(0, 0, 10, 10), reversed(rect(3, 3, 7, 7))}}, 1, 144 - 4, 1},
        {"hole closing up", {{rect(0, 0, 10, 10), reversed(rect(4, 4, 6, 6))}}, 1.5, 169, 0},
        {"two squares growing into one", {{rect(0, 0, 4, 4)}, {rect(5, 0, 9, 4)}}, 1, 66, 0},
        {"no distance", {{rect(0, 0, 10, 10)}}, 0, 100, 0},
        {"nothing", {}, 1, 0, 0},
    };
    for (const Case &c : cases) {
        ShapeList grown = offset_shapes(c.shapes, c.distance);
        EXPECT_NEAR(list_area(grown), c.area, 1e-6) << c.name;
        std::size_t holes = 0;
        for (const Shape &s : grown) {
            holes += s.size() - 1;
        }
        EXPECT_EQ(holes, c.holes) << c.name;
    }
}

} // namespace
} // namespace velbase::geom
