// The JSON form of the records: the typed read's messages, defaults and omissions of the
// writers, and a write -> read -> write round trip of every record and variant.
#include "velbase/document/io.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace velbase;

namespace {

// Parses the text to a JSON tree, then reads the tree as a T. The two steps can fail separately,
// and only a parse failure gets the "parse: " prefix. A typing slip in a table's JSON therefore
// shows up as such and can't pass for the message of the typed read.
template <class T> Result<T> read_text(std::string_view text) {
    auto tree = json::parse(text);
    // The tree is dereferenced below, so a failed parse has to leave here.
    if (!tree)
        return failure("parse: " + tree.error());
    // The typed read's result is passed on untouched, since the tables compare its message
    // character for character.
    return read_json<T>(*tree);
}

// The read's message, or "ok" when the text reads.
template <class T> std::string message_of(std::string_view text) {
    // The value that was read is dropped; only success or the message counts here. Tests that look
    // at the value call `read_text` themselves. Because the signature is the same for every T, the
    // address of any instantiation fits the function pointer in `MessageCase`.
    auto r = read_text<T>(text);
    return r ? std::string("ok") : r.error();
}

// `false` picks the layout without white space, the one the expected texts of the write tests are
// spelled in.
template <class T> std::string compact(const T &v) {
    return json_text(v, false);
}

// Reads a text and writes it back compactly.
template <class T> std::string rewritten(std::string_view text) {
    // A failed read comes back as text with "error: " in front. It then differs from the expected
    // JSON in the table, and the test prints the reason and goes on with the next row instead of
    // stopping.
    auto r = read_text<T>(text);
    return r ? compact(*r) : "error: " + r.error();
}

constexpr const char *strip = R"({"kind": "Median", "width": 2, "height": 0})";

// One row of the message table. The record type under test is not stored but fixed by the
// `message_of` instantiation that `read` points to, which lets a single array hold rows for
// points, roads, buildings, land and materials.
struct MessageCase {
    // Printed when the row fails, since the loop's source line is the same for every row.
    const char *what;
    // Set to `&message_of<T>`; the T chosen here decides which struct or type name the expected
    // message carries.
    std::string (*read)(std::string_view);
    std::string text;
    // "ok" for a text that must read, otherwise the whole message. A wrong kind of JSON value
    // gives "invalid type", as for 7.0 in an integer field. An integer outside the field's range
    // gives "invalid value": 4294967296 is one past the largest u32, 2147483648 one past the
    // largest i32, and -32769 one below the smallest i16.
    std::string message;
};

// Fixes which of several errors is reported. In an object, the keys present are read before
// missing ones are looked for, so `{"y": true}` complains of the boolean, not of the missing `x`.
// Keys are taken in byte order, not text order: with `points`, `closed` and `join` given, `closed`
// comes first. `OuterOpening` differs: its `edge` is read ahead of the rest, so a missing or bad
// `edge` wins over a bad `width` or `at`.
TEST(RecordRead, Messages) {
    // The rest of a road, without `id` and `points`. With both missing, the row that uses it shows
    // that `id` is the one named.
    const std::string road_tail = R"("closed": false, "join": "Round", "profile": {"strips": []})";
    // Records also read from arrays, by position. Fields with defaults may be left off the end,
    // but the message counts them all: a road of seven reads, and one of five is told 8 elements.
    // `OuterOpening` takes no array, while a point inside a ground area takes nothing else. A
    // variant without data reads as a bare name or as an object holding null; one with data needs
    // the object form. Unknown names list the choices, joined by "or" when there are two and after
    // "one of" when there are more.
    const MessageCase cases[] = {
        // points and the general rules
        {"capital X is an unknown key", &message_of<Vec2>, R"({"X": 1, "y": 2})",
         "missing field `x`"},
        {"point from two numbers", &message_of<Vec2>, "[3, 4]", "ok"},
        {"point array too short", &message_of<Vec2>, "[3]",
         "invalid length 1, expected struct Vec2 with 2 elements"},
        {"point array too long", &message_of<Vec2>, "[3, 4, 5]",
         "invalid length 3, expected fewer elements in array"},
        {"point with only x", &message_of<Vec2>, R"({"x": 1})", "missing field `y`"},
        {"point as null", &message_of<Vec2>, "null", "invalid type: null, expected struct Vec2"},
        {"number as string", &message_of<Vec2>, R"({"x": "1", "y": 2})",
         "invalid type: string \"1\", expected f64"},
        {"bad value before missing key", &message_of<Vec2>, R"({"y": true})",
         "invalid type: boolean `true`, expected f64"},
        // integers
        {"id as float", &message_of<Polyline>, R"({"id": 7.0})",
         "invalid type: floating point `7.0`, expected u64"},
        {"negative id", &message_of<Polyline>, R"({"id": -1})",
         "invalid value: integer `-1`, expected u64"},
        {"missing id reported before points", &message_of<Polyline>, "{" + road_tail + "}",
         "missing field `id`"},
        {"road as null", &message_of<Polyline>, "null",
         "invalid type: null, expected struct Polyline"},
        {"road array of five", &message_of<Polyline>, R"([1, [], false, "Round", 0])",
         "invalid length 5, expected struct Polyline with 8 elements"},
        {"road array of seven", &message_of<Polyline>,
         R"([1, [], false, "Round", 0, {"strips": []}, []])", "ok"},
        {"road array of nine", &message_of<Polyline>,
         R"([1, [], false, "Round", 0, {"strips": []}, [], true, 1])",
         "invalid length 9, expected fewer elements in array"},
        {"bad values: first key in byte order wins", &message_of<Polyline>,
         R"({"points": 1, "closed": 2, "id": 1, "join": "Round", "profile": {"strips": []}})",
         "invalid type: integer `2`, expected a boolean"},
        {"list not an array", &message_of<Polyline>, R"({"id": 1, "points": {}})",
         "invalid type: map, expected a sequence"},
        // enumerations without data
        {"join as object with null", &message_of<Join>, R"({"Bevel": null})", "ok"},
        {"unit variant content not null", &message_of<Join>, R"({"Bevel": 1})",
         "invalid type: integer `1`, expected unit"},
        {"two variant keys", &message_of<Join>, R"({"Round": null, "Bevel": null})",
         "invalid value: map, expected map with a single key"},
        {"no variant key", &message_of<Join>, "{}",
         "invalid value: map, expected map with a single key"},
        {"enum as number", &message_of<Join>, "3",
         "invalid type: integer `3`, expected string or map"},
        {"unknown of three", &message_of<Join>, R"("round")",
         "unknown variant `round`, expected one of `Round`, `Miter`, `Bevel`"},
        {"unknown of two", &message_of<Side>, R"("Up")",
         "unknown variant `Up`, expected `Left` or `Right`"},
        // strip kinds
        {"lane as a bare name", &message_of<StripKind>, R"("Lane")",
         "invalid type: unit variant, expected struct variant"},
        {"lane as array", &message_of<StripKind>, R"({"Lane": ["Both"]})",
         "invalid type: sequence, expected struct variant"},
        {"lane without dir", &message_of<StripKind>, R"({"Lane": {}})", "missing field `dir`"},
        {"median as object", &message_of<StripKind>, R"({"Median": null})", "ok"},
        {"median lower case", &message_of<StripKind>, R"("median")",
         "unknown variant `median`, expected one of `Lane`, `Median`, `Footpath`, `Verge`, "
         "`Shoulder`, `Solid`"},
        {"strip without kind", &message_of<Strip>, R"({"width": 1, "height": 0})",
         "missing field `kind`"},
        {"material beyond u32", &message_of<Strip>,
         R"({"kind": "Solid", "width": 1, "height": 0, "material": 4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        // levels and junctions
        {"bridge as a bare name", &message_of<Level>, R"("Bridge")",
         "invalid type: unit variant, expected struct variant"},
        {"bridge without height", &message_of<Level>, R"({"Bridge": {"depth": 1}})",
         "missing field `height`"},
        {"roundabout as a bare name", &message_of<JunctionKind>, R"("Roundabout")",
         "invalid type: unit variant, expected struct variant"},
        {"roundabout without island_h", &message_of<JunctionKind>,
         R"({"Roundabout": {"island_r": 1, "ring_w": 2}})", "missing field `island_h`"},
        {"junction array too short", &message_of<JunctionStyle>, "[[0, 0]]",
         "invalid length 1, expected struct JunctionStyle with 2 elements"},
        {"profile array of one", &message_of<Profile>, "[[]]", "ok"},
        {"profile array empty", &message_of<Profile>, "[]",
         "invalid length 0, expected struct Profile with 4 elements"},
        {"edge item array short", &message_of<EdgeItem>, R"(["Left", "Wall", 1])",
         "invalid length 3, expected struct EdgeItem with 5 elements"},
        {"prop kind unknown", &message_of<RoadsideProp>,
         R"({"side": "Left", "kind": "Bench", "spacing": 1, "inset": 0})",
         "unknown variant `Bench`, expected one of `Lamp`, `Tree`, `Bollard`"},
        // buildings
        {"building roof null refused", &message_of<Building>,
         R"({"id": 1, "points": [], "stories": 1, "storey_height": 3, "ground_height": 3,
             "style": "Brick", "roof": null})",
         "invalid type: null, expected struct Roof"},
        {"building style lower case", &message_of<BuildingStyle>, R"("brick")",
         "unknown variant `brick`, expected one of `Brick`, `Concrete`, `Plaster`, `Glass`"},
        {"building missing style", &message_of<Building>,
         R"({"id": 1, "points": [], "stories": 1, "storey_height": 3, "ground_height": 3})",
         "missing field `style`"},
        {"building array of six", &message_of<Building>, R"([1, [], 1, 3, 3, "Glass"])", "ok"},
        {"building array of five", &message_of<Building>, R"([1, [], 1, 3, 3])",
         "invalid length 5, expected struct Building with 10 elements"},
        {"stories negative", &message_of<Building>, R"({"stories": -2})",
         "invalid value: integer `-2`, expected u32"},
        {"materials array of one", &message_of<BuildingMaterials>, "[1000]",
         "invalid length 1, expected struct BuildingMaterials with 4 elements"},
        {"materials array of nulls", &message_of<BuildingMaterials>, "[null, null, null, null]",
         "ok"},
        {"floor plan without walls", &message_of<FloorPlan>, "{}", "missing field `walls`"},
        {"floor plan array of six", &message_of<FloorPlan>, "[[], null, [], [], [], []]",
         "invalid length 6, expected struct FloorPlan with 10 elements"},
        {"floor plan roof null", &message_of<FloorPlan>,
         R"({"walls": [], "roof": null, "footprint": null})", "ok"},
        {"roof missing overhang", &message_of<Roof>, R"({"shape": "Gable", "pitch": 30})",
         "missing field `overhang`"},
        {"roof shape unknown", &message_of<RoofShape>, R"("Dome")",
         "unknown variant `Dome`, expected one of `Flat`, `Gable`, `Hip`"},
        {"wall look split null", &message_of<WallLook>, R"({"style": "Plain", "split": null})",
         "invalid type: null, expected f64"},
        {"wall style unknown", &message_of<WallStyle>, R"("Striped")",
         "unknown variant `Striped`, expected one of `Plain`, `TwoTone`, `Trim`, `GlassTop`"},
        // storey items
        {"opening array of four", &message_of<Opening>, R"(["Window", 1.5, 1.2, 1.2])",
         "invalid length 4, expected struct Opening with 5 elements"},
        {"opening kind as empty object", &message_of<Opening>,
         R"({"kind": {"Door": {}}, "at": 1, "width": 1, "height": 2, "sill": 0})",
         "invalid type: map, expected unit"},
        {"opening kind lower case", &message_of<OpeningKind>, R"("door")",
         "unknown variant `door`, expected one of `Door`, `Window`, `Gap`"},
        {"opening kind empty object", &message_of<OpeningKind>, "{}",
         "invalid value: map, expected map with a single key"},
        {"opening kind two keys", &message_of<OpeningKind>, R"({"Door": null, "Gap": null})",
         "invalid value: map, expected map with a single key"},
        {"wall without b", &message_of<InteriorWall>, R"({"a": [0, 0]})", "missing field `b`"},
        {"column array of three", &message_of<Column>, R"([[0, 0], "round", 0.3])", "ok"},
        {"column array of two", &message_of<Column>, R"([[0, 0], "round"])",
         "invalid length 2, expected struct Column with 5 elements"},
        {"column shape capital", &message_of<ColumnShape>, R"("Round")",
         "unknown variant `Round`, expected `round` or `square`"},
        {"stair shape lower case", &message_of<StairShape>, R"("straight")",
         "unknown variant `straight`, expected one of `Straight`, `Turn`, `U`"},
        {"stair array of two", &message_of<Stair>, R"([[0, 0], 1])",
         "invalid length 2, expected struct Stair with 5 elements"},
        {"furniture kind unknown", &message_of<FurnitureKind>, R"("Bed")",
         "unknown variant `Bed`, expected one of `bed`, `sofa`, `table`, `chair`, `desk`, "
         "`wardrobe`, `shelf`, `counter`, `toilet`, `sink`, `bath`"},
        {"room with only at", &message_of<RoomInfo>, R"({"at": [2, 3]})", "ok"},
        {"room finish unknown", &message_of<FloorFinish>, R"("Wood")",
         "unknown variant `Wood`, expected one of `plain`, `wood`, `tile`, `carpet`"},
        // outer openings
        {"outer opening as array", &message_of<OuterOpening>, R"([0, "Door", 1, 1, 2, 0])",
         "invalid type: sequence, expected struct OuterOpening"},
        {"outer opening missing edge before bad width", &message_of<OuterOpening>,
         R"({"kind": "Door", "at": 1, "width": "wide", "height": 2, "sill": 0})",
         "missing field `edge`"},
        {"outer opening edge as float", &message_of<OuterOpening>,
         R"({"edge": 2.0, "kind": "Door", "at": 1, "width": 1, "height": 2, "sill": 0})",
         "invalid type: floating point `2.0`, expected usize"},
        {"outer opening edge negative", &message_of<OuterOpening>,
         R"({"edge": -1, "kind": "Door", "at": 1, "width": 1, "height": 2, "sill": 0})",
         "invalid value: integer `-1`, expected usize"},
        {"outer opening edge read before an earlier key", &message_of<OuterOpening>,
         R"({"at": "x", "edge": -1})", "invalid value: integer `-1`, expected usize"},
        {"outer opening bad width", &message_of<OuterOpening>,
         R"({"edge": 2, "kind": "Door", "at": 1, "width": "wide", "height": 2, "sill": 0})",
         "invalid type: string \"wide\", expected f64"},
        {"outer opening missing sill", &message_of<OuterOpening>,
         R"({"edge": 2, "kind": "Door", "at": 1, "width": 1, "height": 2})",
         "missing field `sill`"},
        {"outer opening kind as empty object", &message_of<OuterOpening>,
         R"({"edge": 2, "kind": {"Door": {}}, "at": 1, "width": 1, "height": 2, "sill": 0})", "ok"},
        {"outer opening kind with a value", &message_of<OuterOpening>,
         R"({"edge": 2, "kind": {"Door": {"a": 1}}, "at": 1, "width": 1, "height": 2, "sill": 0})",
         "invalid type: map, expected unit"},
        // land
        {"ground area point as object", &message_of<Ground>,
         R"({"id": 1, "kind": "Grass", "attached": true, "area": [[[{"x": 1, "y": 2}]]]})",
         "invalid type: map, expected an array of length 2"},
        {"ground area point of three", &message_of<Ground>,
         R"({"id": 1, "kind": "Grass", "attached": true, "area": [[[[1, 2, 3]]]]})",
         "invalid length 3, expected fewer elements in array"},
        {"ground area point of one", &message_of<Ground>,
         R"({"id": 1, "kind": "Grass", "attached": true, "area": [[[[1]]]]})",
         "invalid length 1, expected an array of length 2"},
        {"ground issue null", &message_of<Ground>,
         R"({"id": 1, "kind": "Grass", "attached": true, "area": [], "issue": null})",
         "invalid type: null, expected string or map"},
        {"ground array of three", &message_of<Ground>, R"([1, "Sand", true])",
         "invalid length 3, expected struct Ground with 6 elements"},
        {"ground kind lower case", &message_of<GroundKind>, R"("grass")",
         "unknown variant `grass`, expected one of `Grass`, `Sand`, `Dirt`, `Gravel`, "
         "`Concrete`"},
        {"split as a bare name", &message_of<GroundIssue>, R"("Split")",
         "invalid type: unit variant, expected newtype variant"},
        {"split empty", &message_of<GroundIssue>, R"({"Split": []})", "ok"},
        {"lake as a bare name", &message_of<WaterShape>, R"("Lake")",
         "invalid type: unit variant, expected struct variant"},
        {"lake over an array", &message_of<WaterShape>, R"({"Lake": []})",
         "invalid type: sequence, expected struct variant"},
        {"lake without points", &message_of<WaterShape>, R"({"Lake": {"points": []}})", "ok"},
        {"river without levels", &message_of<WaterShape>,
         R"({"River": {"points": [], "width": 3}})", "missing field `levels`"},
        {"water array short", &message_of<Water>, R"([1, {"Lake": {"points": []}}, 0])",
         "invalid length 3, expected struct Water with 4 elements"},
        {"scenery kind capital", &message_of<SceneryKind>, R"("Pine")",
         "unknown variant `Pine`, expected one of `round_tree`, `pine`, `birch`, `palm`, "
         "`bush`, `flowers`, `grass`, `rock`, `boulders`, `log`"},
        {"scenery array short", &message_of<Scenery>, R"(["pine", [0, 0]])",
         "invalid length 2, expected struct Scenery with 4 elements"},
        {"terrain style too long", &message_of<TerrainStyle>, "[1, 2, 3]",
         "invalid length 3, expected fewer elements in array"},
        {"terrain style as string", &message_of<TerrainStyle>, R"("x")",
         "invalid type: string \"x\", expected struct TerrainStyle"},
        {"terrain null", &message_of<Terrain>, "null", "invalid type: null, expected struct Repr"},
        {"terrain array empty", &message_of<Terrain>, "[]",
         "invalid length 0, expected struct Repr with 1 element"},
        {"sample too large", &message_of<Terrain>,
         R"({"chunks": [{"x": 0, "y": 0, "h": [40000]}]})",
         "invalid value: integer `40000`, expected i16"},
        {"sample fractional", &message_of<Terrain>, R"({"chunks": [{"x": 0, "y": 0, "h": [1.5]}]})",
         "invalid type: floating point `1.5`, expected i16"},
        {"sample just below i16", &message_of<Terrain>,
         R"({"chunks": [{"x": 0, "y": 0, "h": [-32769]}]})",
         "invalid value: integer `-32769`, expected i16"},
        {"chunk key beyond i32", &message_of<Terrain>,
         R"({"chunks": [{"x": 2147483648, "y": 0, "h": []}]})",
         "invalid value: integer `2147483648`, expected i32"},
        {"chunk array short", &message_of<Terrain>, R"({"chunks": [[0, 0]]})",
         "invalid length 2, expected struct ChunkRepr with 3 elements"},
        {"chunk as number", &message_of<Terrain>, R"({"chunks": [5]})",
         "invalid type: integer `5`, expected struct ChunkRepr"},
        // materials
        {"material id as float", &message_of<MaterialDef>, R"({"id": 1000.0})",
         "invalid type: floating point `1000.0`, expected u32"},
        {"material id negative", &message_of<MaterialDef>, R"({"id": -1})",
         "invalid value: integer `-1`, expected u32"},
        {"material array of six", &message_of<MaterialDef>, R"([1000, "a", "b", [0, 0, 0], 1, 0])",
         "ok"},
        {"material array of five", &message_of<MaterialDef>, R"([1000, "a", "b", [0, 0, 0], 1])",
         "invalid length 5, expected struct MaterialDef with 7 elements"},
        {"material array of eight", &message_of<MaterialDef>,
         R"([1000, "a", "b", [0, 0, 0], 1, 0, null, 1])",
         "invalid length 8, expected fewer elements in array"},
        {"colour of two", &message_of<MaterialDef>,
         R"({"id": 1000, "name": "a", "category": "b", "color": [0, 0], "roughness": 1,
             "metallic": 0})",
         "invalid length 2, expected an array of length 3"},
        {"colour as object", &message_of<MaterialDef>, R"({"color": {}})",
         "invalid type: map, expected an array of length 3"},
        {"texture without tint", &message_of<TextureRef>, R"({"set": "a", "tile": 1})",
         "missing field `tint`"},
        {"texture empty", &message_of<TextureRef>, "{}", "missing field `set`"},
        {"texture as number", &message_of<MaterialDef>,
         R"({"id": 1000, "name": "a", "category": "b", "color": [0, 0, 0], "roughness": 1,
             "metallic": 0, "texture": 3})",
         "invalid type: integer `3`, expected struct TextureRef"},
        {"texture array of two", &message_of<TextureRef>, R"(["a", 1])",
         "invalid length 2, expected struct TextureRef with 3 elements"},
        {"roughness as string", &message_of<MaterialDef>, R"({"roughness": "x"})",
         "invalid type: string \"x\", expected f32"},
        // the document
        {"document without polylines", &message_of<MapDoc>, R"({"version": 11, "next_id": 1})",
         "missing field `polylines`"},
        {"document without next_id", &message_of<MapDoc>, R"({"version": 11, "polylines": []})",
         "missing field `next_id`"},
        {"document materials null", &message_of<MapDoc>,
         R"({"version": 11, "polylines": [], "next_id": 1, "materials": null})",
         "invalid type: null, expected a sequence"},
        {"document traffic unknown", &message_of<MapDoc>,
         R"({"version": 11, "polylines": [], "next_id": 1, "traffic": "Middle"})",
         "unknown variant `Middle`, expected `Left` or `Right`"},
    };
    // EXPECT rather than ASSERT, so one wrong message doesn't hide the rows after it.
    for (const MessageCase &c : cases)
        EXPECT_EQ(c.read(c.text), c.message) << c.what;
}

// Like `MessageCase`, but the text goes through the reader and the writer, so a row covers both
// what the reader accepts and what the writer makes of it.
struct RewriteCase {
    const char *what;
    // Set to `&rewritten<T>`; T is both the type read and the type written.
    std::string (*rewrite)(std::string_view);
    std::string text;
    // The exact compact output, key order and number form included. It is often shorter than
    // `text` because defaults are left out, or longer because they are written.
    std::string written;
};

// Fixes which fields the writer leaves out. A road is written in full, even with `elevation`,
// `overrides` and `ramps` at their defaults, and keeps null entries in `overrides`. A building
// drops `materials` when none is set, yet once written on its own that record names all four,
// unset ones as null. Changing any of this changes the files written, even where the reader would
// still accept them.
TEST(RecordWrite, DefaultsAndOmissions) {
    // Keys come out in the record's own order, not the input's: the outer opening is given from
    // `sill` back to `edge` and is written from `edge` to `sill`. Unknown keys such as `note` are
    // dropped on the way. Whole numbers in float fields gain a ".0", so a width of 7 becomes 7.0,
    // while integer fields such as `stories` stay 2. A column angle of -0.0 equals 0 and is left
    // out like it.
    const RewriteCase cases[] = {
        {"road defaults written in full", &rewritten<Polyline>,
         R"({"id": 3, "points": [[1, 2]], "closed": false, "join": "Miter",
             "profile": {"strips": []}})",
         R"({"id":3,"points":[{"x":1.0,"y":2.0}],"closed":false,"join":"Miter","elevation":0.0,)"
         R"("profile":{"strips":[],"edges":[],"props":[],"level":"Ground"},"overrides":[],)"
         R"("ramps":true})"},
        {"overrides with nulls", &rewritten<Polyline>,
         R"({"id": 3, "points": [], "closed": false, "join": "Round", "ramps": false,
             "profile": {"strips": []}, "overrides": [null, [[]], null]})",
         R"({"id":3,"points":[],"closed":false,"join":"Round","elevation":0.0,)"
         R"("profile":{"strips":[],"edges":[],"props":[],"level":"Ground"},"overrides":[null,)"
         R"({"strips":[],"edges":[],"props":[],"level":"Ground"},null],"ramps":false})"},
        {"strip material only when set", &rewritten<Strip>,
         R"({"kind": {"Lane": {"dir": "Both"}}, "width": 7, "height": 0.2, "material": null})",
         R"({"kind":{"Lane":{"dir":"Both"}},"width":7.0,"height":0.2})"},
        {"strip material set", &rewritten<Strip>,
         R"({"kind": "Solid", "width": 1, "height": 0, "material": 1002})",
         R"({"kind":"Solid","width":1.0,"height":0.0,"material":1002})"},
        {"bridge level", &rewritten<Level>, R"({"Bridge": {"height": 6, "x": 1}})",
         R"({"Bridge":{"height":6.0}})"},
        {"tunnel level", &rewritten<Level>, R"({"Tunnel": {"depth": 8.5}})",
         R"({"Tunnel":{"depth":8.5}})"},
        {"roundabout", &rewritten<JunctionStyle>,
         R"({"anchor": {"x": 1, "y": 2}, "style": {"Roundabout": {"ring_w": 6, "island_h": 0.2,
             "island_r": 8}}})",
         R"({"anchor":{"x":1.0,"y":2.0},"style":{"Roundabout":{"island_r":8.0,"ring_w":6.0,)"
         R"("island_h":0.2}}})"},
        {"merge from object form", &rewritten<JunctionKind>, R"({"Merge": null})", R"("Merge")"},
        {"building with the six keys only", &rewritten<Building>,
         R"({"id": 4, "points": [], "stories": 2, "storey_height": 3, "ground_height": 3.5,
             "style": "Plaster", "materials": {}})",
         R"({"id":4,"points":[],"stories":2,"storey_height":3.0,"ground_height":3.5,)"
         R"("style":"Plaster"})"},
        {"building materials all four", &rewritten<BuildingMaterials>, R"({"door": 1000})",
         R"({"walls":null,"windows":null,"roof":null,"door":1000})"},
        {"flat roof with parapet", &rewritten<Roof>,
         R"({"shape": "Flat", "pitch": 30, "overhang": 0, "parapet": 0.5})",
         R"({"shape":"Flat","pitch":30.0,"overhang":0.0,"parapet":0.5})"},
        {"turned roof", &rewritten<Roof>,
         R"({"shape": "Gable", "pitch": 30, "overhang": 0, "turned": true, "material": 1001})",
         R"({"shape":"Gable","pitch":30.0,"overhang":0.0,"turned":true,"material":1001})"},
        {"wall look split default", &rewritten<WallLook>, R"({"style": "TwoTone"})",
         R"({"style":"TwoTone","split":0.6})"},
        {"empty floor plan", &rewritten<FloorPlan>, R"({"walls": [], "custom": false})",
         R"({"walls":[]})"},
        {"wall without openings", &rewritten<InteriorWall>, R"([[0, 0], [3, 0]])",
         R"({"a":{"x":0.0,"y":0.0},"b":{"x":3.0,"y":0.0}})"},
        {"mirrored stair", &rewritten<Stair>,
         R"({"at": [0, 0], "angle": 1.5, "width": 1.2, "shape": "U", "mirror": true})",
         R"({"at":{"x":0.0,"y":0.0},"angle":1.5,"width":1.2,"shape":"U","mirror":true})"},
        {"column angle -0 left out", &rewritten<Column>,
         R"({"at": [0, 0], "shape": "square", "size": 0.4, "angle": -0.0, "material": null})",
         R"({"at":{"x":0.0,"y":0.0},"shape":"square","size":0.4})"},
        {"column angle kept", &rewritten<Column>,
         R"({"at": [0, 0], "shape": "square", "size": 0.4, "angle": 0.3, "material": 1000})",
         R"({"at":{"x":0.0,"y":0.0},"shape":"square","size":0.4,"angle":0.3,"material":1000})"},
        {"room with only at", &rewritten<RoomInfo>, R"({"at": [2, 3], "finish": "plain"})",
         R"({"at":{"x":2.0,"y":3.0}})"},
        {"room look differs by split", &rewritten<RoomInfo>,
         R"({"at": [2, 3], "name": "Hall", "finish": "tile",
             "walls": {"style": "Plain", "split": 0.5}})",
         R"({"at":{"x":2.0,"y":3.0},"name":"Hall","finish":"tile",)"
         R"("walls":{"style":"Plain","split":0.5}})"},
        {"outer opening extra key dropped", &rewritten<OuterOpening>,
         R"({"note": "x", "sill": 0.9, "height": 1.2, "width": 1, "at": 2, "kind": {"Window":
             null}, "edge": 3})",
         R"({"edge":3,"kind":"Window","at":2.0,"width":1.0,"height":1.2,"sill":0.9})"},
        {"ground defaults", &rewritten<Ground>, R"([5, {"Sand": null}, false, []])",
         R"({"id":5,"kind":"Sand","attached":false,"area":[],"issue":"None"})"},
        {"ground split and material", &rewritten<Ground>,
         R"([5, "Dirt", true, [[[[1.5, -2]]]], {"Split": [[[[0, 0]]]]}, 1001])",
         R"({"id":5,"kind":"Dirt","attached":true,"area":[[[[1.5,-2.0]]]],)"
         R"("issue":{"Split":[[[[0.0,0.0]]]]},"material":1001})"},
        {"river with fewer levels", &rewritten<Water>,
         R"({"id": 2, "shape": {"River": {"points": [[0, 0], [1, 0], [2, 0]], "width": 4,
             "levels": [1, 0.5]}}, "level": 1, "depth": 1.5})",
         R"({"id":2,"shape":{"River":{"points":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},)"
         R"({"x":2.0,"y":0.0}],"width":4.0,"levels":[1.0,0.5]}},"level":1.0,"depth":1.5})"},
        {"terrain style flat only", &rewritten<TerrainStyle>, R"({"flat": 7, "steep": null})",
         R"({"flat":7})"},
        {"material untextured", &rewritten<MaterialDef>,
         R"({"id": 1000, "name": "Mine", "category": "Mine", "color": [0.5, 0.25, 1],
             "roughness": 1, "metallic": 0.92, "texture": null})",
         R"({"id":1000,"name":"Mine","category":"Mine","color":[0.5,0.25,1.0],)"
         R"("roughness":1.0,"metallic":0.92})"},
        {"material textured", &rewritten<MaterialDef>,
         R"([1000, "a", "b", [0.1, 0.2, 0.3], 0.92, 0, ["asphalt031", 4, [0.42, 0.42, 0.46]]])",
         R"({"id":1000,"name":"a","category":"b","color":[0.1,0.2,0.3],"roughness":0.92,)"
         R"("metallic":0.0,"texture":{"set":"asphalt031","tile":4.0,"tint":[0.42,0.42,0.46]}})"},
    };
    // Text is compared, not records, because two texts that read to equal records can still differ
    // in key order, omissions or number form.
    for (const RewriteCase &c : cases)
        EXPECT_EQ(c.rewrite(c.text), c.written) << c.what;
}

// Looks at the values in memory, which the write tests can't do for fields that are left out at
// their default: there a wrong default could be hidden by the omission.
TEST(RecordRead, DefaultsOfLeftOutKeys) {
    // The profile is given as an array: the outer brackets are the profile, the inner ones its
    // empty strip list. Its other three fields, `level` among them, are left to their defaults.
    auto road = read_text<Polyline>(
        R"({"id": 1, "points": [], "closed": true, "join": "Bevel", "profile": [[]]})");
    // ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(road) << road.error();
    EXPECT_EQ(road->elevation, 0.0);
    EXPECT_TRUE(road->overrides.empty());
    // The default is true, not the zero value of a bool, so a reader that merely cleared left-out
    // fields would fail here.
    EXPECT_TRUE(road->ramps);
    // A left-out `level` gives the ground variant, the same one the writer spells as "Ground".
    EXPECT_TRUE(std::holds_alternative<level::Ground>(road->profile.level));

    // A building has ten fields, and the array gives the six required ones. The four checks below
    // cover the remaining four, so a new field with a default needs a check of its own here.
    auto b = read_text<Building>(R"([1, [], 1, 3, 3, "Glass"])");
    ASSERT_TRUE(b);
    EXPECT_TRUE(is_default_roof(b->roof));
    EXPECT_TRUE(is_default_wall_look(b->wall_look));
    EXPECT_FALSE(building_materials_set(b->materials));
    EXPECT_TRUE(b->floors.empty());

    // Three of the five fields are given, which leaves `angle` and `material` to their defaults.
    auto col = read_text<Column>(R"([[0, 0], "round", 0.3])");
    ASSERT_TRUE(col);
    EXPECT_EQ(col->angle, 0.0);
    EXPECT_FALSE(col->material);

    // 1e39 is a valid double but lies beyond the largest float, about 3.4e38. The read doesn't
    // refuse it; narrowing to the f32 field gives infinity with the sign of the number.
    auto f32 = read_text<MaterialDef>(R"([1000, "a", "b", [0, 0, 0], 1e39, -1e39])");
    ASSERT_TRUE(f32);
    // `isinf` is true for both infinities, so the sign is tested on its own.
    EXPECT_TRUE(std::isinf(f32->roughness) && f32->roughness > 0);
    EXPECT_TRUE(std::isinf(f32->metallic) && f32->metallic < 0);
    // the largest float itself and a value that rounds to it stay finite
    auto edge = read_text<MaterialDef>(
        R"([1000, "a", "b", [0, 0, 0], 3.4028234663852886e38, 3.40282356e38])");
    // Both numbers must survive the narrowing, unlike 1e39 above.
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->roughness, std::numeric_limits<float>::max());
    // 3.40282356e38 lies about 0.94e31 above the largest float. Floats of this size are about
    // 2.03e31 apart, and the number is within half of that, so it rounds down to the largest
    // float. A reader that turned every double above the maximum into infinity would fail here.
    EXPECT_EQ(edge->metallic, std::numeric_limits<float>::max());
}

// "-0" is the integer 0: integer fields take it, and a float field reads it as +0.0 like any
// integer; only "-0.0" (a float in the text) keeps the sign.
TEST(RecordRead, MinusZeroIsTheIntegerZero) {
    // Covers the signed integer fields: the i32 keys and the i16 samples. Two samples are enough,
    // because this record takes a list of that length as it is; `ChunksSortDropAndRepeat` shows
    // what the terrain read does with chunks of other lengths.
    auto chunk = read_text<ChunkRepr>(R"({"x": -0, "y": -0, "h": [-0, 0]})");
    ASSERT_TRUE(chunk) << chunk.error();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*chunk, (ChunkRepr{0, 0, {0, 0}}));
    // The same for an unsigned field. The minus sign alone is no reason to refuse: -1 fails for
    // `id` in the message table, but -0 has the value 0 and fits a u64.
    auto road = read_text<Polyline>(
        R"({"id": -0, "points": [], "closed": false, "join": "Round", "profile": {"strips": []}})");
    ASSERT_TRUE(road) << road.error();
    EXPECT_EQ(road->id, 0u);

    // One point with both spellings: `x` is an integer in the text, `y` a float.
    auto p = read_text<Vec2>(R"({"x": -0, "y": -0.0})");
    ASSERT_TRUE(p) << p.error();
    // The sign has to be asked for with `signbit`, because 0.0 == -0.0 holds and an equality check
    // would accept either zero.
    EXPECT_FALSE(std::signbit(p->x));
    EXPECT_TRUE(std::signbit(p->y));
    // Repeats the check for f32 fields, both inside the colour array and as plain fields, where
    // narrowing from double must keep the sign as well.
    auto m = read_text<MaterialDef>(R"([1000, "a", "b", [-0, -0.0, 0], -0, -0.0])");
    ASSERT_TRUE(m) << m.error();
    EXPECT_FALSE(std::signbit(m->color[0]));
    EXPECT_TRUE(std::signbit(m->color[1]));
    EXPECT_FALSE(std::signbit(m->roughness));
    EXPECT_TRUE(std::signbit(m->metallic));
}

// An f32 has to be written with the digits that suit a float, not after widening to double. As a
// double, 0.92f is 0.92000001668..., and that tail would end up in the file.
TEST(RecordWrite, FloatsAtTheFieldsWidth) {
    MaterialDef m;
    m.id = 1000;
    // A small, a large and an everyday value. The small one is written as 0.000001 here, while the
    // same number in the f64 field below becomes 1e-6: the two widths switch to exponent form at
    // different points.
    m.color = {0.000001f, 1e13f, 0.92f};
    m.roughness = 0.92f;
    // Negative zero is written with its sign, and the field isn't left out for being zero, unlike
    // a column's `angle`.
    m.metallic = -0.0f;
    EXPECT_EQ(compact(m), R"({"id":1000,"name":"","category":"","color":[0.000001,1e+13,0.92],)"
                          R"("roughness":0.92,"metallic":-0.0})");
    // The f64 counterpart. A positive exponent is written with a plus sign, 1e+16, just as 1e+13
    // is for floats.
    Vec2 p{0.000001, 1e16};
    EXPECT_EQ(compact(p), R"({"x":1e-6,"y":1e+16})");
    // JSON has no spelling for NaN or infinity, so both become null. This works in one direction
    // only: an f64 field refuses null on reading, as the wall look row of the message table shows.
    Vec2 bad{std::nan(""), -INFINITY};
    EXPECT_EQ(compact(bad), R"({"x":null,"y":null})");
}

// Writing then reading an f32 field gives back the same bits, for the two floats whose shortest
// digits do not survive the read through a double and for a seeded sample of all others.
TEST(RecordRoundTrip, F32FieldsReadBackExactly) {
    // Five values to start with, exactly enough for the first material: the two special floats,
    // the largest float, the smallest denormal and the smallest normal number.
    std::vector<float> values = {0x1.5c87fap-84f, -0x1.5c87fap-84f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(), 1.17549435e-38f};
    // The fixed seed gives the same sample on every run, so a failure can be repeated. It must not
    // be 0, because xorshift maps 0 to 0 and the sample would then hold nothing but zeros. The
    // arithmetic relies on 32-bit unsigned shifts dropping the high bits.
    std::uint32_t state = 2463534242u;
    // 100000 divides by five, so each value lands in a material: 20000 of them, 99995 values
    // coming from the generator. Skipped draws don't count, since the loop runs on the size
    // reached.
    while (values.size() < 100000) {
        state ^= state << 13; // xorshift32
        state ^= state >> 17;
        state ^= state << 5;
        // Taking the state as raw bits spreads the sample over all exponents, tiny and denormal
        // numbers included. Drawing evenly from a range of values would almost never produce
        // those.
        float f = std::bit_cast<float>(state);
        // Patterns for infinity and NaN are skipped: the writer turns them into null, which could
        // not come back as the same bits.
        if (std::isfinite(f))
            values.push_back(f);
    }
    // The condition is on `i + 5`, so the reads up to `values[i + 4]` stay in range even if the
    // size stops being a multiple of five.
    for (std::size_t i = 0; i + 5 <= values.size(); i += 5) {
        // Five values per material means one text and one read test five floats, in the array and
        // in plain fields alike.
        MaterialDef m;
        m.color = {values[i], values[i + 1], values[i + 2]};
        m.roughness = values[i + 3];
        m.metallic = values[i + 4];
        std::string text = compact(m);
        auto back = read_text<MaterialDef>(text);
        ASSERT_TRUE(back) << back.error();
        for (int k = 0; k < 5; ++k) {
            // Undoes the layout used when filling the material: 0 to 2 are the colour, 3 the
            // roughness, 4 the metallic. The two places must be changed together.
            float got = k < 3 ? back->color[k] : k == 3 ? back->roughness : back->metallic;
            // Compares bits, so +0.0 in place of -0.0 counts as a difference. ASSERT ends the test
            // at the first mismatch and prints its text, rather than reporting up to 100000 of
            // them.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got),
                      std::bit_cast<std::uint32_t>(values[i + k]))
                << text;
        }
    }
}

// Shows what the terrain read does with chunks it can't keep as they are. Those with a sample
// count other than 1024 are dropped without an error, repeated keys resolve to the later chunk,
// and chunks with only zeros vanish.
TEST(TerrainFile, ChunksSortDropAndRepeat) {
    // Builds the text of one chunk with `n` samples, all 0 except number 5, which is `value`. A
    // distinct value per chunk tells later which of two with the same key was kept, and a value of
    // 0 makes a chunk of zeros. `n` must be above 5 for the value to appear at all.
    auto chunk = [](int x, int y, int n, int value) {
        std::string s =
            "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"h\": [";
        for (int i = 0; i < n; ++i)
            s += (i ? ", " : "") + std::to_string(i == 5 ? value : 0);
        return s + "]}";
    };
    // Nine chunks, out of order on purpose. (7, 7) has one sample too few and (8, 8) one too many;
    // (-1, 5) comes twice, with 2 and then 6; (4, 4) comes twice, with 7 and then zeros. Three
    // keys remain: (1, 0), (-1, 5) and (-1, 2).
    std::string text = "{\"chunks\": [" + chunk(1, 0, 1024, 1) + ", " + chunk(-1, 5, 1024, 2) +
                       ", " + chunk(-1, 2, 1024, 3) + ", " + chunk(7, 7, 1023, 4) + ", " +
                       chunk(8, 8, 1025, 5) + ", " + chunk(-1, 5, 1024, 6) + ", " +
                       chunk(3, 3, 1024, 0) + ", " + chunk(4, 4, 1024, 7) + ", " +
                       chunk(4, 4, 1024, 0) + "]}";
    auto t = read_text<Terrain>(text);
    ASSERT_TRUE(t) << t.error();
    // Keys are gathered in the order the terrain yields them, so the comparison below also checks
    // the sorting: by x first, then by y, with negative keys before positive ones.
    std::vector<ChunkKey> keys;
    for (auto &[k, v] : t->chunks)
        keys.push_back(k);
    // of (3, 3) only zeros; (4, 4) has zeros in the later of its two chunks: neither is kept
    EXPECT_EQ(keys, (std::vector<ChunkKey>{{-1, 2}, {-1, 5}, {1, 0}}));
    EXPECT_EQ(t->chunks.at({-1, 5})[5], 6); // the later of the two with one key
    // The same three chunks as records, which must come in the same sorted order so that equal
    // terrains give equal files.
    auto written = collect_terrain_chunks(*t);
    // Guards the indexing below, up to `written[2]`.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].x, -1);
    EXPECT_EQ(written[0].y, 2);
    EXPECT_EQ(written[2].x, 1);

    // The smallest and the largest i16, one on the negative side of both axes and one at the
    // origin. Together they check that neither the range of samples nor the sign of positions is
    // lost on the way through text.
    Terrain extremes;
    set_terrain_sample(extremes, -1, -1, -32768);
    set_terrain_sample(extremes, 0, 0, 32767);
    auto back = read_text<Terrain>(compact(extremes));
    ASSERT_TRUE(back) << back.error();
    // Compares the whole terrain, so a stray extra chunk would fail as well as a wrong sample.
    EXPECT_EQ(*back, extremes);
    // An empty list is valid and means no chunks. It is not the same as leaving the list out: the
    // message table shows `[]`, a terrain without its one element, being refused.
    EXPECT_EQ(message_of<Terrain>(R"({"chunks": []})"), "ok");
}

// The fixture holds at least one of every record and every variant.
std::string fixture_text() {
    // `VELBASE_TEST_DATA` is a folder path that the build has to define. Binary mode keeps line
    // ends as they are in the file. A file that can't be opened gives an empty text and no error
    // here; the first ASSERT of the test that reads it then fails.
    std::ifstream in(std::string(VELBASE_TEST_DATA) + "/every_record.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts from the document read from the fixture, not from the fixture's text, because reading
// already drops what isn't kept. From there, writing and reading must lose nothing in either
// layout, and the written text must show each name in the list at the end.
TEST(RecordRoundTrip, EveryRecordWritesReadsAndWritesTheSame) {
    auto doc = read_text<MapDoc>(fixture_text());
    ASSERT_TRUE(doc) << doc.error();
    // the fixture's third chunk holds only zeros and is dropped on reading, as on writing
    ASSERT_EQ(doc->terrain.chunks.size(), 2u);
    // Both layouts go through the reader, so the white space of the pretty one is tested as input
    // too.
    for (bool pretty : {true, false}) {
        std::string first = json_text(*doc, pretty);
        auto again = read_text<MapDoc>(first);
        ASSERT_TRUE(again) << again.error();
        // Checks that the reader restores each field that takes part in the comparison.
        // EXPECT_TRUE keeps a failure from printing two whole documents.
        EXPECT_TRUE(*again == *doc);
        // Not implied by the equality above: 0.0 and -0.0 compare equal but are written
        // differently, and only the second text would show the change.
        EXPECT_EQ(json_text(*again, pretty), first);
    }
    // both layouts hold the same text apart from white space outside strings
    std::string pretty = json_text(*doc, true), flat;
    // White space may be removed only between tokens. Inside a string it is content, and dropping
    // it would hide a difference between the layouts or make one up.
    bool in_string = false;
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        char c = pretty[i];
        // A quote after a backslash is an escaped one and belongs to the string, so it doesn't
        // switch the state. The `i == 0` test keeps the look back from reaching before the first
        // character.
        if (c == '"' && (i == 0 || pretty[i - 1] != '\\'))
            in_string = !in_string;
        // By now a closing quote has already switched the state off, but it is kept all the same,
        // being neither a space nor a line end.
        if (in_string || (c != ' ' && c != '\n'))
            flat += c;
    }
    // Holds only if both layouts write the same keys in the same order with the same number forms,
    // since nothing but spaces and line ends was taken out.
    EXPECT_EQ(flat, json_text(*doc, false));

    // the fixture really holds every variant
    std::string text = json_text(*doc, false);
    // Searches the written text, so a name must have been both read and written to be found. The
    // quotes are part of each needle, which keeps "Round" from matching inside "Roundabout".
    // Besides variants, the list has keys that are written only when set, such as `custom` and
    // `footprint`. A new variant needs an entry here and a use in the fixture, or the round trip
    // above says nothing about it.
    for (const char *needle : {"\"Forward\"",       "\"Backward\"",   "\"Both\"",
                               "\"Median\"",        "\"Footpath\"",   "\"Verge\"",
                               "\"Shoulder\"",      "\"Solid\"",      "\"Bridge\"",
                               "\"Tunnel\"",        "\"Ground\"",     "\"Auto\"",
                               "\"Merge\"",         "\"Roundabout\"", "\"Fence\"",
                               "\"Rail\"",          "\"Wall\"",       "\"Lamp\"",
                               "\"Tree\"",          "\"Bollard\"",    "\"Miter\"",
                               "\"Bevel\"",         "\"Round\"",      "\"Door\"",
                               "\"Window\"",        "\"Gap\"",        "\"Straight\"",
                               "\"Turn\"",          "\"U\"",          "\"round\"",
                               "\"square\"",        "\"bath\"",       "\"wardrobe\"",
                               "\"carpet\"",        "\"TwoTone\"",    "\"Trim\"",
                               "\"GlassTop\"",      "\"Concrete\"",   "\"Gable\"",
                               "\"Hip\"",           "\"Split\"",      "\"Open\"",
                               "\"None\"",          "\"Lake\"",       "\"River\"",
                               "\"round_tree\"",    "\"log\"",        "\"terrain\"",
                               "\"terrain_style\"", "\"texture\"",    "\"footprint\"",
                               "\"outer\"",         "\"custom\"",     "\"voids\"",
                               "\"Right\""})
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
}

} // namespace
