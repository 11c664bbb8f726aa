// libFuzzer target: the JSON parser and writer. Text that parses must write (pretty and compact)
// and parse again to the same tree, and the writer must give the same text the second time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "velbase/document/json.h"

using namespace velbase;

namespace {

std::string written(const json::Value &v, bool pretty) {
    std::string out;
    json::Writer w(out, pretty);
    w.value(v);
    return out;
}

// Parse errors read "<what> at line <l> column <c>", with the place inside the text.
void check_error(std::string_view text, const std::string &message) {
    if (message.size() > fuzz::kMaxMessageBytes)
        fuzz::violated("a parse error message quotes too much", message.substr(0, 300));
    std::size_t at = message.rfind(" at line ");
    std::size_t col = message.rfind(" column ");
    if (at == std::string::npos || col == std::string::npos || col < at || at == 0)
        fuzz::violated("a parse error names no place", message);
    auto number = [&](std::size_t from, std::size_t to) {
        std::uint64_t n = 0;
        if (from >= to || to - from > 12)
            fuzz::violated("a parse error place is not a number", message);
        for (std::size_t i = from; i < to; ++i) {
            if (message[i] < '0' || message[i] > '9')
                fuzz::violated("a parse error place is not a number", message);
            n = n * 10 + static_cast<std::uint64_t>(message[i] - '0');
        }
        return n;
    };
    std::uint64_t line = number(at + 9, col);
    std::uint64_t column = number(col + 8, message.size());
    std::uint64_t lines =
        1 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    if (line < 1 || line > lines || column > text.size() + 1)
        fuzz::violated("a parse error points outside the text", message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto tree = json::parse(text);
    auto strict = json::parse(text, json::RepeatedKeys::Refuse);
    if (!tree) {
        check_error(text, tree.error());
        if (strict)
            fuzz::violated("refusing repeated keys accepted a text that keeping the last refused");
        return 0;
    }
    // the strict parse may only refuse what repeats a key; what it accepts is the same tree
    if (strict && !(*strict == *tree))
        fuzz::violated("refusing repeated keys changed the tree");
    if (!strict)
        check_error(text, strict.error());

    for (bool pretty : {true, false}) {
        std::string first = written(*tree, pretty);
        auto again = json::parse(first, json::RepeatedKeys::Refuse);
        if (!again)
            fuzz::violated("written JSON does not parse", again.error());
        if (!(*again == *tree))
            fuzz::violated("written JSON parses to another tree", first.substr(0, 2000));
        if (written(*again, pretty) != first)
            fuzz::violated("writing the parsed text again gives other text", first.substr(0, 2000));
    }
    return 0;
}
