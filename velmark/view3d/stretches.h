// Large scene buckets cut into stretches for the view: an edit changes the stretches around it
// alone, so the view uploads those and keeps what it holds of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "velbase/scene/build.h"

namespace velmark::view3d {

// Buckets of fewer triangles are drawn whole.
inline constexpr std::size_t stretch_min_bucket_triangles = 1 << 16;

// The stretches of the last cut, kept for the next one: a bucket handed over again is cut as it
// was, and a stretch of a new bucket equal to one kept is that one, with its id.
struct StretchMemo {
    struct Kept {
        std::uint64_t hash = 0; // of the contents
        velbase::geom::SharedBucket stretch;
    };
    std::unordered_map<std::uint64_t, std::vector<Kept>> by_source; // by bucket id
    std::unordered_multimap<std::uint64_t, velbase::geom::SharedBucket> by_hash;
};

// The buckets in their order, each large one as its stretches in order: runs of its triangles
// with their own vertices, cut where no triangle on one side uses a vertex of the other. The
// cuts fall where the contents say (not at counts), so that they come back after an edit.
// Joined back, a bucket's stretches are the bucket.
velbase::geom::SharedBuckets view_stretches(const velbase::geom::SharedBuckets &buckets,
                                            StretchMemo &memo, unsigned threads);

} // namespace velmark::view3d
