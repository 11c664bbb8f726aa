// The material thumbnails: decoding a good, a corrupt and a missing "thumb.jpg" in a scratch
// assets folder, and the cache that decodes them in the background and keeps failures.
#include "velmark/kit/material_thumbs.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/velmark/env_fixture.h"

using namespace velmark::material_ui;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 4 x 2 picture with a red left half and a blue right half.
Bytes tiny_jpeg() {
    // The pixels are packed three bytes each, 24 in all, with no padding between rows. The pitch
    // of 0 handed to the compressor below relies on that: it then takes a row as width times pixel
    // size, 4 * 3 = 12 bytes.
    Bytes rgb;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (std::uint8_t v : x < 2 ? Bytes{250, 10, 10} : Bytes{10, 10, 250})
                rgb.push_back(v);
    tjhandle tj = tjInitCompress();
    // A null pointer makes the library allocate the output itself, so the buffer has to go back
    // through tjFree, and only after its bytes are copied out.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, rgb.data(), 4, 0, 2, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0), 0);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// Points VELMARK_ASSETS at a scratch folder for the length of each test and fills it with one set
// per way a thumbnail can turn out.
struct Thumbs : velmark_test::ScratchTest {
    std::optional<std::string> saved_assets;
    fs::path assets;

    void SetUp() override {
        ScratchTest::SetUp();
        // The value is copied because the setenv below may invalidate the pointer that getenv
        // returned. A variable that was not set stays an empty optional, which TearDown passes on
        // as null.
        if (const char *v = std::getenv("VELMARK_ASSETS"))
            saved_assets = v;
        assets = dir / "assets";
        ::setenv("VELMARK_ASSETS", assets.c_str(), 1);
        Bytes good = tiny_jpeg();
        write_set("good", good);
        // The header survives, the picture does not.
        write_set("corrupt", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)));
        // Opens with the JPEG start marker and goes on as plain text, so looking at the first two
        // bytes alone would not reject it.
        write_set("noise", Bytes{0xFF, 0xD8, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
        fs::create_directories(assets / "materials" / "missing");
    }
    void TearDown() override {
        set("VELMARK_ASSETS", saved_assets ? saved_assets->c_str() : nullptr);
        ScratchTest::TearDown();
    }
    // The stream closes when the function returns, so the file is complete before a decode reads
    // it. An existing picture is overwritten, which is how the cache test mends a bad set.
    void write_set(const char *set, const Bytes &bytes) {
        fs::create_directories(assets / "materials" / set);
        std::ofstream out(assets / "materials" / set / "thumb.jpg", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(Thumbs, AGoodPictureDecodesToRgbaAndABadOneGivesOneLineWhy) {
    DecodedThumb good = decode_thumbnail(assets, "good");
    ASSERT_TRUE(good.image);
    EXPECT_TRUE(good.notice.empty());
    EXPECT_EQ(good.image->width, 4u);
    EXPECT_EQ(good.image->height, 2u);
    ASSERT_EQ(good.image->pixels.size(), 4u * 2 * 4);
    // Four bytes per pixel, so the last pixel of the first row starts at byte 12. JPEG is lossy,
    // hence limits instead of the exact 250 and 10; it carries no alpha, so 255 is filled in by
    // the decoder.
    const std::uint8_t *left = &good.image->pixels[0], *right = &good.image->pixels[3 * 4];
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_EQ(right[3], 255);

    // In "missing" the folder exists without a picture, in "nowhere" there is no folder at all,
    // and both get the same words. The last two names are refused as names: one would climb out of
    // the materials folder, the other would mean that folder itself.
    struct Case {
        std::string set;
        std::optional<fs::path> assets;
        std::string says;
    } cases[] = {
        {"corrupt", assets, "is not a readable JPEG picture"},
        {"noise", assets, "is not a readable JPEG picture"},
        {"missing", assets, "is missing"},
        {"nowhere", assets, "is missing"},
        {"good", std::nullopt, "no assets folder"},
        {"../good", assets, "not a folder name"},
        {"", assets, "not a folder name"},
    };
    for (const Case &c : cases) {
        DecodedThumb d = decode_thumbnail(c.assets, c.set);
        EXPECT_FALSE(d.image) << c.set;
        EXPECT_NE(d.notice.find(c.says), std::string::npos) << c.set << ": " << d.notice;
        EXPECT_EQ(d.notice.find('\n'), std::string::npos) << c.set;
    }
}

velbase::MaterialDef textured(velbase::MaterialId id, std::string set) {
    velbase::MaterialDef m;
    m.id = id;
    m.texture = velbase::TextureRef{std::move(set), 2, {1, 1, 1}};
    return m;
}

TEST_F(Thumbs, TheCacheFillsInFromTheBackgroundAndRemembersFailures) {
    ThumbnailCache cache;
    // Takes the place of the texture upload and returns 1 for the first picture, 2 for the next.
    // The list has no lock, so pump must call the uploader on the thread that runs this test.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uploaded;
    ThumbUploader upload = [&](const velmark::renderer::MipImage &image) {
        uploaded.emplace_back(image.width, image.height);
        return unsigned(uploaded.size());
    };
    // Four materials but two waiting sets: "good" is asked for twice and counts once, and the last
    // material has no texture.
    std::vector<velbase::MaterialDef> materials{textured(1, "good"), textured(2, "corrupt"),
                                                textured(3, "good"), velbase::MaterialDef{}};
    cache.request(materials);
    EXPECT_EQ(cache.waiting(), 2u);
    EXPECT_FALSE(cache.find("good")); // asking never waits for the decode
    // The time limit turns a decode that never finishes into a failed assertion instead of an
    // endless loop.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cache.waiting() > 0 && std::chrono::steady_clock::now() < limit) {
        cache.pump(upload);
        std::this_thread::yield();
    }
    ASSERT_EQ(cache.waiting(), 0u);
    std::optional<Thumbnail> t = cache.find("good");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "thumb-good");
    EXPECT_EQ(t->texture, 1u);
    EXPECT_FALSE(cache.find("corrupt"));
    ASSERT_TRUE(cache.notice("corrupt"));
    EXPECT_FALSE(cache.notice("good"));
    // A failed set is not tried again, even once its file is mended.
    write_set("corrupt", tiny_jpeg());
    cache.request(materials);
    EXPECT_EQ(cache.waiting(), 0u);
    cache.pump(upload);
    EXPECT_EQ(uploaded.size(), 1u);
    // A texture that cannot be made counts as a failure too.
    ThumbnailCache no_gl;
    // The vector is gone after this statement, so the cache may not keep references into it while
    // the decode runs.
    no_gl.request(std::vector{textured(1, "good")});
    while (no_gl.waiting() > 0 && std::chrono::steady_clock::now() < limit) {
        no_gl.pump([](const velmark::renderer::MipImage &) { return 0u; });
        std::this_thread::yield();
    }
    EXPECT_FALSE(no_gl.find("good"));
    EXPECT_TRUE(no_gl.notice("good"));
}

} // namespace
