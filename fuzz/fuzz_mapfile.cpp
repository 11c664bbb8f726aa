// libFuzzer target: the map loader. A document that loads must write, in the map file's form
// and in the autosave's compact one, and load again to an equal document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "velbase/document/mapfile.h"
#include "velbase/document/terrain.h"

using namespace velbase;

namespace {

// Meant for a document fresh from the loader, before anything is written. Ids are handed out from
// next_id, so an id in use at or above it could be given to a second object later.
void check_ids(const MapDoc &doc) {
    if (doc.version != current_format_version)
        fuzz::violated("a loaded document is not of the current format version");
    auto above = [&](std::uint64_t id) {
        // With 7 as the highest id, a next_id of 7 fails and 8 passes. Nothing lies above
        // UINT64_MAX, so for that id alone an equal next_id is accepted.
        if (!(doc.next_id > id || (id == UINT64_MAX && doc.next_id == UINT64_MAX)))
            fuzz::violated("next_id does not lie above an id in use");
    };
    for (const Polyline &p : doc.polylines)
        above(p.id);
    for (const Ground &g : doc.grounds)
        above(g.id);
    for (const Building &b : doc.buildings)
        above(b.id);
    for (const Water &w : doc.waters)
        above(w.id);
}

// The autosave record written and read as a recovery reads it: its "doc" member, written out
// again, is a map file text.
std::string autosave_doc_text(const MapDoc &doc) {
    std::string record;
    json::Writer w(record, false);
    w.begin_object();
    write_doc_field(w, doc);
    write_origin_field(w, std::nullopt);
    w.end_object();
    // Refusing repeated keys makes a member written twice fail here; the default parse would keep
    // the last one and hide it.
    auto tree = json::parse(record, json::RepeatedKeys::Refuse);
    if (!tree)
        fuzz::violated("an autosave record does not parse", tree.error());
    const json::Value *inner = tree->find("doc");
    if (!inner)
        fuzz::violated("an autosave record has no \"doc\"");
    // The text comes from the parsed tree and not from doc, so whatever the record lost or changed
    // on the way reaches the caller's comparison.
    std::string text;
    json::Writer again(text, false);
    again.value(*inner);
    return text;
}

// Both failures report form as their message; the detail tells them apart, being the loader's
// error or the first 2000 bytes of the text.
void check_reload(const MapDoc &doc, const std::string &text, const char *form) {
    auto back = read_map_document(text);
    if (!back)
        fuzz::violated(form, load_error_text(back.error()));
    if (!(*back == doc))
        fuzz::violated(form, text.substr(0, 2000));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto doc = read_map_document(text);
    if (!doc) {
        // A refused text is an ordinary outcome; its message is built just to check that it stays
        // short.
        std::string message = load_error_text(doc.error());
        if (message.size() > fuzz::kMaxMessageBytes)
            fuzz::violated("a load error message quotes too much", message.substr(0, 300));
        return 0;
    }
    check_ids(*doc);

    std::string file = write_map_document(*doc);
    auto back = read_map_document(file);
    if (!back)
        fuzz::violated("a written map file does not load", load_error_text(back.error()));
    if (!(*back == *doc))
        fuzz::violated("a written map file loads to another document", file.substr(0, 2000));
    // Comes after the equality check, so a difference here lies in the writing and not in the
    // loaded content.
    if (write_map_document(*back) != file)
        fuzz::violated("writing the reloaded document gives other text");
    check_reload(*doc, autosave_doc_text(*doc),
                 "the autosave's document does not load back to the same document");
    return 0;
}
