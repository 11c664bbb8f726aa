// Shared helpers: fatal stop and the float conversions.
#include "velbase/geometry/util.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velbase {

void fatal(const char *statement) {
    std::fprintf(stderr, "fatal: %s\n", statement);
    std::abort();
}

namespace {
template <class I> I saturate(double v) {
    if (std::isnan(v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // max + 1 is a power of two, exact in a double
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
    if (v <= lo)
        return std::numeric_limits<I>::min();
    if (v >= hi)
        return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}
} // namespace

std::int32_t saturate_i32(double v) {
    return saturate<std::int32_t>(v);
}
std::int64_t saturate_i64(double v) {
    return saturate<std::int64_t>(v);
}
std::int16_t saturate_i16(double v) {
    return saturate<std::int16_t>(v);
}

double round_half_away(double v) {
    return std::round(v);
}

bool total_less(double a, double b) {
    auto key = [](double x) {
        auto bits = std::bit_cast<std::int64_t>(x);
        // flip the magnitude bits of negatives so that the signed integers order like the floats
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    return key(a) < key(b);
}

std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t &cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t n;
    // the range of the second byte shuts out overlong forms, surrogates and values past U+10FFFF
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < n || byte(1) < lo || byte(1) > hi)
        return 0;
    char32_t value = lead & (0xFFu >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(k) & 0x3Fu);
    }
    cp = value;
    return n;
}

} // namespace velbase
