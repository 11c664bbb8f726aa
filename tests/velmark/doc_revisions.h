// Revisions that follow a document's content, for tests that write a document directly: each
// distinct written form of the map takes its own number, so every edit shows as one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velbase/document/io.h"
#include "velbase/document/mapfile.h"
#include "velbase/history/history.h"

namespace velmark::test {

inline velbase::Revisions content_revisions(const velbase::MapDoc &doc) {
    static std::map<std::string, std::uint64_t> numbers;
    auto [at, fresh] = numbers.try_emplace(velbase::write_map_document(doc), numbers.size() + 1);
    const std::uint64_t n = at->second;
    return {n, n, n, n, n};
}

} // namespace velmark::test
