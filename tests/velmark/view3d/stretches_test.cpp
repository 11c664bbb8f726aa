// The view's stretches: joined back they are the bucket, and after an edit in one place the
// stretches elsewhere are the ones kept, with their ids.
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "velmark/view3d/stretches.h"

namespace {

namespace geom = velbase::geom;
using geom::MeshBucket;
using geom::MeshPart;
using geom::SharedBucket;
using geom::SharedBuckets;
using velmark::view3d::StretchMemo;
using velmark::view3d::view_stretches;

// `quads` quads in a row of rows, each with its own four vertices; quad `from` on is moved
// `shift` metres up, and `extra` quads are put in after quad `at`.
MeshBucket quad_strip(std::size_t quads, std::size_t at = 0, std::size_t extra = 0, float shift = 0,
                      std::size_t from = SIZE_MAX, std::size_t to = 0) {
    // With the defaults `from` lies past any quad and `to` is 0, so nothing is moved; the moved
    // range is half open, and 30000 to 30010 lifts ten quads.
    MeshBucket b;
    b.kind = geom::SurfaceKind::Footpath;
    b.fit = geom::GroundFit::SplitGround;
    MeshPart &m = b.mesh;
    auto add = [&](float x, float z, float y) {
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        for (auto [dx, dz] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
            m.positions.push_back({x + dx, y, z + dz});
            m.normals.push_back({0, 1, 0});
            m.uvs.push_back({dx, dz});
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            m.indices.push_back(base + i);
    };
    for (std::size_t q = 0; q < quads; ++q) {
        const float y = q >= from && q < to ? shift : 0;
        // Quads are one metre wide on a two metre pitch, 300 to a row, so they never touch: quad
        // 30000 starts at x 0, z 200.
        add(float(q % 300) * 2, float(q / 300) * 2, y);
        // The extra quads lie at z -10, off the grid, but enter the buffers right after quad `at`.
        // Seven of them push the vertex numbers of all later quads up by 28 without changing their
        // shape.
        if (q == at)
            for (std::size_t e = 0; e < extra; ++e)
                add(float(e) * 2 + 0.5f, -10, 0);
    }
    return b;
}

// The stretches of one bucket joined back into one mesh.
MeshBucket joined(const SharedBuckets &stretches, std::size_t first, std::size_t count) {
    // The first stretch lends its kind and fit, and its mesh is emptied before the joining starts.
    // `first` must be a valid index, so an empty list may not be passed.
    MeshBucket out = *stretches[first].bucket;
    out.mesh = {};
    // The append works on a copy of each mesh, so a stretch that others share stays as it is.
    for (std::size_t i = first; i < first + count; ++i)
        geom::append_mesh(out.mesh, MeshPart(stretches[i].bucket->mesh));
    return out;
}

SharedBucket shared(MeshBucket b) {
    return geom::share_buckets({std::move(b)}).front();
}

// A mesh of one vertex pool, each triangle using the first vertex: no cut is clean.
MeshBucket fan(std::size_t triangles) {
    // The pool holds the centre and `triangles` + 1 rim vertices. The last triangle ends on index
    // `triangles` + 1, the last vertex there is; normals and uvs stay empty.
    MeshBucket b;
    b.mesh.positions.push_back({0, 0, 0});
    for (std::size_t t = 0; t <= triangles; ++t)
        b.mesh.positions.push_back({float(t), 0, 1});
    for (std::uint32_t t = 0; t < triangles; ++t)
        b.mesh.indices.insert(b.mesh.indices.end(), {0, t + 1, t + 2});
    return b;
}

TEST(ViewStretches, JoinedBackTheyAreTheBucket) {
    struct Case {
        const char *name;
        MeshBucket bucket;
        bool cut;
    };
    // The fan has 100000 triangles against 4000 in the small strip, so it is its shared vertex and
    // not its size that must keep it whole.
    const Case cases[] = {
        {"a long strip of quads", quad_strip(60000), true},
        {"a bucket too small to cut", quad_strip(2000), false},
        {"one vertex in every triangle", fan(100000), false},
    };
    for (const Case &c : cases) {
        StretchMemo memo;
        const SharedBucket source = shared(c.bucket);
        const SharedBuckets out = view_stretches({source}, memo, 4);
        ASSERT_FALSE(out.empty()) << c.name;
        EXPECT_EQ(out.size() > 1, c.cut) << c.name;
        if (!c.cut) {
            EXPECT_EQ(out[0].id, source.id) << c.name << ": handed on as it is";
        }
        // Vertices and indices have to come back in their old order, with the indices rebased onto
        // the joined pool.
        EXPECT_TRUE(joined(out, 0, out.size()) == c.bucket) << c.name;
    }
}

TEST(ViewStretches, AnEditKeepsTheStretchesAwayFromIt) {
    const MeshBucket before = quad_strip(60000);
    struct Case {
        const char *name;
        MeshBucket after;
    };
    // One edit keeps the vertex count and changes heights, the other shifts the numbering of what
    // follows it. Kept stretches therefore can't depend on where they sat in the bucket.
    const Case cases[] = {
        {"ten quads moved", quad_strip(60000, 0, 0, 0.5f, 30000, 30010)},
        {"quads put in", quad_strip(60000, 20000, 7)},
    };
    for (const Case &c : cases) {
        StretchMemo memo;
        // Both calls must share one memo, since ids are compared across them.
        const SharedBuckets first = view_stretches({shared(before)}, memo, 4);
        // With at least six stretches, the three that may be made again below leave others that
        // have to be kept.
        ASSERT_GE(first.size(), 6u) << c.name;
        const SharedBuckets second = view_stretches({shared(c.after)}, memo, 4);
        EXPECT_TRUE(joined(second, 0, second.size()) == c.after) << c.name;
        std::set<std::uint64_t> ids;
        for (const SharedBucket &s : first)
            ids.insert(s.id);
        std::size_t kept = 0;
        for (const SharedBucket &s : second)
            kept += ids.count(s.id);
        // The two bounds work together: with eight stretches in the second list, five to seven
        // must be old ones. Eight would mean that the edit was missed.
        EXPECT_GE(kept + 3, second.size()) << c.name << ": at most three stretches made again";
        EXPECT_LT(kept, second.size()) << c.name;
    }
}

TEST(ViewStretches, ABucketHandedOverAgainKeepsItsStretches) {
    StretchMemo memo;
    const SharedBucket big = shared(quad_strip(60000)), small = shared(quad_strip(10));
    // The small bucket is handed on whole and takes slot 0 here, but the last slot in the second
    // call. The stretches of the big one thus move down by one, which is why `i - 1` is compared
    // with `i`.
    const SharedBuckets first = view_stretches({small, big}, memo, 4);
    const SharedBuckets second = view_stretches({big, small}, memo, 4);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(second.back().id, small.id);
    for (std::size_t i = 1; i < first.size(); ++i) {
        EXPECT_EQ(second[i - 1].id, first[i].id) << i;
        // This compares the handles, not the meshes: the very same bucket object has to come back.
        EXPECT_EQ(second[i - 1].bucket, first[i].bucket) << i;
    }
}

} // namespace
