// libFuzzer target: the whole scene build and its export. The input bytes decode into a small
// valid map (roads on a coarse lattice so that they meet, junction styles, bridges and tunnels,
// buildings with floors, stairs and furniture, grounds, lakes, rivers, terrain); the scene is
// built on one thread and on two, and exported as GLB.
// - every vertex is finite and every index lies inside its mesh;
// - the build on one thread equals the build on two;
// - the GLB is well formed: its chunk lengths add up and every accessor lies inside its view;
// - the map written and read back is the same map.
//
// [SECTION] Decoding
// [SECTION] Checks
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fuzz/check.h"
#include "velbase/document/json.h"
#include "velbase/document/mapfile.h"
#include "velbase/document/terrain.h"
#include "velbase/document/validate.h"
#include "velbase/scene/build.h"
#include "velbase/scene/gltf.h"

using namespace velbase;

namespace {

// Small maps only, on a 72 m lattice: each input builds in a few milliseconds.
constexpr std::size_t kMaxRoads = 3;
// The limits are used as a modulus of limit + 1, so a count runs from 0 up to the limit itself:
// with 2, a byte of 5 gives 5 % 3 = 2.
constexpr std::size_t kMaxBuildings = 2;
constexpr std::size_t kMaxGrounds = 2;
constexpr std::size_t kMaxWaters = 2;
constexpr double kLattice = 24;
constexpr int kLatticeSide = 4;
constexpr int kTerrainOneIn = 8;
constexpr double kDabAt = 32; // the middle of the first 64 m chunk, so a dab raises only it

// [SECTION] Decoding

struct Bytes {
    const std::uint8_t *p;
    std::size_t n;
    std::size_t i = 0;

    bool done() const { return i >= n; }
    // Past the end this reads 0 and leaves i alone, so a decoder can finish an object it has begun
    // on a short input. Loops that should stop there ask done() themselves.
    std::uint8_t u8() { return i < n ? p[i++] : 0; }
};

// One byte picks one of 16 points: the low two bits give the column, the next two the row. A byte
// of 13 gives column 1 and row 3, so (24, 72); 29 gives the same point, as the upper bits drop
// out.
Vec2 lattice_point(Bytes &in) {
    std::uint8_t b = in.u8();
    return {(b % kLatticeSide) * kLattice, ((b / kLatticeSide) % kLatticeSide) * kLattice};
}

// The same byte picks the kind and the size. 11 % 5 = 1 makes a bridge of 4 + 11 % 3 = 6, and 7 %
// 5 = 2 a tunnel of 6 + 7 % 4 = 9. Remainders 0, 3 and 4 stay on the ground, so bridges run from 4
// to 6 and tunnels from 6 to 9.
Level level_of(std::uint8_t b) {
    switch (b % 5) {
    case 1:
        return level::Bridge{4.0 + b % 3};
    case 2:
        return level::Tunnel{6.0 + b % 4};
    default:
        return level::Ground{};
    }
}

// The order of the reads is the input format: count, points, flags, then two more bytes if the top
// flag is set. Changing it gives saved inputs another meaning.
Polyline road_of(Bytes &in, std::uint64_t id) {
    Polyline road;
    road.id = id;
    std::size_t count = 2 + in.u8() % 2;
    for (std::size_t k = 0; k < count; ++k)
        road.points.push_back(lattice_point(in));
    std::uint8_t flags = in.u8();
    // A road of two points stays open whatever the flag says; closing needs a third point.
    road.closed = count > 2 && (flags & 1);
    road.ramps = flags & 2;
    // The shift keeps all six upper bits, so the flags for footpath, rail, lamp and override also
    // move the join: flags of 16 give 4 % 3 = 1. The remainder keeps the cast within 0 to 2.
    road.join = static_cast<Join>((flags >> 2) % 3);
    road.profile.strips = {{StripKind::LaneForward, 3.5, 0, {}},
                           {StripKind::LaneBackward, 3.5, 0, {}}};
    if (flags & 16)
        road.profile.strips.push_back({StripKind::Footpath, 2, 0.15, {}});
    if (flags & 32)
        road.profile.edges = {{Side::Left, EdgeKind::Rail, 1, 0.2, {}}};
    if (flags & 64)
        road.profile.props = {{Side::Right, PropKind::Lamp, 20, 0.5}};
    // Runs last because the override copies the finished profile, with its footpath, edges and
    // props, and changes the level alone. The level byte is read before the segment byte.
    if (flags & 128) {
        // Needs the points and the closed flag already set, as the segment count follows from
        // them. There is one slot for each segment, and the remainder below picks one of them.
        road.overrides.resize(segment_count(road));
        Profile sunk = road.profile;
        sunk.level = level_of(in.u8());
        road.overrides[in.u8() % road.overrides.size()] = sunk;
    }
    return road;
}

Building building_of(Bytes &in, std::uint64_t id) {
    Building b;
    b.id = id;
    Vec2 at = lattice_point(in);
    // Both sides run from 6 to 11. The smallest footprint still has room for the stairs, which
    // start 2 m in from the corner, and for the furniture in the middle.
    double w = 6 + in.u8() % 6, d = 6 + in.u8() % 6;
    b.points = {{at.x + 2, at.y + 2},
                {at.x + 2 + w, at.y + 2},
                {at.x + 2 + w, at.y + 2 + d},
                {at.x + 2, at.y + 2 + d}};
    b.stories = 1 + in.u8() % 2;
    b.roof.shape = static_cast<RoofShape>(in.u8() % 3);
    // One floor for each story, and stories is at least 1, so floors[0] and floors.back() below
    // exist. In a building of one story they are the same floor, which can then hold both stairs
    // and furniture.
    b.floors.resize(b.stories);
    std::uint8_t items = in.u8();
    if (items & 1)
        b.floors[0].stairs = {{{at.x + 4, at.y + 4}, 0, 1.2, StairShape::Straight, false}};
    if (items & 2) {
        Furniture f;
        f.kind = static_cast<FurnitureKind>(in.u8() % 11);
        f.at = {at.x + 2 + w / 2, at.y + 2 + d / 2};
        f.width = 1;
        f.depth = 0.8;
        b.floors.back().furniture = {f};
    }
    return b;
}

// A square of 24 or 48 m from a lattice point, so its corners fall on the lattice lines that the
// roads use and its edges can run along them.
Ground ground_of(Bytes &in, std::uint64_t id) {
    Ground g;
    g.id = id;
    g.kind = static_cast<GroundKind>(in.u8() % 5);
    g.attached = in.u8() & 1;
    Vec2 a = lattice_point(in);
    double s = kLattice * (1 + in.u8() % 2);
    g.area = {{{{a.x, a.y}, {a.x + s, a.y}, {a.x + s, a.y + s}, {a.x, a.y + s}}}};
    return g;
}

Water water_of(Bytes &in, std::uint64_t id) {
    Water w;
    w.id = id;
    Vec2 a = lattice_point(in);
    if (in.u8() & 1) {
        Vec2 b = lattice_point(in);
        // The width runs from 4 to 11. The two values of -0.5 match the water level set below.
        w.shape = water_shape::River{{a, b}, 4.0 + in.u8() % 8, {-0.5, -0.5}};
    } else {
        // The side runs from 8 to 19, less than one lattice step, so a lake does not reach the
        // next lattice point along either axis.
        double s = 8 + in.u8() % 12;
        w.shape = water_shape::Lake{{a, {a.x + s, a.y}, {a.x + s, a.y + s}, {a.x, a.y + s}}};
    }
    w.level = -0.5;
    w.depth = 1.5;
    return w;
}

// Roads, buildings, grounds and waters share one id counter, so no two objects get the same id.
// The junctions come straight after the roads because they are placed on road points.
MapDoc map_of(Bytes &in) {
    MapDoc doc = empty_map_document();
    std::uint64_t id = 1;
    std::size_t roads = in.u8() % (kMaxRoads + 1);
    // A count asks for at most that many: the loop also stops once the bytes run out, so a short
    // input does not fill the map with objects made of zeros.
    for (std::size_t k = 0; k < roads && !in.done(); ++k)
        doc.polylines.push_back(road_of(in, id++));
    // One bit for each road, lowest first: with 5, the first and third roads get a junction style
    // and the second none. A road without one reads no further bytes.
    std::uint8_t styles = in.u8();
    for (const Polyline &road : doc.polylines) {
        const bool styled = styles & 1;
        styles >>= 1;
        if (!styled)
            continue;
        // Taking a vertex of the road puts the junction exactly on a road point, whether or not
        // another road meets there.
        const Vec2 at = road.points[in.u8() % road.points.size()];
        if (in.u8() & 1)
            doc.junctions.push_back({at, junction::Roundabout{6, 6, 0.3}});
        else
            doc.junctions.push_back({at, junction::Merge{}});
    }
    std::size_t buildings = in.u8() % (kMaxBuildings + 1);
    for (std::size_t k = 0; k < buildings && !in.done(); ++k)
        doc.buildings.push_back(building_of(in, id++));
    std::size_t grounds = in.u8() % (kMaxGrounds + 1);
    for (std::size_t k = 0; k < grounds && !in.done(); ++k)
        doc.grounds.push_back(ground_of(in, id++));
    std::size_t waters = in.u8() % (kMaxWaters + 1);
    for (std::size_t k = 0; k < waters && !in.done(); ++k)
        doc.waters.push_back(water_of(in, id++));
    // rarely a terrain dab, small and inside one chunk: on terrain every surface is cut along
    // the 2 m grid, which costs the sanitized build far more than all the rest; a run-out input
    // reads zeros and so gets none
    if (in.u8() % kTerrainOneIn == kTerrainOneIn - 1 && !in.done()) {
        // Both calls below share this record of the stroke: the brush is handed it while raising
        // or lowering, and the close needs the same one afterwards.
        StrokeStartHeights start;
        const auto mode = static_cast<BrushMode>(in.u8() % 2);
        // The radius runs from 3 to 6, so the dab covers at most 26 to 38 on either axis, well
        // inside the chunk from 0 to 64.
        const double radius = 3 + in.u8() % 4;
        apply_terrain_brush(doc.terrain, mode, kDabAt, kDabAt, radius, 0.5, 0, start);
        close_terrain_stroke(doc.terrain, start); // prunes the chunks it left flat
    }
    // The counter was stepped after each use, so it now lies one above the last id given out; a
    // map with no objects keeps 1.
    doc.next_id = id;
    return doc;
}

// [SECTION] Checks

void check_buckets(const std::vector<geom::MeshBucket> &buckets, const char *list) {
    // The failure names the list and not the bucket. An empty mesh passes, since it has no vertex,
    // normal or index to test.
    for (const geom::MeshBucket &b : buckets) {
        const geom::MeshPart &m = b.mesh;
        for (const geom::Vec3f &p : m.positions)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                fuzz::violated("a vertex is not finite", list);
        for (const geom::Vec3f &n : m.normals)
            if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
                fuzz::violated("a normal is not finite", list);
        // An index equal to the vertex count is already outside: with 4 positions, 3 is the last
        // one allowed.
        for (std::uint32_t i : m.indices)
            if (i >= m.positions.size())
                fuzz::violated("an index lies outside its mesh", list);
        if (m.indices.size() % 3 != 0)
            fuzz::violated("an index count is not a multiple of three", list);
    }
}

void check_scene(const geom::SceneBuild &s) {
    check_buckets(s.buckets, "buckets");
    check_buckets(s.marking_buckets, "markings");
    check_buckets(s.terrain_buckets, "terrain");
    check_buckets(s.terrain_export_buckets, "export terrain");
    check_buckets(s.building_buckets, "buildings");
    check_buckets(s.prop_buckets, "props");
}

// The caller must have made sure that four bytes exist at this place. Copying them avoids an
// unaligned read, as the place need not suit a 32-bit pointer.
std::uint32_t u32_at(const std::vector<std::uint8_t> &b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4); // the file is little-endian, as the machine
    return v;
}

// An absent member gives the fallback, so the caller decides what absence means. One that is
// present but negative, fractional or not a number fails.
std::uint64_t uint_member(const json::Value &v, const char *key, std::uint64_t fallback) {
    const json::Value *m = v.find(key);
    if (!m)
        return fallback;
    if (m->kind() != json::Kind::UInt)
        fuzz::violated("a GLB member is not a whole number", key);
    return m->as_uint();
}

// Bytes in one component. A missing componentType arrives as 0 and ends in the failure at the
// bottom, which must not return, as there is no value to give back.
std::uint64_t component_bytes(std::uint64_t type) {
    switch (type) {
    case 5120: // signed and unsigned bytes
    case 5121:
        return 1;
    case 5122: // shorts
    case 5123:
        return 2;
    case 5125: // unsigned int and float
    case 5126:
        return 4;
    }
    fuzz::violated("an accessor has an unknown component type", fmt::format("{}", type));
}

std::uint64_t component_count(const std::string &type) {
    if (type == "SCALAR")
        return 1;
    if (type == "VEC2")
        return 2;
    if (type == "VEC3")
        return 3;
    if (type == "VEC4")
        return 4;
    if (type == "MAT4")
        return 16;
    fuzz::violated("an accessor has an unknown type", type);
}

// Works from the outside in: header, chunk sizes, JSON, buffer views, accessors. Each stage trusts
// the sizes proved by the one before, so the order matters.
void check_glb(const std::vector<std::uint8_t> &glb) {
    constexpr std::uint32_t kMagic = 0x46546C67, kJson = 0x4E4F534A, kBin = 0x004E4942;
    // 20 bytes hold the 12-byte file header and the 8-byte header of the first chunk, so this size
    // test must come before the fixed reads at 0 to 16.
    if (glb.size() < 20 || u32_at(glb, 0) != kMagic || u32_at(glb, 4) != 2)
        fuzz::violated("a GLB has no header of version 2");
    if (u32_at(glb, 8) != glb.size())
        fuzz::violated("a GLB's length is not its size");
    std::uint64_t json_length = u32_at(glb, 12);
    if (u32_at(glb, 16) != kJson || json_length % 4 != 0 || 20 + json_length > glb.size())
        fuzz::violated("a GLB's JSON chunk does not fit");
    // With a JSON chunk of 100 bytes the next chunk starts at 120, its type stands at 124 and its
    // data at 128, and the file must end at 128 plus the binary length. Without that chunk
    // bin_length stays 0, and a view with any length fails below.
    std::uint64_t bin_at = 20 + json_length, bin_length = 0;
    if (bin_at < glb.size()) {
        if (bin_at + 8 > glb.size() || u32_at(glb, bin_at + 4) != kBin)
            fuzz::violated("a GLB's second chunk is not its binary one");
        bin_length = u32_at(glb, bin_at);
        if (bin_length % 4 != 0 || bin_at + 8 + bin_length != glb.size())
            fuzz::violated("a GLB's binary chunk does not end the file");
    }
    std::string text(glb.begin() + 20, glb.begin() + static_cast<std::ptrdiff_t>(bin_at));
    auto tree = json::parse(text, json::RepeatedKeys::Refuse);
    if (!tree)
        fuzz::violated("a GLB's JSON does not parse", tree.error());
    // Filled in the order of bufferViews, as accessors name a view by its index. It stays empty
    // when there are no views, and then any accessor fails.
    std::vector<std::uint64_t> view_lengths;
    if (const json::Value *views = tree->find("bufferViews"))
        for (const json::Value &v : views->as_array()) {
            std::uint64_t off = uint_member(v, "byteOffset", 0);
            std::uint64_t len = uint_member(v, "byteLength", 0);
            if (off + len > bin_length)
                fuzz::violated("a buffer view runs past the binary chunk");
            view_lengths.push_back(len);
        }
    if (const json::Value *accessors = tree->find("accessors"))
        for (const json::Value &a : accessors->as_array()) {
            // UINT64_MAX stands for a missing bufferView and is larger than any index, so the
            // range test below catches both cases.
            std::uint64_t view = uint_member(a, "bufferView", UINT64_MAX);
            if (view >= view_lengths.size())
                fuzz::violated("an accessor names no buffer view");
            const json::Value *type = a.find("type");
            if (!type || !type->is_string())
                fuzz::violated("an accessor has no type");
            std::uint64_t size = component_bytes(uint_member(a, "componentType", 0)) *
                                 component_count(type->as_string());
            // The end is measured from the start of the view, for elements packed without gaps: 10
            // VEC3 floats at offset 24 take 10 * 12 bytes and end at 144, which a view of 144
            // bytes just holds.
            std::uint64_t end = uint_member(a, "byteOffset", 0) + uint_member(a, "count", 0) * size;
            if (end > view_lengths[view])
                fuzz::violated("an accessor runs past its buffer view");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bytes in{data, size};
    const MapDoc doc = map_of(in);
    // The decoder should make valid maps only, so a refusal here counts as a failure, unlike in a
    // target that reads raw text. It runs first, so the build sees accepted maps.
    if (auto problem = validate_map_document(doc))
        fuzz::violated("the decoder made a map the loader refuses", *problem);
    auto back = read_map_document(write_map_document(doc));
    if (!back)
        fuzz::violated("a written map does not read back", load_error_text(back.error()));
    if (!(*back == doc))
        fuzz::violated("a map read back is not the map written");

    // Only this build goes through check_scene and the export; the second is held equal to it, so
    // the same checks on it would add nothing.
    const geom::SceneBuild one = geom::build_scene(doc, std::nullopt, {1, nullptr});
    check_scene(one);
    const geom::SceneBuild two = geom::build_scene(doc, std::nullopt, {2, nullptr});
    if (!(one == two))
        fuzz::violated("the build on two threads differs from the build on one");

    // The lookup answers every name with an empty set of images, so the export needs no texture
    // files.
    auto glb = scene_glb(doc, one, [](std::string_view) { return TextureSetImages{}; });
    if (!glb)
        fuzz::violated("a small map does not export", glb.error());
    // A success may still hold no GLB, so the inner value is tested before its bytes are checked.
    if (*glb)
        check_glb(**glb);
    return 0;
}
