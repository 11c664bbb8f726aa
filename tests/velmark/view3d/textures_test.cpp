// The texture sets: the assets search, the set loaders against folders written here, refused
// names and files, the mip chain, and the sets the build generates.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <turbojpeg.h>

#include <fmt/core.h>

#include <set>

#include "tests/velmark/env_fixture.h"
#include "velbase/document/materials.h"
#include "velmark/shell/files.h"
#include "velmark/view3d/textures.h"

namespace {

using namespace velmark::textures;
using velmark_test::ScratchTest;
using Bytes = std::vector<std::uint8_t>;

// Runs each test with VELMARK_ASSETS unset, so that the caller's environment can't steer the
// search, and puts the old value back afterwards.
struct TexturesTest : ScratchTest {
    // Empty when the variable was not set, which is different from being set to an empty string.
    std::optional<std::string> saved_assets;
    void SetUp() override {
        ScratchTest::SetUp();
        if (const char *v = std::getenv("VELMARK_ASSETS"))
            saved_assets = v;
        ::unsetenv("VELMARK_ASSETS");
    }
    void TearDown() override {
        set("VELMARK_ASSETS", saved_assets ? saved_assets->c_str() : nullptr);
        // The base is torn down last, in the reverse order of SetUp.
        ScratchTest::TearDown();
    }
};

// Takes packed RGB, three bytes a pixel, and gives back a whole JPEG file. JPEG loses detail, so
// the tests compare with a decoded copy of the file and never with the pixels put in here.
Bytes encode_jpeg(int width, int height, const Bytes &rgb) {
    tjhandle tj = tjInitCompress();
    // With a null pointer the library allocates the output itself, so the bytes are copied out and
    // the buffer goes back through tjFree.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(
        tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0), 0);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// A small image whose channels differ, so that a swapped channel shows.
Bytes tiny_jpeg(int width, int height, int seed) {
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Only red depends on the seed. The cast wraps: in a 6 x 4 image with seed 0 the last
            // pixel gives 300, stored as 44.
            rgb.push_back(std::uint8_t(30 * x + 50 * y + seed));
            rgb.push_back(std::uint8_t(200 - 20 * x));
            rgb.push_back(std::uint8_t(90 + 10 * y));
        }
    return encode_jpeg(width, height, rgb);
}

// Pixels are packed RGBA, four bytes each, with no padding at the end of a row.
struct Decoded {
    int width = 0, height = 0;
    Bytes rgba;
};

// The header is read first because the buffer must be sized before the pixels are decoded into it.
// A JPEG has no alpha, and the library fills it with 255.
Decoded decode_jpeg(const Bytes &jpeg) {
    tjhandle tj = tjInitDecompress();
    Decoded d;
    int subsamp = 0, colorspace = 0;
    EXPECT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &d.width, &d.height, &subsamp,
                                  &colorspace),
              0);
    d.rgba.resize(std::size_t(d.width) * d.height * 4);
    EXPECT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), d.rgba.data(), d.width, 0, d.height,
                            TJPF_RGBA, 0),
              0);
    tjDestroy(tj);
    return d;
}

Bytes as_bytes(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// The parents are made first, so a test can name a deep path at once. Building the string from a
// range keeps zero bytes, which JPEG data may hold.
void write_bytes(const fs::path &p, const Bytes &bytes) {
    fs::create_directories(p.parent_path());
    ScratchTest::write(p, std::string(bytes.begin(), bytes.end()));
}

TEST_F(TexturesTest, CandidatesComeInTheirFixedOrder) {
    // The link leads to the running test program, so this is the folder next to the executable.
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "assets";
    set("VELMARK_ASSETS", "/from/env");
    EXPECT_EQ(assets_candidates(),
              (std::vector<fs::path>{"/from/env", beside, VELMARK_SOURCE_ASSETS, "assets"}));
    set("VELMARK_ASSETS", nullptr);
    // Without the variable its entry is gone from the list; no empty path is left in its place.
    EXPECT_EQ(assets_candidates(),
              (std::vector<fs::path>{beside, VELMARK_SOURCE_ASSETS, "assets"}));
}

TEST_F(TexturesTest, TheFirstCandidateWithAMaterialsFolderWins) {
    // The states a candidate can be in on disk; `want` below is an index into the case's own list,
    // or empty when none qualifies.
    enum Setup { Missing, NoMaterials, MaterialsIsAFile, MaterialsFolder };
    struct Case {
        const char *name;
        std::vector<Setup> candidates;
        std::optional<std::size_t> want;
    } cases[] = {
        {"none at all", {}, std::nullopt},
        {"no candidate qualifies", {Missing, NoMaterials, MaterialsIsAFile}, std::nullopt},
        {"the first one", {MaterialsFolder, MaterialsFolder}, 0},
        {"folders without materials are passed over", {NoMaterials, Missing, MaterialsFolder}, 2},
        {"a file named materials is not the folder", {MaterialsIsAFile, MaterialsFolder}, 1},
    };
    // The counter runs on across the cases, so each candidate gets a fresh path and no case sees
    // folders of an earlier one: the second case uses c0 to c2, the third c3 and c4.
    int n = 0;
    for (const Case &c : cases) {
        std::vector<fs::path> paths;
        for (Setup s : c.candidates) {
            const fs::path p = dir / fmt::format("c{}", n++);
            if (s != Missing)
                fs::create_directories(p);
            // The folder itself exists by now, as it is made for any state but Missing.
            if (s == MaterialsIsAFile)
                write(p / "materials", "x");
            if (s == MaterialsFolder)
                fs::create_directories(p / "materials");
            paths.push_back(p);
        }
        std::optional<fs::path> got = first_assets_folder(paths);
        std::optional<fs::path> want;
        if (c.want)
            want = paths[*c.want];
        // Comparing optionals covers both outcomes: a missing result equals only a missing
        // expectation.
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST_F(TexturesTest, AssetsFolderReadsTheEnvironmentOnEveryCall) {
    // The executable's and the source tree's folders hold no texture sets in a test run.
    fs::create_directories(dir / "env" / "materials");
    // This folder exists but has no materials inside, so naming it in the variable must not stop
    // the search.
    fs::create_directories(dir / "bare");
    fs::create_directories(dir / "assets" / "materials");
    set("VELMARK_ASSETS", (dir / "env").c_str());
    EXPECT_EQ(assets_folder(), dir / "env");
    set("VELMARK_ASSETS", (dir / "bare").c_str());
    // The last candidate is relative and comes back unchanged. It is found because the scratch
    // folder is the working directory, and removing its assets folder then leaves the search with
    // nothing.
    EXPECT_EQ(assets_folder(), fs::path("assets"));
    fs::remove_all(dir / "assets");
    EXPECT_EQ(assets_folder(), std::nullopt);
}

TEST_F(TexturesTest, ASetFolderReadsBack) {
    // The roughness image has a size of its own, 3 x 5 against 6 x 4, so a loader that assumed one
    // size for the whole set would show.
    const Bytes color = tiny_jpeg(6, 4, 0), normal = tiny_jpeg(6, 4, 7),
                rough = tiny_jpeg(3, 5, 20);
    const Bytes text = as_bytes("not a picture\n");
    // An empty optional means that the file is not written at all, while `Bytes{}` writes a file
    // of length zero.
    struct Case {
        const char *name;
        std::optional<Bytes> color, normal, rough;
        bool loads, has_normal, has_rough;
    } cases[] = {
        {"every file", color, normal, rough, true, true, true},
        {"colour only", color, std::nullopt, std::nullopt, true, false, false},
        {"no colour: nothing", std::nullopt, normal, rough, false, false, false},
        {"text named color.jpg: nothing", text, normal, rough, false, false, false},
        {"text named normal.jpg: no normal", color, text, rough, true, false, true},
        {"text named rough.jpg: no roughness", color, normal, text, true, true, false},
        {"empty colour file: nothing", Bytes{}, normal, rough, false, false, false},
    };
    set("VELMARK_ASSETS", dir.c_str());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string set_name = fmt::format("set{}", n++);
        const fs::path folder = dir / "materials" / set_name;
        fs::create_directories(folder);
        if (c.color)
            write_bytes(folder / "color.jpg", *c.color);
        if (c.normal)
            write_bytes(folder / "normal.jpg", *c.normal);
        if (c.rough)
            write_bytes(folder / "rough.jpg", *c.rough);

        // Two readers go over the same folder: one hands out encoded files, the other decoded
        // pixels with their mip chains. They must agree on which images exist.
        velbase::TextureSetImages files = velmark::files::texture_set_files(set_name);
        std::optional<LoadedTextureSet> loaded = load_texture_set(set_name);
        // These are asserts because the code below dereferences both results.
        ASSERT_EQ(files.base_color.has_value(), c.loads);
        ASSERT_EQ(loaded.has_value(), c.loads);
        // Colour decides for the whole set: without a readable colour file the normal and
        // roughness images are held back too, even if they are good.
        if (!c.loads) {
            EXPECT_FALSE(files.normal || files.metallic_roughness);
            continue;
        }
        // Colour and normal are passed on byte for byte, not decoded and encoded again.
        EXPECT_EQ(*files.base_color, color);
        EXPECT_EQ(files.normal.has_value(), c.has_normal);
        if (c.has_normal) {
            EXPECT_EQ(*files.normal, normal);
        }
        EXPECT_EQ(loaded->color.width, 6u);
        EXPECT_EQ(loaded->color.height, 4u);
        // 6 x 4 halves to 3 x 2 and then to 1 x 1, which makes three levels.
        EXPECT_EQ(loaded->color.mip_levels, 3u);
        const Decoded want_color = decode_jpeg(color);
        // The comparison runs over the 96 bytes of the full-size level, which comes first in the
        // buffer; the smaller levels after it are not looked at here.
        EXPECT_TRUE(std::equal(want_color.rgba.begin(), want_color.rgba.end(),
                               loaded->color.pixels.begin()));
        EXPECT_EQ(loaded->normal.has_value(), c.has_normal);

        ASSERT_EQ(files.metallic_roughness.has_value(), c.has_rough);
        ASSERT_EQ(loaded->rough.has_value(), c.has_rough);
        if (!c.has_rough)
            continue;
        // Both forms carry the red of rough.jpg in green, with blue and alpha full.
        const Decoded r = decode_jpeg(rough);
        Bytes want;
        // Each step reads the red byte of one decoded pixel and writes one whole pixel, so `want`
        // ends up with 3 * 5 * 4 = 60 bytes.
        for (std::size_t i = 0; i < r.rgba.size(); i += 4)
            want.insert(want.end(), {0, r.rgba[i], 255, 255});
        const Bytes &png = *files.metallic_roughness;
        int w = 0, h = 0, channels = 0;
        // Asking for four channels gives RGBA whatever the PNG stores, which makes the size fit
        // `want`. The buffer belongs to stb and is released with its own call.
        stbi_uc *pixels = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 5);
        EXPECT_EQ(Bytes(pixels, pixels + want.size()), want);
        stbi_image_free(pixels);
        // The first 60 bytes are the 3 x 5 level; the mip levels follow them.
        EXPECT_EQ(Bytes(loaded->rough->pixels.begin(), loaded->rough->pixels.begin() + 60), want);
    }
}

TEST_F(TexturesTest, NamesThatAreNotLettersAndDigitsAreNeverJoinedIntoAPath) {
    // Each name would find a readable set if it were joined into the path.
    const Bytes color = tiny_jpeg(2, 2, 0);
    set("VELMARK_ASSETS", dir.c_str());
    // This folder lies beside materials, where "../x" would lead.
    write_bytes(dir / "x" / "color.jpg", color);
    write_bytes(dir / "materials" / "a" / "b" / "color.jpg", color);
    write_bytes(dir / "materials" / "\xc3\xa9" / "color.jpg", color);
    // A picture directly in materials is what the empty name and "." would reach.
    write_bytes(dir / "materials" / "color.jpg", color);
    write_bytes(dir / "materials" / "a b" / "color.jpg", color);
    write_bytes(dir / "materials" / "ok9" / "color.jpg", color);
    const char *refused[] = {"../x", "a/b", "", "\xc3\xa9", ".", "a b", "/tmp"};
    // Each name is tried on the check itself and on both readers, since a reader that skipped the
    // check would find the pictures written above.
    for (const char *name : refused) {
        EXPECT_FALSE(is_texture_set_name(name)) << name;
        EXPECT_FALSE(velmark::files::texture_set_files(name).base_color) << name;
        EXPECT_FALSE(load_texture_set(name)) << name;
    }
    // The length of 4 takes in the zero byte. Code that treated the name as a C string would stop
    // before it and find the set "ok9".
    EXPECT_FALSE(velmark::files::texture_set_files(std::string_view("ok9\0", 4)).base_color);
    // The plain name does load, so the refusal just above comes from the zero byte and not from a
    // missing set.
    EXPECT_TRUE(velmark::files::texture_set_files("ok9").base_color);
}

TEST(MipChain, LevelsRunDownToOneByOne) {
    // The longer side sets the count: 7 goes to 3 and then 1, three levels, and 1024 goes through
    // ten halvings to 1, eleven levels.
    struct Case {
        std::uint32_t width, height, levels;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {1024, 512, 11}, {512, 512, 10}, {3, 1, 2}, {1, 7, 3}};
    for (const Case &c : cases) {
        EXPECT_EQ(mip_level_count(c.width, c.height), c.levels) << c.width << "x" << c.height;
        const MipImage image =
            with_mip_chain(Bytes(std::size_t(c.width) * c.height * 4, 9), c.width, c.height);
        EXPECT_EQ(image.mip_levels, c.levels);
        std::size_t bytes = 0;
        // Sides halve rounding down but never below 1, so a narrow image keeps its short side
        // while the long one shrinks. A 3 x 1 image takes 12 + 4 = 16 bytes.
        for (std::uint32_t w = c.width, h = c.height, l = 0; l < c.levels; ++l) {
            bytes += std::size_t(w) * h * 4;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        EXPECT_EQ(image.pixels.size(), bytes);
        // A flat image stays flat at every level.
        EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(),
                                [](std::uint8_t v) { return v == 9; }));
    }
}

TEST(MipChain, TriangleFilterWeighsNeighboursByDistance) {
    // A step 0, 0, 255, 255 halves with weights 3/4 for the two nearest samples and 1/4 beyond,
    // cut at the edge: 255 * 1/4 / (7/4) = 36.4 and 255 * 6/4 / (7/4) = 218.6; then 127.5.
    const Bytes row{0, 255, 100, 255, 0, 255, 100, 255, 255, 0, 100, 255, 255, 0, 100, 255};
    // Red steps up, green steps down as its mirror image, and blue and alpha are constant. The
    // constant channels show that the weights are divided by their sum at the cut edge too;
    // otherwise 100 would drift.
    const MipImage image = with_mip_chain(row, 4, 1);
    ASSERT_EQ(image.mip_levels, 3u);
    // The levels lie one after another: four pixels in bytes 0 to 15, two in 16 to 23 and one in
    // the last four.
    const Bytes level1(image.pixels.begin() + 16, image.pixels.begin() + 24);
    const Bytes level2(image.pixels.begin() + 24, image.pixels.end());
    EXPECT_EQ(level1, (Bytes{36, 219, 100, 255, 219, 36, 100, 255}));
    // The mean of 36 and 219 is 127.5, which rounds up to 128.
    EXPECT_EQ(level2, (Bytes{128, 128, 100, 255}));
    // A 2 x 2 checker halves to its mean, both directions alike.
    const Bytes checker{0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    // Alpha alternates with the colours here and must average in the same way, without weighting
    // them.
    EXPECT_EQ(resize_rgba(checker, 2, 2, 1, 1), (Bytes{128, 128, 128, 128}));
}

TEST(GeneratedSets, EveryBuiltInSetIsWrittenTileableAndReadable) {
    // A set, because several materials may use one texture set and it needs checking once.
    std::set<std::string> names;
    for (const velbase::MaterialDef &m : velbase::builtin_material_library())
        if (m.texture)
            names.insert(m.texture->set);
    // Guards the loop below, which would pass without checking anything if the library were empty.
    ASSERT_GT(names.size(), 100u);
    const fs::path root = fs::path(VELMARK_GENERATED_ASSETS) / "materials";
    // Both sums run over all sets, rows and colour channels, and are compared once at the end.
    double seam = 0, inside = 0;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(is_texture_set_name(name));
        struct File {
            const char *file;
            int side;
        } files[] = {
            {"color.jpg", 512}, {"normal.jpg", 512}, {"rough.jpg", 512}, {"thumb.jpg", 128}};
        for (const File &f : files) {
            // An empty text covers a file that holds nothing, and it stops the test before the
            // decoder is given no data.
            const std::string text = ScratchTest::read(root / name / f.file);
            ASSERT_FALSE(text.empty()) << f.file;
            const Decoded d = decode_jpeg(as_bytes(text));
            EXPECT_EQ(d.width, f.side) << f.file;
            EXPECT_EQ(d.height, f.side) << f.file;
            if (std::string_view(f.file) != "color.jpg")
                continue;
            // Wrapping from the last column to the first is no harsher than any step inside.
            for (int y = 0; y < d.height; ++y)
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int x) {
                        return int(d.rgba[(std::size_t(y) * 512 + x) * 4 + c]);
                    };
                    // Column 511 meets column 0 when the picture repeats sideways, and the step
                    // from 255 to 256 in the middle is the yardstick.
                    seam += std::abs(at(511) - at(0));
                    inside += std::abs(at(256) - at(255));
                }
        }
    }
    // The bound is on the totals, so one set with a contrasty edge doesn't fail the test by
    // itself. The factor leaves room for chance differences between two single columns.
    EXPECT_LT(seam, 1.5 * inside);
}

TEST_F(TexturesTest, GeneratedSetsLoadThroughTheSearch) {
    set("VELMARK_ASSETS", VELMARK_GENERATED_ASSETS);
    const velbase::MaterialDef *road = velbase::find_builtin_material(1);
    // Both pointers are followed below, so a material without a texture ends the test here.
    ASSERT_TRUE(road && road->texture);
    velbase::TextureSetImages files = velmark::files::texture_set_files(road->texture->set);
    EXPECT_TRUE(files.base_color && files.normal && files.metallic_roughness);
    std::optional<LoadedTextureSet> loaded = load_texture_set(road->texture->set);
    ASSERT_TRUE(loaded);
    // A side of 512 halves nine times down to 1, which gives ten levels.
    EXPECT_EQ(loaded->color.mip_levels, 10u);
    EXPECT_TRUE(loaded->normal && loaded->rough);
}

} // namespace
