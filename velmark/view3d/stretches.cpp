// Cutting large buckets into stretches by their contents, and finding the stretches kept.
#include "velmark/view3d/stretches.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "velbase/geometry/threads.h"

namespace velmark::view3d {

namespace {

namespace geom = velbase::geom;
using geom::MeshBucket;
using geom::MeshPart;
using geom::MeshSpan;
using geom::SharedBucket;
using geom::SharedBuckets;

// A stretch runs at least this many triangles, then ends at the first clean cut whose first
// triangle's hash has these bits clear (about one in 4,096), and at the latest near the most.
constexpr std::size_t stretch_min_triangles = 2048;
constexpr std::uint64_t stretch_end_mask = 4095;
// Not a hard limit: past 32,768 triangles the hash no longer matters, but the end still has to be
// a clean cut, so a stretch runs on until one comes.
constexpr std::size_t stretch_max_triangles = 1 << 15;

// The multiplication carries bits upwards only; the shift brings high bits back down, which
// matters because the end test looks at the lowest 12. The result depends on the order in which
// words are mixed in.
std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

template <class T> std::uint64_t mix_bytes(std::uint64_t h, const T *data, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = mix(h, w);
    }
    // The last bytes short of a full word are padded with zeros, and the length is mixed in so
    // that data ending in real zeros hashes differently. Twelve bytes go in as one word, a tail of
    // four bytes and the length 12.
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, bytes - i);
    return mix(mix(h, tail), bytes);
}

// The stretches of a mesh, or none when it is kept whole.
std::vector<MeshSpan> cut_stretches(const MeshPart &m) {
    const std::size_t vertices = m.positions.size(), triangles = m.indices.size() / 3;
    if (triangles < stretch_min_bucket_triangles || m.indices.size() % 3 || !spans_cleanly(m))
        return {};
    // the lowest vertex the triangles from t on use
    std::vector<std::uint32_t> lowest_after(triangles + 1);
    // Filled from the back as a running minimum. The entry past the last triangle is the vertex
    // count, which is above any valid index.
    lowest_after[triangles] = static_cast<std::uint32_t>(vertices);
    for (std::size_t t = triangles; t-- > 0;) {
        const std::uint32_t *tri = &m.indices[3 * t];
        // A mesh with an index out of range is kept whole. This pass checks all indices before the
        // loop below uses them to read positions.
        if (std::max({tri[0], tri[1], tri[2]}) >= vertices)
            return {};
        lowest_after[t] = std::min({lowest_after[t + 1], tri[0], tri[1], tri[2]});
    }
    std::vector<MeshSpan> out;
    std::size_t first = 0, first_vertex = 0; // of the stretch under way, in triangles
    // A stretch starts where the one before it ended, in vertices as in indices, so together they
    // cover the mesh without gaps or overlaps.
    auto end_at = [&](std::size_t t, std::size_t vertex) {
        out.push_back({first_vertex, vertex - first_vertex, 3 * first, 3 * (t - first)});
        first = t;
        first_vertex = vertex;
    };
    std::int64_t highest_before = -1;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t run = t - first;
        // A clean cut needs the triangles before t to stay below the lowest vertex used from t on.
        // With 99 as the highest before and 100 as the lowest after, the new stretch starts at
        // vertex 100; if both sides use vertex 100, there is no cut. The comparison is signed
        // because the highest starts at -1.
        if (run >= stretch_min_triangles && highest_before < std::int64_t(lowest_after[t])) {
            // Positions are hashed, not index numbers, which shift when something earlier in the
            // mesh is added or removed. Cuts after an edit can thus fall at the same triangles as
            // before, and their stretches can be found again.
            std::uint64_t h = 0;
            for (int k = 0; k < 3; ++k)
                h = mix_bytes(h, &m.positions[m.indices[3 * t + k]], 1);
            if ((h & stretch_end_mask) == 0 || run >= stretch_max_triangles)
                end_at(t, lowest_after[t]);
        }
        const std::uint32_t *tri = &m.indices[3 * t];
        // Raised after the test, so that the test at t covers only the triangles before it.
        highest_before = std::max<std::int64_t>(highest_before, std::max({tri[0], tri[1], tri[2]}));
    }
    if (out.empty())
        return {};
    // What remains becomes the last stretch, which may be shorter than the minimum, and takes any
    // unused vertices at the end.
    end_at(triangles, vertices);
    return out;
}

template <class T> const T *slice(const std::vector<T> &side, std::size_t from) {
    return side.empty() ? nullptr : side.data() + from;
}

std::uint64_t stretch_hash(const MeshBucket &b, const MeshSpan &s) {
    const MeshPart &m = b.mesh;
    const std::size_t n = s.vertices;
    // Adding one keeps material id 0 apart from no material. `fit` and `height` are left out of
    // the hash; `is_stretch` compares them.
    std::uint64_t h = mix(static_cast<std::uint64_t>(b.kind), b.material ? *b.material + 1 : 0);
    h = mix_bytes(h, m.positions.data() + s.first_vertex, n);
    h = mix_bytes(h, slice(m.normals, s.first_vertex), m.normals.empty() ? 0 : n);
    h = mix_bytes(h, slice(m.uvs, s.first_vertex), m.uvs.empty() ? 0 : n);
    // Indices are taken relative to the stretch: 5003 in a stretch starting at vertex 5000 counts
    // as 3. A stretch that merely slid along the buffers keeps its hash.
    for (std::size_t i = s.first_index; i < s.first_index + s.indices; ++i)
        h = mix(h, m.indices[i] - s.first_vertex);
    return h;
}

// Whether a kept stretch holds what this stretch of the bucket does.
bool is_stretch(const MeshBucket &kept, const MeshBucket &b, const MeshSpan &s) {
    return kept.material == b.material && kept.kind == b.kind && kept.fit == b.fit &&
           kept.height == b.height && is_mesh_span(kept.mesh, b.mesh, s);
}

MeshBucket make_stretch(const MeshBucket &b, const MeshSpan &s) {
    MeshBucket out = bucket_like(b);
    append_mesh_span(out.mesh, b.mesh, s);
    return out;
}

} // namespace

SharedBuckets view_stretches(const SharedBuckets &buckets, StretchMemo &memo, unsigned threads) {
    StretchMemo next;
    // each stretch of every bucket cut anew, with what the memo had of it
    struct Piece {
        std::size_t bucket = 0;
        MeshSpan stretch;
        std::uint64_t hash = 0;
        std::optional<SharedBucket> kept;
        std::optional<MeshBucket> made;
    };
    std::vector<std::vector<MeshSpan>> cuts(buckets.size());
    geom::parallel_for(threads, buckets.size(), [&](std::size_t i) {
        // A source bucket the memo knows is not cut again: its stretches are taken over as they
        // are. Buckets kept whole are not in the memo, so they are tested anew on each call.
        if (!memo.by_source.count(buckets[i].id))
            cuts[i] = cut_stretches(buckets[i].bucket->mesh);
    });
    // Gathered on one thread in bucket order, then stretch order; the merge below walks this list
    // once and relies on that. The workers that follow read the memo and write their own piece.
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < buckets.size(); ++i)
        for (const MeshSpan &s : cuts[i])
            pieces.push_back({i, s, 0, std::nullopt, std::nullopt});
    geom::parallel_for(threads, pieces.size(), [&](std::size_t j) {
        Piece &p = pieces[j];
        const MeshBucket &b = *buckets[p.bucket].bucket;
        p.hash = stretch_hash(b, p.stretch);
        auto [first, last] = memo.by_hash.equal_range(p.hash);
        // When an edit gives a bucket a new id, its untouched stretches are still found here by
        // contents and keep their old ids, so a kept build makes no new uploads for them.
        for (auto it = first; it != last && !p.kept; ++it)
            if (is_stretch(*it->second.bucket, b, p.stretch))
                p.kept = it->second;
        if (!p.kept)
            p.made = make_stretch(b, p.stretch);
    });
    std::vector<MeshBucket> made;
    for (Piece &p : pieces)
        if (p.made)
            made.push_back(std::move(*p.made));
    // The merge takes these one by one for the pieces without a kept stretch, so the list must
    // hold one bucket per made piece, in the same order.
    SharedBuckets fresh = geom::share_buckets(std::move(made));

    SharedBuckets out;
    std::size_t piece = 0, next_fresh = 0;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        std::vector<StretchMemo::Kept> stretches;
        if (auto it = memo.by_source.find(buckets[i].id); it != memo.by_source.end()) {
            stretches = it->second;
        } else {
            // Buckets found in the memo added no pieces, so the cursor already stands at the next
            // bucket that was cut.
            for (; piece < pieces.size() && pieces[piece].bucket == i; ++piece) {
                const Piece &p = pieces[piece];
                stretches.push_back({p.hash, p.kept ? *p.kept : fresh[next_fresh++]});
            }
        }
        if (stretches.empty()) {
            out.push_back(buckets[i]);
            continue;
        }
        for (const StretchMemo::Kept &s : stretches) {
            out.push_back(s.stretch);
            // Done before `stretches` is moved into `by_source` below.
            next.by_hash.emplace(s.hash, s.stretch);
        }
        next.by_source.emplace(buckets[i].id, std::move(stretches));
    }
    // Replaced at the end, since the lookups above need the old memo. The new one holds just the
    // stretches of this call, so those no longer in use are let go.
    memo = std::move(next);
    return out;
}

} // namespace velmark::view3d
