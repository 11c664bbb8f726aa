// The built-in material list: the two coded tables, the read of the library text and the
// once-built shared list; material lookups by id.
#include "velbase/document/materials.h"

#include <algorithm>
#include <fmt/format.h>

#include "velbase/document/io.h"
#include "velbase/document/json.h"

namespace velbase {

// Joins the coded materials, their textures and the parsed library text into one shared list, and
// finds materials by id. The two coded tables are tied by position: the texture at index i belongs
// to id i + 1, so a row added or moved in one must be matched in the other. Lookups try the
// document's own materials first and fall back to the shared list. They give pointers to the
// records, not copies, so a result from the document lasts only while its material vector is
// unchanged, and one from the shared list for the rest of the run.
const std::array<CodedMaterial, coded_material_count> coded_materials{{
    {"Asphalt", "Roads", 1, {0.19f, 0.21f, 0.26f}, 0.92f, 0},
    {"Worn asphalt", "Roads", 2, {0.30f, 0.31f, 0.34f}, 0.95f, 0},
    {"Fresh asphalt", "Roads", 3, {0.10f, 0.11f, 0.13f}, 0.9f, 0},
    {"Concrete", "Concrete", 4, {0.62f, 0.62f, 0.60f}, 0.85f, 0},
    {"Light concrete", "Concrete", 5, {0.78f, 0.78f, 0.76f}, 0.85f, 0},
    {"Paving", "Paving", 6, {0.66f, 0.63f, 0.58f}, 0.85f, 0},
    {"Red pavers", "Paving", 7, {0.62f, 0.32f, 0.26f}, 0.8f, 0},
    {"Cobblestone", "Paving", 8, {0.45f, 0.46f, 0.48f}, 0.8f, 0},
    {"Grass", "Grass", 9, {0.30f, 0.48f, 0.25f}, 0.9f, 0},
    {"Dry grass", "Grass", 10, {0.55f, 0.52f, 0.28f}, 0.9f, 0},
    {"Sand", "Ground", 11, {0.76f, 0.69f, 0.50f}, 0.9f, 0},
    {"Dirt", "Ground", 12, {0.42f, 0.31f, 0.21f}, 0.95f, 0},
    {"Gravel", "Gravel", 13, {0.52f, 0.49f, 0.43f}, 0.9f, 0},
    {"Brick", "Bricks", 14, {0.60f, 0.33f, 0.26f}, 0.85f, 0},
    {"Plaster", "Plaster", 15, {0.86f, 0.82f, 0.72f}, 0.85f, 0},
    {"White plaster", "Plaster", 16, {0.92f, 0.92f, 0.90f}, 0.85f, 0},
    {"Stone", "Bricks", 17, {0.55f, 0.54f, 0.52f}, 0.9f, 0},
    {"Clay", "Plaster", 18, {0.62f, 0.45f, 0.35f}, 0.85f, 0},
    {"Wood", "Wood", 19, {0.55f, 0.42f, 0.28f}, 0.8f, 0},
    {"Dark wood", "Wood", 20, {0.33f, 0.22f, 0.14f}, 0.8f, 0},
    {"Metal", "Metal", 21, {0.33f, 0.35f, 0.39f}, 0.5f, 0},
    {"Steel", "Metal", 22, {0.72f, 0.74f, 0.77f}, 0.4f, 0.6f},
    {"Window glass", "Glass", 23, {0.13f, 0.20f, 0.28f}, 0.25f, 0},
    {"Curtain wall", "Glass", 24, {0.34f, 0.45f, 0.55f}, 0.25f, 0},
    {"Grey roof", "Roofs", 25, {0.30f, 0.30f, 0.32f}, 0.85f, 0},
    {"Terracotta roof", "Roofs", 26, {0.58f, 0.28f, 0.20f}, 0.85f, 0},
    {"Slate roof", "Roofs", 27, {0.22f, 0.24f, 0.28f}, 0.8f, 0},
}};

namespace {

// Holds a view and plain numbers, so that the table can be built at compile time; coded_texture
// copies a row into a TextureRef that owns its string.
struct CodedTexture {
    std::string_view set;
    float tile;
    Rgb tint;
};

// Indexed by id - 1; the glass materials are drawn without a texture.
constexpr std::array<std::optional<CodedTexture>, coded_material_count> coded_textures{{
    CodedTexture{"asphalt031", 4, {0.42f, 0.42f, 0.46f}},
    CodedTexture{"asphalt031", 3, {0.9f, 0.9f, 0.9f}},
    CodedTexture{"asphalt031", 4, {0.26f, 0.26f, 0.3f}},
    CodedTexture{"concrete034", 3, {0.85f, 0.85f, 0.85f}},
    CodedTexture{"concrete048", 3, {1, 1, 1}},
    CodedTexture{"pavingstones128", 2.5f, {0.95f, 0.95f, 0.95f}},
    CodedTexture{"bricks085", 0.9f, {1, 1, 1}},
    CodedTexture{"pavingstones138", 1.5f, {1, 1, 1}},
    CodedTexture{"grass005", 2, {0.72f, 0.8f, 0.68f}},
    CodedTexture{"grass004", 2, {1, 0.9f, 0.55f}},
    CodedTexture{"ground054", 2, {1, 1, 1}},
    CodedTexture{"ground110", 2, {1, 1, 1}},
    CodedTexture{"gravel041", 1.5f, {1, 1, 1}},
    CodedTexture{"bricks085", 2, {1, 1, 1}},
    CodedTexture{"plaster003", 2, {1, 0.95f, 0.82f}},
    CodedTexture{"plaster001", 2, {1, 1, 1}},
    CodedTexture{"bricks100", 3, {1, 1, 1}},
    CodedTexture{"plaster004", 2, {1, 0.78f, 0.62f}},
    CodedTexture{"planks037a", 1.5f, {1, 1, 1}},
    CodedTexture{"planks023a", 1.5f, {0.9f, 0.9f, 0.9f}},
    CodedTexture{"metal032", 2, {1, 1, 1}},
    CodedTexture{"metal049a", 2, {0.7f, 0.7f, 0.7f}},
    std::nullopt,
    std::nullopt,
    CodedTexture{"roofingtiles013a", 2, {1, 1, 1}},
    CodedTexture{"roofingtiles014a", 2, {1, 1, 1}},
    CodedTexture{"rock058", 2.5f, {0.9f, 0.9f, 0.9f}},
}};

std::optional<TextureRef> coded_texture(MaterialId id) {
    // This test must come before the indexing: id 0 or 28 would fall outside the table, and
    // library ids such as 100 lie far beyond it.
    if (id < 1 || id > coded_material_count)
        return std::nullopt;
    const std::optional<CodedTexture> &t = coded_textures[id - 1];
    // Id 23, for instance, reads index 22, which is an empty row.
    if (!t)
        return std::nullopt;
    return TextureRef{std::string(t->set), t->tile, t->tint};
}

// Builds the list for the shared cell; only the cell's initialisation calls it, so the library
// text is read once.
std::vector<MaterialDef> init_material_library() {
    // The coded records go in first. A search by id takes the first match, so a coded record would
    // win over a library entry with the same id.
    std::vector<MaterialDef> list;
    list.reserve(coded_material_count);
    coded_material_textures(coded_materials, list);
    Result<std::vector<LibraryEntry>> entries = read_library_entries(material_library_text);
    // The text is compiled in, so there is nothing to retry or to report to a caller. The next
    // lines use the entries, so this call must not return.
    if (!entries)
        fatal("the bundled library is valid JSON");
    std::vector<MaterialDef> library = library_entry_to_material(*entries);
    // The move iterators hand over the strings of each record instead of copying them; `library`
    // is not used again.
    list.insert(list.end(), std::make_move_iterator(library.begin()),
                std::make_move_iterator(library.end()));
    return list;
}

} // namespace

// The texture is found by the record's id and not by its place in the span, so a caller may pass
// part of the table or another order. Records already in `out` stay.
void coded_material_textures(std::span<const CodedMaterial> coded, std::vector<MaterialDef> &out) {
    for (const CodedMaterial &c : coded)
        out.push_back(MaterialDef{c.id, std::string(c.name), std::string(c.category), c.color,
                                  c.roughness, c.metallic, coded_texture(c.id)});
}

// Maps entry for entry. Ids are not compared with each other or with the coded range, so keeping
// them apart is up to the library text.
std::vector<MaterialDef> library_entry_to_material(const std::vector<LibraryEntry> &entries) {
    std::vector<MaterialDef> out;
    out.reserve(entries.size());
    for (const LibraryEntry &e : entries)
        out.push_back(MaterialDef{e.id, e.name, e.category, e.color, 1.0f, e.metallic,
                                  TextureRef{e.set, e.tile, Rgb{1.0f, 1.0f, 1.0f}}});
    return out;
}

// Gives all the entries or none: the first fault in the syntax, the outer type or an entry ends
// the read. An empty array is valid and gives an empty list.
Result<std::vector<LibraryEntry>> read_library_entries(std::string_view text) {
    // The parser allows only JSON white space (blank, tab, CR, LF) after the closing bracket;
    // an entry must name each of its keys once.
    Result<json::Value> tree = json::parse(text, json::RepeatedKeys::Refuse);
    if (!tree)
        return failure(tree.error());
    // The text {} stops here with "invalid type: map, expected a sequence".
    if (!tree->is_array())
        return failure(fmt::format("invalid type: {}, expected a sequence", json::describe(*tree)));
    std::vector<LibraryEntry> entries;
    entries.reserve(tree->as_array().size());
    for (const json::Value &item : tree->as_array()) {
        // The message of a bad entry is passed on as it is, without the entry's position in the
        // array.
        Result<LibraryEntry> e = read_json<LibraryEntry>(item);
        if (!e)
            return failure(e.error());
        entries.push_back(std::move(*e));
    }
    return entries;
}

// The list is const once built, so its records never move and callers may keep pointers to them.
const std::vector<MaterialDef> &builtin_material_library() {
    // A function-local static: the first caller builds it, concurrent first callers wait.
    static const std::vector<MaterialDef> cell = init_material_library();
    return cell;
}

// Scans the whole list when the id is unknown. The first lookup in a run may also pay for building
// the list.
const MaterialDef *find_builtin_material(MaterialId id) {
    const std::vector<MaterialDef> &list = builtin_material_library();
    auto it =
        std::find_if(list.begin(), list.end(), [id](const MaterialDef &m) { return m.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// A map can replace a built-in material by using its id: with an own material of id 5, Light
// concrete is no longer found for that map. If the map repeats an id, the first record wins.
const MaterialDef *find_material(const MapDoc &doc, MaterialId id) {
    for (const MaterialDef &m : doc.materials)
        if (m.id == id)
            return &m;
    return find_builtin_material(id);
}

// Stores the addresses of the vector's elements, so even one material added to the document can
// leave them dangling. Build a new index after such a change.
MaterialIndex::MaterialIndex(const MapDoc &doc) {
    own_.reserve(doc.materials.size());
    for (const MaterialDef &m : doc.materials)
        own_.emplace(m.id, &m); // keeps the first of an id, as the scan finds it
}

// Gives the same answer as find_material. An id the map lacks costs a scan of the built-in list,
// whose length does not grow with the document.
const MaterialDef *MaterialIndex::find(MaterialId id) const {
    auto it = own_.find(id);
    return it != own_.end() ? it->second : find_builtin_material(id);
}

} // namespace velbase
