// Map file speed on a large generated map: parsing, the typed read, and writing.
#include <cstdio>

#include "bench/mapgen.h"
#include "bench/timing.h"
#include "velbase/document/io.h"
#include "velbase/document/mapfile.h"

// Builds one large document and its indented text, then times each stage of loading and saving on
// those same two inputs. Each stage keeps its best time out of several runs, and its result is
// added to a shared sum so that the work has a use. The times are printed as speeds or seconds,
// and the goals at the end mostly compare one stage with another, which makes them depend less on
// the machine.
int main() {
    using namespace velbase;
    MapDoc doc = bench::large_map();
    std::string text = json_text(doc, true);
    double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("map text: %.1f MB\n", mb);

    const int runs = 5;
    std::size_t sink = 0;
    double parse_s = bench::best_seconds(runs, [&] {
        auto tree = json::parse(text);
        sink += tree ? tree->as_object().size() : 0;
    });
    double read_s = bench::best_seconds(runs, [&] {
        auto tree = json::parse(text);
        auto d = read_json<MapDoc>(*tree);
        sink += d ? d->polylines.size() : 0;
    });
    // the typed read alone, from a tree parsed beforehand
    auto parsed = json::parse(text);
    // The tree is parsed outside the timed body, so this time holds no parsing and can be set
    // against parse_s.
    double typed_s = bench::best_seconds(runs, [&] {
        auto d = read_json<MapDoc>(*parsed);
        sink += d ? d->polylines.size() : 0;
    });
    double write_s = bench::best_seconds(runs, [&] { sink += json_text(doc, true).size(); });
    // Printed in seconds, not MB/s, because mb is the size of the indented text and not of this
    // one.
    double compact_s = bench::best_seconds(runs, [&] { sink += json_text(doc, false).size(); });

    double load_s = bench::best_seconds(runs, [&] {
        auto d = read_map_document(text);
        sink += d ? d->polylines.size() : 0;
    });
    double save_s = bench::best_seconds(runs, [&] { sink += write_map_document(doc).size(); });
    // the per-frame change test copies the whole document and compares it with the last copy
    double copy_compare_s = bench::best_seconds(runs, [&] {
        // The copy is made inside the timed body so that its cost counts; being equal to doc, it
        // gives the comparison no difference to stop at early.
        MapDoc copy = doc;
        sink += copy == doc;
    });

    std::printf("parse into the tree: %.0f MB/s\n", mb / parse_s);
    std::printf("parse and typed read: %.0f MB/s\n", mb / read_s);
    std::printf("typed read alone: %.3f s\n", typed_s);
    std::printf("pretty write: %.0f MB/s\n", mb / write_s);
    std::printf("compact write: %.3f s\n", compact_s);
    std::printf("read_map_document: %.0f MB/s (%.3f s)\n", mb / load_s, load_s);
    std::printf("write_map_document: %.0f MB/s\n", mb / save_s);
    std::printf("copy and compare the whole document: %.4f s\n", copy_compare_s);

    // many materials, each reference resolved against all of them
    const std::string many = bench::many_materials_text(100000);
    double materials_s = bench::best_seconds(3, [&] {
        auto d = read_map_document(many);
        if (!d)
            std::printf("many materials: %s\n", load_error_text(d.error()).c_str());
        sink += d ? d->materials.size() : 0;
    });
    std::printf("read_map_document, 100,000 materials and references (%.1f MB): %.3f s\n",
                static_cast<double>(many.size()) / 1e6, materials_s);
    if (sink == 0)
        std::printf("(nothing read)\n");

    bench::goal("typed_read_overhead", typed_s / parse_s * 100, "%", "<=", 50);
    // mb cancels out, leaving parse_s / write_s: a parse of 0.5 s and a write of 0.4 s give 1.25x,
    // which meets the goal.
    bench::goal("write_vs_parse_speed", (mb / write_s) / (mb / parse_s), "x", ">=", 1);
    bench::goal("copy_compare_vs_load", copy_compare_s / load_s, "x", "<", 0.1);
    bench::goal("materials_100k", materials_s, "s", "<", 0.5);
    return 0;
}
