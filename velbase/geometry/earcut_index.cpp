// The ear clipper's spatial indexes: building and packing.
#include "velbase/geometry/earcut_index.h"

namespace velbase::geom::earcut_internal {

void PointGrid::add(std::uint32_t id, double x, double y) {
    if (id >= extra_next_.size()) {
        extra_next_.resize(static_cast<std::size_t>(id) + 1, kNone);
    }
    std::size_t cell = cell_index(x, y);
    extra_next_[id] = extra_head_[cell];
    extra_head_[cell] = id;
}

void ZIndex::init(double x0, double y0, double x1, double y1) {
    x0_ = x0;
    y0_ = y0;
    double extent = std::max(x1 - x0, y1 - y0);
    inv_ = extent > 0 ? kCells / extent : 0;
    // Boxes grow by this, so that rounding in the side tests never hides a point on an edge.
    pad_ = std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1), extent}) * 1e-12;
    entries_.clear();
    pending_.clear();
    levels_.clear();
    leaf_z_.clear();
    live_.clear();
    listed_.clear();
    live_count_ = 0;
    dead_ = 0;
    bulk_ = true;
}

// Packs the pending ids in and drops the removed ones.
void ZIndex::flush() {
    auto by_z = [](const Entry &a, const Entry &b) { return a.z < b.z; };
    // The live entries, those of the tree first.
    auto gather = [&](std::vector<Entry> &kept) {
        kept.clear();
        kept.reserve(live_count_);
        std::size_t packed = 0;
        for (const std::vector<Entry> *list : {&entries_, &pending_}) {
            for (const Entry &e : *list) {
                if (live_[e.id]) {
                    kept.push_back(e);
                } else {
                    listed_[e.id] = 0;
                }
            }
            if (list == &entries_) {
                packed = kept.size();
            }
        }
        return packed; // kept entries that were in the tree, still in order
    };
    std::vector<Entry> kept;
    std::size_t packed = gather(kept);
    // The packed part is sorted already: sort the new tail and merge it in. With no two codes
    // alike only one order is sorted, the one a sort of the whole gives; where codes repeat,
    // the whole is sorted as before, so that ties fall the same way. Gathered anew then, as
    // that is rare, rather than copied every time.
    auto mid = kept.begin() + static_cast<std::ptrdiff_t>(packed);
    std::sort(mid, kept.end(), by_z);
    std::inplace_merge(kept.begin(), mid, kept.end(), by_z);
    auto same_z = [](const Entry &a, const Entry &b) { return a.z == b.z; };
    if (packed > 0 && std::adjacent_find(kept.begin(), kept.end(), same_z) != kept.end()) {
        gather(kept);
        std::sort(kept.begin(), kept.end(), by_z);
    }
    pending_.clear();
    entries_ = std::move(kept);
    dead_ = 0;
    bulk_ = false;
    pack();
}

// Boxes over runs of kFanout entries, then over runs of kFanout boxes, up to a few.
void ZIndex::pack() {
    levels_.clear();
    leaf_z_.clear();
    if (entries_.empty()) {
        return;
    }
    std::vector<PlaneBox> level;
    for (std::size_t i = 0; i < entries_.size(); i += kFanout) {
        const Vec2 first{entries_[i].x, entries_[i].y};
        PlaneBox b{first, first};
        for (std::size_t k = i; k < std::min(i + kFanout, entries_.size()); ++k) {
            b.add(Vec2{entries_[k].x, entries_[k].y});
        }
        level.push_back(b.widened(pad_));
    }
    levels_.push_back(std::move(level));
    leaf_z_.clear();
    for (std::size_t i = 0; i < entries_.size(); i += kFanout) {
        leaf_z_.push_back(entries_[i].z);
    }
    // About one bucket per leaf, so that the searches of a query are a step or two.
    int bits = 0;
    while (bits < 20 && (std::size_t{1} << bits) < leaf_z_.size()) {
        bits += 2;
    }
    bucket_shift_ = 2 * kLevels - bits;
    std::size_t buckets = std::size_t{1} << bits;
    bucket_.assign(buckets + 1, static_cast<std::uint32_t>(leaf_z_.size()));
    std::size_t leaf = 0;
    for (std::size_t t = 0; t < buckets; ++t) {
        while (leaf < leaf_z_.size() && (leaf_z_[leaf] >> bucket_shift_) < t) {
            ++leaf;
        }
        bucket_[t] = static_cast<std::uint32_t>(leaf);
    }
    while (levels_.back().size() > kFanout) {
        const std::vector<PlaneBox> &below = levels_.back();
        std::vector<PlaneBox> up;
        for (std::size_t i = 0; i < below.size(); i += kFanout) {
            PlaneBox b = below[i];
            for (std::size_t k = i; k < std::min(i + kFanout, below.size()); ++k) {
                b.add(below[k]);
            }
            up.push_back(b);
        }
        levels_.push_back(std::move(up));
    }
}

} // namespace velbase::geom::earcut_internal
