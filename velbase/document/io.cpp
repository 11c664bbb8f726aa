// Reading records from the value tree and writing them, by the map file's common rules.
//
// Index (each part marked `// [SECTION] name`):
//   Read messages                  the fault and the five message templates
//   Primitive reads                booleans, strings, integers, floats; options, lists, arrays
//   Reading records                field tables, from an object or an array
//   Reading enumerations           variant names and contents
//   Reading road records           points, strips, edges, props, levels, profiles, roads, junctions
//   Reading storey items           openings, walls, stairs, columns, furniture, rooms
//   Reading buildings              materials, roofs, floors, buildings
//   Reading land and terrain       grounds, waters, scenery, the terrain's chunk form
//   Reading materials and the document
//   Writing primitives, lists and options
//   Writing road records
//   Writing storey items
//   Writing buildings
//   Writing land and terrain
//   Writing materials and the document
//   Entry points                   terrain_from_repr, collect_terrain_chunks, read_json, write_json
#include "velbase/document/io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <span>
#include <string_view>

#include "velbase/document/materials.h"

namespace velbase {

using json::Kind;
using json::Value;
using json::Writer;

namespace {

// [SECTION] Read messages

// A fault of the typed read; caught where a read leaves this module.
struct ReadFault {
    std::string message;
};

// The message helpers below end here. Because they are marked noreturn, a reader can call one in
// the middle of a branch and go on as if the check had passed, with no return value to test. The
// exception unwinds through the nested reads up to read_json.
[[noreturn]] void fault(std::string m) {
    throw ReadFault{std::move(m)};
}

// Takes plain words in place of a Value, for the case where there is no value to describe, such as
// a variant given as a bare name where content was expected.
[[noreturn]] void invalid_type_named(std::string_view unexpected, std::string_view expected) {
    fault(fmt::format("invalid type: {}, expected {}", unexpected, expected));
}
[[noreturn]] void invalid_type(const Value &v, std::string_view expected) {
    invalid_type_named(json::describe(v), expected);
}
[[noreturn]] void invalid_value(const Value &v, std::string_view expected) {
    fault(fmt::format("invalid value: {}, expected {}", json::describe(v), expected));
}
// The number n is either the position at which an array ran out or the full size of one that is
// too long. For a pair, [1] gives "invalid length 1, expected an array of length 2" and [1, 2, 3]
// gives "invalid length 3, expected fewer elements in array".
[[noreturn]] void invalid_length(std::size_t n, std::string_view expected) {
    fault(fmt::format("invalid length {}, expected {}", n, expected));
}
[[noreturn]] void missing_field(std::string_view key) {
    fault(fmt::format("missing field `{}`", key));
}

// The wording depends on the count: two names give "`Left` or `Right`", three give "one of `Wall`,
// `Fence`, `Rail`".
std::string variant_list(std::span<const std::string_view> names) {
    if (names.empty())
        return "there are no variants";
    if (names.size() == 1)
        return fmt::format("`{}`", names[0]);
    if (names.size() == 2)
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string s = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            s += ", ";
        s += fmt::format("`{}`", names[i]);
    }
    return s;
}

[[noreturn]] void unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    // The name comes from the input and can be of any length or content, so it passes through
    // quote_excerpt; the list of expected names comes from the constant tables and goes in as it
    // is.
    fault(fmt::format("unknown variant `{}`, expected {}", json::quote_excerpt(name),
                      variant_list(names)));
}

// [SECTION] Primitive reads

void read(const Value &v, bool &out) {
    // Nothing is converted: a number or a string such as "true" is a type fault, and out keeps its
    // old value.
    if (v.kind() != Kind::Bool)
        invalid_type(v, "a boolean");
    out = v.as_bool();
}

void read(const Value &v, std::string &out) {
    if (!v.is_string())
        invalid_type(v, "a string");
    out = v.as_string();
}

// Shared by the integer overloads; name is the word for the type in the message, which lets a
// caller report another name than the C++ type suggests. A value of kind Float is refused even
// when it is whole, because it reaches the last branch.
template <class I> void read_integer(const Value &v, I &out, std::string_view name) {
    if (v.kind() == Kind::UInt) {
        std::uint64_t u = v.as_uint();
        // Compared as 64-bit before the cast, since the cast itself would wrap silently. For i16
        // the limit is 32767, so 40000 is a fault instead of becoming -25536. For u64 the test
        // can't be true.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            invalid_value(v, name);
        out = static_cast<I>(u);
    } else if (v.kind() == Kind::Int) {
        std::int64_t i = v.as_int();
        // This branch relies on Kind::Int being kept for negative numbers: an unsigned target
        // refuses it without looking at the value, and a signed target is checked against its
        // minimum alone. So -1 is a fault for u32, and -40000 is one for i16, whose minimum is
        // -32768.
        if constexpr (std::is_unsigned_v<I>) {
            invalid_value(v, name);
        } else {
            if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
                invalid_value(v, name);
            out = static_cast<I>(i);
        }
    } else {
        invalid_type(v, name);
    }
}

void read(const Value &v, std::uint64_t &out) {
    read_integer(v, out, "u64");
}
void read(const Value &v, std::uint32_t &out) {
    read_integer(v, out, "u32");
}
void read(const Value &v, std::int32_t &out) {
    read_integer(v, out, "i32");
}
void read(const Value &v, std::int16_t &out) {
    read_integer(v, out, "i16");
}

void read(const Value &v, double &out) {
    // Whole numbers are accepted for a floating-point field, so a width may be given as 3 or 3.0.
    // Integers beyond 2^53 are rounded to a nearby double. Strings, booleans and null are type
    // faults.
    switch (v.kind()) {
    case Kind::UInt:
        out = static_cast<double>(v.as_uint());
        break;
    case Kind::Int:
        out = static_cast<double>(v.as_int());
        break;
    case Kind::Float:
        out = v.as_float();
        break;
    default:
        invalid_type(v, "f64");
    }
}

// Rounds to the nearest 32-bit float; beyond its range an infinity of the same sign.
float to_f32(double d) {
    // halfway between the largest float and 2^128: from here on the rounding gives infinity
    constexpr double overflow = 340282356779733661637539395458142568448.0;
    // Tested before the cast because converting a double outside the range of float is not defined
    // by the language. 1e39 gives infinity and -1e39 gives -infinity. A NaN fails the comparison
    // and goes through the cast, staying a NaN.
    if (std::fabs(d) >= overflow)
        return std::signbit(d) ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

void read(const Value &v, float &out) {
    // Integers are cast straight to float, so they are rounded once, not first to double and then
    // again. Even the largest 64-bit integer, about 1.8e19, lies well inside the range of float,
    // so the overflow test in to_f32 is needed for the Float kind alone.
    switch (v.kind()) {
    case Kind::UInt:
        out = static_cast<float>(v.as_uint());
        break;
    case Kind::Int:
        out = static_cast<float>(v.as_int());
        break;
    case Kind::Float:
        out = to_f32(v.as_float());
        break;
    default:
        invalid_type(v, "f32");
    }
}

// These declarations must stand ahead of the template bodies. A template finds overloads by name
// where it is defined, and argument-dependent lookup searches velbase but not this unnamed
// namespace inside it. A record type whose read is declared after the templates would therefore
// not be found when it is nested in a list or an option. A new record needs its line in this
// block.
template <class T> void read(const Value &v, std::optional<T> &out);
template <class T> void read(const Value &v, std::vector<T> &out);
template <class T, std::size_t N> void read(const Value &v, std::array<T, N> &out);

// Records, enumerations and variants, defined below.
void read(const Value &v, Vec2 &out);
void read(const Value &v, Dir &out);
void read(const Value &v, Side &out);
void read(const Value &v, Traffic &out);
void read(const Value &v, EdgeKind &out);
void read(const Value &v, PropKind &out);
void read(const Value &v, Join &out);
void read(const Value &v, StripKind &out);
void read(const Value &v, Strip &out);
void read(const Value &v, EdgeItem &out);
void read(const Value &v, RoadsideProp &out);
void read(const Value &v, Level &out);
void read(const Value &v, Profile &out);
void read(const Value &v, Polyline &out);
void read(const Value &v, JunctionKind &out);
void read(const Value &v, JunctionStyle &out);
void read(const Value &v, OpeningKind &out);
void read(const Value &v, Opening &out);
void read(const Value &v, InteriorWall &out);
void read(const Value &v, OuterOpening &out);
void read(const Value &v, StairShape &out);
void read(const Value &v, Stair &out);
void read(const Value &v, ColumnShape &out);
void read(const Value &v, Column &out);
void read(const Value &v, FurnitureKind &out);
void read(const Value &v, Furniture &out);
void read(const Value &v, FloorFinish &out);
void read(const Value &v, WallStyle &out);
void read(const Value &v, WallLook &out);
void read(const Value &v, RoomInfo &out);
void read(const Value &v, BuildingStyle &out);
void read(const Value &v, BuildingMaterials &out);
void read(const Value &v, RoofShape &out);
void read(const Value &v, Roof &out);
void read(const Value &v, FloorPlan &out);
void read(const Value &v, Building &out);
void read(const Value &v, GroundKind &out);
void read(const Value &v, GroundIssue &out);
void read(const Value &v, Ground &out);
void read(const Value &v, WaterShape &out);
void read(const Value &v, Water &out);
void read(const Value &v, SceneryKind &out);
void read(const Value &v, Scenery &out);
void read(const Value &v, TerrainStyle &out);
void read(const Value &v, ChunkRepr &out);
void read(const Value &v, Terrain &out);
void read(const Value &v, TextureRef &out);
void read(const Value &v, MaterialDef &out);
void read(const Value &v, MapDoc &out);
void read(const Value &v, LibraryEntry &out);

template <class T> void read(const Value &v, std::optional<T> &out) {
    if (v.is_null()) {
        out.reset();
        return;
    }
    // The value is read into a local first, so a fault inside it leaves out as it was. Null and an
    // absent optional key end the same way, as an empty option, because a record starts from its
    // defaults.
    T inner{};
    read(v, inner);
    out = std::move(inner);
}

template <class T> void read(const Value &v, std::vector<T> &out) {
    if (!v.is_array())
        invalid_type(v, "a sequence");
    const json::Array &a = v.as_array();
    // Old contents are dropped, so a list is replaced and not appended to. One bad element faults
    // the whole read; there are no partly accepted lists.
    out.clear();
    out.reserve(a.size());
    for (const Value &e : a) {
        // A fresh item for each element keeps values of the previous one from showing through.
        T item{};
        read(e, item);
        out.push_back(std::move(item));
    }
}

// Fixed pairs and triples: arrays of exactly N numbers.
template <class T, std::size_t N> void read(const Value &v, std::array<T, N> &out) {
    // The text knows two sizes: an N other than 2 is described as length 3. A new array size needs
    // its own wording here.
    constexpr std::string_view expected = N == 2 ? "an array of length 2" : "an array of length 3";
    if (!v.is_array())
        invalid_type(v, expected);
    const json::Array &a = v.as_array();
    // Elements are read before the length is judged, so a wrong type among the first N is reported
    // ahead of a wrong length. When the array ends early, the position i is also its size: [0.5,
    // 0.5] read as an Rgb faults with length 2.
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= a.size())
            invalid_length(i, expected);
        read(a[i], out[i]);
    }
    // Tested after the loop, as the first N elements may hold a more telling fault.
    if (a.size() > N)
        invalid_length(a.size(), "fewer elements in array");
}

// [SECTION] Reading records
// A table of fields in declaration order, read from an object or an array.

template <class T> struct Field {
    // The name in the object form. In the array form the position in the table takes its place, so
    // the order of a table is part of the file format and not a matter of style.
    std::string_view key;
    // A plain function pointer, with no captured state, so that the tables can be constexpr and
    // hold fields of different types side by side.
    void (*read)(const Value &, T &);
    // Covers absence, not null: a required field that is itself an option accepts null but must be
    // present.
    bool required;
};

// Takes a pointer-to-member type apart to find the class it belongs to. The type of &Vec2::x is
// double Vec2::*, which matches V C::* with C = Vec2. This is what lets req<&Vec2::x>("x") build a
// Field<Vec2> without naming the record again.
template <class M> struct member_of;
template <class C, class V> struct member_of<V C::*> { using owner = C; };
template <auto M> using owner_of = typename member_of<decltype(M)>::owner;

// Each member used in a table gets its own instance of this function, whose address fits
// Field::read. The overload of read follows from the type of the member, so changing that type in
// the record changes what the file accepts, without any edit in the table.
template <auto M> void read_member(const Value &v, owner_of<M> &o) {
    read(v, o.*M);
}

// A field without a default, and one whose absence keeps the record's default value.
template <auto M> constexpr Field<owner_of<M>> req(std::string_view key) {
    return {key, &read_member<M>, true};
}
// If the key is absent, nothing is called and the member keeps the initial value from its
// declaration, for example ramps = true in Polyline or split = 0.6 in WallLook. Changing such an
// initial value thus changes how files without the key are read.
template <auto M> constexpr Field<owner_of<M>> opt(std::string_view key) {
    return {key, &read_member<M>, false};
}

template <class T, std::size_t N>
void read_object_fields(const json::Object &o, T &out, const std::array<Field<T>, N> &fields) {
    // Tracks which fields were present, since the value left in out can't tell a default from a
    // value that was given.
    std::array<bool, N> seen{};
    // Members are taken in the order of the object. A key that is not in the table is passed over
    // without a fault. If the object holds the same key twice, both values are read and the later
    // one stands, though a bad first value still faults.
    for (const json::Member &m : o) {
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].key == m.key) {
                fields[i].read(m.value, out);
                seen[i] = true;
                break;
            }
        }
    }
    // Runs after the values are read, so a bad value is reported before an absent key. Among
    // several absent keys the first in table order is named, whatever the order in the input.
    for (std::size_t i = 0; i < N; ++i)
        if (!seen[i] && fields[i].required)
            missing_field(fields[i].key);
}

// Gives the expected part of a length fault, such as "struct Vec2 with 2 elements".
std::string element_count(std::string_view name, std::size_t n) {
    return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
}

template <class T, std::size_t N>
void read_array_fields(const json::Array &a, T &out, std::string_view name,
                       const std::array<Field<T>, N> &fields) {
    // Entries are matched by position, so an optional field can be left off the end but not
    // skipped in the middle. The number in the fault is the position of the required field that
    // found no entry. A Polyline given five entries passes elevation at position 4 and stops at
    // profile with "invalid length 5, expected struct Polyline with 8 elements".
    for (std::size_t i = 0; i < N; ++i) {
        if (i < a.size())
            fields[i].read(a[i], out);
        else if (fields[i].required)
            invalid_length(i, element_count(name, N));
    }
    // Stricter than the object form, where unknown keys are passed over: an array has no key that
    // could show an extra entry to be unknown.
    if (a.size() > N)
        invalid_length(a.size(), "fewer elements in array");
}

template <class T, std::size_t N>
void read_struct(const Value &v, T &out, std::string_view name,
                 const std::array<Field<T>, N> &fields) {
    // Starts from the defaults so that fields absent from the input don't keep what out held
    // before. It also means that a fault later on leaves out reset and partly filled; read_json
    // drops the object in that case.
    out = T{};
    if (v.is_object())
        read_object_fields(v.as_object(), out, fields);
    else if (v.is_array())
        read_array_fields(v.as_array(), out, name, fields);
    else
        invalid_type(v, fmt::format("struct {}", name));
}

// [SECTION] Reading enumerations
// A name, or an object of one key whose value is the variant's content.

struct VariantPick {
    // Position in the list of names that was searched. Callers turn it into an enumerator or
    // compare it with fixed numbers, so the order of those lists carries meaning.
    std::size_t index;
    // Points into the value being read and owns nothing, so a pick must not outlive that value.
    const Value *content; // null when given as a bare name
};

// Accepts "Median" as well as {"Median": null} and reports which name it was and what stood beside
// it. Whether content is allowed is left to the caller, which follows with expect_unit,
// struct_variant or newtype_variant.
VariantPick pick_variant(const Value &v, std::span<const std::string_view> names) {
    std::string_view name;
    const Value *content = nullptr;
    if (v.is_string()) {
        name = v.as_string();
    } else if (v.is_object()) {
        const json::Object &o = v.as_object();
        // An empty object names no variant and one with two keys names two, so both are refused
        // before a key is looked at.
        if (o.size() != 1)
            invalid_value(v, "map with a single key");
        name = o[0].key;
        content = &o[0].value;
    } else {
        invalid_type(v, "string or map");
    }
    // The comparison is exact, including case: "round" is a ColumnShape but "Round" is not, while
    // for Join it is the other way about.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return {i, content};
    unknown_variant(name, names);
}

void expect_unit(const VariantPick &p) {
    // Null counts as no content, so "Auto" and {"Auto": null} read alike. Anything else beside the
    // name, even an empty object, is a fault here.
    if (p.content && !p.content->is_null())
        invalid_type(*p.content, "unit");
}

// The content of a variant with fields: an object only.
const json::Object &struct_variant(const VariantPick &p) {
    // A bare "Bridge" lacks its height and faults with "invalid type: unit variant, expected
    // struct variant". Unlike read_struct, the content of such a variant can't be given as an
    // array.
    if (!p.content)
        invalid_type_named("unit variant", "struct variant");
    if (!p.content->is_object())
        invalid_type(*p.content, "struct variant");
    return p.content->as_object();
}

const Value &newtype_variant(const VariantPick &p) {
    // The content is handed on unchecked, whatever its type. For {"Split": null} the fault
    // therefore comes from the list read that follows, as a null where a sequence was expected.
    if (!p.content)
        invalid_type_named("unit variant", "newtype variant");
    return *p.content;
}

// Declared without a body, so reading or writing an enumeration that has no specialization fails
// to compile. In each specialization the position of a name must equal the value of its
// enumerator: reading casts the position to the enumeration and writing uses the value as the
// position. Reordering one side alone would silently change the meaning of files.
template <class E> struct Names;
template <> struct Names<Dir> {
    static constexpr std::array<std::string_view, 3> v{"Forward", "Backward", "Both"};
};
template <> struct Names<Side> {
    static constexpr std::array<std::string_view, 2> v{"Left", "Right"};
};
template <> struct Names<Traffic> {
    static constexpr std::array<std::string_view, 2> v{"Left", "Right"};
};
template <> struct Names<EdgeKind> {
    static constexpr std::array<std::string_view, 3> v{"Wall", "Fence", "Rail"};
};
template <> struct Names<PropKind> {
    static constexpr std::array<std::string_view, 3> v{"Lamp", "Tree", "Bollard"};
};
template <> struct Names<Join> {
    static constexpr std::array<std::string_view, 3> v{"Round", "Miter", "Bevel"};
};
template <> struct Names<OpeningKind> {
    static constexpr std::array<std::string_view, 3> v{"Door", "Window", "Gap"};
};
template <> struct Names<StairShape> {
    static constexpr std::array<std::string_view, 3> v{"Straight", "Turn", "U"};
};
template <> struct Names<ColumnShape> {
    // Lower case here and in several tables below, capitalized in others. These spellings are what
    // files hold, and they are matched exactly, so evening them out would make existing files
    // unreadable.
    static constexpr std::array<std::string_view, 2> v{"round", "square"};
};
template <> struct Names<FurnitureKind> {
    static constexpr std::array<std::string_view, 11> v{"bed",    "sofa",     "table", "chair",
                                                        "desk",   "wardrobe", "shelf", "counter",
                                                        "toilet", "sink",     "bath"};
};
template <> struct Names<FloorFinish> {
    static constexpr std::array<std::string_view, 4> v{"plain", "wood", "tile", "carpet"};
};
template <> struct Names<WallStyle> {
    static constexpr std::array<std::string_view, 4> v{"Plain", "TwoTone", "Trim", "GlassTop"};
};
template <> struct Names<BuildingStyle> {
    static constexpr std::array<std::string_view, 4> v{"Brick", "Concrete", "Plaster", "Glass"};
};
template <> struct Names<RoofShape> {
    static constexpr std::array<std::string_view, 3> v{"Flat", "Gable", "Hip"};
};
template <> struct Names<GroundKind> {
    static constexpr std::array<std::string_view, 5> v{"Grass", "Sand", "Dirt", "Gravel",
                                                       "Concrete"};
};
template <> struct Names<SceneryKind> {
    static constexpr std::array<std::string_view, 10> v{"round_tree", "pine",    "birch", "palm",
                                                        "bush",       "flowers", "grass", "rock",
                                                        "boulders",   "log"};
};

// Does not line up with StripKind: the three lane values share the one name "Lane", so the names
// after it sit two places lower than their enumerators. "Median" is at 1 while StripKind::Median
// is 3. The reader adds 2 and the writer takes 2 away.
constexpr std::array<std::string_view, 6> strip_kind_names{"Lane",  "Median",   "Footpath",
                                                           "Verge", "Shoulder", "Solid"};
constexpr std::array<std::string_view, 3> level_names{"Ground", "Bridge", "Tunnel"};
// Must follow the order of the alternatives in JunctionKind, because the writer picks the name by
// the index of the variant.
constexpr std::array<std::string_view, 3> junction_names{"Auto", "Merge", "Roundabout"};
// Tied to the order of the alternatives in GroundIssue in the same way, for writing by variant
// index.
constexpr std::array<std::string_view, 3> issue_names{"None", "Open", "Split"};
constexpr std::array<std::string_view, 2> water_names{"Lake", "River"};

template <class E> void read_unit_enum(const Value &v, E &out) {
    VariantPick p = pick_variant(v, Names<E>::v);
    expect_unit(p);
    // The cast needs no range check: pick_variant returns a position inside the table or throws,
    // and the table has one name per enumerator.
    out = static_cast<E>(p.index);
}

// The plain overloads from here down to SceneryKind carry the signatures declared ahead of the
// list and option templates. That is how a field table or a vector reaches read_unit_enum, which
// does the work.
void read(const Value &v, Dir &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, Side &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, Traffic &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, EdgeKind &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, PropKind &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, Join &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, OpeningKind &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, StairShape &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, ColumnShape &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, FurnitureKind &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, FloorFinish &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, WallStyle &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, BuildingStyle &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, RoofShape &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, GroundKind &out) {
    read_unit_enum(v, out);
}
void read(const Value &v, SceneryKind &out) {
    read_unit_enum(v, out);
}

// [SECTION] Reading road records

void read(const Value &v, Vec2 &out) {
    // As with other records read through read_struct, both forms work: {"x": 1, "y": 2} and [1, 2]
    // give the same point. There are no defaults, so a point with one coordinate is a fault.
    static constexpr std::array<Field<Vec2>, 2> f{req<&Vec2::x>("x"), req<&Vec2::y>("y")};
    read_struct(v, out, "Vec2", f);
}

struct LaneFields {
    // Gives the field table a member to point at, as StripKind folds the direction into its own
    // value and has none. The default is not used on a successful read, since "dir" is required.
    Dir dir = Dir::Both;
};

void read(const Value &v, StripKind &out) {
    VariantPick p = pick_variant(v, strip_kind_names);
    // {"Lane": {"dir": "Backward"}} reads Dir::Backward, value 1, which lane() casts to
    // StripKind::LaneBackward, also 1. A bare "Lane" faults in struct_variant because it gives no
    // direction.
    if (p.index == 0) {
        static constexpr std::array<Field<LaneFields>, 1> f{req<&LaneFields::dir>("dir")};
        LaneFields lane_fields;
        read_object_fields(struct_variant(p), lane_fields, f);
        out = lane(lane_fields.dir);
        return;
    }
    expect_unit(p);
    // Skips the two extra lane values: "Median" at position 1 becomes 3 and "Solid" at position 5
    // becomes 7, the last StripKind.
    out = static_cast<StripKind>(p.index + 2);
}

void read(const Value &v, Strip &out) {
    static constexpr std::array<Field<Strip>, 4> f{
        req<&Strip::kind>("kind"), req<&Strip::width>("width"), req<&Strip::height>("height"),
        opt<&Strip::material>("material")};
    read_struct(v, out, "Strip", f);
}

void read(const Value &v, EdgeItem &out) {
    static constexpr std::array<Field<EdgeItem>, 5> f{
        req<&EdgeItem::side>("side"), req<&EdgeItem::kind>("kind"),
        req<&EdgeItem::height>("height"), req<&EdgeItem::thickness>("thickness"),
        opt<&EdgeItem::material>("material")};
    read_struct(v, out, "EdgeItem", f);
}

void read(const Value &v, RoadsideProp &out) {
    static constexpr std::array<Field<RoadsideProp>, 4> f{
        req<&RoadsideProp::side>("side"), req<&RoadsideProp::kind>("kind"),
        req<&RoadsideProp::spacing>("spacing"), req<&RoadsideProp::inset>("inset")};
    read_struct(v, out, "RoadsideProp", f);
}

void read(const Value &v, Level &out) {
    VariantPick p = pick_variant(v, level_names);
    if (p.index == 0) {
        // The three branches follow the order of level_names. Ground has no fields and may be a
        // bare name; the other two need an object with their one measure, for example {"Bridge":
        // {"height": 5}}.
        expect_unit(p);
        out = level::Ground{};
    } else if (p.index == 1) {
        static constexpr std::array<Field<level::Bridge>, 1> f{
            req<&level::Bridge::height>("height")};
        level::Bridge b;
        // Goes to read_object_fields directly, not through read_struct, because the fields of a
        // variant are accepted as an object and not as an array.
        read_object_fields(struct_variant(p), b, f);
        out = b;
    } else {
        static constexpr std::array<Field<level::Tunnel>, 1> f{req<&level::Tunnel::depth>("depth")};
        level::Tunnel t;
        read_object_fields(struct_variant(p), t, f);
        out = t;
    }
}

void read(const Value &v, Profile &out) {
    // A profile may consist of strips alone. Edges and props are then empty, and the level is
    // Ground, as a variant starts with its first alternative.
    static constexpr std::array<Field<Profile>, 4> f{
        req<&Profile::strips>("strips"), opt<&Profile::edges>("edges"),
        opt<&Profile::props>("props"), opt<&Profile::level>("level")};
    read_struct(v, out, "Profile", f);
}

void read(const Value &v, Polyline &out) {
    // In overrides, null stands for a segment with the road's own profile: [null, {...}] leaves
    // segment 0 as it is and replaces the profile of segment 1. The length of the list is not
    // compared with segment_count here. An absent "ramps" means true, not false.
    static constexpr std::array<Field<Polyline>, 8> f{req<&Polyline::id>("id"),
                                                      req<&Polyline::points>("points"),
                                                      req<&Polyline::closed>("closed"),
                                                      req<&Polyline::join>("join"),
                                                      opt<&Polyline::elevation>("elevation"),
                                                      req<&Polyline::profile>("profile"),
                                                      opt<&Polyline::overrides>("overrides"),
                                                      opt<&Polyline::ramps>("ramps")};
    read_struct(v, out, "Polyline", f);
}

void read(const Value &v, JunctionKind &out) {
    VariantPick p = pick_variant(v, junction_names);
    if (p.index == 0) {
        expect_unit(p);
        out = junction::Auto{};
    } else if (p.index == 1) {
        expect_unit(p);
        out = junction::Merge{};
    } else {
        // The three measures of a roundabout are required together, so their zero defaults don't
        // come into play on a successful read.
        static constexpr std::array<Field<junction::Roundabout>, 3> f{
            req<&junction::Roundabout::island_r>("island_r"),
            req<&junction::Roundabout::ring_w>("ring_w"),
            req<&junction::Roundabout::island_h>("island_h")};
        junction::Roundabout r;
        read_object_fields(struct_variant(p), r, f);
        out = r;
    }
}

void read(const Value &v, JunctionStyle &out) {
    static constexpr std::array<Field<JunctionStyle>, 2> f{req<&JunctionStyle::anchor>("anchor"),
                                                           req<&JunctionStyle::style>("style")};
    read_struct(v, out, "JunctionStyle", f);
}

// [SECTION] Reading storey items

void read(const Value &v, Opening &out) {
    static constexpr std::array<Field<Opening>, 5> f{
        req<&Opening::kind>("kind"), req<&Opening::at>("at"), req<&Opening::width>("width"),
        req<&Opening::height>("height"), req<&Opening::sill>("sill")};
    read_struct(v, out, "Opening", f);
}

void read(const Value &v, InteriorWall &out) {
    // Without "openings" the wall is read as solid, with an empty list. The writer leaves the key
    // out in just that case.
    static constexpr std::array<Field<InteriorWall>, 3> f{req<&InteriorWall::a>("a"),
                                                          req<&InteriorWall::b>("b"),
                                                          opt<&InteriorWall::openings>("openings")};
    read_struct(v, out, "InteriorWall", f);
}

// The opening's kind beside "edge" may also hold an empty object as a variant's content.
void read_outer_kind(const Value &v, Opening &o) {
    VariantPick p = pick_variant(v, Names<OpeningKind>::v);
    // Takes {"Door": {}} as equal to "Door". A bare name has no content and passes expect_unit,
    // while an object with entries, such as {"Door": {"x": 1}}, still goes there and faults.
    bool empty_object = p.content && p.content->is_object() && p.content->as_object().empty();
    if (!empty_object)
        expect_unit(p);
    o.kind = static_cast<OpeningKind>(p.index);
}

// "edge" stands in one object with the opening's keys: read it first, then the opening from
// the entries set aside.
void read(const Value &v, OuterOpening &out) {
    // The array form is refused, since the edge is found by its key among those of the opening and
    // has no position of its own.
    if (!v.is_object())
        invalid_type(v, "struct OuterOpening");
    out = OuterOpening{};
    bool has_edge = false;
    for (const json::Member &m : v.as_object()) {
        if (m.key == "edge") {
            // Calls read_integer directly so that a fault says "usize", where the ordinary
            // overload for this member type would say "u64". The accepted range is the same.
            read_integer(m.value, out.edge, "usize");
            has_edge = true;
        }
    }
    // Checked before the opening is read, so an absent edge is reported ahead of a fault in the
    // other keys.
    if (!has_edge)
        missing_field("edge");
    // The kind entry is built by hand because its reader is read_outer_kind, not the one that req
    // would pick for the member's type. The other entries match the table of a plain Opening.
    static constexpr std::array<Field<Opening>, 5> f{
        Field<Opening>{"kind", &read_outer_kind, true}, req<&Opening::at>("at"),
        req<&Opening::width>("width"), req<&Opening::height>("height"),
        req<&Opening::sill>("sill")};
    // Receives the whole object again, with "edge" still in it. That works because
    // read_object_fields passes over keys outside its table.
    read_object_fields(v.as_object(), out.opening, f);
}

void read(const Value &v, Stair &out) {
    // "mirror" comes last, so an array of four entries is still a complete stair, one that is not
    // mirrored.
    static constexpr std::array<Field<Stair>, 5> f{
        req<&Stair::at>("at"), req<&Stair::angle>("angle"), req<&Stair::width>("width"),
        req<&Stair::shape>("shape"), opt<&Stair::mirror>("mirror")};
    read_struct(v, out, "Stair", f);
}

void read(const Value &v, Column &out) {
    static constexpr std::array<Field<Column>, 5> f{
        req<&Column::at>("at"), req<&Column::shape>("shape"), req<&Column::size>("size"),
        opt<&Column::angle>("angle"), opt<&Column::material>("material")};
    read_struct(v, out, "Column", f);
}

void read(const Value &v, Furniture &out) {
    static constexpr std::array<Field<Furniture>, 5> f{
        req<&Furniture::kind>("kind"), req<&Furniture::at>("at"), req<&Furniture::angle>("angle"),
        req<&Furniture::width>("width"), req<&Furniture::depth>("depth")};
    read_struct(v, out, "Furniture", f);
}

void read(const Value &v, WallLook &out) {
    // Without "split" the value stays at 0.6, the default that is_default_wall_look compares
    // against. The writer can therefore leave out a default wall look and get an equal one back.
    static constexpr std::array<Field<WallLook>, 4> f{
        req<&WallLook::style>("style"), opt<&WallLook::split>("split"),
        opt<&WallLook::lower>("lower"), opt<&WallLook::upper>("upper")};
    read_struct(v, out, "WallLook", f);
}

void read(const Value &v, RoomInfo &out) {
    // A room needs no more than its point; it then has an empty name, a plain finish and the
    // default wall look.
    static constexpr std::array<Field<RoomInfo>, 4> f{
        req<&RoomInfo::at>("at"), opt<&RoomInfo::name>("name"), opt<&RoomInfo::finish>("finish"),
        opt<&RoomInfo::walls>("walls")};
    read_struct(v, out, "RoomInfo", f);
}

// [SECTION] Reading buildings

void read(const Value &v, BuildingMaterials &out) {
    // in the array form all four values are required
    static constexpr std::array<Field<BuildingMaterials>, 4> object_form{
        opt<&BuildingMaterials::walls>("walls"), opt<&BuildingMaterials::windows>("windows"),
        opt<&BuildingMaterials::roof>("roof"), opt<&BuildingMaterials::door>("door")};
    // Required means that the entry must be there, not that it must hold a material: the members
    // are options, so null is a valid entry. [null, null, null, 7] sets the door alone, while [7]
    // faults with length 1.
    static constexpr std::array<Field<BuildingMaterials>, 4> array_form{
        req<&BuildingMaterials::walls>("walls"), req<&BuildingMaterials::windows>("windows"),
        req<&BuildingMaterials::roof>("roof"), req<&BuildingMaterials::door>("door")};
    // Both tables have the same type and order and differ only in the required flag, so the choice
    // can be made on the value's form before the common read.
    read_struct(v, out, "BuildingMaterials", v.is_array() ? array_form : object_form);
}

void read(const Value &v, Roof &out) {
    static constexpr std::array<Field<Roof>, 6> f{
        req<&Roof::shape>("shape"),       req<&Roof::pitch>("pitch"),
        req<&Roof::overhang>("overhang"), opt<&Roof::turned>("turned"),
        opt<&Roof::parapet>("parapet"),   opt<&Roof::material>("material")};
    read_struct(v, out, "Roof", f);
}

void read(const Value &v, FloorPlan &out) {
    // "walls" is the one required key. As it stands at position 6, the array form needs at least
    // seven entries, with null for an unset roof. For "footprint", absent or null means none,
    // whereas [] gives a list that is present but empty; the two compare as different.
    static constexpr std::array<Field<FloorPlan>, 10> f{
        opt<&FloorPlan::stairs>("stairs"),       opt<&FloorPlan::roof>("roof"),
        opt<&FloorPlan::voids>("voids"),         opt<&FloorPlan::columns>("columns"),
        opt<&FloorPlan::furniture>("furniture"), opt<&FloorPlan::rooms>("rooms"),
        req<&FloorPlan::walls>("walls"),         opt<&FloorPlan::footprint>("footprint"),
        opt<&FloorPlan::outer>("outer"),         opt<&FloorPlan::custom>("custom")};
    read_struct(v, out, "FloorPlan", f);
}

void read(const Value &v, Building &out) {
    // The six leading entries are required although the record has defaults for them, so a
    // building without "stories" is a fault and not a building of one storey. The four after them
    // may be absent.
    static constexpr std::array<Field<Building>, 10> f{
        req<&Building::id>("id"),
        req<&Building::points>("points"),
        req<&Building::stories>("stories"),
        req<&Building::storey_height>("storey_height"),
        req<&Building::ground_height>("ground_height"),
        req<&Building::style>("style"),
        opt<&Building::materials>("materials"),
        opt<&Building::floors>("floors"),
        opt<&Building::roof>("roof"),
        opt<&Building::wall_look>("wall_look")};
    read_struct(v, out, "Building", f);
}

// [SECTION] Reading land and terrain

void read(const Value &v, GroundIssue &out) {
    VariantPick p = pick_variant(v, issue_names);
    if (p.index == 0) {
        expect_unit(p);
        out = ground_issue::None{};
    } else if (p.index == 1) {
        expect_unit(p);
        out = ground_issue::Open{};
    } else {
        ground_issue::Split s;
        // The content is the list itself, {"Split": [...]}, with no object of named fields in
        // between. That is why newtype_variant is used here and not struct_variant.
        read(newtype_variant(p), s.pieces);
        out = std::move(s);
    }
}

void read(const Value &v, Ground &out) {
    // An absent "issue" leaves the first alternative, None. The area is a nested list down to
    // pairs, so a coordinate is [x, y] here and not an object with "x" and "y".
    static constexpr std::array<Field<Ground>, 6> f{req<&Ground::id>("id"),
                                                    req<&Ground::kind>("kind"),
                                                    req<&Ground::attached>("attached"),
                                                    req<&Ground::area>("area"),
                                                    opt<&Ground::issue>("issue"),
                                                    opt<&Ground::material>("material")};
    read_struct(v, out, "Ground", f);
}

void read(const Value &v, WaterShape &out) {
    VariantPick p = pick_variant(v, water_names);
    // Done once before the branches because both shapes have fields: a bare "Lake" is a fault
    // whichever name it is.
    const json::Object &o = struct_variant(p);
    if (p.index == 0) {
        static constexpr std::array<Field<water_shape::Lake>, 1> f{
            req<&water_shape::Lake::points>("points")};
        water_shape::Lake lake;
        read_object_fields(o, lake, f);
        out = std::move(lake);
    } else {
        static constexpr std::array<Field<water_shape::River>, 3> f{
            req<&water_shape::River::points>("points"), req<&water_shape::River::width>("width"),
            req<&water_shape::River::levels>("levels")};
        water_shape::River river;
        read_object_fields(o, river, f);
        out = std::move(river);
    }
}

void read(const Value &v, Water &out) {
    static constexpr std::array<Field<Water>, 4> f{
        req<&Water::id>("id"), req<&Water::shape>("shape"), req<&Water::level>("level"),
        req<&Water::depth>("depth")};
    read_struct(v, out, "Water", f);
}

void read(const Value &v, Scenery &out) {
    static constexpr std::array<Field<Scenery>, 4> f{
        req<&Scenery::kind>("kind"), req<&Scenery::at>("at"), req<&Scenery::size>("size"),
        req<&Scenery::angle>("angle")};
    read_struct(v, out, "Scenery", f);
}

void read(const Value &v, TerrainStyle &out) {
    // With both entries optional, {} is a full record, and so is [].
    static constexpr std::array<Field<TerrainStyle>, 2> f{opt<&TerrainStyle::flat>("flat"),
                                                          opt<&TerrainStyle::steep>("steep")};
    read_struct(v, out, "TerrainStyle", f);
}

void read(const Value &v, ChunkRepr &out) {
    // The number of samples in "h" is not checked at this point. A list of another length is still
    // a valid ChunkRepr; terrain_from_repr decides what becomes of it.
    static constexpr std::array<Field<ChunkRepr>, 3> f{
        req<&ChunkRepr::x>("x"), req<&ChunkRepr::y>("y"), req<&ChunkRepr::h>("h")};
    read_struct(v, out, "ChunkRepr", f);
}

struct Repr {
    // Holds the chunks in file form between the read and the store. The record's name also shows
    // up in messages, as "struct Repr".
    std::vector<ChunkRepr> chunks;
};

void read(const Value &v, Repr &out) {
    static constexpr std::array<Field<Repr>, 1> f{req<&Repr::chunks>("chunks")};
    read_struct(v, out, "Repr", f);
}

void read(const Value &v, Terrain &out) {
    Repr r;
    read(v, r);
    // Goes through the same function that callers with a chunk list use, so the rules on chunk
    // length, repeated keys and flat chunks hold for files as well.
    out = terrain_from_repr(r.chunks);
}

// [SECTION] Reading materials and the document

void read(const Value &v, TextureRef &out) {
    static constexpr std::array<Field<TextureRef>, 3> f{req<&TextureRef::set>("set"),
                                                        req<&TextureRef::tile>("tile"),
                                                        req<&TextureRef::tint>("tint")};
    read_struct(v, out, "TextureRef", f);
}

void read(const Value &v, MaterialDef &out) {
    static constexpr std::array<Field<MaterialDef>, 7> f{req<&MaterialDef::id>("id"),
                                                         req<&MaterialDef::name>("name"),
                                                         req<&MaterialDef::category>("category"),
                                                         req<&MaterialDef::color>("color"),
                                                         req<&MaterialDef::roughness>("roughness"),
                                                         req<&MaterialDef::metallic>("metallic"),
                                                         opt<&MaterialDef::texture>("texture")};
    read_struct(v, out, "MaterialDef", f);
}

void read(const Value &v, LibraryEntry &out) {
    // No entry has a default here: a library entry without "tile", for instance, is refused.
    static constexpr std::array<Field<LibraryEntry>, 7> f{req<&LibraryEntry::id>("id"),
                                                          req<&LibraryEntry::set>("set"),
                                                          req<&LibraryEntry::name>("name"),
                                                          req<&LibraryEntry::category>("category"),
                                                          req<&LibraryEntry::color>("color"),
                                                          req<&LibraryEntry::tile>("tile"),
                                                          req<&LibraryEntry::metallic>("metallic")};
    read_struct(v, out, "LibraryEntry", f);
}

void read(const Value &v, MapDoc &out) {
    // The version is stored as read and not compared with current_format_version here. "next_id"
    // is required, so a file that lacks it is refused instead of starting again from the record's
    // default of 1. A key that is absent among the optional ones gives an empty list, left-hand
    // traffic or flat terrain.
    static constexpr std::array<Field<MapDoc>, 12> f{
        req<&MapDoc::version>("version"),     req<&MapDoc::polylines>("polylines"),
        opt<&MapDoc::grounds>("grounds"),     opt<&MapDoc::buildings>("buildings"),
        opt<&MapDoc::junctions>("junctions"), opt<&MapDoc::traffic>("traffic"),
        opt<&MapDoc::materials>("materials"), opt<&MapDoc::waters>("waters"),
        opt<&MapDoc::scenery>("scenery"),     opt<&MapDoc::terrain_style>("terrain_style"),
        opt<&MapDoc::terrain>("terrain"),     req<&MapDoc::next_id>("next_id")};
    read_struct(v, out, "MapDoc", f);
}

// [SECTION] Writing primitives, lists and options

void write(Writer &w, bool b) {
    w.boolean(b);
}
void write(Writer &w, std::uint64_t v) {
    w.u64(v);
}
void write(Writer &w, std::uint32_t v) {
    w.u64(v);
}
void write(Writer &w, std::int32_t v) {
    w.i64(v);
}
void write(Writer &w, std::int16_t v) {
    w.i64(v);
}
void write(Writer &w, double v) {
    w.f64(v);
}
void write(Writer &w, float v) {
    // Passed on as a 32-bit value without widening it first, since 0.1f turned into a double is
    // 0.10000000149011612.
    w.f32(v);
}
void write(Writer &w, const std::string &s) {
    w.string(s);
}

// Declared ahead for the same lookup reason as the readers: the list and option templates must
// already see the overload of each record they may contain. A new record needs a line here too.
template <class T> void write(Writer &w, const std::optional<T> &o);
template <class T> void write(Writer &w, const std::vector<T> &list);
template <class T, std::size_t N> void write(Writer &w, const std::array<T, N> &a);

void write(Writer &w, const Vec2 &p);
void write(Writer &w, StripKind k);
void write(Writer &w, const Strip &s);
void write(Writer &w, const EdgeItem &e);
void write(Writer &w, const RoadsideProp &p);
void write(Writer &w, const Level &l);
void write(Writer &w, const Profile &p);
void write(Writer &w, const Polyline &p);
void write(Writer &w, const JunctionKind &k);
void write(Writer &w, const JunctionStyle &j);
void write(Writer &w, const Opening &o);
void write(Writer &w, const InteriorWall &iw);
void write(Writer &w, const OuterOpening &o);
void write(Writer &w, const Stair &s);
void write(Writer &w, const Column &c);
void write(Writer &w, const Furniture &f);
void write(Writer &w, const WallLook &l);
void write(Writer &w, const RoomInfo &r);
void write(Writer &w, const BuildingMaterials &m);
void write(Writer &w, const Roof &r);
void write(Writer &w, const FloorPlan &f);
void write(Writer &w, const Building &b);
void write(Writer &w, const GroundIssue &i);
void write(Writer &w, const Ground &g);
void write(Writer &w, const WaterShape &s);
void write(Writer &w, const Water &wa);
void write(Writer &w, const Scenery &s);
void write(Writer &w, const TerrainStyle &t);
void write(Writer &w, const ChunkRepr &c);
void write(Writer &w, const Terrain &t);
void write(Writer &w, const TextureRef &t);
void write(Writer &w, const MaterialDef &m);
void write(Writer &w, const MapDoc &d);
void write(Writer &w, const LibraryEntry &e);

// Uses the same table as read_unit_enum, so a written name reads back to the same enumerator.
// StripKind is an enumeration too, but its plain overload is preferred over this template. The
// value must be a declared enumerator, as it is used as an index without a check.
template <class E>
requires std::is_enum_v<E>
void write(Writer &w, E e) {
    w.string(Names<E>::v[static_cast<std::size_t>(e)]);
}

template <class T> void write(Writer &w, const std::optional<T> &o) {
    // Writes null for an empty option, which keeps the positions in a list such as the overrides
    // of a road. Records that should drop the key altogether call field_if_set.
    if (o)
        write(w, *o);
    else
        w.null();
}

template <class T> void write(Writer &w, const std::vector<T> &list) {
    w.begin_array();
    for (const T &e : list)
        write(w, e);
    w.end_array();
}

template <class T, std::size_t N> void write(Writer &w, const std::array<T, N> &a) {
    w.begin_array();
    for (const T &e : a)
        write(w, e);
    w.end_array();
}

// Key and value are written as a pair, so a caller can't leave a key without its value. It must be
// called between begin_object and end_object.
template <class T> void field(Writer &w, std::string_view key, const T &value) {
    w.key(key);
    write(w, value);
}

template <class T> void field_if_set(Writer &w, std::string_view key, const std::optional<T> &v) {
    // Unwraps the option, so the value is written just as a plain one would be. Leaving the key
    // out is lossless because the matching table entries are optional and read absence as an empty
    // option.
    if (v)
        field(w, key, *v);
}

// [SECTION] Writing road records

void write(Writer &w, const Vec2 &p) {
    // Points are written in the object form, although the reader takes [x, y] as well.
    w.begin_object();
    field(w, "x", p.x);
    field(w, "y", p.y);
    w.end_object();
}

void write(Writer &w, StripKind k) {
    if (!is_lane(k)) {
        // Undoes the shift of the reader: StripKind::Median is 3 and takes the name at 1, and
        // Solid is 7 and takes the one at 5. The lane test above must come first, because
        // LaneForward, 0, would wrap below zero here.
        w.string(strip_kind_names[static_cast<std::size_t>(k) - 2]);
        return;
    }
    // LaneForward becomes {"Lane": {"dir": "Forward"}}. The direction is cast back out of the
    // kind, which is valid for lanes alone.
    w.begin_object();
    w.key("Lane");
    w.begin_object();
    field(w, "dir", lane_dir(k));
    w.end_object();
    w.end_object();
}

void write(Writer &w, const Strip &s) {
    w.begin_object();
    field(w, "kind", s.kind);
    field(w, "width", s.width);
    field(w, "height", s.height);
    field_if_set(w, "material", s.material);
    w.end_object();
}

void write(Writer &w, const EdgeItem &e) {
    w.begin_object();
    field(w, "side", e.side);
    field(w, "kind", e.kind);
    field(w, "height", e.height);
    field(w, "thickness", e.thickness);
    field_if_set(w, "material", e.material);
    w.end_object();
}

void write(Writer &w, const RoadsideProp &p) {
    w.begin_object();
    field(w, "side", p.side);
    field(w, "kind", p.kind);
    field(w, "spacing", p.spacing);
    field(w, "inset", p.inset);
    w.end_object();
}

// A variant with fields: {"Name": {fields...}}; `body` writes the fields.
template <class F> void write_struct_variant(Writer &w, std::string_view name, F body) {
    // The body runs once between the inner braces, before this function returns, so the lambdas
    // passed in may capture locals by reference.
    w.begin_object();
    w.key(name);
    w.begin_object();
    body();
    w.end_object();
    w.end_object();
}

void write(Writer &w, const Level &l) {
    // Ground is what is left when neither other alternative is held, and it has no fields, so it
    // becomes a bare name.
    if (auto *b = std::get_if<level::Bridge>(&l))
        write_struct_variant(w, "Bridge", [&] { field(w, "height", b->height); });
    else if (auto *t = std::get_if<level::Tunnel>(&l))
        write_struct_variant(w, "Tunnel", [&] { field(w, "depth", t->depth); });
    else
        w.string("Ground");
}

void write(Writer &w, const Profile &p) {
    w.begin_object();
    // The four keys are written even when a list is empty or the level is Ground, although the
    // reader would accept their absence for three of them.
    field(w, "strips", p.strips);
    field(w, "edges", p.edges);
    field(w, "props", p.props);
    field(w, "level", p.level);
    w.end_object();
}

void write(Writer &w, const Polyline &p) {
    w.begin_object();
    field(w, "id", p.id);
    field(w, "points", p.points);
    field(w, "closed", p.closed);
    field(w, "join", p.join);
    // Elevation, overrides and ramps are optional to read but written unconditionally, so an empty
    // override list appears as [].
    field(w, "elevation", p.elevation);
    field(w, "profile", p.profile);
    field(w, "overrides", p.overrides);
    field(w, "ramps", p.ramps);
    w.end_object();
}

void write(Writer &w, const JunctionKind &k) {
    if (auto *r = std::get_if<junction::Roundabout>(&k)) {
        write_struct_variant(w, "Roundabout", [&] {
            field(w, "island_r", r->island_r);
            field(w, "ring_w", r->ring_w);
            field(w, "island_h", r->island_h);
        });
    } else {
        // Reached for Auto and Merge, at index 0 and 1, which are the first two entries of the
        // name table.
        w.string(junction_names[k.index()]);
    }
}

void write(Writer &w, const JunctionStyle &j) {
    w.begin_object();
    field(w, "anchor", j.anchor);
    field(w, "style", j.style);
    w.end_object();
}

// [SECTION] Writing storey items

void write_opening_fields(Writer &w, const Opening &o) {
    // Writes bare fields without braces, so that the caller can put others beside them. A plain
    // opening adds nothing and an outer opening adds its edge in the same object.
    field(w, "kind", o.kind);
    field(w, "at", o.at);
    field(w, "width", o.width);
    field(w, "height", o.height);
    field(w, "sill", o.sill);
}

void write(Writer &w, const Opening &o) {
    w.begin_object();
    write_opening_fields(w, o);
    w.end_object();
}

void write(Writer &w, const InteriorWall &iw) {
    w.begin_object();
    field(w, "a", iw.a);
    field(w, "b", iw.b);
    // No openings means no key, which the reader turns back into an empty list.
    if (!iw.openings.empty())
        field(w, "openings", iw.openings);
    w.end_object();
}

void write(Writer &w, const OuterOpening &o) {
    w.begin_object();
    // The edge sits on the same level as the opening's own keys, giving {"edge": 2, "kind":
    // "Door", ...}. A nested object for the opening would not be found by the reader.
    field(w, "edge", o.edge);
    write_opening_fields(w, o.opening);
    w.end_object();
}

void write(Writer &w, const Stair &s) {
    w.begin_object();
    field(w, "at", s.at);
    field(w, "angle", s.angle);
    field(w, "width", s.width);
    field(w, "shape", s.shape);
    // Written just when it differs from the default of false, so the value can be the constant
    // true.
    if (s.mirror)
        field(w, "mirror", true);
    w.end_object();
}

void write(Writer &w, const Column &c) {
    w.begin_object();
    field(w, "at", c.at);
    field(w, "shape", c.shape);
    field(w, "size", c.size);
    // -0.0 equals 0.0 and is left out too. It comes back as 0.0, which compares equal, so the
    // column still matches the one that was saved.
    if (c.angle != 0.0)
        field(w, "angle", c.angle);
    field_if_set(w, "material", c.material);
    w.end_object();
}

void write(Writer &w, const Furniture &f) {
    w.begin_object();
    field(w, "kind", f.kind);
    field(w, "at", f.at);
    field(w, "angle", f.angle);
    field(w, "width", f.width);
    field(w, "depth", f.depth);
    w.end_object();
}

void write(Writer &w, const WallLook &l) {
    w.begin_object();
    field(w, "style", l.style);
    // Written even at its default of 0.6: where a wall look appears at all, its style and split
    // are spelled out.
    field(w, "split", l.split);
    field_if_set(w, "lower", l.lower);
    field_if_set(w, "upper", l.upper);
    w.end_object();
}

void write(Writer &w, const RoomInfo &r) {
    w.begin_object();
    field(w, "at", r.at);
    // The three tests mirror the defaults of RoomInfo. Each omitted key must read back as exactly
    // the value tested for here, so a change to a default in the record calls for a change in the
    // matching test.
    if (!r.name.empty())
        field(w, "name", r.name);
    if (r.finish != FloorFinish::Plain)
        field(w, "finish", r.finish);
    if (!is_default_wall_look(r.walls))
        field(w, "walls", r.walls);
    w.end_object();
}

// [SECTION] Writing buildings

void write(Writer &w, const BuildingMaterials &m) {
    w.begin_object();
    // Unset entries are written as null here and not dropped. A building with material 5 on its
    // door alone gives null for walls, windows and roof, and 5 for door.
    field(w, "walls", m.walls);
    field(w, "windows", m.windows);
    field(w, "roof", m.roof);
    field(w, "door", m.door);
    w.end_object();
}

void write(Writer &w, const Roof &r) {
    w.begin_object();
    field(w, "shape", r.shape);
    field(w, "pitch", r.pitch);
    field(w, "overhang", r.overhang);
    if (r.turned)
        field(w, "turned", true);
    // As with a column's angle, zero of either sign is left out and read back as 0.
    if (r.parapet != 0.0)
        field(w, "parapet", r.parapet);
    field_if_set(w, "material", r.material);
    w.end_object();
}

void write(Writer &w, const FloorPlan &f) {
    w.begin_object();
    if (!f.stairs.empty())
        field(w, "stairs", f.stairs);
    // Written whenever the storey has a roof of its own, even one equal to the default. Dropping
    // it would turn that roof into none, which is a different plan.
    field_if_set(w, "roof", f.roof);
    if (!f.voids.empty())
        field(w, "voids", f.voids);
    if (!f.columns.empty())
        field(w, "columns", f.columns);
    if (!f.furniture.empty())
        field(w, "furniture", f.furniture);
    if (!f.rooms.empty())
        field(w, "rooms", f.rooms);
    // Written even when empty, because the reader requires this key.
    field(w, "walls", f.walls);
    // An empty list is still written as [] when the option is set, which keeps it apart from a
    // storey without a footprint.
    field_if_set(w, "footprint", f.footprint);
    if (!f.outer.empty())
        field(w, "outer", f.outer);
    if (f.custom)
        field(w, "custom", true);
    w.end_object();
}

void write(Writer &w, const Building &b) {
    w.begin_object();
    field(w, "id", b.id);
    field(w, "points", b.points);
    field(w, "stories", b.stories);
    field(w, "storey_height", b.storey_height);
    field(w, "ground_height", b.ground_height);
    field(w, "style", b.style);
    // Tested as a group: one set material brings in the object with its four keys, and none set
    // leaves the key out.
    if (building_materials_set(b.materials))
        field(w, "materials", b.materials);
    if (!b.floors.empty())
        field(w, "floors", b.floors);
    // The comparison covers each field, so a flat roof with a pitch of 35 is written although it
    // differs from the default in the pitch alone.
    if (!is_default_roof(b.roof))
        field(w, "roof", b.roof);
    if (!is_default_wall_look(b.wall_look))
        field(w, "wall_look", b.wall_look);
    w.end_object();
}

// [SECTION] Writing land and terrain

void write(Writer &w, const GroundIssue &i) {
    if (auto *s = std::get_if<ground_issue::Split>(&i)) {
        // Written by hand, since the list stands directly under the name; write_struct_variant
        // would put an object around it that the reader doesn't accept.
        w.begin_object();
        field(w, "Split", s->pieces);
        w.end_object();
    } else {
        w.string(issue_names[i.index()]);
    }
}

void write(Writer &w, const Ground &g) {
    w.begin_object();
    field(w, "id", g.id);
    field(w, "kind", g.kind);
    field(w, "attached", g.attached);
    field(w, "area", g.area);
    // A ground without trouble is written with "None" and not left out.
    field(w, "issue", g.issue);
    field_if_set(w, "material", g.material);
    w.end_object();
}

void write(Writer &w, const WaterShape &s) {
    if (auto *lake = std::get_if<water_shape::Lake>(&s)) {
        write_struct_variant(w, "Lake", [&] { field(w, "points", lake->points); });
    } else {
        // With two alternatives, whatever is not a lake is a river, so this get can't throw. A
        // third shape would need its own branch before this one.
        auto &river = std::get<water_shape::River>(s);
        write_struct_variant(w, "River", [&] {
            field(w, "points", river.points);
            field(w, "width", river.width);
            field(w, "levels", river.levels);
        });
    }
}

void write(Writer &w, const Water &wa) {
    w.begin_object();
    field(w, "id", wa.id);
    field(w, "shape", wa.shape);
    field(w, "level", wa.level);
    field(w, "depth", wa.depth);
    w.end_object();
}

void write(Writer &w, const Scenery &s) {
    w.begin_object();
    field(w, "kind", s.kind);
    field(w, "at", s.at);
    field(w, "size", s.size);
    field(w, "angle", s.angle);
    w.end_object();
}

void write(Writer &w, const TerrainStyle &t) {
    w.begin_object();
    // With neither material set the result is {}. In a map document that case doesn't arise, as
    // the key is then left out by the caller.
    field_if_set(w, "flat", t.flat);
    field_if_set(w, "steep", t.steep);
    w.end_object();
}

void write(Writer &w, const ChunkRepr &c) {
    w.begin_object();
    field(w, "x", c.x);
    field(w, "y", c.y);
    // Writes the samples as given, including a list of zeros or of an unusual length; the
    // filtering is done in the Terrain writer and in collect_terrain_chunks.
    field(w, "h", c.h);
    w.end_object();
}

void write(Writer &w, const Terrain &t) {
    w.begin_object();
    w.key("chunks");
    w.begin_array();
    // written straight from the store, skipping chunks of only zeros
    for (const auto &[key, samples] : t.chunks) {
        // Applies per chunk, so a terrain whose chunks are flat throughout still gives a valid
        // {"chunks": []}, which reads back as an empty store.
        if (chunk_is_flat(samples))
            continue;
        w.begin_object();
        field(w, "x", key.x);
        field(w, "y", key.y);
        w.key("h");
        w.begin_array();
        for (std::int16_t s : samples)
            w.i64(s);
        w.end_array();
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

// [SECTION] Writing materials and the document

void write(Writer &w, const TextureRef &t) {
    w.begin_object();
    field(w, "set", t.set);
    field(w, "tile", t.tile);
    field(w, "tint", t.tint);
    w.end_object();
}

void write(Writer &w, const MaterialDef &m) {
    w.begin_object();
    field(w, "id", m.id);
    field(w, "name", m.name);
    field(w, "category", m.category);
    field(w, "color", m.color);
    field(w, "roughness", m.roughness);
    field(w, "metallic", m.metallic);
    field_if_set(w, "texture", m.texture);
    w.end_object();
}

void write(Writer &w, const MapDoc &d) {
    w.begin_object();
    field(w, "version", d.version);
    // The keys from here to "traffic" are written even when their lists are empty, while those
    // after it appear when they hold something. Both cases read back alike, because an absent
    // optional list is empty.
    field(w, "polylines", d.polylines);
    field(w, "grounds", d.grounds);
    field(w, "buildings", d.buildings);
    field(w, "junctions", d.junctions);
    field(w, "traffic", d.traffic);
    if (!d.materials.empty())
        field(w, "materials", d.materials);
    if (!d.waters.empty())
        field(w, "waters", d.waters);
    if (!d.scenery.empty())
        field(w, "scenery", d.scenery);
    // Asks whether either option is set, the same as comparing with a default style.
    if (d.terrain_style.flat || d.terrain_style.steep)
        field(w, "terrain_style", d.terrain_style);
    // Asks about the heights and not about whether the store is empty, so a store of nothing but
    // flat chunks leaves the key out as well.
    if (!terrain_is_flat(d.terrain))
        field(w, "terrain", d.terrain);
    // Required by the reader, hence written without a test, also for an empty map.
    field(w, "next_id", d.next_id);
    w.end_object();
}

void write(Writer &w, const LibraryEntry &e) {
    w.begin_object();
    field(w, "id", e.id);
    field(w, "set", e.set);
    field(w, "name", e.name);
    field(w, "category", e.category);
    field(w, "color", e.color);
    field(w, "tile", e.tile);
    field(w, "metallic", e.metallic);
    w.end_object();
}

} // namespace

// [SECTION] Entry points

Terrain terrain_from_repr(const std::vector<ChunkRepr> &chunks) {
    Terrain t;
    for (const ChunkRepr &c : chunks) {
        // A chunk with the wrong number of samples is left out without a fault, and the others
        // still load. The test also guards the copy below, which would write past the end of the
        // chunk if the list were longer. It must come before the lookup, which creates an entry
        // for its key.
        if (c.h.size() != static_cast<std::size_t>(chunk_samples))
            continue;
        Chunk &dst = t.chunks[ChunkKey{c.x, c.y}]; // a later chunk of one key replaces it
        // The length was checked above, so the copy fills the whole chunk and nothing of an
        // earlier chunk with the same key remains.
        std::copy(c.h.begin(), c.h.end(), dst.begin());
    }
    // the writer leaves chunks of only zeros out, so a load must not keep them either: a saved
    // and reloaded map then equals the one saved
    prune_flat_chunks(t);
    return t;
}

std::vector<ChunkRepr> collect_terrain_chunks(const Terrain &t) {
    std::vector<ChunkRepr> out;
    for (const auto &[key, samples] : t.chunks) {
        // The same rule as in the Terrain writer, so the list holds the chunks that a saved file
        // would hold.
        if (chunk_is_flat(samples))
            continue;
        // The samples are copied into a vector of their own, so the result stays valid after the
        // terrain changes or goes away.
        out.push_back(ChunkRepr{key.x, key.y, {samples.begin(), samples.end()}});
    }
    return out;
}

template <class T> Result<T> read_json(const json::Value &v) {
    // This is where faults end as exceptions: a ReadFault becomes a failed Result with its
    // message. Exceptions of another type, such as one for lack of memory, are not caught and pass
    // through.
    try {
        // A local value, so a fault halfway through the read throws away the partly filled record
        // and the caller sees either a whole one or a message.
        T out{};
        read(v, out);
        return out;
    } catch (const ReadFault &f) {
        return failure(f.message);
    }
}

template <class T> void write_json(json::Writer &w, const T &value) {
    // Writes one value at the writer's current position and, unlike read_json, has no result to
    // report a failure with.
    write(w, value);
}

// The template bodies are in this source file, so other source files can link only against the
// types instantiated here. Using read_json or write_json with a type outside the list compiles but
// fails to link.
#define VELBASE_JSON_FORM(T)                                                                       \
    template Result<T> read_json<T>(const json::Value &);                                          \
    template void write_json<T>(json::Writer &, const T &);

// A new record or enumeration joins this list once it has both a read and a write overload, since
// each line instantiates the two directions together. Helper types of the unnamed namespace, such
// as LaneFields and Repr, stay off it because no other file can name them.
VELBASE_JSON_FORM(Vec2)
VELBASE_JSON_FORM(Dir)
VELBASE_JSON_FORM(Side)
VELBASE_JSON_FORM(Traffic)
VELBASE_JSON_FORM(EdgeKind)
VELBASE_JSON_FORM(PropKind)
VELBASE_JSON_FORM(Join)
VELBASE_JSON_FORM(StripKind)
VELBASE_JSON_FORM(Strip)
VELBASE_JSON_FORM(EdgeItem)
VELBASE_JSON_FORM(RoadsideProp)
VELBASE_JSON_FORM(Level)
VELBASE_JSON_FORM(Profile)
VELBASE_JSON_FORM(Polyline)
VELBASE_JSON_FORM(JunctionKind)
VELBASE_JSON_FORM(JunctionStyle)
VELBASE_JSON_FORM(OpeningKind)
VELBASE_JSON_FORM(Opening)
VELBASE_JSON_FORM(InteriorWall)
VELBASE_JSON_FORM(OuterOpening)
VELBASE_JSON_FORM(StairShape)
VELBASE_JSON_FORM(Stair)
VELBASE_JSON_FORM(ColumnShape)
VELBASE_JSON_FORM(Column)
VELBASE_JSON_FORM(FurnitureKind)
VELBASE_JSON_FORM(Furniture)
VELBASE_JSON_FORM(FloorFinish)
VELBASE_JSON_FORM(WallStyle)
VELBASE_JSON_FORM(WallLook)
VELBASE_JSON_FORM(RoomInfo)
VELBASE_JSON_FORM(BuildingStyle)
VELBASE_JSON_FORM(BuildingMaterials)
VELBASE_JSON_FORM(RoofShape)
VELBASE_JSON_FORM(Roof)
VELBASE_JSON_FORM(FloorPlan)
VELBASE_JSON_FORM(Building)
VELBASE_JSON_FORM(GroundKind)
VELBASE_JSON_FORM(GroundIssue)
VELBASE_JSON_FORM(Ground)
VELBASE_JSON_FORM(WaterShape)
VELBASE_JSON_FORM(Water)
VELBASE_JSON_FORM(SceneryKind)
VELBASE_JSON_FORM(Scenery)
VELBASE_JSON_FORM(TerrainStyle)
VELBASE_JSON_FORM(ChunkRepr)
VELBASE_JSON_FORM(Terrain)
VELBASE_JSON_FORM(TextureRef)
VELBASE_JSON_FORM(MaterialDef)
VELBASE_JSON_FORM(MapDoc)
VELBASE_JSON_FORM(LibraryEntry)

#undef VELBASE_JSON_FORM

} // namespace velbase
