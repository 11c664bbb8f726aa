// The JSON form of every document record: the typed read from the value tree with its exact
// messages, and the pretty and compact writers with their omissions.
#pragma once

#include <string>

#include "velbase/document/doc.h"
#include "velbase/document/json.h"

namespace velbase {

// The chunk list of the terrain's file form.
struct ChunkRepr {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::vector<std::int16_t> h;
    bool operator==(const ChunkRepr &) const = default;
};

// Builds the store from file chunks: chunks of other than 1024 samples are dropped, of several
// chunks with one key the last is kept, and a kept chunk of only zeros is dropped.
Terrain terrain_from_repr(const std::vector<ChunkRepr> &chunks);
// The chunks that hold a non-zero sample, in key order.
std::vector<ChunkRepr> collect_terrain_chunks(const Terrain &t);

// Typed read of one record or enumeration (every type of doc.h, `Terrain` through its file
// form, `ChunkRepr`, and `LibraryEntry` of velbase/materials.h); on a fault, the message of the
// first one met.
template <class T> Result<T> read_json(const json::Value &v);

// Writes one record at the writer's position and in its layout.
template <class T> void write_json(json::Writer &w, const T &value);

// The text of one record alone, pretty (two-space indent) or compact.
template <class T> std::string json_text(const T &value, bool pretty) {
    std::string out;
    json::Writer w(out, pretty);
    write_json(w, value);
    return out;
}

} // namespace velbase
