// The scene materials: each surface kind's look, the cache by id, texture sets that are damaged
// or missing, and the textures switch.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "tests/velmark/doc_revisions.h"
#include "tests/velmark/env_fixture.h"
#include "velbase/document/materials.h"
#include "velmark/view3d/rebuild.h"
#include "velmark/view3d/scene_materials.h"

namespace {

namespace rebuild = velmark::rebuild;
namespace geom = velbase::geom;
namespace textures = velmark::textures;
using rebuild::SceneMaterials;
using velmark::renderer::Material;
using velmark_test::ScratchTest;
namespace fs = std::filesystem;

// A grey, opaque image of one pixel, the least that can stand as a texture. The tests look at
// whether images are present and not at their pixels.
textures::MipImage one_pixel(std::uint8_t v) {
    return textures::with_mip_chain({v, v, v, 255}, 1, 1);
}

// A loader that makes every set load with all three images, and counts its calls (which come
// from several threads at once).
struct FakeLoader {
    // Held by a shared pointer so that the loader function and this struct count in the same
    // place. The function can then outlive a temporary FakeLoader, as in FakeLoader{}.fn(), and
    // the count is atomic because loads overlap.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    // Names of sets that should fail to load. The names are copied when fn() is called, so a set
    // has to be added before that to have an effect.
    std::set<std::string> broken;
    rebuild::TextureSetLoader fn() const {
        return [calls = calls, broken = broken](
                   std::string_view set) -> std::optional<textures::LoadedTextureSet> {
            // Counted before the failure check, so a failed attempt counts as a load too. That
            // lets a test show that a broken set is not tried a second time.
            ++*calls;
            if (broken.count(std::string(set)))
                return std::nullopt;
            return textures::LoadedTextureSet{one_pixel(100), one_pixel(128), one_pixel(200)};
        };
    }
};

// Looks up the material a mesh would be drawn with at this moment. The result refers into the
// store, which may move when a material is added, so the tests ask again after each new handle
// instead of keeping it. A handle outside the store throws.
const Material &stored(const SceneMaterials &m, rebuild::MaterialHandle h) {
    return m.store.at(h);
}

TEST(SceneMaterials, EachSurfaceKindHasItsLookAndItsDefaultTexture) {
    SceneMaterials m = rebuild::setup_materials(FakeLoader{}.fn());
    // The list is indexed by the number of the surface kind, so it needs exactly one entry for
    // each kind.
    ASSERT_EQ(m.kinds.size(), geom::surface_kind_count);
    struct Case {
        geom::SurfaceKind kind;
        std::array<float, 4> plain_colour;
        float roughness;
        bool textured;
    };
    // A selection of kinds, with the flat look of each. Water is the one with an alpha below 1,
    // and so the one expected to blend; the last column tells whether the kind has a default
    // texture set.
    const Case cases[] = {
        {geom::SurfaceKind::Road, {0.19f, 0.21f, 0.26f, 1}, 0.92f, true},
        {geom::SurfaceKind::Grass, {0.3f, 0.48f, 0.25f, 1}, 0.85f, true},
        {geom::SurfaceKind::Rail, {0.72f, 0.74f, 0.77f, 1}, 0.5f, true},
        {geom::SurfaceKind::Paint, {0.93f, 0.8f, 0.25f, 1}, 0.85f, false},
        {geom::SurfaceKind::LampLight, {1.0f, 0.9f, 0.55f, 1}, 0.3f, false},
        {geom::SurfaceKind::Window, {0.13f, 0.2f, 0.28f, 1}, 0.25f, false},
        {geom::SurfaceKind::Water, {0.1f, 0.32f, 0.45f, 0.6f}, 0.08f, false},
        {geom::SurfaceKind::Flowers, {0.92f, 0.45f, 0.6f, 1}, 0.85f, false},
    };
    for (const Case &c : cases) {
        const rebuild::MaterialEntry &e = m.kinds[std::size_t(c.kind)];
        SCOPED_TRACE(std::string(geom::surface_kind_name(c.kind)));
        EXPECT_EQ(e.plain.base_colour, c.plain_colour);
        EXPECT_FLOAT_EQ(e.plain.roughness, c.roughness);
        EXPECT_EQ(e.plain.metallic, 0);
        EXPECT_EQ(e.plain.blend, c.kind == geom::SurfaceKind::Water);
        EXPECT_EQ(e.textured.has_value(), c.textured);
        // textures are on at start: the store holds the textured variant where there is one
        EXPECT_EQ(stored(m, e.handle), c.textured ? *e.textured : e.plain);
    }
    const rebuild::MaterialEntry &lamp = m.kinds[std::size_t(geom::SurfaceKind::LampLight)];
    // The emissive values go above 1, so the lamp light is brighter than its base colour alone
    // could make it.
    EXPECT_EQ(lamp.plain.emissive, (std::array<float, 4>{2.0f, 1.7f, 0.8f, 1.0f}));

    // the road's textured variant: its default material's tile and tint, the set's three images
    const velbase::MaterialDef *road = velbase::find_builtin_material(1);
    ASSERT_TRUE(road && road->texture);
    const Material &t = *m.kinds[0].textured;
    // The tile is the length one repeat covers and the scale is repeats per length, so a tile of 2
    // would give a scale of 0.5.
    EXPECT_FLOAT_EQ(t.uv_scale, 1.0f / road->texture->tile);
    EXPECT_TRUE(t.base_texture && t.normal_texture && t.metallic_roughness_texture);
    EXPECT_EQ(t.roughness, 1.0f) << "the roughness image carries it";
    // Colour images are stored in sRGB and must be converted when sampled. Normals and roughness
    // are plain numbers, and the same conversion would bend them.
    EXPECT_TRUE(m.images.at(*t.base_texture).srgb);
    EXPECT_FALSE(m.images.at(*t.normal_texture).srgb);
    EXPECT_FALSE(m.images.at(*t.metallic_roughness_texture).srgb);
}

TEST(SceneMaterials, EachDistinctSetIsDecodedOnceAndAFailedSetLeavesTheFlatColour) {
    FakeLoader loader;
    const auto defaults = rebuild::default_surface_materials();
    std::vector<std::string> names = rebuild::collect_texture_set_names(defaults);
    ASSERT_FALSE(names.empty());
    // Must come before fn() is called, which takes its own copy of the names. The first default
    // material's set is the one made to fail.
    loader.broken.insert(defaults[0]->texture->set);
    SceneMaterials m = rebuild::setup_materials(loader.fn());
    // Several surface kinds may name the same set, so the expected count is taken over the
    // distinct names. The failing set is among them and costs one call like the others.
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(*loader.calls, int(distinct.size()));
    EXPECT_FALSE(m.kinds[0].textured);
    EXPECT_EQ(stored(m, m.kinds[0].handle), m.kinds[0].plain);
    // The failed set still has an entry, with no colour image in it. That entry is what marks the
    // set as tried; at() would throw if the failure had not been recorded.
    EXPECT_FALSE(m.texture_sets.at(defaults[0]->texture->set).color);

    // a document material naming that set is not tried again, and stays flat
    velbase::MaterialDef own{1000,
                             "Red",
                             "Roads",
                             {0.6f, 0.2f, 0.1f},
                             0.7f,
                             0,
                             velbase::TextureRef{defaults[0]->texture->set, 2, {1, 1, 1}}};
    // The material asks for the broken set, so it falls back to its own colour, 0.6, 0.2, 0.1 with
    // alpha 1, and not to the look of the road kind.
    rebuild::MaterialHandle h = rebuild::material_handle(m, geom::SurfaceKind::Road, own);
    EXPECT_EQ(*loader.calls, int(distinct.size()));
    EXPECT_EQ(stored(m, h).base_colour, (std::array<float, 4>{0.6f, 0.2f, 0.1f, 1}));
    EXPECT_FALSE(stored(m, h).base_texture);
}

TEST(SceneMaterials, CacheSharesOneHandlePerIdAndUpdatesItInPlace) {
    FakeLoader loader;
    SceneMaterials m = rebuild::setup_materials(loader.fn());
    velbase::MaterialDef own{1000,
                             "Red",
                             "Roads",
                             {0.6f, 0.2f, 0.1f},
                             0.7f,
                             0.1f,
                             velbase::TextureRef{"newset", 0, {0.5f, 0.5f, 0.5f}}};
    // Setup has already loaded the default sets, so the later counts are taken from here.
    int before = *loader.calls;
    rebuild::MaterialHandle a = rebuild::material_handle(m, geom::SurfaceKind::Road, own);
    EXPECT_EQ(*loader.calls, before + 1) << "a set first met is loaded then";
    // The cache goes by the id of the material and not by surface kind, so a wall and a road with
    // the same material share a handle.
    EXPECT_EQ(rebuild::material_handle(m, geom::SurfaceKind::Wall, own), a);
    // Dividing by a tile of 0 would give an infinite scale, so the tile is held at 0.01 or more: 1
    // / 0.01 = 100.
    EXPECT_FLOAT_EQ(stored(m, a).uv_scale, 100.0f) << "a tile of 0 repeats every 0.01 m";
    std::size_t materials = m.store.size();

    // Same id, new content. The material in the store has to be overwritten where it is, because
    // meshes already in the scene hold its handle.
    own.color = {0.1f, 0.9f, 0.1f};
    own.texture.reset();
    EXPECT_EQ(rebuild::material_handle(m, geom::SurfaceKind::Road, own), a);
    EXPECT_EQ(m.store.size(), materials) << "no new asset for an edited material";
    EXPECT_EQ(stored(m, a).base_colour, (std::array<float, 4>{0.1f, 0.9f, 0.1f, 1}));
    // The edited material has no texture any more, so taking it up again must not cause a load.
    EXPECT_EQ(*loader.calls, before + 1);

    // no material: the kind's default handle
    EXPECT_EQ(rebuild::material_handle(m, geom::SurfaceKind::Grass, std::nullopt),
              m.kinds[std::size_t(geom::SurfaceKind::Grass)].handle);
}

TEST(SceneMaterials, TheTexturesSwitchSwapsVariantsUnderTheSameHandles) {
    SceneMaterials m = rebuild::setup_materials(FakeLoader{}.fn());
    // A full copy taken with textures on, to compare with after the switch has gone off and on.
    const std::vector<Material> start = m.store;
    // The return value tells whether anything changed. Asking for the setting already in force
    // does nothing and returns false.
    EXPECT_FALSE(rebuild::apply_texture_setting(m, true)) << "already on";
    ASSERT_TRUE(rebuild::apply_texture_setting(m, false));
    for (const rebuild::MaterialEntry &e : m.kinds)
        EXPECT_EQ(stored(m, e.handle), e.plain);

    // a material first used while textures are off starts plain and turns textured with them
    velbase::MaterialDef own{1001,
                             "Tiles",
                             "Floors",
                             {0.8f, 0.8f, 0.8f},
                             0.6f,
                             0,
                             velbase::TextureRef{"tiles", 1.5f, {1, 1, 1}}};
    // Even with textures off the entry must keep enough to become textured later, since the switch
    // back on is not followed by another call for this material.
    rebuild::MaterialHandle h = rebuild::material_handle(m, geom::SurfaceKind::Tile, own);
    EXPECT_FALSE(stored(m, h).base_texture);
    ASSERT_TRUE(rebuild::apply_texture_setting(m, true));
    EXPECT_TRUE(stored(m, h).base_texture);
    // The material added in between sits at the end of the store, so just the first start.size()
    // entries are compared. That also shows that the earlier handles kept their places.
    EXPECT_EQ(std::vector<Material>(m.store.begin(), m.store.begin() + long(start.size())), start)
        << "off and on again: every kind has the variant it had";
}

// The real loader on files written here: a damaged colour image and a renamed one.
struct TextureFilesTest : ScratchTest {
    // The value the variable had before the test, or empty if it was not set; the two cases are
    // restored differently.
    std::optional<std::string> saved;
    // The base fixture is set up first, because the scratch directory it provides is used for the
    // path. The old value is read before it is overwritten.
    void SetUp() override {
        ScratchTest::SetUp();
        if (const char *v = std::getenv("VELMARK_ASSETS"))
            saved = v;
        set("VELMARK_ASSETS", (dir / "assets").c_str());
    }
    // Restores the variable before the base fixture is torn down, in the reverse order of SetUp. A
    // null pointer is passed if there was no value earlier, so that an empty string is not left
    // behind in its place.
    void TearDown() override {
        set("VELMARK_ASSETS", saved ? saved->c_str() : nullptr);
        ScratchTest::TearDown();
    }
};

TEST_F(TextureFilesTest, DamagedOrRenamedFilesLeaveThePlainLookWithoutFailing) {
    const fs::path generated = fs::path(VELMARK_GENERATED_ASSETS) / "materials";
    const fs::path sets = dir / "assets" / "materials";
    fs::create_directories(sets);
    const auto defaults = rebuild::default_surface_materials();
    const std::string road_set = defaults[std::size_t(geom::SurfaceKind::Road)]->texture->set;
    const std::string grass_set = defaults[std::size_t(geom::SurfaceKind::Grass)]->texture->set;
    const std::string wall_set = defaults[std::size_t(geom::SurfaceKind::Wall)]->texture->set;
    // Works on copies, so the generated assets stay whole for other tests. The three kinds must
    // use different sets, since copying the same one twice would fail on the files already there.
    for (const std::string &s : {road_set, grass_set, wall_set})
        fs::copy(generated / s, sets / s, fs::copy_options::recursive);
    // the road's colour image cut short, the grass's renamed, the wall's normal map garbage
    fs::resize_file(sets / road_set / "color.jpg",
                    fs::file_size(sets / road_set / "color.jpg") / 3);
    fs::rename(sets / grass_set / "color.jpg", sets / grass_set / "colour.jpg");
    // The colour image of this set is left intact. Losing the colour image costs a set its
    // textured look, while losing the normal map costs that one image.
    write(sets / wall_set / "normal.jpg", "not a picture");

    // Called without a loader, so the files are read from disk. It has to come after the damage
    // above, because the default sets are loaded during setup.
    SceneMaterials m = rebuild::setup_materials();
    const auto &road = m.kinds[std::size_t(geom::SurfaceKind::Road)];
    const auto &grass = m.kinds[std::size_t(geom::SurfaceKind::Grass)];
    const auto &wall = m.kinds[std::size_t(geom::SurfaceKind::Wall)];
    EXPECT_FALSE(road.textured);
    EXPECT_FALSE(grass.textured);
    EXPECT_EQ(stored(m, road.handle), road.plain);
    EXPECT_EQ(stored(m, grass.handle), grass.plain);
    // An assertion and not an expectation, since the next lines read through the optional and must
    // not run if it is empty.
    ASSERT_TRUE(wall.textured) << "only the normal map is lost";
    EXPECT_FALSE(wall.textured->normal_texture);
    EXPECT_TRUE(wall.textured->base_texture && wall.textured->metallic_roughness_texture);
}

TEST(RebuildMaterials, TheSwapGivesEachMeshItsHandleAndKeepsTheClearanceLists) {
    SceneMaterials m = rebuild::setup_materials(FakeLoader{}.fn());
    rebuild::Rebuild r;
    // Returns a fixed result whatever the document holds. Material 1000 is defined in the result
    // alone, so the swap has to take it from there and not from the empty document given at the
    // start.
    r.build = [](std::optional<rebuild::CutAway>, velbase::MapDoc, bool, const velbase::Revisions &, rebuild::KeptBuild &) {
        rebuild::BuildResult res;
        geom::MeshBucket a, b, c;
        a.kind = geom::SurfaceKind::Grass;
        b.kind = geom::SurfaceKind::Road;
        b.material = 1000;
        // The same kind and material as the bucket before it. They stay two meshes but must end up
        // with one handle.
        c.kind = geom::SurfaceKind::Road;
        c.material = 1000;
        res.buckets = geom::share_buckets({a, b, c});
        res.materials = {{1000, "Red", "Roads", {0.6f, 0.2f, 0.1f}, 0.7f, 0, {}}};
        res.low_clearances = {{1, 0, 2, 0, {3, 4}, 2.5}};
        res.bridges_in_hills = {{{5, 6}, 1, 0, 0.3}};
        return res;
    };
    velbase::MapDoc doc;
    ASSERT_TRUE(
        rebuild::start_rebuild(r, doc, velmark::test::content_revisions(doc), std::nullopt));
    // The overload that takes the materials gives the meshes their handles during the swap. If the
    // build does not finish in time the loop just ends, and the size check below fails.
    for (int i = 0; i < 5000 && !rebuild::apply_rebuild(r, m); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(r.scene.size(), 3u);
    EXPECT_EQ(r.scene[0].material_handle, m.kinds[std::size_t(geom::SurfaceKind::Grass)].handle);
    EXPECT_EQ(r.scene[1].material_handle, r.scene[2].material_handle);
    EXPECT_EQ(m.store.at(r.scene[1].material_handle).base_colour,
              (std::array<float, 4>{0.6f, 0.2f, 0.1f, 1}));
    ASSERT_EQ(r.low_clearances.size(), 1u);
    // The numbers are handed through without any arithmetic, so comparing them exactly is fine.
    EXPECT_EQ(r.low_clearances[0].room, 2.5);
    ASSERT_EQ(r.bridges_in_hills.size(), 1u);
    EXPECT_EQ(r.bridges_in_hills[0].rise, 0.3);
}

} // namespace
