// Shared helpers: fatal stop and the float conversions.
#include "velbase/util.h"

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

std::int32_t saturate_i32(double v) { return saturate<std::int32_t>(v); }
std::int64_t saturate_i64(double v) { return saturate<std::int64_t>(v); }
std::int16_t saturate_i16(double v) { return saturate<std::int16_t>(v); }

double round_half_away(double v) { return std::round(v); }

bool total_less(double a, double b) {
    auto key = [](double x) {
        auto bits = std::bit_cast<std::int64_t>(x);
        // flip the magnitude bits of negatives so that the signed integers order like the floats
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    return key(a) < key(b);
}

} // namespace velbase
