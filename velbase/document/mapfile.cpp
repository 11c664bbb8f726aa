// Loading and writing map files.
#include "velbase/document/mapfile.h"

#include <fmt/format.h>

#include "velbase/document/io.h"
#include "velbase/document/validate.h"

namespace velbase {

// Turns the text of a map file into a checked document, and writes documents back out as text.
// Both readers parse to a JSON tree and then share one path: the version is read and
// range-checked, the tree is migrated in place one version at a time, the document is built from
// it and validated, and its id counter is raised. A failure comes back as one alternative of the
// load error, which can then be put into words for the user.
std::string load_error_text(const MapLoadError &e) {
    if (auto *u = std::get_if<load_error::Unreadable>(&e))
        return fmt::format("this is not a readable map file ({})", u->message);
    if (std::holds_alternative<load_error::NoVersion>(e))
        return "this does not look like a map file (it has no \"version\" field)";
    if (auto *t = std::get_if<load_error::TooNew>(&e))
        return fmt::format("this map was saved by a newer editor (file format {}; this editor "
                           "understands up to {})",
                           t->found, t->supported);
    // Only Invalid is left at this point, so the get cannot throw. A new alternative of the error
    // needs its own branch above.
    return fmt::format("the map file has invalid contents: {}",
                       std::get<load_error::Invalid>(e).problem);
}

namespace {

// Version 1 roads carried a kind, a width and a height in place of a cross-section.
std::optional<std::string> migrate_version_1(json::Value &root) {
    auto phrase = [](const char *p) { return std::string("version 1 file: ") + p; };
    json::Value *roads = root.find("polylines");
    if (!roads || !roads->is_array())
        return phrase("no \"polylines\" list");
    for (json::Value &road : roads->as_array()) {
        if (!road.is_object())
            return phrase("a road is not an object");
        // Taking the three old members removes them from the road, so a migrated road holds the
        // new profile in their place. A problem found partway leaves earlier roads already
        // converted; the loader then gives up the whole tree.
        json::Value kind, width, height;
        if (!road.take("kind", kind))
            return phrase("a road has no kind");
        if (!road.take("width", width))
            return phrase("a road has no width");
        if (!road.take("height", height))
            return phrase("a road has no height");
        json::Value strip_kind;
        if (kind.is_string() && kind.as_string() == "Road")
            strip_kind = json::Object{{"Lane", json::Object{{"dir", "Both"}}}};
        else if (kind.is_string() && kind.as_string() == "Wall")
            strip_kind = "Solid";
        else
            return phrase("a road has an unknown kind");
        // Width and height move over with whatever JSON type they had. A Road of width 7 and
        // height 0.2 ends up with one two-way lane strip of those figures, and with empty edge and
        // prop lists.
        json::Value strip = json::Object{};
        strip.set("kind", std::move(strip_kind));
        strip.set("width", std::move(width));
        strip.set("height", std::move(height));
        json::Value profile = json::Object{};
        profile.set("strips", json::Array{std::move(strip)});
        profile.set("edges", json::Array{});
        profile.set("props", json::Array{});
        road.set("profile", std::move(profile));
    }
    return std::nullopt;
}

// Files before version 6 had no automatic ramps: a road without the key keeps them off.
void migrate_version_5(json::Value &root) {
    json::Value *roads = root.find("polylines");
    // Unlike in the version 1 step, a missing list is no failure here: the tree is left as it is.
    if (!roads || !roads->is_array())
        return;
    for (json::Value &road : roads->as_array())
        if (road.is_object() && !road.find("ramps"))
            road.set("ramps", false);
}

} // namespace

std::optional<std::string> migrate_map_tree(json::Value &root, std::uint64_t version) {
    // An old file runs through each later step too: one of version 1 gets its profiles at v = 1
    // and its ramps key at v = 5. Versions without a branch change only the number, and a current
    // file skips the loop.
    for (std::uint64_t v = version; v < current_format_version; ++v) {
        if (v == 1) {
            if (auto problem = migrate_version_1(root))
                return problem;
        } else if (v == 5) {
            migrate_version_5(root);
        }
        root.set("version", v + 1);
    }
    return std::nullopt;
}

// With ids 3 and 9 in use, a counter of 5 becomes 10, while one of 20 stays at 20.
void raise_next_id(MapDoc &doc) {
    bool any = false;
    std::uint64_t largest = 0;
    auto see = [&](std::uint64_t id) {
        any = true;
        largest = std::max(largest, id);
    };
    for (const Polyline &p : doc.polylines)
        see(p.id);
    for (const Ground &g : doc.grounds)
        see(g.id);
    for (const Building &b : doc.buildings)
        see(b.id);
    // waters take their ids from the same counter, so they count too
    for (const Water &w : doc.waters)
        see(w.id);
    // Without this return, a document with no ids would have a counter of 0 raised to 1, since
    // `largest` starts at 0.
    if (!any)
        return;
    // the largest possible id leaves nothing above it: the counter stays at that bound
    std::uint64_t above = largest == UINT64_MAX ? largest : largest + 1;
    doc.next_id = std::max(doc.next_id, above);
}

namespace {

Result<MapDoc, MapLoadError> map_document_of(json::Value &root) {
    const json::Value *version = root.find("version");
    // The parser holds non-negative integers as UInt, so a negative, fractional or quoted version
    // counts as none. A root that is not an object ends here as well, because find gives null for
    // it.
    if (!version || version->kind() != json::Kind::UInt)
        return failure(load_error::NoVersion{});
    // Copied out of the tree, because the migration overwrites this member.
    std::uint64_t v = version->as_uint();
    if (v == 0)
        return failure(load_error::Invalid{"file format version 0 never existed"});
    if (v > current_format_version)
        return failure(load_error::TooNew{v, current_format_version});
    if (auto problem = migrate_map_tree(root, v))
        return failure(load_error::Invalid{*problem});
    auto doc = read_json<MapDoc>(root);
    if (!doc)
        return failure(load_error::Invalid{doc.error()});
    doc->version = current_format_version;
    if (auto problem = validate_map_document(*doc))
        return failure(load_error::Invalid{*problem});
    raise_next_id(*doc);
    // The two results differ in their error type, so the document itself is moved out; without the
    // move it would be copied.
    return std::move(*doc);
}

} // namespace

Result<MapDoc, MapLoadError> read_map_document(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed)
        return failure(load_error::Unreadable{parsed.error()});
    return map_document_of(*parsed);
}

// Values own their strings, so nothing in the tree refers to the text once it is parsed. A caller
// that moves its string in hands over the only copy.
Result<MapDoc, MapLoadError> read_owned_map_document(std::string text) {
    auto parsed = json::parse(text);
    // The text goes before the document is built from the tree, which is several times its size.
    std::string().swap(text);
    if (!parsed)
        return failure(load_error::Unreadable{parsed.error()});
    return map_document_of(*parsed);
}

std::string write_map_document(const MapDoc &doc) {
    return json_text(doc, true);
}

void write_doc_field(json::Writer &w, const MapDoc &doc) {
    w.key("doc");
    write_json(w, doc);
}

// The key is written either way, so a reader can tell a map without a path by its null.
void write_origin_field(json::Writer &w, const std::optional<std::string> &path) {
    w.key("origin");
    if (path)
        w.string(*path);
    else
        w.null();
}

} // namespace velbase
