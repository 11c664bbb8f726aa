// Loading map files (errors, migration, next_id) and writing the map file and autosave parts.
#include "velbase/document/mapfile.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "velbase/document/io.h"

using namespace velbase;

namespace {

// Loads map files from literal texts and from fixture files, and checks the resulting documents,
// the messages of refused files and the text written back. Both readers, the one that borrows the
// text and the one that owns it, are held to the same results. Loading is seen to run in steps:
// parse the JSON, judge the version, migrate an older tree, read it into typed records, validate,
// then lift next_id above the ids in use. The writing tests cover the whole map file as well as
// the origin and doc fields that make up an autosave record, and compare reloaded documents with
// the original.
std::string data_file(const std::string &name) {
    std::ifstream in(std::string(VELBASE_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened adds nothing here, so the caller gets an empty string and the
    // load then fails with an end-of-text message.
    ss << in.rdbuf();
    return ss.str();
}

// Success yields the word loaded instead of a message, so a bad file that is wrongly accepted
// shows up as a plain text mismatch.
std::string load_message(std::string_view text) {
    auto r = read_map_document(text);
    return r ? "loaded" : load_error_text(r.error());
}

// The same through the reader that lets the text go once it is parsed.
std::string owned_load_message(std::string_view text) {
    // The owning reader takes a string of its own, so the view is copied first and the caller's
    // text stays usable.
    auto r = read_owned_map_document(std::string(text));
    return r ? "loaded" : load_error_text(r.error());
}

TEST(MapLoad, Errors) {
    const std::string invalid = "the map file has invalid contents: ";
    const std::string no_version =
        "this does not look like a map file (it has no \"version\" field)";
    // Several rows have more than one thing wrong and so fix the order of the checks. Version 12
    // with polylines 5 reports the newer editor, so the version comes before the contents, and a
    // road with no width and an unknown kind reports the width. Only an unsigned integer counts as
    // a version: 11.0 and -1 are treated as absent, while -0 parses as unsigned zero and is judged
    // as version 0.
    struct Case {
        const char *what;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty text", "",
         "this is not a readable map file (EOF while parsing a value at line 1 column 0)"},
        {"number too large", R"({"version": 11, "polylines": [], "next_id": 1e999})",
         "this is not a readable map file (number out of range at line 1 column 49)"},
        {"empty array", "[]", no_version},
        {"empty object", "{}", no_version},
        {"a string", "\"map\"", no_version},
        {"null", "null", no_version},
        {"version as string", R"({"version": "11"})", no_version},
        {"version 11.0", R"({"version": 11.0})", no_version},
        {"version 1.1e1", R"({"version": 1.1e1})", no_version},
        {"version -1", R"({"version": -1})", no_version},
        {"version in capitals", R"({"Version": 11})", no_version},
        {"version 0", R"({"version": 0})", invalid + "file format version 0 never existed"},
        {"version -0", R"({"version": -0})", invalid + "file format version 0 never existed"},
        {"a huge wrong string is quoted in part",
         R"({"version": 11, "polylines": [], "next_id": 1, "traffic": ")" +
             std::string(1 << 20, '7') + "\"}",
         invalid + "unknown variant `" + std::string(200, '7') +
             "\xe2\x80\xa6`, expected `Left` or `Right`"},
        {"a huge string of the wrong type is quoted in part",
         R"({"version": 11, "polylines": [], "next_id": ")" + std::string(1 << 20, '7') + "\"}",
         invalid + "invalid type: string \"" + std::string(200, '7') +
             "\xe2\x80\xa6\", expected u64"},
        {"version 12", R"({"version": 12, "polylines": 5})",
         "this map was saved by a newer editor (file format 12; this editor understands up "
         "to 11)"},
        {"huge version", R"({"version": 18446744073709551615})",
         "this map was saved by a newer editor (file format 18446744073709551615; this editor "
         "understands up to 11)"},
        {"version 11 without polylines", R"({"version": 11, "next_id": 1})",
         invalid + "missing field `polylines`"},
        {"version 1 without polylines", R"({"version": 1, "next_id": 1})",
         invalid + "version 1 file: no \"polylines\" list"},
        {"version 1 road not an object", R"({"version": 1, "polylines": [3]})",
         invalid + "version 1 file: a road is not an object"},
        {"version 1 road without kind", R"({"version": 1, "polylines": [{"width": 1}]})",
         invalid + "version 1 file: a road has no kind"},
        {"version 1 missing width before unknown kind",
         R"({"version": 1, "polylines": [{"kind": "Lane", "height": 1}]})",
         invalid + "version 1 file: a road has no width"},
        {"version 1 road without height",
         R"({"version": 1, "polylines": [{"kind": "Road", "width": 1}]})",
         invalid + "version 1 file: a road has no height"},
        {"version 1 kind in lower case",
         R"({"version": 1, "polylines": [{"kind": "road", "width": 1, "height": 0}]})",
         invalid + "version 1 file: a road has an unknown kind"},
        {"version 1 kind as number",
         R"({"version": 1, "polylines": [{"kind": 1, "width": 1, "height": 0}]})",
         invalid + "version 1 file: a road has an unknown kind"},
        {"version 1 width judged by the typed read",
         R"({"version": 1, "next_id": 1, "polylines": [{"id": 1, "points": [], "closed": false,
             "join": "Round", "kind": "Road", "width": "wide", "height": 0}]})",
         invalid + "invalid type: string \"wide\", expected f64"},
        {"version 5 polylines not a list", R"({"version": 5, "polylines": 7, "next_id": 1})",
         invalid + "invalid type: integer `7`, expected a sequence"},
        {"a validation problem", R"({"version": 11, "next_id": 1, "polylines": [{"id": 4,
             "points": [], "closed": false, "join": "Round", "profile": {"strips": []}}]})",
         invalid + "road #4 has fewer than two points"},
    };
    // Both readers must give the same message for each text, so every row is checked twice.
    for (const Case &c : cases) {
        EXPECT_EQ(load_message(c.text), c.message) << c.what;
        EXPECT_EQ(owned_load_message(c.text), c.message) << c.what;
    }
}

// The document each older version's fixture must load to.
MapDoc expected_migration(std::uint64_t version) {
    // Builds a road of two points, 10 apart on the line at height y, with a single strip. Fields
    // not set here keep the defaults of a new Polyline.
    auto road = [](std::uint64_t id, double y, StripKind kind, double width, double height,
                   Join join, bool ramps) {
        Polyline p;
        p.id = id;
        p.points = {{0, y}, {10, y}};
        p.join = join;
        p.profile.strips = {{kind, width, height, {}}};
        p.ramps = ramps;
        return p;
    };
    MapDoc d = empty_map_document();
    // A lone road of id 1 would need only 2, so the 3 expected here does not come from the lift
    // above the highest id in versions without a second road.
    d.next_id = 3;
    // The first road is expected with ramps from version 6 on and without them before that.
    bool old_ramps = version >= 6;
    d.polylines = {road(1, 0, StripKind::LaneBoth, 7, 0.1, Join::Round, old_ramps)};
    if (version == 1)
        d.polylines.push_back(road(2, 5, StripKind::Solid, 0.3, 2, Join::Miter, false));
    // Version 5 is the one case here where the two roads differ in ramps: the first has none, the
    // second has them.
    if (version == 5)
        d.polylines.push_back(road(2, 5, StripKind::Solid, 0.3, 2, Join::Miter, true));
    return d;
}

TEST(MapLoad, MigratesEveryOlderVersion) {
    // The numbers are padded to two digits, giving version_01.json up to version_10.json, so the
    // list of fixtures has to stay complete over that range. Version 11 is the current format and
    // needs no migration.
    for (int v = 1; v <= 10; ++v) {
        char name[32];
        std::snprintf(name, sizeof name, "version_%02d.json", v);
        auto r = read_map_document(data_file(name));
        ASSERT_TRUE(r) << name << ": " << load_error_text(r.error());
        EXPECT_EQ(r->version, 11u) << name;
        // A mismatch prints the loaded document as text, since the equality check alone would not
        // tell which field differs.
        EXPECT_TRUE(*r == expected_migration(v)) << name << "\n" << write_map_document(*r);
    }
}

TEST(MapLoad, MigrationRaisesTheVersionOnTheTree) {
    auto tree = json::parse(R"({"version": 4, "polylines": [{"ramps": true}, {}, 3]})");
    ASSERT_TRUE(tree);
    // The tree is changed in place and an empty result means success. Migrating from 4 adds ramps
    // as false only where the key is absent, so the first road keeps true, and the entry 3, which
    // is no object, is passed over for the typed read to refuse.
    EXPECT_EQ(migrate_map_tree(*tree, 4), std::nullopt);
    std::string out;
    json::Writer w(out, false);
    w.value(*tree);
    // The keys come out sorted because this writes the tree and not a document, which would start
    // with version.
    EXPECT_EQ(out, R"({"polylines":[{"ramps":true},{"ramps":false},3],"version":11})");
}

TEST(MapLoad, NextIdRisesAboveEveryId) {
    // The expected counter is the larger of the file's own next_id and the highest id plus one.
    // Ids are taken from all kinds of item together: ground 60 and building 55 give 61. For the
    // largest 64-bit id, adding one would wrap to 0, so the counter stays at the maximum.
    struct Case {
        const char *what;
        std::string members;
        std::uint64_t next_id;
    } cases[] = {
        {"road of id 41", R"("next_id": 1, "polylines": [ROAD41])", 42},
        {"counter already above", R"("next_id": 100, "polylines": [ROAD41])", 100},
        {"no items keeps the counter", R"("next_id": 7, "polylines": [])", 7},
        {"waters count too",
         R"("next_id": 1, "polylines": [], "waters": [{"id": 90, "shape": {"Lake": {"points": []}},
             "level": 0, "depth": 1}])",
         91},
        {"grounds and buildings",
         R"("next_id": 2, "polylines": [], "grounds": [{"id": 60, "kind": "Grass", "attached": false,
             "area": []}], "buildings": [{"id": 55, "points": [[0, 0], [1, 0], [1, 1]], "stories": 1,
             "storey_height": 3, "ground_height": 3, "style": "Brick"}])",
         61},
        {"the largest id leaves the counter at the bound",
         R"("next_id": 1, "polylines": [], "waters": [{"id": 18446744073709551615,
             "shape": {"Lake": {"points": []}}, "level": 0, "depth": 1}])",
         UINT64_MAX},
    };
    const std::string road41 = R"({"id": 41, "points": [[0, 0], [1, 0]], "closed": false,
        "join": "Round", "profile": {"strips": [{"kind": "Solid", "width": 1, "height": 0}]}})";
    for (const Case &c : cases) {
        std::string members = c.members;
        // The placeholder keeps the long road text out of the rows. Rows without it find npos and
        // stay as they are; only the first occurrence in a row is replaced.
        if (auto at = members.find("ROAD41"); at != std::string::npos)
            members.replace(at, 6, road41);
        auto r = read_map_document(R"({"version": 11, )" + members + "}");
        ASSERT_TRUE(r) << c.what << ": " << load_error_text(r.error());
        EXPECT_EQ(r->next_id, c.next_id) << c.what;
    }
}

TEST(MapLoad, RepeatedKeysAndUnknownKeys) {
    // Traffic is given twice and the later Right wins, as in the JSON parser's default mode. The
    // unknown colour is dropped on loading without an error, and the empty materials list is
    // accepted but not written again.
    auto r = read_map_document(
        R"({"version": 11, "traffic": "Left", "polylines": [], "next_id": 1, "traffic": "Right",
            "colour": "blue", "materials": [], "waters": [], "scenery": []})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->traffic, Traffic::Right);
    EXPECT_EQ(write_map_document(*r).find("colour"), std::string::npos);
    EXPECT_EQ(write_map_document(*r).find("materials"), std::string::npos);
}

TEST(MapWrite, EmptyDocumentInBothLayouts) {
    MapDoc d = empty_map_document();
    // The keys have a fixed order that is not alphabetical, the five basic members appear even
    // when empty, and no newline follows the last brace.
    EXPECT_EQ(write_map_document(d), "{\n  \"version\": 11,\n  \"polylines\": [],\n  \"grounds\": "
                                     "[],\n  \"buildings\": [],\n  \"junctions\": [],\n  "
                                     "\"traffic\": \"Left\",\n  \"next_id\": 1\n}");
    std::string out;
    json::Writer w(out, false);
    // The two field writers add only a key and its value, so the caller has to open and close the
    // object around them. A missing origin is written as null, not left out.
    w.begin_object();
    write_origin_field(w, std::nullopt);
    write_doc_field(w, d);
    w.end_object();
    EXPECT_EQ(out, R"({"origin":null,"doc":{"version":11,"polylines":[],"grounds":[],)"
                   R"("buildings":[],"junctions":[],"traffic":"Left","next_id":1}})");
}

TEST(MapWrite, OptionalKeysAndOrigin) {
    MapDoc d = empty_map_document();
    d.materials.push_back({1000, "M", "C", {0, 0, 0}, 1, 0, {}});
    std::string text = json_text(d, false);
    // Materials stand between traffic and next_id, and the key appears only when the list has
    // entries.
    EXPECT_NE(text.find(R"("traffic":"Left","materials":[)"), std::string::npos);
    EXPECT_NE(text.find(R"(],"next_id":1})"), std::string::npos);
    d.materials.clear();
    // The height of 3 is set and then cleared, which leaves a stored chunk without any height. The
    // writer has to look at the samples and not at the number of chunks, so no terrain key may
    // appear in the text below.
    set_terrain_sample(d.terrain, 5, 5, 0);
    set_terrain_sample(d.terrain, 70, 5, 3);
    set_terrain_sample(d.terrain, 70, 5, 0); // a chunk of only zeros stays in the store
    // Only the style field that was set is written, so the other slots do not show up in the
    // output.
    d.terrain_style.steep = 1001;
    EXPECT_EQ(json_text(d, false), R"({"version":11,"polylines":[],"grounds":[],"buildings":[],)"
                                   R"("junctions":[],"traffic":"Left",)"
                                   R"("terrain_style":{"steep":1001},"next_id":1})");

    std::string out;
    json::Writer w(out, false);
    w.begin_object();
    // A Windows path with quotes needs escaping: each backslash is doubled and each quote gets a
    // backslash before it.
    write_origin_field(w, std::string("C:\\maps\\town \"a\".json"));
    w.end_object();
    EXPECT_EQ(out, R"({"origin":"C:\\maps\\town \"a\".json"})");
}

TEST(MapWrite, LoadedDocumentsReadBackEqual) {
    // These fixtures include older formats, so the comparison is between the migrated document and
    // its reloaded form, not with the file's own text.
    const char *fixtures[] = {"every_record.json", "version_01.json", "version_05.json"};
    for (const char *name : fixtures) {
        auto doc = read_map_document(data_file(name));
        ASSERT_TRUE(doc) << name << ": " << load_error_text(doc.error());
        std::string pretty = write_map_document(*doc);
        EXPECT_NE(pretty.back(), '\n');
        auto again = read_map_document(pretty);
        ASSERT_TRUE(again) << name;
        EXPECT_TRUE(*again == *doc) << name;
        auto owned = read_owned_map_document(data_file(name));
        ASSERT_TRUE(owned) << name;
        EXPECT_TRUE(*owned == *doc) << name;

        // This follows an autosave through recovery: write the record, parse it, take out the doc
        // member, turn it back into text and load that.
        std::string record;
        json::Writer w(record, false);
        w.begin_object();
        write_origin_field(w, std::nullopt);
        write_doc_field(w, *doc);
        w.end_object();
        auto parsed = json::parse(record);
        ASSERT_TRUE(parsed);
        std::string doc_text;
        json::Writer dw(doc_text, false);
        // Writing the subtree sorts its keys, so version no longer comes first and the reader has
        // to find it wherever it stands. The lookup can be dereferenced because the record was
        // written with a doc field just above.
        dw.value(*parsed->find("doc"));
        auto recovered = read_map_document(doc_text);
        ASSERT_TRUE(recovered) << name;
        EXPECT_TRUE(*recovered == *doc) << name;
    }
}

// A chunk of only zeros in the file is not kept, so saving and loading again gives the same
// document.
TEST(MapLoad, ChunksOfOnlyZerosAreNotKept) {
    // One zero plus chunk_samples - 1 repeats gives exactly chunk_samples numbers, the full sample
    // list of one chunk.
    std::string zeros = "0";
    for (int i = 1; i < chunk_samples; ++i)
        zeros += ",0";
    std::string ones = zeros;
    // A single sample other than zero is enough for a chunk to be kept.
    ones[0] = '1';
    auto doc = read_map_document(
        R"({"version":11,"next_id":1,"polylines":[],"terrain":{"chunks":[{"x":0,"y":0,"h":[)" +
        zeros + R"(]},{"x":1,"y":0,"h":[)" + ones + "]}]}}");
    ASSERT_TRUE(doc) << load_error_text(doc.error());
    // Of the chunks at 0,0 and 1,0 only the second survives, and its key must not shift when the
    // first is dropped.
    ASSERT_EQ(doc->terrain.chunks.size(), 1u);
    EXPECT_EQ(doc->terrain.chunks.begin()->first, (ChunkKey{1, 0}));
    auto again = read_map_document(write_map_document(*doc));
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == *doc);
}

TEST(Records, CopiesAndEquality) {
    Polyline a;
    a.id = 1;
    a.points = {{0, -0.0}, {1, 1}};
    Polyline b = clone_polyline(a);
    // The two points now differ in the sign of zero only, which a comparison of raw bytes would
    // report as a difference.
    b.points[0].y = 0;
    EXPECT_TRUE(a == b); // 0 equals -0
    b.points[1].x = 5;
    EXPECT_EQ(a.points[1].x, 1); // the copy shares nothing
    // Both lists below hold the same two roads, so only their order can make them unequal.
    Polyline c = a;
    c.id = 2;
    EXPECT_FALSE(polylines_equal({a, c}, {c, a})); // order matters
    // One consequence is that a document holding a NaN never equals its own copy, so an equality
    // check would take it as changed.
    a.elevation = NAN;
    EXPECT_FALSE(a == clone_polyline(a)); // a NaN equals nothing

    MaterialDef m{1000, "M", "C", {0, 0, 0}, 1, 0, TextureRef{"", 1, {1, 1, 1}}};
    MaterialDef n = m;
    // The definitions now differ only in whether a texture is present, and that alone must make
    // the lists unequal.
    n.texture.reset();
    EXPECT_FALSE(material_defs_equal({m}, {n}));
}

} // namespace
