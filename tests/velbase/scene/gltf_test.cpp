// The GLB export: the container layout, the views and accessors of a bucket, the material
// objects and their textures, the meshes a viewer would refuse, and the 4 GiB limit.
#include "velbase/scene/gltf.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/velbase/scene_maps.h"
#include "tests/velbase/tiny_images.h"
#include "velbase/document/json.h"
#include "velbase/document/materials.h"

namespace velbase {
namespace {

using geom::MeshBucket;
using geom::MeshPart;
using geom::SceneBuild;
using geom::SurfaceKind;
using geom::Vec3f;
using Bytes = std::vector<std::uint8_t>;

// memcpy lets the offset be unaligned. It copies bytes in the machine's own order, so the value
// matches the file's little-endian words only on a little-endian machine. Nothing checks the
// range: the caller must know that four bytes follow `at`.
std::uint32_t u32_at(const Bytes &b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A file taken apart again, with its layout checked on the way.
struct Glb {
    // Stays a default value when the JSON text does not parse, so later lookups find nothing in
    // it.
    json::Value doc;
    // Kept as written, with its padding blanks, so that tests can search the raw text as well as
    // the parsed tree.
    std::string json_text;
    // The data of the binary chunk without its 8-byte header. The `byteOffset` of a view counts
    // from the start of this vector.
    Bytes bin;
};

// The checks are EXPECT and not ASSERT because ASSERT needs a function that returns void. A failed
// check is therefore reported and reading goes on with the same offsets: header at 0, JSON chunk
// header at 12, its data at 20, binary chunk header at 20 + j, its data at 28 + j.
Glb read_glb(const Bytes &file) {
    Glb g;
    // A 12-byte file header and two 8-byte chunk headers make 28 bytes before any content.
    EXPECT_GE(file.size(), 28u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "glTF");
    EXPECT_EQ(u32_at(file, 4), 2u);
    EXPECT_EQ(u32_at(file, 8), file.size());
    // The length stored for the JSON chunk includes its padding. This is why the next chunk starts
    // at exactly 20 + j with no rounding here.
    const std::uint32_t j = u32_at(file, 12);
    EXPECT_EQ(j % 4, 0u);
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "JSON");
    g.json_text.assign(file.begin() + 20, file.begin() + 20 + j);
    // The JSON chunk is padded with blanks. Less than one word of padding may follow the closing
    // brace, so at most three.
    const std::size_t close = g.json_text.find_last_not_of(' ');
    EXPECT_EQ(g.json_text[close], '}');
    EXPECT_LE(g.json_text.size() - close - 1, 3u);
    const std::uint32_t b = u32_at(file, 20 + j);
    EXPECT_EQ(b % 4, 0u);
    // The type is three letters and a zero byte. memcmp with an explicit length compares that zero
    // too, where a string made from the literal would end before it.
    EXPECT_EQ(std::memcmp(file.data() + 24 + j, "BIN\0", 4), 0);
    // The two chunks must account for the whole file: no third chunk and no bytes left over at the
    // end.
    EXPECT_EQ(28u + j + b, file.size());
    g.bin.assign(file.begin() + 28 + j, file.end());
    Result<json::Value> parsed = json::parse(g.json_text);
    EXPECT_TRUE(parsed.ok());
    if (parsed)
        g.doc = *parsed;
    return g;
}

// A missing key gives an empty array, so a loop over, say, "images" of an untextured file runs
// zero times. The static array lets a reference be returned in that case too. Otherwise the
// reference points into `g`, which must outlive it.
const json::Array &list(const Glb &g, const char *key) {
    static const json::Array none;
    const json::Value *v = g.doc.find(key);
    return v ? v->as_array() : none;
}

// For keys that must be there: the result of find is dereferenced without a check.
std::uint64_t field(const json::Value &o, const char *key) {
    return o.find(key)->as_uint();
}

// Reads the whole view behind an accessor and takes the element count from the view's length, not
// from the accessor's "count". This relies on each accessor having a tightly packed view of its
// own. A 36-byte view gives 9 values as float and 3 as Vec3f.
template <class T> std::vector<T> accessor_data(const Glb &g, std::size_t accessor) {
    const json::Value &a = list(g, "accessors")[accessor];
    const json::Value &view = list(g, "bufferViews")[field(a, "bufferView")];
    std::vector<T> out(view.find("byteLength")->as_uint() / sizeof(T));
    std::memcpy(out.data(), g.bin.data() + field(view, "byteOffset"), out.size() * sizeof(T));
    return out;
}

double number(const json::Value &v) {
    return v.kind() == json::Kind::Float ? v.as_float() : double(v.as_uint());
}

// What a viewer checks: triangles in every primitive, finite bounds that match the data, unit
// normals, indices within the vertices.
void expect_sound(const Glb &g) {
    for (const json::Value &mesh : list(g, "meshes")) {
        // Only the first primitive is looked at, as the export writes one per mesh in the files
        // tested here.
        const json::Value &prim = mesh.find("primitives")->as_array()[0];
        const json::Value &attrs = *prim.find("attributes");
        const std::size_t pos = field(attrs, "POSITION"), nor = field(attrs, "NORMAL");
        const std::vector<float> p = accessor_data<float>(g, pos), n = accessor_data<float>(g, nor);
        const std::vector<std::uint32_t> idx =
            accessor_data<std::uint32_t>(g, field(prim, "indices"));
        // The ASSERTs leave only this function, not the test that called it. Their order matters:
        // a non-empty index list whose entries all lie below the vertex count proves that there is
        // at least one vertex, which the bounds loop needs when it reads p[axis].
        ASSERT_FALSE(idx.empty());
        ASSERT_EQ(idx.size() % 3, 0u);
        ASSERT_EQ(p.size(), n.size());
        // `p` holds single floats, three to a vertex, so the vertex count is p.size() / 3.
        for (std::uint32_t i : idx)
            ASSERT_LT(i, p.size() / 3);
        // Covers the accessors of the whole file and not just this mesh's, so an empty one is
        // caught wherever it was written.
        for (const json::Value &a : list(g, "accessors"))
            ASSERT_GT(field(a, "count"), 0u);
        const json::Value &acc = list(g, "accessors")[pos];
        for (int axis = 0; axis < 3; ++axis) {
            // Starting from the first vertex and not from zero keeps the bounds right for a mesh
            // that lies wholly on one side of the origin.
            float lo = p[axis], hi = p[axis];
            for (std::size_t v = axis; v < p.size(); v += 3) {
                ASSERT_TRUE(std::isfinite(p[v]));
                lo = std::min(lo, p[v]);
                hi = std::max(hi, p[v]);
            }
            // Exact comparison is right here: a float widens to double without loss, and the JSON
            // number must read back as that same double.
            EXPECT_EQ(number(acc.find("min")->as_array()[axis]), lo);
            EXPECT_EQ(number(acc.find("max")->as_array()[axis]), hi);
        }
        for (std::size_t v = 0; v < n.size(); v += 3)
            ASSERT_NEAR(std::hypot(n[v], n[v + 1], n[v + 2]), 1, 1e-5);
    }
}

// One triangle in the plane y = 0 with its normal up: x runs from 0 to 10 and z from -6 to 0, the
// bounds the layout test expects. Without a material the bucket gets the look of its kind.
MeshBucket triangle_bucket(SurfaceKind kind, double height,
                           std::optional<MaterialId> material = {}) {
    MeshBucket b;
    b.kind = kind;
    b.height = height;
    b.material = material;
    geom::push_triangle(b.mesh, {0, 0, 0}, {10, 0, 0}, {0, 0, -6}, {0, 1, 0});
    return b;
}

// Fills only the main bucket list and leaves the scene's other lists empty, so meshes come out in
// the order of the buckets given, less those left out.
SceneBuild scene_of(std::vector<MeshBucket> buckets) {
    SceneBuild s;
    s.buckets = std::move(buckets);
    return s;
}

// A loader that finds no image for any set, which makes textured materials come out flat.
TextureSetImages no_images(std::string_view) {
    return {};
}

// Two layers are unwrapped: the Result says whether the export failed, the optional inside it
// whether there was anything to write. Here both must hold. If one does not, the failure is
// recorded and an empty Glb returned, so the caller runs on.
Glb export_scene(const SceneBuild &s, const TextureSetLoader &loader = no_images,
                 const MapDoc &doc = empty_map_document()) {
    Result<std::optional<Bytes>> r = scene_glb(doc, s, loader);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.ok() && r->has_value());
    return r.ok() && r->has_value() ? read_glb(**r) : Glb{};
}

// Writes a value on one line without blanks, so a test can compare a whole object with a literal.
// The keys in those literals are in alphabetical order, as the file has them.
std::string compact(const json::Value &v) {
    std::string out;
    json::Writer(out, false).value(v);
    return out;
}

// The numbers follow from three vertices: positions and normals take 3 x 12 = 36 bytes each and
// three 32-bit indices take 12, so the views start at 0, 36 and 72 and the buffer is 84 bytes
// long.
TEST(GlbLayout, OneUntexturedBucket) {
    const Glb g = export_scene(scene_of({triangle_bucket(SurfaceKind::Road, 0)}));
    std::vector<std::string> keys;
    for (const json::Member &m : g.doc.as_object())
        keys.push_back(m.key);
    // No "images", "samplers" or "textures": an untextured file must leave these keys out
    // altogether, not write them as empty arrays.
    EXPECT_EQ(keys, (std::vector<std::string>{"accessors", "asset", "bufferViews", "buffers",
                                              "materials", "meshes", "nodes", "scene", "scenes"}));
    EXPECT_EQ(compact(g.doc.find("bufferViews")->as_array()[0]),
              R"({"buffer":0,"byteLength":36,"byteOffset":0,"target":34962})");
    EXPECT_EQ(compact(*g.doc.find("bufferViews")),
              R"([{"buffer":0,"byteLength":36,"byteOffset":0,"target":34962},)"
              R"({"buffer":0,"byteLength":36,"byteOffset":36,"target":34962},)"
              R"({"buffer":0,"byteLength":12,"byteOffset":72,"target":34963}])");
    // Only the positions carry "min" and "max". They are the triangle's own extent: 10 along x, 0
    // along y, -6 to 0 along z.
    EXPECT_EQ(compact(*g.doc.find("accessors")),
              R"([{"bufferView":0,"componentType":5126,"count":3,"max":[10.0,0.0,0.0],)"
              R"("min":[0.0,0.0,-6.0],"type":"VEC3"},)"
              R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},)"
              R"({"bufferView":2,"componentType":5125,"count":3,"type":"SCALAR"}])");
    // The raw strings need the delimiter j because the mesh name ends in a bracket followed by a
    // quote, which would close a plain raw string.
    EXPECT_EQ(compact(*g.doc.find("meshes")),
              R"j([{"name":"road (height 0.00 m)","primitives":[{"attributes":{"NORMAL":1,)j"
              R"j("POSITION":0},"indices":2,"material":0,"mode":4}]}])j");
    EXPECT_EQ(compact(*g.doc.find("nodes")), R"j([{"mesh":0,"name":"road (height 0.00 m)"}])j");
    // The map format's version number is part of the file, so a new format version changes this
    // text.
    EXPECT_EQ(compact(*g.doc.find("scenes")),
              R"([{"extras":{"mapFormatVersion":11,"source":"velmark","units":"metres"},)"
              R"("name":"map","nodes":[0]}])");
    EXPECT_EQ(compact(*g.doc.find("buffers")), R"([{"byteLength":84}])");
    EXPECT_EQ(compact(*g.doc.find("asset")), R"({"generator":"velmark","version":"2.0"})");
    EXPECT_EQ(list(g, "materials").size(), 1u);
    EXPECT_EQ(g.bin.size(), 84u);
    expect_sound(g);
}

TEST(GlbLayout, BucketNamesCarryTwoDecimals) {
    struct Case {
        SurfaceKind kind;
        double height;
        const char *name;
    };
    // 6.005 has no exact binary form and is stored slightly below the half, so it is written as
    // 6.00 and not 6.01. 12.346 rounds up to 12.35.
    const Case cases[] = {{SurfaceKind::Road, 0, "road (height 0.00 m)"},
                          {SurfaceKind::Grass, 0.08, "grass (height 0.08 m)"},
                          {SurfaceKind::Road, -2.5, "road (height -2.50 m)"},
                          {SurfaceKind::EdgeWall, 6.005, "edge wall (height 6.00 m)"},
                          {SurfaceKind::TunnelMouth, 12.346, "tunnel mouth (height 12.35 m)"}};
    std::vector<MeshBucket> buckets;
    for (const Case &c : cases)
        buckets.push_back(triangle_bucket(c.kind, c.height));
    const Glb g = export_scene(scene_of(buckets));
    // An ASSERT, because the loop below indexes "meshes" by the number of cases.
    ASSERT_EQ(list(g, "meshes").size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list(g, "meshes")[i].find("name")->as_string(), cases[i].name);
        EXPECT_EQ(list(g, "nodes")[i].find("name")->as_string(), cases[i].name);
    }
}

TEST(GlbMaterials, SurfaceLooksAndFlatMaterials) {
    // Colours are stored as floats and written as doubles, so 0.93 appears as 0.9300000071525574,
    // while 0.25, exact in binary, stays short.
    EXPECT_EQ(compact(surface_gltf_material(SurfaceKind::Paint)),
              R"({"name":"paint","pbrMetallicRoughness":{"baseColorFactor":[0.9300000071525574,)"
              R"(0.800000011920929,0.25,1.0],"metallicFactor":0.0,)"
              R"("roughnessFactor":0.8500000238418579}})");
    // The fourth colour value is 0.6, below 1, and the object carries "alphaMode". Paint, with
    // 1.0, has no such key.
    EXPECT_EQ(compact(surface_gltf_material(SurfaceKind::Water)),
              R"({"alphaMode":"BLEND","name":"water","pbrMetallicRoughness":{"baseColorFactor":)"
              R"([0.10000000149011612,0.3199999928474426,0.44999998807907104,0.6000000238418579],)"
              R"("metallicFactor":0.0,"roughnessFactor":0.07999999821186066}})");
    const MaterialDef glass = *find_builtin_material(23);
    // The flag decides whose look is written: with true the entry is the material's own and
    // carries its name, with false it is exactly the surface kind's, although the same material is
    // passed.
    EXPECT_EQ(gltf_material(SurfaceKind::Window, glass, true).find("name")->as_string(),
              "Window glass");
    EXPECT_EQ(gltf_material(SurfaceKind::Window, glass, false),
              surface_gltf_material(SurfaceKind::Window));
    struct Case {
        SurfaceKind kind;
        std::optional<MaterialId> material;
    };
    // An empty optional means that the kind has no default material. Paint and flowers are such
    // kinds.
    const Case defaults[] = {{SurfaceKind::Road, 1},      {SurfaceKind::Wall, 18},
                             {SurfaceKind::EdgeWall, 18}, {SurfaceKind::Paint, {}},
                             {SurfaceKind::Parquet, 19},  {SurfaceKind::Flowers, {}}};
    for (const Case &c : defaults)
        EXPECT_EQ(surface_default_material(c.kind), c.material);
}

TEST(GlbMaterials, EqualMaterialsAreWrittenOnce) {
    // wall and edge wall share material 18 but not its name; a chosen material is kind-blind
    const Glb g = export_scene(scene_of(
        {triangle_bucket(SurfaceKind::Wall, 0), triangle_bucket(SurfaceKind::EdgeWall, 0),
         triangle_bucket(SurfaceKind::Road, 0, 23), triangle_bucket(SurfaceKind::Footpath, 0, 23),
         triangle_bucket(SurfaceKind::Window, 0), triangle_bucket(SurfaceKind::Wall, 0, 1),
         triangle_bucket(SurfaceKind::Road, 0, 4242)}));
    std::vector<std::string> names;
    for (const json::Value &m : list(g, "materials"))
        names.push_back(m.find("name")->as_string());
    // material 1 is textured, but without images it is written flat, chosen: "Asphalt"; an id
    // found nowhere falls back to the kind's default, which is flat "road" without images
    EXPECT_EQ(names, (std::vector<std::string>{"wall", "edge wall", "Window glass", "window",
                                               "Asphalt", "road"}));
    // Bucket by bucket: wall 0, edge wall 1, road and footpath with material 23 share 2, the
    // window with its default look is 3, the wall with material 1 is 4, and the road with the
    // unknown id is 5. Entries are numbered in the order of first use.
    std::vector<std::uint64_t> used;
    for (const json::Value &m : list(g, "meshes"))
        used.push_back(field(m.find("primitives")->as_array()[0], "material"));
    EXPECT_EQ(used, (std::vector<std::uint64_t>{0, 1, 2, 2, 3, 4, 5}));
}

// A loader of complete sets that counts its calls.
struct CountingLoader {
    // Calls by set name, so a test can see both which sets were asked for and how often.
    std::map<std::string, int> calls;
    // Cleared by a test to leave that image out of every set. The flags are read at each call, so
    // they may be changed after loader() too.
    bool normal = true, rough = true;
    // The returned function holds a pointer to this object, which must stay alive and in place for
    // as long as the function may be called.
    TextureSetLoader loader() {
        return [this](std::string_view set) {
            ++calls[std::string(set)];
            TextureSetImages images;
            // The base colour is always given. It and the normal map are JPEGs while the roughness
            // map is a PNG, the types the texture test reads back.
            images.base_color = tiny_images::grey_jpeg();
            if (normal)
                images.normal = tiny_images::grey_jpeg();
            if (rough)
                images.metallic_roughness = tiny_images::rgba_png(4, 0, 200, 255, 255);
            return images;
        };
    }
};

TEST(GlbTextures, FirstTexturedBucketOfAFile) {
    CountingLoader counting;
    MeshBucket road = triangle_bucket(SurfaceKind::Road, 0);
    // The first and third corner have equal coordinates, so the triangle has no area in texture
    // space and its tangent can't be solved from these coordinates alone. Their positions differ,
    // so welding still keeps three vertices.
    road.mesh.uvs = {{10, -6}, {0, 0}, {10, -6}};
    const Glb g = export_scene(scene_of({road, triangle_bucket(SurfaceKind::Road, 0, 1),
                                         triangle_bucket(SurfaceKind::Road, 0)}),
                               counting.loader());
    // Three buckets use the set, two by default and one by choosing material 1, yet it is loaded
    // once for the whole file.
    EXPECT_EQ(counting.calls, (std::map<std::string, int>{{"asphalt031", 1}}));
    // With a roughness texture present the factor is 1.0, so the texture's values are not scaled
    // down. The partial set below shows the material's own 0.92 written instead.
    EXPECT_EQ(compact(list(g, "materials")[0]),
              R"({"name":"road","normalTexture":{"index":2},"pbrMetallicRoughness":{)"
              R"("baseColorFactor":[0.41999998688697815,0.41999998688697815,0.46000000834465027,)"
              R"(1.0],"baseColorTexture":{"index":0},"metallicFactor":0.0,)"
              R"("metallicRoughnessTexture":{"index":1},"roughnessFactor":1.0}})");
    EXPECT_EQ(list(g, "materials")[1].find("name")->as_string(), "Asphalt");
    // The third bucket reuses the first one's entry. The second differs in name only, but that is
    // enough for an entry of its own.
    ASSERT_EQ(list(g, "materials").size(), 2u);
    std::vector<std::string> types;
    for (const json::Value &img : list(g, "images"))
        types.push_back(img.find("mimeType")->as_string());
    // The order is base colour, roughness, normal. It fixes the texture indices 0, 1 and 2 in the
    // material above.
    EXPECT_EQ(types, (std::vector<std::string>{"image/jpeg", "image/png", "image/jpeg"}));
    EXPECT_EQ(compact(*g.doc.find("textures")),
              R"([{"sampler":0,"source":0},{"sampler":0,"source":1},{"sampler":0,"source":2}])");
    EXPECT_EQ(compact(*g.doc.find("samplers")),
              R"([{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":10497}])");
    // the images come before the first bucket's vertices, each once
    EXPECT_EQ(field(list(g, "bufferViews")[3], "byteOffset") % 4, 0u);
    // Three views for the images, then five for each of the three buckets: positions, normals,
    // indices, coordinates and tangents. Images have no accessors, so accessor 3 of the first
    // bucket is not view 3.
    EXPECT_EQ(list(g, "bufferViews").size(), 3u + 3 * 5);
    const json::Value &attrs =
        *list(g, "meshes")[0].find("primitives")->as_array()[0].find("attributes");
    EXPECT_EQ(compact(attrs), R"({"NORMAL":1,"POSITION":0,"TANGENT":4,"TEXCOORD_0":3})");
    // The mesh's coordinates come out divided by 4: 10 becomes 2.5 and -6 becomes -1.5.
    EXPECT_EQ(accessor_data<float>(g, 3), (std::vector<float>{2.5, -1.5, 0, 0, 2.5, -1.5}));
    const json::Value &uv = list(g, "accessors")[3];
    EXPECT_EQ(compact(*uv.find("min")), "[0.0,-1.5]");
    EXPECT_EQ(compact(*uv.find("max")), "[2.5,0.0]");
    // on a lying face u grows along +x and v along +z, which is -(n x t): handedness -1
    const std::vector<float> tangent = accessor_data<float>(g, 4);
    // With n = (0, 1, 0) and t = (1, 0, 0) the cross product n x t is (0, 0, -1). Since v must
    // grow along +z, the fourth value has to be -1.
    EXPECT_EQ(std::vector<float>(tangent.begin(), tangent.begin() + 4),
              (std::vector<float>{1, 0, 0, -1}));
    expect_sound(g);
}

TEST(GlbTextures, PartialSetsLeaveTheirTexturesOut) {
    CountingLoader counting;
    counting.normal = false;
    counting.rough = false;
    const Glb g =
        export_scene(scene_of({triangle_bucket(SurfaceKind::Road, 0)}), counting.loader());
    EXPECT_EQ(compact(list(g, "materials")[0]),
              R"({"name":"road","pbrMetallicRoughness":{"baseColorFactor":[0.41999998688697815,)"
              R"(0.41999998688697815,0.46000000834465027,1.0],"baseColorTexture":{"index":0},)"
              R"("metallicFactor":0.0,"roughnessFactor":0.9200000166893005}})");
    const json::Value &attrs =
        *list(g, "meshes")[0].find("primitives")->as_array()[0].find("attributes");
    // Tangents serve only a normal map, so without one they are not written, while the coordinates
    // stay for the base colour.
    EXPECT_EQ(compact(attrs), R"({"NORMAL":1,"POSITION":0,"TEXCOORD_0":3})");
}

TEST(GlbTextures, UnsafeNamesAndFalseImagesCountAsMissingSets) {
    struct Case {
        const char *name;
        std::string set;
        TextureSetImages images;
        // False where the name alone rules the set out: it must be refused before it reaches a
        // loader, which might build a path from it. True where the name is fine and only the
        // images can be judged.
        bool loader_asked;
    };
    const tiny_images::Bytes jpeg = tiny_images::grey_jpeg(),
                             png = tiny_images::rgba_png(2, 1, 2, 3, 4);
    tiny_images::Bytes cut = jpeg;
    // The first 20 bytes still carry the JPEG's opening bytes, so looking at those alone would not
    // be enough to refuse it.
    cut.resize(20);
    tiny_images::Bytes bad_crc = png;
    // A PNG has 8 signature bytes, then a header chunk of 4 length, 4 type and 13 data bytes. Its
    // CRC thus fills bytes 29 to 32, and flipping a bit in byte 30 spoils the CRC and leaves the
    // header's fields intact.
    bad_crc[30] ^= 1;
    const Case cases[] = {
        {"a parent folder", "../../etc", {jpeg, {}, {}}, false},
        {"a separator", "grass/wet", {jpeg, {}, {}}, false},
        {"a blank", "red tarmac", {jpeg, {}, {}}, false},
        {"a letter beyond ASCII", "caf\xC3\xA9", {jpeg, {}, {}}, false},
        {"no name", "", {jpeg, {}, {}}, false},
        {"a PNG where a JPEG belongs", "wet", {png, {}, {}}, true},
        {"a JPEG cut before its frame", "wet", {cut, {}, {}}, true},
        {"text claiming to be a JPEG", "wet", {tiny_images::Bytes{'h', 'i'}, {}, {}}, true},
        {"a normal map that is a PNG", "wet", {jpeg, png, {}}, true},
        {"a roughness map that is a JPEG", "wet", {jpeg, {}, jpeg}, true},
        {"a PNG header whose CRC is wrong", "wet", {jpeg, {}, bad_crc}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case, whose one added material, 1000, names the set under test. The
        // grass bucket chooses it by that id.
        MapDoc doc = empty_map_document();
        doc.materials = {
            {1000, "Wet", "Ground", {0.2f, 0.3f, 0.4f}, 0.5f, 0, TextureRef{c.set, 2, {1, 1, 1}}}};
        int calls = 0;
        const Glb g = export_scene(
            scene_of({triangle_bucket(SurfaceKind::Grass, 0, 1000)}),
            [&](std::string_view) {
                ++calls;
                return c.images;
            },
            doc);
        // Even a set that turns out to be unusable is loaded no more than once.
        EXPECT_EQ(calls, c.loader_asked ? 1 : 0);
        // One bad image discards the whole set: in the last three cases the base colour is a good
        // JPEG, and it is not written either. The material keeps its own colour and its roughness
        // of 0.5.
        EXPECT_EQ(g.doc.find("images"), nullptr);
        EXPECT_EQ(compact(list(g, "materials")[0]),
                  R"({"name":"Wet","pbrMetallicRoughness":{"baseColorFactor":[0.20000000298023224,)"
                  R"(0.30000001192092896,0.4000000059604645,1.0],"metallicFactor":0.0,)"
                  R"("roughnessFactor":0.5}})");
    }
    // The same two images are accepted when whole, so the refusals above come from the damage or
    // from the wrong place, not from the samples.
    EXPECT_TRUE(looks_like_jpeg(jpeg));
    EXPECT_TRUE(looks_like_png(png));
}

TEST(GlbSoundness, MeshesAViewerWouldRefuseAreMended) {
    const float nan = std::nanf("");
    // Builds two separate triangles, vertices 0 to 2 at height 0 and 3 to 5 at height 1, then lets
    // the case spoil the mesh. Damage to one vertex can cost only its own triangle: a bad
    // positions[4] leaves the first one, while bad positions 1 and 4 together leave none.
    auto with = [](auto change) {
        MeshBucket b;
        geom::push_triangle(b.mesh, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {0, 1, 0});
        geom::push_triangle(b.mesh, {0, 1, 0}, {4, 1, 0}, {0, 1, 4}, {0, 1, 0});
        change(b.mesh);
        return b;
    };
    struct Case {
        const char *name;
        MeshBucket bucket;
        std::size_t triangles; // 0: the bucket is left out
    };
    // Bad positions and indices cost a triangle, as there is no telling where it should be drawn.
    // Bad normals and coordinates are replaced and the triangle stays, hence 2 in those cases.
    const Case cases[] = {
        {"sound", with([](MeshPart &) {}), 2},
        {"no indices", with([](MeshPart &m) { m.indices.clear(); }), 0},
        {"no vertices", MeshBucket{}, 0},
        {"a position that is not a number", with([&](MeshPart &m) { m.positions[4][1] = nan; }), 1},
        {"an infinite position",
         with([](MeshPart &m) { m.positions[0][0] = std::numeric_limits<float>::infinity(); }), 1},
        {"every position lost",
         with([&](MeshPart &m) { m.positions[1][0] = m.positions[4][0] = nan; }), 0},
        {"a zero normal", with([](MeshPart &m) {
             m.normals[2] = {0, 0, 0};
         }),
         2},
        {"a long normal", with([](MeshPart &m) {
             m.normals[3] = {0, 2, 0};
         }),
         2},
        {"a normal that is not a number", with([&](MeshPart &m) {
             m.normals[5] = {nan, 1, 0};
         }),
         2},
        {"an index past the vertices", with([](MeshPart &m) { m.indices[4] = 99; }), 1},
        {"a texture coordinate that is not a number", with([&](MeshPart &m) {
             m.uvs[0] = {nan, 0};
         }),
         2},
        {"fewer normals than positions", with([](MeshPart &m) { m.normals.pop_back(); }), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // a sound bucket beside it keeps the file from being empty
        Result<std::optional<Bytes>> r =
            scene_glb(empty_map_document(),
                      scene_of({c.bucket, triangle_bucket(SurfaceKind::Road, 0)}), no_images);
        ASSERT_TRUE(r.ok() && r->has_value());
        const Glb g = read_glb(**r);
        expect_sound(g);
        ASSERT_EQ(list(g, "meshes").size(), c.triangles ? 2u : 1u);
        if (c.triangles) {
            // An untextured bucket writes positions, normals and indices in this order, so
            // accessor 2 holds the first mesh's indices, three to a triangle. When the bucket is
            // left out, accessor 2 belongs to the road beside it and says nothing about the case.
            EXPECT_EQ(field(list(g, "accessors")[2], "count"), 3 * c.triangles);
        }
        // JSON can't express NaN or infinity. The search catches a null written in the place of
        // such a number.
        EXPECT_EQ(g.json_text.find("null"), std::string::npos);
    }
    // a scene whose every bucket is left out is nothing to export
    Result<std::optional<Bytes>> none =
        scene_glb(empty_map_document(), scene_of({MeshBucket{}}), no_images);
    // Nothing to export is not an error: the Result is good and only the optional is empty.
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

TEST(GlbSoundness, FilesPastFourGibibytesAreRefused) {
    // 0xFFFFFFFC is the largest multiple of 4 that the 32-bit length field can hold, and 28 bytes
    // of it are headers.
    const std::uint64_t limit = 0xFFFFFFFCull - 28; // the longest chunk data a file can hold
    struct Case {
        // Lengths in bytes before padding.
        std::uint64_t json, binary;
        // Empty where the lengths must be refused.
        std::optional<std::uint32_t> total;
    };
    // 5 and 6 are padded to 8 each, and 28 more make 44. limit - 4 with 4 fits exactly, but with
    // 5, padded to 8, it is 4 bytes over. 2^32 would turn into 0 if cut to 32 bits, and the
    // largest 64-bit value would wrap when 3 is added to round it up, so the check must come
    // before such arithmetic.
    const Case cases[] = {
        {8, 0, 36},
        {5, 6, 44}, // both padded to 4
        {limit - 4, 4, 0xFFFFFFFCu},
        {limit - 4, 5, {}},
        {limit, 1, {}},
        {0, std::uint64_t{1} << 32, {}},
        {std::uint64_t{1} << 40, 0, {}},
        {~std::uint64_t{0}, ~std::uint64_t{0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.json << " + " << c.binary);
        Result<std::uint32_t> r = glb_length(c.json, c.binary);
        ASSERT_EQ(r.ok(), c.total.has_value());
        if (r)
            EXPECT_EQ(*r, *c.total);
        else
            EXPECT_NE(r.error().find("too large for one GLB file"), std::string::npos);
    }
}

TEST(GlbExport, NothingToExportWithoutMainPropOrBuildingBuckets) {
    MapDoc terrain_only = empty_map_document();
    scene_maps::raise_hill(terrain_only.terrain, 10, 10, 200);
    MapDoc lake = empty_map_document();
    Water w;
    // A square of 20 by 20. This one water is enough to make a file, where raised terrain without
    // anything else is not.
    w.shape = water_shape::Lake{{{0, 0}, {20, 0}, {20, 20}, {0, 20}}};
    lake.waters = {w};
    struct Case {
        const char *name;
        MapDoc doc;
        bool exports;
    };
    const Case cases[] = {{"an empty map", empty_map_document(), false},
                          {"terrain alone", terrain_only, false},
                          {"one lake", lake, true},
                          {"streets", scene_maps::roads_only(), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::optional<Bytes>> r = export_glb(c.doc, no_images);
        // A map with nothing to export must still give a good Result, so this is checked for all
        // four maps before asking whether a file came out.
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r->has_value(), c.exports);
        if (c.exports)
            expect_sound(read_glb(**r));
    }
}

TEST(GlbExport, OddDocumentsExportSoundFiles) {
    for (const auto &[name, doc] : scene_maps::odd_documents()) {
        SCOPED_TRACE(name);
        Result<std::optional<Bytes>> r = export_glb(doc, no_images);
        ASSERT_TRUE(r.ok());
        // Both outcomes are accepted, a file or nothing to export. An error is not, and a file
        // that does come out must be sound.
        if (*r) {
            const Glb g = read_glb(**r);
            expect_sound(g);
            EXPECT_EQ(g.json_text.find("null"), std::string::npos);
        }
    }
}

// A wavy sheet of n x n vertices whose triangles share their corners, so that a vertex's
// tangent is that of the last of its triangles, which may start at another vertex.
MeshBucket sheet_bucket(SurfaceKind kind, int n, float phase) {
    MeshBucket b;
    b.kind = kind;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // The height is h = sin(0.07x + phase) cos(0.05z). The phase gives each sheet
            // different waves, so data that landed in another bucket's place would show.
            const float h = std::sin(0.07f * x + phase) * std::cos(0.05f * z);
            b.mesh.positions.push_back({float(x), h, float(z)});
            // The normal of a height field is (-dh/dx, 1, -dh/dz) divided by its length. dh/dz is
            // itself negative, which is why dz has no minus sign. The 1 in the middle keeps the
            // length above zero.
            const float dx = -0.07f * std::cos(0.07f * x + phase) * std::cos(0.05f * z);
            const float dz = 0.05f * std::sin(0.07f * x + phase) * std::sin(0.05f * z);
            const float l = std::sqrt(dx * dx + 1 + dz * dz);
            b.mesh.normals.push_back({dx / l, 1 / l, dz / l});
            // The two axes have different scales, and v runs against z, so a swapped axis or a
            // lost sign would change the tangents.
            b.mesh.uvs.push_back({0.37f * x + phase, -0.41f * z});
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            // Vertices are stored row by row, so i + 1 is the neighbour along x and i + n the one
            // along z. With n = 400 the first cell gives the triangles 400, 1, 0 and 401, 1, 400.
            const std::uint32_t i = z * n + x;
            // the first corner the highest, so that a vertex's last triangle starts elsewhere
            for (std::uint32_t k : {i + n, i + 1, i, i + n + 1, i + 1, i + n})
                b.mesh.indices.push_back(k);
        }
    return b;
}

// The stored bytes of an accessor's view, for comparing bit by bit: as floats, 0 and -0 would pass
// for equal.
std::vector<std::uint8_t> view_bytes(const Glb &g, std::size_t accessor) {
    const json::Value &a = list(g, "accessors")[accessor];
    const json::Value &view = list(g, "bufferViews")[field(a, "bufferView")];
    const auto from = g.bin.begin() + field(view, "byteOffset");
    return {from, from + field(view, "byteLength")};
}

// Files of many megabytes are put together in pieces on many threads while they grow: every
// bucket must read as it does in a file of its own, and what no view covers must be zeros.
TEST(GlbExport, LargeFilesHoldWhatEachBucketWritesAlone) {
    CountingLoader textured;
    textured.rough = false; // a PNG-less set: the images' lengths are not all multiples of 4
    const std::vector<MeshBucket> buckets = {
        sheet_bucket(SurfaceKind::Road, 400, 0), // textured: coordinates and tangents made
        sheet_bucket(SurfaceKind::Paint, 260, 1), sheet_bucket(SurfaceKind::Grass, 280, 2),
        sheet_bucket(SurfaceKind::Water, 240, 3), sheet_bucket(SurfaceKind::Road, 7, 4)};
    const Glb whole = export_scene(scene_of(buckets), textured.loader());
    // Guards the test's purpose: with smaller sheets it would pass without covering large files.
    // The first sheet alone has 160,000 vertices of 48 bytes and 318,402 triangles of 12 bytes,
    // about 11.5 million bytes.
    ASSERT_GT(whole.bin.size(), std::size_t{16} << 20);
    ASSERT_EQ(list(whole, "meshes").size(), buckets.size());
    for (std::size_t k = 0; k < buckets.size(); ++k) {
        SCOPED_TRACE(k);
        // The same bucket in a file of its own, where it is mesh 0. The last bucket shares the
        // first one's material, so in the large file it is also read from behind four others.
        const Glb alone = export_scene(scene_of({buckets[k]}), textured.loader());
        auto primitive = [](const Glb &g, std::size_t mesh) {
            return list(g, "meshes")[mesh].find("primitives")->as_array()[0];
        };
        const json::Value p = primitive(whole, k), q = primitive(alone, 0);
        // Pairs of accessor numbers, the large file's first. The numbers differ between the files,
        // so attributes are matched by name and not by position.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> accessors = {
            {field(p, "indices"), field(q, "indices")}};
        // Equal counts, together with the lookup by name below, mean that neither file has an
        // attribute the other lacks.
        ASSERT_EQ(p.find("attributes")->as_object().size(),
                  q.find("attributes")->as_object().size());
        for (const json::Member &m : p.find("attributes")->as_object())
            accessors.push_back({m.value.as_uint(), field(*q.find("attributes"), m.key.c_str())});
        for (const auto &[a, b] : accessors) {
            // Copies, because the view number rightly differs between the files and is set to 0 in
            // both. What is left, such as count, type and bounds, must be the same text.
            json::Value x = list(whole, "accessors")[a], y = list(alone, "accessors")[b];
            x.set("bufferView", json::Value(std::uint64_t{0}));
            y.set("bufferView", json::Value(std::uint64_t{0}));
            EXPECT_EQ(compact(x), compact(y));
            EXPECT_TRUE(view_bytes(whole, a) == view_bytes(alone, b));
        }
    }
    // the tangents, made in pieces, are those of the whole mesh at once
    const json::Value &road =
        *list(whole, "meshes")[0].find("primitives")->as_array()[0].find("attributes");
    const std::vector<float> made = accessor_data<float>(whole, field(road, "TANGENT"));
    // The file holds the welded vertices, so the mesh must be welded first to get tangents of the
    // same number and order.
    const std::vector<std::array<float, 4>> plain = mesh_tangents(welded_mesh(buckets[0].mesh));
    ASSERT_EQ(made.size(), plain.size() * 4);
    // Bit for bit: a difference in the last digit between pieces and the whole counts as a
    // failure.
    EXPECT_EQ(std::memcmp(made.data(), plain.data(), made.size() * sizeof(float)), 0);
    // One flag for each byte of the binary chunk. The bytes left unmarked are the gaps that bring
    // a view to its alignment, for instance after an image whose length is not a multiple of 4.
    std::vector<bool> covered(whole.bin.size());
    for (const json::Value &v : list(whole, "bufferViews"))
        for (std::size_t i = 0; i < field(v, "byteLength"); ++i)
            covered[field(v, "byteOffset") + i] = true;
    std::size_t stray = 0;
    // Counts the bytes that lie in no view and are not zero.
    for (std::size_t i = 0; i < whole.bin.size(); ++i)
        stray += !covered[i] && whole.bin[i] != 0;
    EXPECT_EQ(stray, 0u);
    expect_sound(whole);
}

// One mesh read back from a file: each triangle as its three corners' positions.
using Corners = std::array<Vec3f, 3>;
// Resolves the indices to positions, so two meshes can be compared without regard to how their
// vertices are numbered. at() throws on an index past the vertices.
std::vector<Corners> file_triangles(const Glb &g, std::size_t mesh) {
    const json::Value &p = list(g, "meshes")[mesh].find("primitives")->as_array()[0];
    const std::vector<Vec3f> pos =
        accessor_data<Vec3f>(g, field(*p.find("attributes"), "POSITION"));
    const std::vector<std::uint32_t> idx = accessor_data<std::uint32_t>(g, field(p, "indices"));
    std::vector<Corners> out;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3)
        out.push_back({pos.at(idx[t]), pos.at(idx[t + 1]), pos.at(idx[t + 2])});
    return out;
}

// The triangles of a mesh with an area, as the scene built them.
std::vector<Corners> drawn_triangles(const MeshPart &m) {
    std::vector<Corners> out;
    // Written as t + 2 < size so that an empty list can't underflow, as size - 2 would, and an
    // incomplete last triangle is passed over.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        Corners c = {m.positions[m.indices[t]], m.positions[m.indices[t + 1]],
                     m.positions[m.indices[t + 2]]};
        // Two edges from the first corner, taken in double. Their cross product is zero only if
        // the corners lie on one line: (0,0,0), (1,0,0), (2,0,0) gives (1,0,0) and (2,0,0), whose
        // product is all zeros.
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = double(c[1][k]) - c[0][k];
            v[k] = double(c[2][k]) - c[0][k];
        }
        // Tested against exactly zero with no tolerance, so a very thin triangle still counts as
        // drawn.
        if (u[1] * v[2] - u[2] * v[1] != 0 || u[2] * v[0] - u[0] * v[2] != 0 ||
            u[0] * v[1] - u[1] * v[0] != 0)
            out.push_back(c);
    }
    return out;
}

// Vertices equal in position, normal and coordinates are written once; a vertex that only
// shares its position keeps its own; flat and unused ones are left out.
TEST(GlbWeld, EqualVerticesOnceFlatTrianglesAndUnusedVerticesOut) {
    MeshBucket b;
    b.kind = SurfaceKind::Grass;
    const Vec3f up{0, 1, 0}, east{1, 0, 0};
    // Appends one vertex to all three arrays and returns its index. The loops below call it inside
    // braces, where calls run from left to right, so the vertices are stored in the order they are
    // listed.
    auto vertex = [&](Vec3f p, Vec3f n) {
        b.mesh.positions.push_back(p);
        b.mesh.normals.push_back(n);
        b.mesh.uvs.push_back({p[0], p[2]});
        return std::uint32_t(b.mesh.positions.size() - 1);
    };
    // two triangles of a quad, each with corners of its own
    for (std::uint32_t i : {vertex({0, 0, 0}, up), vertex({1, 0, 0}, up), vertex({1, 0, 1}, up),
                            vertex({0, 0, 0}, up), vertex({1, 0, 1}, up), vertex({0, 0, 1}, up)})
        b.mesh.indices.push_back(i);
    // a flat triangle along the x axis and a vertex nothing uses
    for (std::uint32_t i : {vertex({0, 0, 0}, up), vertex({1, 0, 0}, up), vertex({2, 0, 0}, up)})
        b.mesh.indices.push_back(i);
    vertex({5, 5, 5}, up);
    // a corner at (1, 0, 0) with another normal
    for (std::uint32_t i :
         {vertex({1, 0, 0}, east), vertex({2, 0, 1}, east), vertex({1, 0, 1}, up)})
        b.mesh.indices.push_back(i);

    const Glb g = export_scene(scene_of({b}));
    const json::Value &p = list(g, "meshes")[0].find("primitives")->as_array()[0];
    // Of 13 vertices 6 remain: the quad's four corners, and (1,0,0) and (2,0,1) with the normal
    // `east`. The last triangle's (1,0,1) is the quad's own corner again. (2,0,0) is used by the
    // flat triangle alone and goes with it.
    EXPECT_EQ(field(list(g, "accessors")[field(*p.find("attributes"), "POSITION")], "count"), 6u);
    std::vector<Corners> want = drawn_triangles(b.mesh);
    ASSERT_EQ(want.size(), 3u);
    // Not just the same set: triangles keep their order, and corners their order within each,
    // which also keeps the side they face.
    EXPECT_EQ(file_triangles(g, 0), want);
    expect_sound(g);
}

// A large mesh is welded on several threads: on any count to the very mesh of one thread, which
// writes each vertex once and keeps every triangle with an area, corner by corner.
TEST(GlbWeld, LargeMeshesWeldAlikeOnAnyThreadCount) {
    // a terrace of quads, each triangle with corners of its own: every third row tilted, so
    // that its corners share positions but not normals with the rows beside it, a flat
    // triangle now and then and a vertex no triangle uses
    MeshPart m;
    const Vec3f up{0, 1, 0}, tilted{0, 0.6f, 0.8f};
    constexpr int side = 120; // 86,400 corners: past the size welded on one thread
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const float x = float(col), z = float(row);
            // Rows 0, 3, 6 up to 117 are tilted, 40 of 120.
            const Vec3f n = row % 3 == 0 ? tilted : up;
            geom::push_triangle(m, {x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, n);
            geom::push_triangle(m, {x, 0, z}, {x + 1, 0, z + 1}, {x + 1, 0, z}, n);
            // The middle corner at x + 0.5 occurs nowhere else, so a flat triangle that survived
            // would also raise the vertex count below.
            if ((row * side + col) % 97 == 0)
                geom::push_triangle(m, {x, 0, z}, {x + 0.5f, 0, z}, {x + 1, 0, z}, n);
        }
    // All three arrays grow together, as a vertex is one entry in each.
    m.positions.push_back({-5, 0, -5});
    m.normals.push_back(up);
    m.uvs.push_back({0, 0});

    // The reference for the other thread counts. It is first checked by itself, since equal
    // results could all be wrong alike.
    const MeshPart one = welded_mesh(m, 1);
    struct Corner {
        Vec3f p, n;
        geom::Vec2f uv;
        bool operator==(const Corner &) const = default;
    };
    // Spells each triangle out as the full values of its corners, which makes a welded and an
    // unwelded mesh comparable although their indices differ.
    auto corners = [](const MeshPart &mesh, bool drawn_only) {
        std::vector<Corner> out;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            // Puts the one triangle into a small mesh with the indices 0, 1, 2, so that the same
            // area test decides here as elsewhere. Normals and coordinates stay empty because that
            // test does not read them.
            if (drawn_only && drawn_triangles({{mesh.positions[mesh.indices[t]],
                                                mesh.positions[mesh.indices[t + 1]],
                                                mesh.positions[mesh.indices[t + 2]]},
                                               {},
                                               {},
                                               {0, 1, 2}})
                                  .empty())
                continue;
            for (std::size_t k = t; k < t + 3; ++k) {
                const std::uint32_t i = mesh.indices[k];
                out.push_back({mesh.positions[i], mesh.normals[i], mesh.uvs[i]});
            }
        }
        return out;
    };
    // The welded mesh is taken whole and the source only where it has an area. A flat triangle
    // that was kept would therefore show up as a difference.
    EXPECT_EQ(corners(one, false), corners(m, true));
    // Position, normal and coordinates as 3 + 3 + 2 = 8 words of raw bits, which have a plain
    // ordering for the set even where floats would not.
    std::set<std::array<std::uint32_t, 8>> seen;
    for (std::size_t i = 0; i < one.positions.size(); ++i) {
        std::array<std::uint32_t, 8> bits;
        std::memcpy(&bits[0], one.positions[i].data(), 12);
        std::memcpy(&bits[3], one.normals[i].data(), 12);
        std::memcpy(&bits[6], one.uvs[i].data(), 8);
        EXPECT_TRUE(seen.insert(bits).second) << "vertex " << i << " written twice";
    }
    // every point of the grid once, and once more on the 79 lines between a tilted row and a
    // level one
    EXPECT_EQ(one.positions.size(), std::size_t{(side + 1) * (side + 1) + 79 * (side + 1)});

    for (unsigned threads : {2u, 3u, 8u, 16u, 64u}) {
        SCOPED_TRACE(threads);
        const MeshPart many = welded_mesh(m, threads);
        // Plain equality of the arrays: the numbering of the vertices must also be the same, so it
        // may not depend on which thread finishes first.
        EXPECT_EQ(many.positions, one.positions);
        EXPECT_EQ(many.normals, one.normals);
        EXPECT_EQ(many.uvs, one.uvs);
        EXPECT_EQ(many.indices, one.indices);
    }
}

// Welded or not, a file of a fixture map draws the scene's own triangles, mesh by mesh.
TEST(GlbWeld, FixtureMapsDrawTheSceneTrianglesWithTheirMaterials) {
    const std::pair<const char *, MapDoc> maps[] = {
        {"roads only", scene_maps::roads_only()},
        {"roundabout", scene_maps::roundabout()},
        {"land and water", scene_maps::land_and_water()},
        {"building with interior", scene_maps::building_with_interior()}};
    for (const auto &m : maps) {
        SCOPED_TRACE(m.first);
        const SceneBuild scene = geom::build_scene(m.second, std::nullopt);
        Result<std::optional<Bytes>> r = scene_glb(m.second, scene, no_images);
        ASSERT_TRUE(r.ok() && r->has_value());
        const Glb g = read_glb(**r);
        // Pointers into `scene`, which must stay unchanged while they are in use.
        std::vector<const MeshBucket *> buckets;
        // The order of these five lists is the order of the meshes in the file, and buckets
        // without a drawn triangle are skipped as the export skips them. The comparison by index
        // below depends on both. Within this loop `list` is the loop variable and hides the
        // function of that name.
        for (const auto *list :
             {&scene.buckets, &scene.terrain_export_buckets, &scene.marking_buckets,
              &scene.prop_buckets, &scene.building_buckets})
            for (const MeshBucket &b : *list)
                if (!drawn_triangles(b.mesh).empty())
                    buckets.push_back(&b);
        // Must hold before the loop, which uses one index for both the file's meshes and the
        // buckets.
        ASSERT_EQ(list(g, "meshes").size(), buckets.size());
        std::size_t vertices = 0, written = 0;
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            EXPECT_EQ(file_triangles(g, i), drawn_triangles(buckets[i]->mesh)) << i;
            EXPECT_EQ(list(g, "meshes")[i].find("name")->as_string(),
                      fmt::format("{} (height {:.2f} m)", geom::surface_kind_name(buckets[i]->kind),
                                  buckets[i]->height));
            vertices += buckets[i]->mesh.positions.size();
            const json::Value &p = list(g, "meshes")[i].find("primitives")->as_array()[0];
            written +=
                field(list(g, "accessors")[field(*p.find("attributes"), "POSITION")], "count");
        }
        // Strictly fewer: each of these maps has vertices to weld or drop, so an export that
        // stopped welding would fail here even though its triangles were right.
        EXPECT_LT(written, vertices);
        expect_sound(g);
    }
}

// The file is put together from parts made on many threads: its bytes must not depend on them.
// Lengths and checksums of whole files, pinned to what the export writes (checked equal to what
// it wrote before its scans and copies were spread over threads); a generator change that alters
// the scene of a fixture map moves them too.
TEST(GlbExport, FilesOfFixtureMapsKeepTheirBytes) {
    // Declared before the cases because the loader stored in the last one points to it.
    CountingLoader textured;
    struct Case {
        const char *name;
        MapDoc doc;
        TextureSetLoader loader;
        std::size_t length;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"roads only", scene_maps::roads_only(), no_images, 35204, 63986542u},
        {"roundabout", scene_maps::roundabout(), no_images, 121168, 2362094629u},
        {"land and water", scene_maps::land_and_water(), no_images, 2545656, 4002223517u},
        {"building with interior", scene_maps::building_with_interior(), no_images, 86364,
         1245533518u},
        {"textured materials", scene_maps::textured_materials(), textured.loader(), 60704,
         2692450344u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::optional<Bytes>> r = export_glb(c.doc, c.loader);
        ASSERT_TRUE(r.ok() && r->has_value());
        // Checked apart from the checksum to tell two kinds of change apart: a different length
        // means something was added or dropped, the same length with another checksum means that
        // values or their order changed.
        EXPECT_EQ((*r)->size(), c.length);
        EXPECT_EQ(tiny_images::crc32(**r, 0), c.crc);
    }
}

} // namespace
} // namespace velbase
