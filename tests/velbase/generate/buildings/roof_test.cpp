// Gable, hip and flat roofs over worked outlines: ridge heights, faces, eave walls, caps and
// overhangs; parapets left off along the storey above; the plan lines.
#include "tests/velbase/shapes.h"
#include "velbase/generate/buildings/roof.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// Listed counterclockwise, with the inner corner (6, 6) as the fourth point. The hip test reads
// that corner back as eave[3], so the order of these points matters. The area is 96 and the
// perimeter 44.
const Contour kLShape{{0, 0}, {12, 0}, {12, 6}, {6, 6}, {6, 10}, {0, 10}};

// Fills Roof by position, so a change in the order of its fields has to be followed here. The last
// two fields stay at 0 and empty for every roof in these tests.
Roof roof(RoofShape shape, double pitch = 30, double overhang = 0, bool turned = false) {
    return {shape, pitch, overhang, turned, 0, std::nullopt};
}

// The rise per metre of run. A ridge stands half the span times this above the eave: a 6 m span at
// 30 degrees gives 3 x 0.577 = 1.732.
double tan_deg(double d) {
    return std::tan(d * std::numbers::pi / 180);
}

struct Extent {
    // Starts inside out so that the first point sets both ends. A part without points keeps the
    // infinities, and a comparison with a finite height then fails instead of passing on a default
    // of 0.
    float lo = INFINITY, hi = -INFINITY;
};

Extent heights(const MeshPart &m) {
    Extent e;
    for (const Vec3f &p : m.positions) {
        // Component 1 of a position is the height; components 0 and 2 span the plan.
        e.lo = std::min(e.lo, p[1]), e.hi = std::max(e.hi, p[1]);
    }
    return e;
}

// The area of the part's upward-facing triangles seen from above.
double plan_area(const MeshPart &m) {
    double a = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3f &p = m.positions[m.indices[i]], &q = m.positions[m.indices[i + 1]],
                    &r = m.positions[m.indices[i + 2]];
        // Half the cross product of two edges projected onto the plan. The absolute value makes
        // the winding irrelevant, and upright triangles add 0. Surfaces lying over one another
        // count twice, so comparing the sum with the eave's area shows overlaps as well as gaps.
        a += std::abs((q[0] - p[0]) * (r[2] - p[2]) - (q[2] - p[2]) * (r[0] - p[0])) / 2;
    }
    return a;
}

// A face is a plane c + a x + b y over its plan shape, and a plane is highest at a corner of its
// polygon, so looking at the corners is enough. With no faces the result is 0, which is what the
// flat case expects.
double largest_face_height(const std::vector<RoofFace> &faces) {
    double h = 0;
    for (const RoofFace &f : faces) {
        for (const Ring &r : f.shape) {
            for (Vec2 p : r) {
                h = std::max(h, f.c + f.a * p.x + f.b * p.y);
            }
        }
    }
    return h;
}

TEST(Roof, RidgeHeightsAndFaceCounts) {
    struct Case {
        const char *name;
        Contour contour;
        Roof roof;
        std::size_t faces;
        double ridge;
    };
    // The ridge follows from the run between eave and ridge. Along the 10 m side the run is 3;
    // turned, it is 5; an overhang of 0.5 widens it to 3.5, which lifts the ridge to 3.5 x 0.577 =
    // 2.02. On the 8 m square at 45 degrees the run and the rise are both 4.
    const Case cases[] = {
        {"gable 10 x 6", rect(0, 0, 10, 6), roof(RoofShape::Gable), 2, 3 * tan_deg(30)},
        {"gable turned", rect(0, 0, 10, 6), roof(RoofShape::Gable, 30, 0, true), 2,
         5 * tan_deg(30)},
        {"gable with 0.5 overhang", rect(0, 0, 10, 6), roof(RoofShape::Gable, 30, 0.5), 2,
         3.5 * tan_deg(30)},
        {"pitch 0 is 1 degree", rect(0, 0, 10, 6), roof(RoofShape::Gable, 0), 2, 3 * tan_deg(1)},
        {"pitch 85 is 70 degrees", rect(0, 0, 10, 6), roof(RoofShape::Gable, 85), 2,
         3 * tan_deg(70)},
        {"NaN pitch is the default", rect(0, 0, 10, 6),
         roof(RoofShape::Gable, std::numeric_limits<double>::quiet_NaN()), 2, 3 * tan_deg(30)},
        {"hip rectangle", rect(0, 0, 10, 6), roof(RoofShape::Hip), 4, 3 * tan_deg(30)},
        {"hip square", rect(0, 0, 8, 8), roof(RoofShape::Hip, 45), 4, 4},
        {"negative overhang is none", rect(0, 0, 10, 6), roof(RoofShape::Hip, 30, -2), 4,
         3 * tan_deg(30)},
        {"flat", rect(0, 0, 10, 6), roof(RoofShape::Flat), 0, 0},
    };
    for (const Case &c : cases) {
        // No cap is passed, so the full ridge height comes back, measured from the eave and not
        // from the ground.
        std::vector<RoofFace> faces = solve_roof(c.contour, c.roof, std::nullopt);
        EXPECT_EQ(faces.size(), c.faces) << c.name;
        EXPECT_NEAR(largest_face_height(faces), c.ridge, 1e-6) << c.name;
    }
    // 1.732 and 2.887: the numbers a user reads off
    EXPECT_NEAR(3 * tan_deg(30), 1.732, 5e-4);
    EXPECT_NEAR(5 * tan_deg(30), 2.887, 5e-4);
}

TEST(Roof, GableRidgeAlongTheFirstLongestEdge) {
    // on a square the first edge (along x) gives the ridge: heights vary across y only
    std::vector<RoofFace> faces = solve_roof(rect(0, 0, 8, 8), roof(RoofShape::Gable), {});
    // Stops the test here if there are no faces, since the loop below would pass on an empty list.
    ASSERT_EQ(faces.size(), 2u);
    for (const RoofFace &f : faces) {
        // The coefficient a is the slope along x. Zero means the face falls only across y, so the
        // ridge runs along x.
        EXPECT_NEAR(f.a, 0, 1e-12);
    }
}

TEST(Roof, GableMeshWithEndWallsAndFascia) {
    // The base lies at 6, so the heights below are 6 plus the face heights that solve_roof
    // measures from the eave.
    auto parts = build_roof(rect(0, 0, 10, 6), roof(RoofShape::Gable), 6, std::nullopt);
    ASSERT_TRUE(parts);
    // The names refer into the pair held by parts, so parts has to outlive them.
    auto &[surface, underside] = *parts;
    EXPECT_NEAR(heights(surface).hi, 6 + 3 * tan_deg(30), 1e-5);
    EXPECT_NEAR(heights(surface).lo, 6, 1e-5);
    // A gable without overhang covers just the 10 x 6 outline, whatever its pitch, because the
    // area is taken in plan.
    EXPECT_NEAR(plan_area(surface), 60, 1e-3);
    // the underside lies 0.15 below, the walls reach 0.15 below the base
    EXPECT_NEAR(heights(underside).lo, 5.85, 1e-5);
    for (const Vec3f &n : surface.normals) {
        EXPECT_GT(n[1], 0);
    }
    // walls: 2 halves per gable end and one fascia per eave, two triangles each
    std::size_t walls = 0;
    for (std::size_t i = 0; i < underside.normals.size(); i += 3) {
        // A normal with no vertical component marks a wall. One normal in three is read, which
        // counts triangles only while the part stores three vertices of its own for each of them.
        walls += underside.normals[i][1] == 0;
    }
    EXPECT_EQ(walls, 2u * (2 + 2 + 1 + 1));
}

TEST(Roof, HipOverAnLCoversTheEaveWithoutGaps) {
    Roof hip = roof(RoofShape::Hip, 30, 0.5);
    // The offset has to keep the order of the corners, as the inner one is looked up by its index
    // further down.
    Contour eave = offset_roof_outline(kLShape, 0.5);
    EXPECT_NEAR(signed_area(eave), 96 + 0.5 * 44 + 0.25 * 4, 1e-9); // 5 convex, 1 reflex corner
    auto parts = build_roof(kLShape, hip, 0, std::nullopt);
    ASSERT_TRUE(parts);
    // The eave covers 96 + 22 + 1 = 119 m2. A gap between the hip faces would make the sum
    // smaller, an overlap larger.
    EXPECT_NEAR(plan_area(parts->first), signed_area(eave), 1e-3);
    // the inner corner takes the height of the nearest hull line, not 0: walls rise there
    std::vector<RoofFace> faces = solve_roof(kLShape, hip, std::nullopt);
    double at_corner = 0;
    // The inner corner (6, 6) of the L, moved outwards with both of its edges to (6.5, 6.5).
    Vec2 corner = eave[3];
    for (const RoofFace &f : faces) {
        at_corner = std::max(at_corner, f.c + f.a * corner.x + f.b * corner.y);
    }
    EXPECT_GT(at_corner, 0.5);
}

TEST(Roof, CapsAndFlatRoofs) {
    // Uncapped, the 20 m span would rise to 10 x 0.577 = 5.77. The last argument holds every face
    // down to 0.3.
    std::vector<RoofFace> capped = solve_roof(rect(0, 0, 40, 20), roof(RoofShape::Gable), 0.3);
    EXPECT_NEAR(largest_face_height(capped), 0.3, 1e-9);
    // Without an overhang a flat roof has nothing to build, so callers have to expect an empty
    // result.
    EXPECT_FALSE(build_roof(rect(0, 0, 10, 6), roof(RoofShape::Flat), 3, std::nullopt));
    auto flat = build_roof(rect(0, 0, 10, 6), roof(RoofShape::Flat, 30, 0.3), 3, std::nullopt);
    ASSERT_TRUE(flat);
    // The flat slab's top lies 0.02 above the base at 3 and its bottom 0.15 below it. Both
    // extremes of the surface are checked, which shows that it is level.
    EXPECT_NEAR(heights(flat->first).lo, 3.02, 1e-5);
    EXPECT_NEAR(heights(flat->first).hi, 3.02, 1e-5);
    // The overhang of 0.3 is added on both sides, so each dimension grows by 0.6.
    EXPECT_NEAR(plan_area(flat->first), 10.6 * 6.6, 1e-3);
    EXPECT_NEAR(heights(flat->second).lo, 2.85, 1e-5);
    // The second part reaches from the slab's bottom up to its top, so it holds the slab's edges
    // as well as its underside.
    EXPECT_NEAR(heights(flat->second).hi, 3.02, 1e-5);
}

TEST(Roof, ParapetLeftOffAlongTheStoreyAbove) {
    ShapeList terrace{Shape{rect(0, 0, 10, 4)}};
    MeshPart all, some;
    build_parapet(all, terrace, {}, 3, 0.9);
    // The storey above starts 0.03 beyond the terrace's edge at y = 4. That small gap still counts
    // as lying along it, so this edge gets no parapet.
    build_parapet(some, terrace, ShapeList{Shape{rect(0, 4.03, 10, 10)}}, 3, 0.9);
    // One piece per outline edge, each of 10 triangles with 3 indices. The second count is one
    // whole piece less.
    EXPECT_EQ(all.indices.size(), 4u * 10 * 3);
    EXPECT_EQ(some.indices.size(), 3u * 10 * 3);
    // The base of 3 plus the parapet's height of 0.9.
    EXPECT_NEAR(heights(all).hi, 3.9, 1e-5);
}

TEST(Roof, PlanLines) {
    Building b;
    b.points = rect(0, 0, 10, 6);
    b.roof = roof(RoofShape::Hip);
    std::vector<Contour> ccw = roof_plan_lines(b);
    EXPECT_EQ(ccw.size(), 4u);
    // Turns the outline clockwise. The plan lines may come in another order or winding, but have
    // to be as many and cover the same area.
    std::reverse(b.points.begin(), b.points.end());
    std::vector<Contour> cw = roof_plan_lines(b);
    ASSERT_EQ(cw.size(), ccw.size());
    double a = 0, c = 0;
    for (std::size_t i = 0; i < cw.size(); ++i) {
        // The sign of signed_area depends on the winding, so only the magnitudes are added up.
        a += std::abs(signed_area(ccw[i])), c += std::abs(signed_area(cw[i]));
    }
    EXPECT_NEAR(a, c, 1e-9);
    EXPECT_NEAR(a, 60, 1e-9);
    // A triangle of 0.125 m2 is too small an outline to draw roof lines for.
    b.points = {{0, 0}, {0.5, 0}, {0.5, 0.5}};
    EXPECT_TRUE(roof_plan_lines(b).empty());
    // Puts the good outline back, so that the flat shape alone is the reason for the empty result
    // below.
    b.points = rect(0, 0, 10, 6);
    b.roof.shape = RoofShape::Flat;
    EXPECT_TRUE(roof_plan_lines(b).empty());
}

TEST(Roof, GableTheSameWhereverTheBuildingStands) {
    // far along the ridge the cutting quads once missed the eave and the roof was gone
    struct Case {
        const char *name;
        Vec2 offset;
    };
    const Case cases[] = {
        {"at the origin", {0, 0}},
        {"200 km along the ridge", {200000, 0}},
        {"200 km across it", {0, 200000}},
        {"a national grid's town", {500000, 5000000}},
    };
    for (const Case &c : cases) {
        Contour house = rect(c.offset.x, c.offset.y, c.offset.x + 10, c.offset.y + 6);
        // The same 10 x 6 house is solved at every place, so only the size of the coordinates
        // differs between the cases.
        std::vector<RoofFace> faces = solve_roof(house, roof(RoofShape::Gable), std::nullopt);
        ASSERT_EQ(faces.size(), 2u) << c.name;
        double area = 0, ridge = 0;
        for (const RoofFace &f : faces) {
            // The faces' own shapes are measured, since a face cut in the wrong place would lose
            // area while its plane could still be right.
            area += shape_area(f.shape);
            for (Vec2 p : f.shape.front()) {
                // Far out, c has to cancel slope times coordinate: at y = 5,000,000 and 30 degrees
                // that is about 2.9 million, leaving a ridge of 1.732. This is why the tolerance
                // is wider than in the cases at the origin.
                ridge = std::max(ridge, f.c + f.a * p.x + f.b * p.y);
            }
        }
        EXPECT_NEAR(area, 60, 1e-3) << c.name;
        EXPECT_NEAR(ridge, 3 * tan_deg(30), 1e-3) << c.name;
    }
}

TEST(Roof, RingFootprintKeepsItsCourtyardOpen) {
    // a 20 m square round an 8 m courtyard
    Shape ring{rect(0, 0, 20, 20), reversed(rect(6, 6, 14, 14))};
    struct Case {
        const char *name;
        Roof roof;
        double area;
    };
    // An overhang grows the outer square to 21 x 21 = 441 and shrinks the courtyard to 7 x 7 = 49,
    // since the eave also hangs into the courtyard.
    const Case cases[] = {
        {"hip", roof(RoofShape::Hip), 400 - 64},
        {"gable", roof(RoofShape::Gable), 400 - 64},
        {"hip with overhang narrows the courtyard", roof(RoofShape::Hip, 30, 0.5), 441 - 49},
        {"flat with overhang", roof(RoofShape::Flat, 30, 0.5), 441 - 49},
    };
    for (const Case &c : cases) {
        auto parts = build_roof(ring, c.roof, 3, std::nullopt);
        ASSERT_TRUE(parts) << c.name;
        const MeshPart &top = parts->first;
        EXPECT_NEAR(plan_area(top), c.area, 1e-2) << c.name;
        for (std::size_t i = 0; i + 2 < top.indices.size(); i += 3) {
            float x = 0, z = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                x += top.positions[top.indices[i + k]][0] / 3;
                z += top.positions[top.indices[i + k]][2] / 3;
            }
            // Tests the triangle's centroid. The narrowed courtyard spans 6.5 to 13.5, so the
            // range from 7 to 13 lies within it in every case and leaves half a metre for
            // triangles along its edge.
            EXPECT_FALSE(x > 7 && x < 13 && z > 7 && z < 13) << c.name << " covers the courtyard";
        }
        // the courtyard has walls of its own, facing into it
        std::size_t inward = 0;
        const MeshPart &under = parts->second;
        for (std::size_t i = 0; i + 2 < under.indices.size(); i += 3) {
            const Vec3f &p = under.positions[under.indices[i]];
            const Vec3f &n = under.normals[under.indices[i]];
            // Picks out the courtyard's walls, which stand at 6 and 14, or at 6.5 and 13.5 with
            // the overhang. The outer walls lie near 0 and 20, well outside this range.
            bool on_court = p[0] > 5 && p[0] < 15 && p[2] > 5 && p[2] < 15;
            if (on_court && n[1] == 0) {
                float cx = p[0] - 10, cz = p[2] - 10;
                // The vector runs from the courtyard's centre (10, 10) to the wall, so a negative
                // dot product means the normal points back towards the centre.
                inward += n[0] * cx + n[2] * cz < 0;
            }
        }
        // Four courtyard sides with at least two triangles each.
        EXPECT_GE(inward, 8u) << c.name;
    }
}

// A ring round (cx, cy) with corners at random radii between lo and hi: concave, never
// crossing itself; with `sharp`, a corner in the middle of one edge bends it by 1e-7 only.
Contour star(std::mt19937 &rng, double cx, double cy, double lo, double hi, int n, bool sharp) {
    std::uniform_real_distribution<double> radius(lo, hi);
    Contour c;
    for (int i = 0; i < n; ++i) {
        // The angle grows in even steps, so the ring runs counterclockwise and no two edges can
        // cross, however much the radii jump.
        double a = 2 * std::numbers::pi * i / n, r = radius(rng);
        c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        if (sharp && i == 0) {
            double b = 2 * std::numbers::pi / n, r2 = radius(rng);
            Vec2 p = c.back(), q{cx + r2 * std::cos(b), cy + r2 * std::sin(b)};
            Vec2 m = (p + q) * 0.5, d = q - p;
            c.push_back(m + Vec2{-d.y, d.x} * (1e-7 / std::hypot(d.x, d.y)));
        }
    }
    return c;
}

TEST(Roof, RandomFootprintsGiveWholeUprightRoofs) {
    // concave outlines, courtyards, near-straight corners and every roof kind: the surface
    // covers the eave once, faces up, and every point is finite
    std::mt19937 rng(34);
    // The seed is fixed, so a failing round can be repeated. The standard does not fix how
    // distributions turn the generator's numbers into values, so another standard library may test
    // other outlines.
    std::uniform_int_distribution<int> corners(5, 40), kind(0, 3), coin(0, 1);
    std::uniform_real_distribution<double> pitch(5, 60);
    // Indexed by kind. Gable stands here twice because kind 2 is the gable with its ridge turned.
    const RoofShape shapes[] = {RoofShape::Flat, RoofShape::Gable, RoofShape::Gable,
                                RoofShape::Hip};
    int checked = 0;
    for (int round = 0; round < 120; ++round) {
        int k = kind(rng);
        bool ring = coin(rng) == 1, sharp = coin(rng) == 1;
        Shape footprint{star(rng, 0, 0, 12, 20, corners(rng), sharp)};
        if (ring) {
            // With radii up to 5 the courtyard cannot reach the outer ring: even five corners at
            // radius 12 keep their edges 12 x cos 36 = 9.7 from the centre. It is reversed because
            // holes wind the other way.
            footprint.push_back(reversed(star(rng, 0, 0, 3, 5, corners(rng), false)));
        }
        // a flat roof has a surface only with an overhang; rings keep theirs at 0 to be measured
        double overhang = k == 0 || (!ring && coin(rng)) ? 0.5 : 0;
        Roof r = roof(shapes[k], pitch(rng), overhang, k == 2);
        // Adds the round and its choices to any failure below, which would otherwise not say which
        // random outline it came from.
        SCOPED_TRACE(::testing::Message() << "round " << round << " kind " << k << " ring " << ring
                                          << " sharp " << sharp);
        auto parts = build_roof(footprint, r, 4, std::nullopt);
        ASSERT_TRUE(parts);
        const auto &[top, under] = *parts;
        // Without triangles the loops over the surface would check nothing.
        ASSERT_FALSE(top.indices.empty());
        double area = std::abs(signed_area(offset_roof_outline(footprint[0], overhang)));
        if (ring) {
            // the courtyard narrowed by the overhang
            area -= std::abs(signed_area(offset_polyline(reversed(footprint[1]), overhang, true)));
        }
        // The tolerance is 0.2 percent of the area, as the outlines differ in size from round to
        // round.
        EXPECT_NEAR(plan_area(top), area, 2e-3 * area);
        for (const MeshPart *m : {&top, &under}) {
            for (const Vec3f &p : m->positions) {
                ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
                // The underside hangs 0.15 below the base at 4. The further 1e-4 leaves room for
                // float rounding.
                ASSERT_GE(p[1], 4 - 0.15 - 1e-4);
            }
        }
        for (std::size_t i = 0; i + 2 < top.indices.size(); i += 3) {
            const Vec3f &p = top.positions[top.indices[i]], &q = top.positions[top.indices[i + 1]],
                        &w = top.positions[top.indices[i + 2]];
            // the winding's normal points up, as the stored one does
            double up = (w[0] - p[0]) * (q[2] - p[2]) - (w[2] - p[2]) * (q[0] - p[0]);
            EXPECT_GE(up, -1e-6) << "inverted surface triangle " << i / 3;
            EXPECT_GT(top.normals[top.indices[i]][1], 0);
        }
        for (std::size_t i = 0; i < under.normals.size(); ++i) {
            // Each normal of the second part is level or points down; one that points up would
            // belong to the surface.
            EXPECT_LE(under.normals[i][1], 1e-6);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 120);
}

} // namespace
} // namespace velbase::geom
