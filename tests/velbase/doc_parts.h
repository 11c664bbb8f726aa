// What differs between two documents, part by part, and a watch that holds a history's revision
// numbers to the content they stand for: a number seen again must come with the same content,
// so a write that forgot to renumber its part is caught.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "velbase/document/doc.h"
#include "velbase/document/terrain.h"
#include "velbase/history/history.h"

namespace velbase {

// Chunks of flat land hold nothing: a terrain with or without them is the same land.
inline bool same_land(const Terrain &a, const Terrain &b) {
    if (a == b)
        return true;
    Terrain x = a, y = b;
    prune_flat_chunks(x);
    prune_flat_chunks(y);
    return x == y;
}

inline DocParts changed_parts(const MapDoc &a, const MapDoc &b) {
    return {a.polylines != b.polylines || a.junctions != b.junctions || a.traffic != b.traffic,
            a.grounds != b.grounds, a.buildings != b.buildings,
            a.waters != b.waters || a.scenery != b.scenery || !same_land(a.terrain, b.terrain) ||
                a.terrain_style != b.terrain_style,
            a.materials != b.materials};
}

// The parts whose numbers differ between two revisions.
inline DocParts renumbered_parts(const Revisions &a, const Revisions &b) {
    return {a.roads != b.roads, a.grounds != b.grounds, a.buildings != b.buildings,
            a.land != b.land, a.materials != b.materials};
}

// Every part in `inner` is in `outer`.
inline bool parts_within(DocParts inner, DocParts outer) {
    return (outer | inner) == outer;
}

class RevisionWatch {
  public:
    // The first part whose number was seen before with other content, if any.
    std::optional<std::string> look(const Revisions &r, const MapDoc &doc) {
        const std::pair<const char *, std::pair<std::uint64_t, DocParts>> parts[] = {
            {"roads", {r.roads, {.roads = true}}},
            {"grounds", {r.grounds, {.grounds = true}}},
            {"buildings", {r.buildings, {.buildings = true}}},
            {"land", {r.land, {.land = true}}},
            {"materials", {r.materials, {.materials = true}}}};
        for (const auto &[name, numbered] : parts) {
            const auto &[number, part] = numbered;
            auto [seen, fresh] = seen_.try_emplace({name, number}, doc);
            if (!fresh && parts_within(part, changed_parts(seen->second, doc)))
                return std::string(name) + " #" + std::to_string(number) +
                       " stands for two contents";
        }
        return std::nullopt;
    }

  private:
    std::map<std::pair<std::string, std::uint64_t>, MapDoc> seen_;
};

} // namespace velbase
