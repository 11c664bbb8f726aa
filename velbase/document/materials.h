// The built-in material list: the coded materials 1 to 27, the library materials 100 to 254 read
// from the compiled-in library text, and the shared read-only copy every user looks ids up in;
// the lookup of material ids in a document.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velbase/document/doc.h"
#include "velbase/geometry/util.h"

namespace velbase {

// One entry of the built-in material library text.
struct LibraryEntry {
    MaterialId id = 0;
    std::string set;
    std::string name;
    std::string category;
    Rgb color{1, 1, 1};
    float tile = 2;
    float metallic = 0;
    bool operator==(const LibraryEntry &) const = default;
};

// One coded material without its texture; the texture is looked up by id.
struct CodedMaterial {
    std::string_view name;
    std::string_view category;
    MaterialId id = 0;
    Rgb color{1, 1, 1};
    float roughness = 1;
    float metallic = 0;
};

inline constexpr std::size_t coded_material_count = 27;

// The coded materials in id order, 1 to 27.
extern const std::array<CodedMaterial, coded_material_count> coded_materials;

// The library text: one JSON array of `LibraryEntry` objects, lines ended by CR LF. It is
// assets/material_library.json, compiled in at build time, so the list never depends on a file
// beside the program.
extern const std::string_view material_library_text;

// Appends one record per coded material; ids 1 to 27 other than the glass materials 23 and 24
// get their texture set, any other id none.
void coded_material_textures(std::span<const CodedMaterial> coded, std::vector<MaterialDef> &out);

// The records of the library entries, in order: roughness 1 and an untinted texture of the
// entry's set and tile.
std::vector<MaterialDef> library_entry_to_material(const std::vector<LibraryEntry> &entries);

// Reads a library text: a JSON array of entries with only white space after it. On a fault, the
// message of the first one met.
Result<std::vector<LibraryEntry>> read_library_entries(std::string_view text);

// The shared built-in list: the coded materials, then the library ones (182 records), built on
// the first call (concurrent first callers wait for it) and read-only for the rest of the run.
const std::vector<MaterialDef> &builtin_material_library();

// The first built-in material with this id, or null.
const MaterialDef *find_builtin_material(MaterialId id);

// The map's own material of that id, else the built-in one, else none.
const MaterialDef *find_material(const MapDoc &doc, MaterialId id);

// `find_material` for many lookups in one document: the map's own materials are indexed once, so
// that a load with many materials and many references stays linear. It points into the document,
// which must outlive it unchanged.
class MaterialIndex {
  public:
    explicit MaterialIndex(const MapDoc &doc);
    const MaterialDef *find(MaterialId id) const;

  private:
    std::unordered_map<MaterialId, const MaterialDef *> own_; // the first of each id
};

} // namespace velbase
