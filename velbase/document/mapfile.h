// Map files: loading with migration from older format versions, and writing the map file and
// the document part of the autosave record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velbase/document/doc.h"
#include "velbase/document/json.h"

namespace velbase {

namespace load_error {
// The JSON reader's message, with its line and column.
struct Unreadable {
    std::string message;
    bool operator==(const Unreadable &) const = default;
};
struct NoVersion {
    bool operator==(const NoVersion &) const = default;
};
struct TooNew {
    std::uint64_t found = 0;
    std::uint32_t supported = current_format_version;
    bool operator==(const TooNew &) const = default;
};
struct Invalid {
    std::string problem;
    bool operator==(const Invalid &) const = default;
};
} // namespace load_error

using MapLoadError = std::variant<load_error::Unreadable, load_error::NoVersion, load_error::TooNew,
                                  load_error::Invalid>;

// The text the user is shown for a failed load.
std::string load_error_text(const MapLoadError &e);

// Text of a map file (or the autosave's "doc" written out again) to a checked format-11
// document whose `next_id` lies above every id in use.
Result<MapDoc, MapLoadError> read_map_document(std::string_view text);
// The same for a text the caller no longer needs: it is let go of as soon as it is parsed, so
// that the text, its value tree and the document are never held all at once.
Result<MapDoc, MapLoadError> read_owned_map_document(std::string text);

// Brings a parsed map file of an older format version up to the current one, in place.
// `version` is the file's version, 1 to 10; gives the problem text on failure.
std::optional<std::string> migrate_map_tree(json::Value &root, std::uint64_t version);

// Raises `next_id` above the largest road, ground, building and water id; never lowers it.
void raise_next_id(MapDoc &doc);

// The map file's text: the pretty layout, with no line break after the closing brace.
std::string write_map_document(const MapDoc &doc);

// The autosave record's members, written into an object the caller has opened: "doc" in the
// compact layout, and "origin", the map's path or null for a map never saved.
void write_doc_field(json::Writer &w, const MapDoc &doc);
void write_origin_field(json::Writer &w, const std::optional<std::string> &path);

} // namespace velbase
