// Copies of a stair or a column on other floors: the same item when every field is exactly
// equal, and the copies of an item the unbroken run of floors around its storey that hold one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase::geom {

// (storey, index of the first equal item) for s and each floor of the run around it, by
// storey; empty when s has no plan or no equal item.
template <class T>
std::vector<std::pair<std::size_t, std::size_t>> matching_copies(const Building &b,
                                                                 std::size_t storey, const T &item,
                                                                 std::vector<T> FloorPlan::*list) {
    auto first_equal = [&](std::size_t s) -> std::optional<std::size_t> {
        const std::vector<T> &items = b.floors[s].*list;
        auto it = std::find(items.begin(), items.end(), item);
        if (it == items.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(it - items.begin());
    };
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (storey >= b.floors.size()) {
        return out;
    }
    auto here = first_equal(storey);
    if (!here) {
        return out;
    }
    for (std::size_t s = storey; s-- > 0;) {
        auto at = first_equal(s);
        if (!at) {
            break;
        }
        out.emplace_back(s, *at);
    }
    std::reverse(out.begin(), out.end());
    out.emplace_back(storey, *here);
    for (std::size_t s = storey + 1; s < b.floors.size(); ++s) {
        auto at = first_equal(s);
        if (!at) {
            break;
        }
        out.emplace_back(s, *at);
    }
    return out;
}

// Removes the listed items whose storey `drop` picks, from the end of the list.
template <class T, class Drop>
void remove_listed(Building &b, const std::vector<std::pair<std::size_t, std::size_t>> &listed,
                   std::vector<T> FloorPlan::*list, Drop drop) {
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        if (drop(it->first)) {
            std::vector<T> &items = b.floors[it->first].*list;
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(it->second));
        }
    }
}

// Removes the item's copies outside s - below .. s + above, then adds a copy on every floor of
// that span up to `top` that lacks one and where `fits` allows it. Returns the storeys where
// a copy was wanted and did not fit.
template <class T, class Fits>
std::vector<std::size_t> spread_copies(Building &b, std::size_t storey, const T &item,
                                       std::vector<T> FloorPlan::*list, std::size_t above,
                                       std::size_t below, std::size_t top, Fits fits) {
    std::size_t lo = storey >= below ? storey - below : 0;
    std::size_t hi = above > std::numeric_limits<std::size_t>::max() - storey
                         ? std::numeric_limits<std::size_t>::max()
                         : storey + above;
    remove_listed(b, matching_copies(b, storey, item, list), list,
                  [&](std::size_t s) { return s < lo || s > hi; });
    top = std::min(top, hi);
    std::vector<std::size_t> missed;
    for (std::size_t j = lo; j <= top; ++j) {
        if (j == storey || j >= b.floors.size()) {
            continue;
        }
        const std::vector<T> &items = b.floors[j].*list;
        if (std::find(items.begin(), items.end(), item) != items.end()) {
            continue;
        }
        if (fits(static_cast<const Building &>(b), j, item)) {
            (b.floors[j].*list).push_back(item);
        } else {
            missed.push_back(j);
        }
    }
    return missed;
}

// Removes the item on s and every copy of its run.
template <class T>
void remove_copies(Building &b, std::size_t storey, const T &item,
                   std::vector<T> FloorPlan::*list) {
    remove_listed(b, matching_copies(b, storey, item, list), list,
                  [](std::size_t) { return true; });
}

} // namespace velbase::geom
