// Asset stores: images, meshes and materials referred to by handles that stay valid while the
// store lives, whatever is added or removed later.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velmark::app {

template <class T> struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool operator==(const Handle &) const = default;
};

template <class T> class AssetStore {
  public:
    Handle<T> add(T value) {
        if (!free_.empty()) {
            std::uint32_t i = free_.back();
            free_.pop_back();
            slots_[i].value = std::move(value);
            return {i, slots_[i].generation};
        }
        slots_.push_back({std::move(value), 0});
        return {std::uint32_t(slots_.size() - 1), 0};
    }

    T *get(Handle<T> h) {
        if (h.index >= slots_.size() || slots_[h.index].generation != h.generation ||
            !slots_[h.index].value)
            return nullptr;
        return &*slots_[h.index].value;
    }

    // A removed asset's handle never finds the asset that later takes its slot.
    void remove(Handle<T> h) {
        if (!get(h))
            return;
        slots_[h.index].value.reset();
        ++slots_[h.index].generation;
        free_.push_back(h.index);
    }

  private:
    struct Slot {
        std::optional<T> value;
        std::uint32_t generation = 0;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

} // namespace velmark::app
