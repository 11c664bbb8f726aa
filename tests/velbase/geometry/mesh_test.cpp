// Mesh primitives: triangle counts, windings from the given normals, world-space uvs, caps,
// prisms and the bucket helpers.
#include "tests/velbase/shapes.h"
#include "velbase/geometry/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

// Works from the index count, so one or two stray indices after the last full triple are not
// counted.
std::size_t triangles(const MeshPart &m) {
    return m.indices.size() / 3;
}

// Reads three consecutive positions without going through the indices, so it is only right for
// meshes laid out as expect_well_formed demands. The result points to the side from which p, q, r
// run counterclockwise, and its length is twice the area. For (0,0,0), (0,0,1), (1,0,0) the edges
// are (0,0,1) and (1,0,0), giving (0,1,0): up, with area 1/2.
Vec3f face_cross(const MeshPart &m, std::size_t t) {
    const Vec3f &p = m.positions[3 * t], &q = m.positions[3 * t + 1], &r = m.positions[3 * t + 2];
    Vec3f a{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, b{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Every triangle owns its three vertices, carries one normal, and runs counterclockwise seen
// from where that normal points.
void expect_well_formed(const MeshPart &m, const std::string &name) {
    // The sizes are compared before the loop because it indexes all the arrays by the same
    // numbers. A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(m.positions.size(), m.normals.size()) << name;
    ASSERT_EQ(m.positions.size(), m.uvs.size()) << name;
    ASSERT_EQ(m.indices.size(), m.positions.size()) << name;
    for (std::size_t t = 0; t < triangles(m); ++t) {
        for (std::uint32_t k = 0; k < 3; ++k) {
            // Index equal to its own place means no vertex is shared, which is what lets the tests
            // reach triangle t at 3 * t directly.
            ASSERT_EQ(m.indices[3 * t + k], 3 * t + k) << name;
            ASSERT_EQ(m.normals[3 * t + k], m.normals[3 * t]) << name;
        }
        const Vec3f &n = m.normals[3 * t];
        // A normal that is not a number fails here too, since its distance from 1 does not compare
        // as within the tolerance.
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5) << name;
        Vec3f c = face_cross(m, t);
        // The small negative bound leaves room for rounding and lets a triangle of zero area pass;
        // only one clearly wound against its normal fails.
        EXPECT_GE(c[0] * n[0] + c[1] * n[1] + c[2] * n[2], -1e-5) << name << " triangle " << t;
    }
}

// Takes the normal of a triangle's first vertex for the whole triangle and compares each component
// within 1e-5. The wanted normal should be of unit length, as the stored ones are.
std::size_t count_normal(const MeshPart &m, Vec3f n) {
    std::size_t count = 0;
    for (std::size_t t = 0; t < triangles(m); ++t) {
        const Vec3f &a = m.normals[3 * t];
        count += std::abs(a[0] - n[0]) < 1e-5f && std::abs(a[1] - n[1]) < 1e-5f &&
                 std::abs(a[2] - n[2]) < 1e-5f;
    }
    return count;
}

TEST(MeshPushTriangle, OrderFollowsTheNormal) {
    struct Case {
        const char *name;
        Vec3f p, q, r, normal;
        Vec3f second; // where q ends up
        bool added;
    };
    // The order depends on the dot product of the face's cross product and the given normal. In
    // the second case the cross product is (0,-1,0) against (0,1,0), so q and r change places and
    // (0,0,1) ends up second. A product of zero keeps the order, while one that is not a number
    // swaps, as a plain "at least zero" test would have it.
    const Case cases[] = {
        {"facing the normal", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true},
        {"facing away: second and third swapped",
         {0, 0, 0},
         {1, 0, 0},
         {0, 0, 1},
         {0, 1, 0},
         {0, 0, 1},
         true},
        {"zero area keeps its order", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 0, 0}, true},
        {"normal not a number: swapped",
         {0, 0, 0},
         {0, 0, 1},
         {1, 0, 0},
         {NAN, 1, 0},
         {1, 0, 0},
         true},
        {"zero normal adds nothing", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {}, false},
    };
    for (const Case &c : cases) {
        MeshPart m;
        push_triangle(m, c.p, c.q, c.r, c.normal);
        // A rejected triangle must leave all the arrays untouched, hence the comparison with an
        // empty part; the vertex checks below would read past the end.
        if (!c.added) {
            EXPECT_EQ(m, MeshPart{}) << c.name;
            continue;
        }
        ASSERT_EQ(m.positions.size(), 3u) << c.name;
        EXPECT_EQ(m.positions[0], c.p) << c.name;
        EXPECT_EQ(m.positions[1], c.second) << c.name;
        // The indices count up whether or not there was a swap: the vertices themselves are
        // reordered, not the indices.
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2})) << c.name;
    }
}

TEST(MeshPushTriangle, WorldSpaceTextureCoordinates) {
    struct Case {
        const char *name;
        Vec3f vertex, normal;
        Vec2f uv;
    };
    // Level faces take x and z as they are, whichever way they face. The wall rows agree with u =
    // z * nx - x * nz and v = height: the slope gives 2 * 0.8 = 1.6, and the wall facing -z gives
    // -10 * -1 = 10. The slope's normal is not of unit length, and its x component enters u as
    // given.
    const Case cases[] = {
        {"horizontal: plan x and y", {1, 5, 2}, {0, 1, 0}, {1, 2}},
        {"facing down", {1, 5, 2}, {0, -1, 0}, {1, 2}},
        {"steep slope counts as wall", {1, 5, 2}, {0.8f, 0.49f, 0}, {2 * 0.8f, 5}},
        {"wall facing -z", {10, 3, 0}, {0, 0, -1}, {10, 3}},
        {"wall facing +x", {10, 3, 4}, {1, 0, 0}, {4, 3}},
    };
    for (const Case &c : cases) {
        // The other two points give the cross product (0,-1,1), which does not match the normals
        // in the table. That makes both orders occur, swapped for (0,1,0) and kept for (0,-1,0),
        // and ties the expected uvs to the normal passed in rather than to the triangle's own
        // plane.
        MeshPart m;
        // whichever way the other two are ordered, the first vertex stays first
        push_triangle(m, c.vertex, {c.vertex[0] + 1, c.vertex[1], c.vertex[2]},
                      {c.vertex[0], c.vertex[1] + 1, c.vertex[2] + 1}, c.normal);
        ASSERT_EQ(m.uvs.size(), 3u) << c.name;
        EXPECT_FLOAT_EQ(m.uvs[0][0], c.uv[0]) << c.name;
        EXPECT_FLOAT_EQ(m.uvs[0][1], c.uv[1]) << c.name;
    }
}

TEST(MeshPrimitives, BoxCylinderAndSlab) {
    MeshPart box;
    push_box(box, {0, 1, 0}, {2, 1, 0.5f}, {1, 0});
    expect_well_formed(box, "box");
    // Six faces of two triangles each, so the bottom is included, unlike for the cylinder below.
    EXPECT_EQ(triangles(box), 12u);
    // The top comes first; along lies on x (half 2), across on -z (half 0.5).
    EXPECT_EQ(box.normals[0], (Vec3f{0, 1, 0}));
    EXPECT_EQ(box.positions[0], (Vec3f{-2, 2, -0.5f}));
    EXPECT_EQ(count_normal(box, {1, 0, 0}), 2u);
    EXPECT_EQ(count_normal(box, {0, 0, -1}), 2u);

    MeshPart cyl;
    push_cylinder(cyl, {5, 5}, 1, 0, 3, 4);
    expect_well_formed(cyl, "cylinder");
    // Four sides of two triangles make 8, and the top adds one triangle per side, 4 more.
    EXPECT_EQ(triangles(cyl), 12u);
    EXPECT_EQ(count_normal(cyl, {0, -1, 0}), 0u) << "no bottom";
    EXPECT_EQ(count_normal(cyl, {0, 1, 0}), 4u);
    // With four sides the first spans a quarter turn and carries one flat normal halfway along it,
    // so x and z are both the square root of 1/2.
    EXPECT_NEAR(cyl.normals[0][0], std::sqrt(0.5), 1e-6) << "first side at 45 degrees";
    EXPECT_NEAR(cyl.normals[0][2], std::sqrt(0.5), 1e-6);
    MeshPart none;
    // A side count of zero must give an empty part.
    push_cylinder(none, {0, 0}, 1, 0, 1, 0);
    EXPECT_EQ(none, MeshPart{});

    MeshPart slab;
    // The top falls from 3 at the start to 1 at the end over a length of 4, so its normal runs
    // along (0.5, 1) in x and height. That is why both components are expected to be positive
    // below.
    push_wall_slab(slab, {0, 0}, {4, 0}, {0, 1}, 0.2, 0, 3, 1);
    expect_well_formed(slab, "slab");
    // Ten triangles are five quads: two long sides, two ends and the sloping top.
    EXPECT_EQ(triangles(slab), 10u);
    // Relies on the top being pushed last.
    const Vec3f &top = slab.normals.back();
    EXPECT_GT(top[1], 0) << "the sloping top faces up";
    EXPECT_GT(top[0], 0) << "and leans towards the lower end";
    EXPECT_EQ(count_normal(slab, {0, 0, -1}), 2u);
    EXPECT_EQ(count_normal(slab, {-1, 0, 0}), 2u);
    // Without length the end faces and the top would have no direction: nothing is added.
    MeshPart empty;
    push_wall_slab(empty, {2, 2}, {2, 2}, {0, 1}, 0.2, 0, 3, 3);
    EXPECT_EQ(empty, MeshPart{});
}

TEST(MeshPrimitives, AppendAndFlip) {
    MeshPart a, b;
    push_triangle(a, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    push_triangle(b, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    push_triangle(b, {0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {0, 1, 0});
    append_mesh(a, std::move(b));
    // The appended indices 0 to 5 have to be raised by the three vertices already in the part;
    // unshifted they would point at the first triangle again.
    EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    MeshPart before = a;
    // The second argument is a vertex number, not a triangle number. Nine is one past the last
    // vertex.
    flip_winding_from(a, a.positions.size());
    EXPECT_EQ(a, before) << "from the vertex count on there is nothing";
    // Starting at vertex 3 leaves the first triangle alone and flips the two that came from b.
    flip_winding_from(a, 3);
    EXPECT_EQ(a.positions[0], before.positions[0]);
    // A flip keeps the first vertex of a triangle and exchanges the other two, so place 4 now
    // holds what was at 5.
    EXPECT_EQ(a.positions[4], before.positions[5]);
    // The normal has to be negated along with the winding, or the triangle would run clockwise
    // seen from its normal and expect_well_formed would fail.
    EXPECT_EQ(a.normals[3], (Vec3f{0, -1, 0}));
    EXPECT_EQ(a.normals[0], (Vec3f{0, 1, 0}));
    expect_well_formed(a, "flipped");
    // Vertices are exchanged in place, so the indices still count up.
    EXPECT_EQ(a.indices, before.indices);
}

// Joins through a for-each, taken here last run first: parts large enough to be copied in
// several runs each, small and empty ones between them, give what appending them one by one
// gives, whether the parts are handed over or copied.
TEST(MeshJoin, RunsInAnyOrderGiveTheAppendedParts) {
    // Each triangle sits at its own x and each part gets its own y, so a run copied to the wrong
    // place shows up as a difference. The x values stay far below 2^24 and are therefore exact as
    // floats.
    auto strip = [](std::size_t triangles, float y) {
        MeshPart m;
        for (std::size_t i = 0; i < triangles; ++i) {
            const float x = float(i);
            push_triangle(m, {x, y, 0}, {x, y, 1}, {x + 1, y, 0}, {0, 1, 0});
        }
        return m;
    };
    // The large strips have 450000 and 300003 vertices. The empty part second in line must neither
    // shift the parts after it nor upset the running offsets.
    const std::vector<MeshPart> parts = {
        strip(150000, 0), {}, strip(3, 1), strip(100001, 2), strip(1, 3)};
    MeshPart appended;
    // Copied on purpose: append_mesh takes its part by move, and the originals are needed again
    // for the joins below.
    for (MeshPart p : parts)
        append_mesh(appended, std::move(p));
    // Calls the body from the last index down to 0, so a join that relied on earlier runs being
    // finished would come out different. The decrement inside the condition keeps the unsigned
    // counter from wrapping before the test, and a count of zero calls nothing.
    const ForEachIndex backwards = [](std::size_t count,
                                      const std::function<void(std::size_t)> &body) {
        for (std::size_t i = count; i-- > 0;)
            body(i);
    };
    // Points into parts, which is const and never resized, so the addresses hold for both rounds.
    std::vector<const MeshPart *> at;
    for (const MeshPart &p : parts)
        at.push_back(&p);
    for (const ForEachIndex &each : {backwards, for_each_on(8)}) {
        EXPECT_EQ(join_mesh_copies(at, each), appended);
        // The const vector stays whole through this call, so the second round joins the same
        // parts.
        EXPECT_EQ(join_mesh_parts(parts, each), appended);
    }
}

TEST(MeshCaps, OrientationAndHoles) {
    struct Case {
        const char *name;
        Shape shape;
        std::size_t triangles;
        double area;
    };
    // A simple ring of n corners gives n - 2 triangles, hence 6 for the octagon; a hole adds its
    // corners and two more, so 4 + 4 + 2 - 2 = 8. The corner in the middle of a straight edge is
    // expected to vanish: five points, yet two triangles. The dart's area is the triangle of 8
    // less a notch of 2.
    const Case cases[] = {
        {"square", {rect(0, 0, 4, 4)}, 2, 16},
        {"clockwise square", {reversed(rect(0, 0, 4, 4))}, 2, 16},
        {"with a hole given either way", {rect(0, 0, 10, 10), rect(4, 4, 6, 6)}, 8, 96},
        {"convex octagon",
         {{{2, 0},
           {1.41421356, 1.41421356},
           {0, 2},
           {-1.41421356, 1.41421356},
           {-2, 0},
           {-1.41421356, -1.41421356},
           {0, -2},
           {1.41421356, -1.41421356}}},
         6,
         4 * 2 * 1.41421356},
        {"concave dart", {{{0, 0}, {4, 2}, {0, 4}, {1, 2}}}, 2, 6},
        {"square with a corner on an edge's line",
         {{{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}},
         2,
         16},
        {"outer of two points is skipped", {{{0, 0}, {1, 1}}}, 0, 0},
        {"no rings", {}, 0, 0},
    };
    for (const Case &c : cases) {
        MeshPart m = flat_caps({c.shape}, 1.5);
        expect_well_formed(m, c.name);
        EXPECT_EQ(triangles(m), c.triangles) << c.name;
        double area = 0;
        for (std::size_t t = 0; t < triangles(m); ++t) {
            // The y component alone gives the area in plan. Summed over the cap, a gap makes the
            // total too small and an overlap makes it too large.
            area += std::abs(face_cross(m, t)[1]) / 2;
            EXPECT_EQ(m.normals[3 * t], (Vec3f{0, 1, 0})) << c.name;
            // Can be compared exactly because 1.5 has an exact float form.
            EXPECT_EQ(m.positions[3 * t][1], 1.5f) << c.name;
        }
        EXPECT_NEAR(area, c.area, 1e-4) << c.name;
    }
}

// Rings that cross are made simple first: the outline covers all it winds around, holes cut
// it away wherever they overlap it. Rings that do not cross keep their own points.
TEST(MeshCaps, CrossingRingsAreCapped) {
    const double pi = 3.14159265358979323846;
    // Ten triangles about the middle, between the tips and the corners of the inner pentagon.
    double inner = 10 * std::cos(2 * pi / 5) / std::cos(pi / 5);
    // Ten triangles of half the product of both radii and the sine of 36 degrees, about 112.26 in
    // all. The middle, which the ring winds around twice, counts once.
    double star_area = 5 * 10 * inner * std::sin(pi / 5);
    struct Case {
        const char *name;
        Shape shape;
        double area;
        bool own_points;
    };
    // The two lobes of a bow tie wind opposite ways, yet both are kept. In the uneven one the
    // edges y = x and y = 1 - x / 4 meet at x = 0.8, leaving lobes of 0.8 * 1 / 2 and 3.2 * 4 / 2,
    // together 6.8. The overlapping holes take 16 + 16 - 4 = 28 from 100, as their shared square
    // is cut only once, and a hole outside the outline takes only the part within.
    const Case cases[] = {
        {"plain square", {rect(0, 0, 4, 4)}, 16, true},
        {"plain square with a hole", {rect(0, 0, 10, 10), rect(4, 4, 6, 6)}, 96, true},
        {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2, false},
        {"uneven bow tie", {{{0, 0}, {4, 4}, {4, 0}, {0, 1}}}, 0.8 * 0.5 + 3.2 * 2, false},
        {"star", {pentagram(10)}, star_area, false},
        {"overlapping holes", {rect(0, 0, 10, 10), rect(2, 2, 6, 6), rect(4, 4, 8, 8)}, 72, false},
        {"hole partly outside", {rect(0, 0, 10, 10), rect(8, 4, 12, 6)}, 96, false},
        {"hole reaching over a corner", {rect(0, 0, 4, 4), rect(2, 2, 6, 6)}, 12, false},
    };
    for (const Case &c : cases) {
        // A constant field describes the same surface as the flat cap, so both builders have to
        // meet the same expectations.
        for (bool field : {false, true}) {
            std::string name = std::string(c.name) + (field ? " on a field" : "");
            MeshPart m = field ? field_caps({c.shape}, [](double, double) { return 1.5; })
                               : flat_caps({c.shape}, 1.5);
            expect_well_formed(m, name);
            double area = 0;
            for (std::size_t t = 0; t < triangles(m); ++t) {
                area += std::abs(face_cross(m, t)[1]) / 2;
                EXPECT_GT(m.normals[3 * t][1], 0.99f) << name;
            }
            EXPECT_NEAR(area, c.area, 1e-3) << name;
            if (c.own_points) {
                for (const Vec3f &p : m.positions) {
                    bool given = false;
                    for (const Contour &ring : c.shape) {
                        for (const Vec2 &q : ring) {
                            // Compares exactly after the same narrowing to float, so a point moved
                            // even slightly by the clean-up counts as new. Plan y is world z.
                            given = given || (p[0] == static_cast<float>(q.x) &&
                                              p[2] == static_cast<float>(q.y));
                        }
                    }
                    EXPECT_TRUE(given) << name << ": a point " << p[0] << ", " << p[2];
                }
            }
        }
    }
}

TEST(MeshCaps, FieldCapsFaceUpAndDropFlatTriangles) {
    // The height rises 0.5 per unit of x, so the upward normal runs along (-0.5, 1, 0), about
    // (-0.447, 0.894, 0) at unit length.
    MeshPart m = field_caps({{rect(0, 0, 4, 4)}}, [](double x, double) { return 0.5 * x; });
    expect_well_formed(m, "slope");
    ASSERT_EQ(triangles(m), 2u);
    EXPECT_GT(m.normals[0][1], 0);
    EXPECT_LT(m.normals[0][0], 0) << "tilted away from the rise";
    // Holds for either triangulation: whatever corner comes first, its height must be the field's
    // value at that corner.
    EXPECT_FLOAT_EQ(m.positions[0][1], 0.5f * m.positions[0][0]);
    // A clockwise outline on a falling field still faces up.
    MeshPart falling =
        field_caps({{reversed(rect(0, 0, 4, 4))}}, [](double x, double) { return -x; });
    expect_well_formed(falling, "falling");
    EXPECT_GT(falling.normals[0][1], 0);
    // Heights that are not numbers give triangles without area: none is written.
    MeshPart lost = field_caps({{rect(0, 0, 4, 4)}}, [](double, double) { return NAN; });
    EXPECT_EQ(lost, MeshPart{});
}

TEST(MeshFixOrientation, OuterCounterclockwiseHolesClockwise) {
    struct Case {
        const char *name;
        Shape in;
        Shape out;
    };
    const Contour ccw = rect(0, 0, 10, 10), hole = rect(2, 2, 4, 4);
    // Three points on a line enclose no area, so neither orientation applies.
    const Contour flat{{0, 0}, {1, 0}, {2, 0}};
    // The first ring is the outline, the rest are holes. An outline is reversed unless its area is
    // positive, a hole only if its area is positive, so the ring of zero area is turned in one
    // role and left in the other.
    const Case cases[] = {
        {"already right", {ccw, reversed(hole)}, {ccw, reversed(hole)}},
        {"both wrong", {reversed(ccw), hole}, {ccw, reversed(hole)}},
        {"an outer of no area counts as clockwise", {flat}, {reversed(flat)}},
        {"a hole of no area is left", {ccw, flat}, {ccw, flat}},
        {"a one-point ring is left", {{{1, 1}}}, {{{1, 1}}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fix_orientation(c.in), c.out) << c.name;
    }
}

TEST(MeshPrisms, HeightsCapsAndWalls) {
    struct Case {
        const char *name;
        double base, top;
        std::size_t bottom_triangles;
        float top_height;
    };
    // The top is raised to 0.01 above the base unless it already lies higher: base 2 with top 1
    // gives 2.01, and a top that is not a number gives 0.01 over base 0. The bottom cap depends on
    // the base alone, missing at 0.02 and present at 0.03.
    const Case cases[] = {
        {"flat prism lifted to 0.01", 0, 0, 0, 0.01f}, {"base 0.02 has no bottom", 0.02, 1, 0, 1},
        {"base 0.03 has a bottom", 0.03, 1, 2, 1},     {"top below base", 2, 1, 2, 2.01f},
        {"top not a number", 0, NAN, 0, 0.01f},
    };
    for (const Case &c : cases) {
        MeshPart m = prism_mesh({{rect(0, 0, 2, 2)}}, c.base, c.top);
        expect_well_formed(m, c.name);
        // Two triangles for the top cap, those of the bottom, and two for each of the four walls.
        EXPECT_EQ(triangles(m), 2 + c.bottom_triangles + 8) << c.name;
        EXPECT_EQ(count_normal(m, {0, -1, 0}), c.bottom_triangles) << c.name;
        // The top cap is written first, so the very first vertex shows the height the top was
        // given.
        EXPECT_FLOAT_EQ(m.positions[0][1], c.top_height) << c.name;
    }
}

TEST(MeshPrisms, HoleWallsFaceIntoTheHole) {
    MeshPart m = prism_mesh({{rect(0, 0, 10, 10), rect(4, 4, 6, 6)}}, 0, 1);
    expect_well_formed(m, "framed");
    std::size_t into_hole = 0;
    for (std::size_t t = 0; t < triangles(m); ++t) {
        const Vec3f &n = m.normals[3 * t];
        // Walls are upright with a y component of exactly zero, so this skips the caps.
        if (n[1] != 0) {
            continue;
        }
        const Vec3f &p = m.positions[3 * t];
        bool on_hole = p[0] >= 4 && p[0] <= 6 && p[2] >= 4 && p[2] <= 6;
        // Positive when the normal points towards the middle at (5, 5). The hole wall at x = 4
        // facing +x gives (5 - 4) * 1 = 1; the outer wall at x = 0 facing -x gives 5 * -1 = -5.
        double to_centre = (5 - p[0]) * n[0] + (5 - p[2]) * n[2];
        if (on_hole) {
            EXPECT_GT(to_centre, 0) << "hole wall " << t;
            ++into_hole;
        } else {
            EXPECT_LT(to_centre, 0) << "outer wall " << t;
        }
    }
    // Four hole edges of two triangles each. The count also makes sure the branch above was really
    // taken.
    EXPECT_EQ(into_hole, 8u);
    // A wall edge shorter than 1e-9 gets no wall.
    MeshPart tiny = prism_mesh({{{{0, 0}, {2, 0}, {2, 1e-10}, {2, 2}, {0, 2}}}}, 0, 1);
    // Five points would make three cap triangles, so the cap too must ignore the step of 1e-10.
    EXPECT_EQ(triangles(tiny), 2u + 8) << "the top cap and four walls";
}

TEST(MeshPrisms, SolidBetweenFields) {
    // The bottom lies above the top: walls rise 0.01 above the bottom, the top cap follows the
    // top callback.
    MeshPart m = solid_between_fields(
        {{rect(0, 0, 2, 2)}}, [](double, double) { return 1.0; },
        [](double, double) { return 3.0; });
    // Top cap, bottom cap and four walls, written in that order; the checks below depend on it.
    EXPECT_EQ(triangles(m), 2u + 2 + 8);
    EXPECT_EQ(m.positions[0][1], 1.0f);
    float wall_top = 0;
    // Starts after the four cap triangles, so only wall vertices enter the maximum.
    for (std::size_t t = 4; t < triangles(m); ++t) {
        for (int k = 0; k < 3; ++k) {
            wall_top = std::max(wall_top, m.positions[3 * t + k][1]);
        }
    }
    EXPECT_FLOAT_EQ(wall_top, 3.01f);
    EXPECT_EQ(count_normal(m, {0, -1, 0}), 2u) << "the bottom cap faces down";
}

TEST(MeshBuckets, KindsPartsAndMerging) {
    MeshPart filled;
    push_triangle(filled, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    std::vector<std::pair<SurfaceKind, MeshPart>> pairs;
    pairs.emplace_back(SurfaceKind::Grass, MeshPart{});
    pairs.emplace_back(SurfaceKind::Water, filled);
    pairs.emplace_back(SurfaceKind::Road, filled);
    std::vector<MeshBucket> buckets = kind_parts_to_buckets(std::move(pairs));
    ASSERT_EQ(buckets.size(), 2u) << "the empty part gives no bucket";
    EXPECT_EQ(buckets[0].kind, SurfaceKind::Water);
    EXPECT_EQ(buckets[1].kind, SurfaceKind::Road);
    // The pairs carry only a kind and a mesh; the other bucket fields are expected to keep these
    // neutral values.
    EXPECT_FALSE(buckets[0].material.has_value());
    EXPECT_EQ(buckets[0].height, 0);
    EXPECT_EQ(buckets[0].fit, GroundFit::Absolute);

    // The empty part in the middle must not disturb the numbering: the second triangle's indices
    // become 3, 4, 5.
    MeshBucket merged = merge_into_bucket(SurfaceKind::Metal, 1004, {filled, MeshPart{}, filled});
    EXPECT_EQ(merged.mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(merged.material, 1004u);
    EXPECT_EQ(merged.fit, GroundFit::Absolute);
    // No parts at all still give a bucket, with an empty mesh.
    EXPECT_EQ(merge_into_bucket(SurfaceKind::Metal, {}, {}).mesh, MeshPart{});

    MeshBucket same = merged;
    same.mesh = MeshPart{};
    // Different meshes do not matter to the key; a missing material or another kind does, as the
    // next checks show one at a time.
    EXPECT_TRUE(same_material_key(merged, same));
    same.material.reset();
    EXPECT_FALSE(same_material_key(merged, same));
    // Puts the material back so that the kind is the only difference left.
    same.material = 1004;
    same.kind = SurfaceKind::Rail;
    EXPECT_FALSE(same_material_key(merged, same));
}

TEST(MeshSurfaceKinds, NamesByCode) {
    struct Case {
        SurfaceKind kind;
        int code;
        const char *name;
    };
    // Ties a sample of kinds to fixed numbers, so inserting or reordering enumerators before one
    // of them fails here.
    const Case cases[] = {
        {SurfaceKind::Road, 0, "road"},
        {SurfaceKind::EdgeWall, 5, "edge wall"},
        {SurfaceKind::LaneLine, 9, "lane line"},
        {SurfaceKind::LampLight, 11, "lamp light"},
        {SurfaceKind::Concrete, 14, "concrete"},
        {SurfaceKind::CurtainWall, 19, "curtain wall"},
        {SurfaceKind::TunnelMouth, 23, "tunnel mouth"},
        {SurfaceKind::Water, 24, "water"},
        {SurfaceKind::Needles, 29, "needles"},
        {SurfaceKind::Flowers, 32, "flowers"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(static_cast<int>(c.kind), c.code) << c.name;
        EXPECT_EQ(surface_kind_name(c.kind), c.name);
    }
    // The codes run from 0 to 32, one less than the count; a kind added at the end has to raise
    // this number.
    EXPECT_EQ(surface_kind_count, 33u);
}

// Appended after a bucket's first triangle: parts whose triangles are all sound come whole,
// others keep only their sound triangles and the corners those use, in the order used.
TEST(MeshAppend, AppendSoundKeepsSoundTrianglesOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The point on_ab lies on the line through a and b, so those three corners enclose no area.
    const Vec3f a{0, 0, 0}, b{1, 0, 0}, c{0, 0, 1}, d{1, 0, 1}, on_ab{2, 0, 0}, bad{nan, 0, 0};
    const Vec3f up{0, 1, 0}, up2{0, 2, 0}, none{0, 0, 0};
    struct Case {
        const char *name;
        std::vector<Vec3f> positions;
        std::vector<Vec3f> normals;
        std::vector<std::uint32_t> indices;
        std::vector<Vec3f> want_positions; // after the first three
        std::vector<Vec3f> want_normals;
        std::vector<std::uint32_t> want_indices; // after 0 1 2
    };
    // Where a triangle is dropped, the survivors are renumbered by first use: (2, 1, 0) beside a
    // bad triangle gives the corners c, b, a as 3, 4, 5. A part with only sound triangles keeps
    // its shared corners, so 1, 3, 2 becomes 4, 6, 5, and it even keeps a point with a zero normal
    // that no triangle uses. A leftover index does not make a part unsound.
    const Case cases[] = {
        {"all sound, normals made unit",
         {a, b, c, d},
         {up2, up2, up2, up2},
         {0, 1, 2, 1, 3, 2},
         {a, b, c, d},
         {up, up, up, up},
         {3, 4, 5, 4, 6, 5}},
        {"no area",
         {a, b, c, on_ab},
         {up, up, up, up},
         {0, 1, 3, 0, 1, 2},
         {a, b, c},
         {up, up, up},
         {3, 4, 5}},
        {"a corner not a number",
         {a, b, c, bad},
         {up, up, up, up},
         {0, 1, 3, 2, 1, 0},
         {c, b, a},
         {up, up, up},
         {3, 4, 5}},
        {"a normal of no length",
         {a, b, c, d},
         {up, up, up, none},
         {1, 3, 2, 0, 1, 2},
         {a, b, c},
         {up, up, up},
         {3, 4, 5}},
        {"a corner past the points",
         {a, b, c},
         {up, up, up},
         {0, 1, 7, 0, 1, 2},
         {a, b, c},
         {up, up, up},
         {3, 4, 5}},
        {"a corner without a normal",
         {a, b, c, d},
         {up, up, up},
         {1, 3, 2, 0, 1, 2},
         {a, b, c},
         {up, up, up},
         {3, 4, 5}},
        {"a bad normal no triangle uses",
         {a, b, c, d},
         {up, up, up, none},
         {0, 1, 2},
         {a, b, c, d},
         {up, up, up, none},
         {3, 4, 5}},
        {"a stray index after the triangles",
         {a, b, c},
         {up2, up2, up2},
         {0, 1, 2, 0},
         {a, b, c},
         {up, up, up},
         {3, 4, 5}},
    };
    for (const Case &k : cases) {
        MeshPart part;
        // Puts three vertices in front, so appended indices must start at 3 and a missing shift
        // would show.
        push_triangle(part, a, b, c, up);
        MeshPart other{k.positions, k.normals, {}, k.indices};
        for (const Vec3f &p : k.positions) {
            // Derives each uv from its point, so the check at the end can tell whether uvs
            // travelled with their vertices when corners were dropped or reordered.
            other.uvs.push_back({p[0], p[2]});
        }
        append_sound(part, std::move(other));
        std::vector<Vec3f> positions(part.positions.begin() + 3, part.positions.end());
        std::vector<Vec3f> normals(part.normals.begin() + 3, part.normals.end());
        std::vector<std::uint32_t> indices(part.indices.begin() + 3, part.indices.end());
        // A corner that is not a number never equals anything, itself included, so one left in the
        // result could not pass.
        EXPECT_EQ(positions, k.want_positions) << k.name;
        EXPECT_EQ(normals, k.want_normals) << k.name;
        EXPECT_EQ(indices, k.want_indices) << k.name;
        ASSERT_EQ(part.uvs.size(), part.positions.size()) << k.name;
        for (std::size_t i = 3; i < part.uvs.size(); ++i) {
            EXPECT_EQ(part.uvs[i], (Vec2f{part.positions[i][0], part.positions[i][2]})) << k.name;
        }
        // The source is expected to be emptied both when it is taken whole and when only some
        // triangles are kept.
        EXPECT_TRUE(other.positions.empty() && other.indices.empty()) << k.name;
    }
}

} // namespace
} // namespace velbase::geom
