// The texture sets under the assets folder: search, JPEG decoding, mip chains, PNG re-encoding.
#include "velmark/view3d/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <stb_image_write.h>
#include <turbojpeg.h>

#include "velbase/geometry/util.h"

#ifndef VELMARK_SOURCE_ASSETS
#error "the build names the source tree's assets folder"
#endif

namespace velmark::textures {

namespace {

// No texture file of ours comes near this; a bigger one is refused before it is read whole.
constexpr std::uintmax_t max_file_bytes = 64u << 20;
// A header may claim up to 65535 by 65535; decoding that would take 16 GiB, so larger sides
// count as unreadable (GPUs of this editor's reach sample at most this much anyway).
constexpr int max_image_side = 8192;
// Bytes per pixel, one per channel. Pixel buffers here are tightly packed, so a row is width * 4
// bytes long.
constexpr int rgba = 4;

// The size is checked before anything is allocated, and every failure comes back as none. An empty
// file is not a failure here: it gives an empty vector, which `jpeg_header` refuses.
std::optional<std::vector<std::uint8_t>> read_bytes(const fs::path &path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > max_file_bytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives a short count and is refused rather than
    // padded with zeros.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return std::nullopt;
    return bytes;
}

// Owns one turbojpeg handle. Creating it can fail and leave null, so `jpeg_header` tests the
// handle before use. Copying is deleted because two owners would destroy the same handle twice.
struct Decompressor {
    tjhandle handle = tjInitDecompress();
    ~Decompressor() {
        if (handle)
            tjDestroy(handle);
    }
    Decompressor() = default;
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

struct JpegSize {
    int width = 0;
    int height = 0;
};

// The header of a JPEG we are willing to decode, or none.
std::optional<JpegSize> jpeg_header(Decompressor &d, std::span<const std::uint8_t> bytes) {
    // The byte limit also keeps the cast to unsigned long exact where that type has 32 bits.
    if (!d.handle || bytes.empty() || bytes.size() > max_file_bytes)
        return std::nullopt;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(d.handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                            &width, &height, &subsamp, &colorspace) != 0)
        return std::nullopt;
    if (width < 1 || height < 1 || width > max_image_side || height > max_image_side)
        return std::nullopt;
    return JpegSize{width, height};
}

// Looks at the header alone. A file cut off after a sound header passes here, though `decode_jpeg`
// would refuse it.
bool is_jpeg(std::span<const std::uint8_t> bytes) {
    Decompressor d;
    return jpeg_header(d, bytes).has_value();
}

// Rows from the top down without padding, so `pixels` holds width * height * 4 bytes.
struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decoding warnings (a truncated stream) count as failures: half an image is not the set.
std::optional<Rgba> decode_jpeg(std::span<const std::uint8_t> bytes) {
    Decompressor d;
    // The header comes first because its side limit bounds the allocation below: at most 8192 *
    // 8192 * 4 bytes, 256 MiB.
    std::optional<JpegSize> size = jpeg_header(d, bytes);
    if (!size)
        return std::nullopt;
    Rgba out{std::uint32_t(size->width), std::uint32_t(size->height), {}};
    out.pixels.resize(std::size_t(size->width) * std::size_t(size->height) * rgba);
    // A pitch of 0 tells turbojpeg that rows are packed, which matches the size just allocated.
    // JPEG has no alpha, so the RGBA format fills it with 255.
    if (tjDecompress2(d.handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                      out.pixels.data(), size->width, 0, size->height, TJPF_RGBA, 0) != 0)
        return std::nullopt;
    return out;
}

std::optional<Rgba> read_jpeg(const fs::path &path) {
    std::optional<std::vector<std::uint8_t>> bytes = read_bytes(path);
    if (!bytes)
        return std::nullopt;
    return decode_jpeg(*bytes);
}

// Roughness goes to green and the full blue scales the material's metallic, as glTF reads it.
void roughness_from_red(Rgba &image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += rgba) {
        // Red is kept aside because its byte is cleared before green is written: (180, 180, 180,
        // 255) becomes (0, 180, 255, 255).
        std::uint8_t red = image.pixels[i];
        image.pixels[i] = 0;
        image.pixels[i + 1] = red;
        image.pixels[i + 2] = 255;
        image.pixels[i + 3] = 255;
    }
}

std::optional<std::vector<std::uint8_t>> encode_png(const Rgba &image) {
    std::vector<std::uint8_t> out;
    // The lambda captures nothing, since stb takes a plain function pointer; the output vector
    // travels through `context` instead. It appends, so the PNG may arrive in one call or several.
    auto append = [](void *context, void *data, int size) {
        auto *bytes = static_cast<const std::uint8_t *>(data);
        static_cast<std::vector<std::uint8_t> *>(context)->insert(
            static_cast<std::vector<std::uint8_t> *>(context)->end(), bytes, bytes + size);
    };
    if (stbi_write_png_to_func(append, &out, int(image.width), int(image.height), rgba,
                               image.pixels.data(), int(image.width) * rgba) == 0)
        return std::nullopt;
    return out;
}

// The name is checked before it is joined, so no separator or dot can lead out of "materials".
// Whether the set's folder exists is not checked: a missing one shows up when its files are read.
std::optional<fs::path> set_folder(std::string_view set) {
    if (!is_texture_set_name(set))
        return std::nullopt;
    std::optional<fs::path> assets = assets_folder();
    if (!assets)
        return std::nullopt;
    return *assets / "materials" / std::string(set);
}

// One output sample's window of source samples and their normalised weights.
struct Taps {
    // The window covers `first` up to, but not including, `first` + weights.size(), and stays
    // inside the source.
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// Works along one axis, so `resize_rgba` calls it once for rows and once for columns. Both counts
// must be at least 1: `to` is a divisor and `from - 1` would wrap. Going from 4 samples to 2,
// output 0 has its centre at 1.0 and takes sources 0, 1 and 2 with raw weights 0.75, 0.75 and
// 0.25, which become 3/7, 3/7 and 1/7.
std::vector<Taps> triangle_taps(std::uint32_t from, std::uint32_t to) {
    const float ratio = float(from) / float(to);
    const float scale = std::max(ratio, 1.0f); // the filter widens only when reducing
    const float support = scale;               // a triangle reaches one (scaled) sample out
    std::vector<Taps> taps(to);
    for (std::uint32_t o = 0; o < to; ++o) {
        // Samples sit at the middle of their cells, hence the half; without it the result would
        // shift against the source.
        const float centre = (float(o) + 0.5f) * ratio;
        const auto left =
            std::uint32_t(std::clamp(std::floor(centre - support), 0.0f, float(from - 1)));
        // The lower bound `left + 1` keeps at least one sample in the window, and it cannot pass
        // `from` because `left` is at most `from - 1`.
        const auto right =
            std::uint32_t(std::clamp(std::ceil(centre + support), float(left + 1), float(from)));
        Taps &t = taps[o];
        t.first = left;
        float sum = 0;
        for (std::uint32_t i = left; i < right; ++i) {
            const float x = std::abs((float(i) + 0.5f - centre) / scale);
            // Rounding the window outward can take in samples beyond the triangle; they weigh 0.
            const float w = x < 1 ? 1 - x : 0;
            t.weights.push_back(w);
            sum += w;
        }
        // Windows are cut off at the image's edge, so raw sums differ. Dividing by the sum keeps a
        // flat colour flat and the borders from darkening.
        for (float &w : t.weights)
            w = sum > 0 ? w / sum : 0;
    }
    return taps;
}

} // namespace

std::vector<fs::path> assets_candidates() {
    std::vector<fs::path> out;
    // Set but empty still counts, as for the data folder: it names the working folder.
    if (const char *env = std::getenv("VELMARK_ASSETS"))
        out.emplace_back(env);
    std::error_code ec;
    // On Linux this link names the running executable. Where it cannot be read, `ec` is set and
    // the candidate is skipped.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty())
        out.push_back(exe.parent_path() / "assets");
    out.emplace_back(VELMARK_SOURCE_ASSETS);
    out.emplace_back("assets");
    return out;
}

std::optional<fs::path> first_assets_folder(std::span<const fs::path> candidates) {
    for (const fs::path &c : candidates) {
        // With an error code, a candidate that cannot be examined counts as no directory and the
        // search goes on to the next.
        std::error_code ec;
        if (fs::is_directory(c / "materials", ec))
            return c;
    }
    return std::nullopt;
}

std::optional<fs::path> assets_folder() {
    std::vector<fs::path> candidates = assets_candidates();
    return first_assets_folder(candidates);
}

bool is_texture_set_name(std::string_view set) {
    // all_of holds for an empty range, so an empty name would otherwise pass and stand for the
    // "materials" folder itself.
    if (set.empty())
        return false;
    return std::all_of(set.begin(), set.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    while (width > 1 || height > 1) {
        // Odd sides round down and a side of 1 stays 1: 5 by 3 goes to 2 by 1, then 1 by 1, three
        // levels. `with_mip_chain` must halve the same way, or its count and its data would
        // disagree.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// The filter is separable, so it runs along one axis at a time. The four channels, alpha included,
// are averaged independently as stored byte values.
std::vector<std::uint8_t> resize_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t new_width,
                                      std::uint32_t new_height) {
    // The loops below index without checks, relying on the exact byte count; the zero tests are
    // what `triangle_taps` needs.
    if (pixels.size() != std::size_t(width) * height * rgba || width == 0 || height == 0 ||
        new_width == 0 || new_height == 0)
        velbase::fatal("an image resize is given whole, non-empty images");
    // Rows first into floats, then columns, so rounding happens once.
    std::vector<Taps> rows = triangle_taps(height, new_height);
    // Has the old width and the new height. It starts at zero because the weighted source rows are
    // added into it.
    std::vector<float> tall(std::size_t(width) * new_height * rgba, 0.0f);
    for (std::uint32_t y = 0; y < new_height; ++y) {
        const Taps &t = rows[y];
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const std::uint8_t *src = &pixels[std::size_t(t.first + k) * width * rgba];
            float *dst = &tall[std::size_t(y) * width * rgba];
            for (std::size_t i = 0; i < std::size_t(width) * rgba; ++i)
                dst[i] += t.weights[k] * float(src[i]);
        }
    }
    std::vector<Taps> cols = triangle_taps(width, new_width);
    std::vector<std::uint8_t> out(std::size_t(new_width) * new_height * rgba);
    for (std::uint32_t y = 0; y < new_height; ++y) {
        const float *src = &tall[std::size_t(y) * width * rgba];
        for (std::uint32_t x = 0; x < new_width; ++x) {
            const Taps &t = cols[x];
            for (int c = 0; c < rgba; ++c) {
                float v = 0;
                for (std::size_t k = 0; k < t.weights.size(); ++k)
                    v += t.weights[k] * src[(t.first + k) * rgba + c];
                // Clamping comes before the cast because converting a floating value outside a
                // byte's range is undefined.
                out[(std::size_t(y) * new_width + x) * rgba + c] =
                    std::uint8_t(std::clamp(velbase::round_half_away(v), 0.0, 255.0));
            }
        }
    }
    return out;
}

// Levels lie back to back, largest first, each made from the one before. A 4 by 2 image gives 32,
// 8 and 4 bytes at offsets 0, 32 and 40. `width` and `height` shrink with the loop, while `image`
// keeps the size of level 0.
MipImage with_mip_chain(std::vector<std::uint8_t> level0, std::uint32_t width,
                        std::uint32_t height) {
    MipImage image{width, height, mip_level_count(width, height), std::move(level0)};
    std::size_t offset = 0;
    for (std::uint32_t level = 1; level < image.mip_levels; ++level) {
        const std::uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
        // This view is taken anew on each pass because the insert below may move the pixels.
        // `resize_rgba` returns its own vector, so nothing reads the old view's data after that.
        std::span<const std::uint8_t> previous(image.pixels.data() + offset,
                                               std::size_t(width) * height * rgba);
        std::vector<std::uint8_t> next = resize_rgba(previous, width, height, w, h);
        offset += previous.size();
        image.pixels.insert(image.pixels.end(), next.begin(), next.end());
        width = w;
        height = h;
    }
    return image;
}

// Only the colour image is required. A normal or roughness image that is missing or does not
// decode leaves its field empty, and the images of a set may differ in size.
std::optional<LoadedTextureSet> load_texture_set(std::string_view set) {
    std::optional<fs::path> folder = set_folder(set);
    if (!folder)
        return std::nullopt;
    std::optional<Rgba> color = read_jpeg(*folder / "color.jpg");
    if (!color)
        return std::nullopt;
    LoadedTextureSet out;
    out.color = with_mip_chain(std::move(color->pixels), color->width, color->height);
    if (std::optional<Rgba> normal = read_jpeg(*folder / "normal.jpg"))
        out.normal = with_mip_chain(std::move(normal->pixels), normal->width, normal->height);
    if (std::optional<Rgba> rough = read_jpeg(*folder / "rough.jpg")) {
        // The channels are rearranged before the chain is built, so the smaller levels inherit the
        // layout.
        roughness_from_red(*rough);
        out.rough = with_mip_chain(std::move(rough->pixels), rough->width, rough->height);
    }
    return out;
}

std::optional<fs::path> texture_set_folder(std::string_view set) {
    return set_folder(set);
}

// Returns the file's own bytes, not a re-encoded image, after a check of the header alone.
std::optional<std::vector<std::uint8_t>> jpeg_file(const fs::path &path) {
    std::optional<std::vector<std::uint8_t>> bytes = read_bytes(path);
    if (!bytes || !is_jpeg(*bytes))
        return std::nullopt;
    return bytes;
}

std::optional<MipImage> read_jpeg_rgba(const fs::path &path) {
    std::optional<Rgba> image = read_jpeg(path);
    if (!image)
        return std::nullopt;
    return MipImage{image->width, image->height, 1, std::move(image->pixels)};
}

std::optional<std::vector<std::uint8_t>> roughness_png(const fs::path &path) {
    std::optional<Rgba> rough = read_jpeg(path);
    if (!rough)
        return std::nullopt;
    // The same rearrangement as in `load_texture_set`, so the view and the PNG agree on channels;
    // here the image stays at full size without mip levels.
    roughness_from_red(*rough);
    return encode_png(*rough);
}

} // namespace velmark::textures
