// What every fuzz target shares: stopping on a broken property, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// A property every input must keep; libFuzzer saves the input that broke it.
[[noreturn]] inline void violated(const char *property, std::string_view detail = {}) {
    std::fprintf(stderr, "property violated: %s\n", property);
    if (!detail.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// An error text the user sees: a bad value is quoted at most 200 characters long (at most
// 6 bytes each once escaped), so a message beyond this many bytes quotes too much.
inline constexpr std::size_t kMaxMessageBytes = 4096;

} // namespace fuzz
