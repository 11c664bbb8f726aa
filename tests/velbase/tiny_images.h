// Tiny but complete image files for the export tests: an 8 x 8 grey baseline JPEG and a small
// RGBA PNG with stored (uncompressed) deflate data, both decodable by any reader.
#pragma once

#include <cstdint>
#include <vector>

namespace velbase::tiny_images {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(Bytes &b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// One 8 x 8 block of mid grey: every coefficient is zero, so the scan is a DC code of
// category 0 and an end of block, each the one-bit Huffman code 0.
inline Bytes grey_jpeg() {
    Bytes b{0xFF, 0xD8};
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00}); // quantisation table 0: all ones
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0}); // 8 x 8, grey
    for (std::uint8_t table : {0x00, 0x10}) { // DC 0 and AC 0: one code of length 1, value 0
        b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, table, 1});
        b.insert(b.end(), 15, 0);
        b.push_back(0);
    }
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0}); // scan of component 1
    b.push_back(0x3F);                                                 // "00", padded with ones
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

inline std::uint32_t crc32(const Bytes &b, std::size_t from) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < b.size(); ++i) {
        c ^= b[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void chunk(Bytes &png, const char *type, const Bytes &data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png, start));
}

// A square RGBA image of one colour, `side` pixels wide.
inline Bytes rgba_png(unsigned side, std::uint8_t r, std::uint8_t g, std::uint8_t b_,
                      std::uint8_t a) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, side);
    put32(ihdr, side);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    Bytes raw;
    for (unsigned y = 0; y < side; ++y) {
        raw.push_back(0); // no filter
        for (unsigned x = 0; x < side; ++x)
            for (std::uint8_t c : {r, g, b_, a})
                raw.push_back(c);
    }
    Bytes z{0x78, 0x01, 0x01}; // zlib header, one final stored block
    z.push_back(static_cast<std::uint8_t>(raw.size()));
    z.push_back(static_cast<std::uint8_t>(raw.size() >> 8));
    z.push_back(static_cast<std::uint8_t>(~raw.size()));
    z.push_back(static_cast<std::uint8_t>(~raw.size() >> 8));
    z.insert(z.end(), raw.begin(), raw.end());
    std::uint32_t s1 = 1, s2 = 0;
    for (std::uint8_t v : raw) {
        s1 = (s1 + v) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32(z, (s2 << 16) | s1);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

} // namespace velbase::tiny_images
