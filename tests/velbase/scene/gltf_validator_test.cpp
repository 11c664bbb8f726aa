// The export checked by a real client: every fixture map is exported and the Khronos glTF
// validator (installed by scripts/install-deps under tools/gltf) must find no error and no
// warning in any of the files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/velbase/scene_maps.h"
#include "tests/velbase/tiny_images.h"
#include "velbase/scene/gltf.h"

namespace velbase {
namespace {

namespace fs = std::filesystem;

// The script is reached from the test data directory by climbing two levels; the ".." parts stay
// in the path and are resolved when node opens it.
const fs::path validator_script =
    fs::path(VELBASE_TEST_DATA) / ".." / ".." / "tools" / "gltf" / "validate.js";

// Every set has images except the one the textured map names as missing.
TextureSetImages every_set(std::string_view set) {
    TextureSetImages images;
    if (set == "nosuchset")
        return images;
    images.base_color = tiny_images::grey_jpeg();
    images.normal = tiny_images::grey_jpeg();
    images.metallic_roughness = tiny_images::rgba_png(4, 0, 180, 0, 255);
    return images;
}

// Gives an empty set for any name, so the roads-only map is exported once without images and once
// with them.
TextureSetImages no_set(std::string_view) {
    return {};
}

// Each map is exported and written to a scratch directory, then a single node run checks all the
// files, so one exit status covers them together.
TEST(GlbValidator, FixtureMapsAreValidGltf) {
    struct Case {
        std::string name;
        MapDoc doc;
        TextureSetLoader loader;
    };
    std::vector<Case> cases = {
        {"roads only, untextured", scene_maps::roads_only(), no_set},
        {"roads only", scene_maps::roads_only(), every_set},
        {"a roundabout", scene_maps::roundabout(), every_set},
        {"ground areas and water on a hill", scene_maps::land_and_water(), every_set},
        {"a raised road and a tunnel", scene_maps::raised_and_sunk(), every_set},
        {"a flyover over a street", scene_maps::flyover_with_road_under(), every_set},
        {"a bridge over a river", scene_maps::bridge_over_river(), every_set},
        {"a building with an interior", scene_maps::building_with_interior(), every_set},
        {"textured map materials", scene_maps::textured_materials(), every_set},
    };
    for (auto &[name, doc] : scene_maps::odd_documents())
        cases.push_back({name, doc, every_set});

    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("velbase-glb-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string files;
    int written = 0;
    for (const Case &c : cases) {
        // Two layers come back: a failed Result stops the test, while an empty optional inside a
        // good Result means there is no file to write.
        Result<std::optional<std::vector<std::uint8_t>>> glb = export_glb(c.doc, c.loader);
        ASSERT_TRUE(glb.ok()) << c.name << ": " << glb.error();
        if (!*glb)
            continue; // nothing built: no file, nothing to validate
        // The number counts files written, not cases, so after a skip it no longer matches the
        // place in the list; the line printed below ties file to case.
        const fs::path file = dir / ("map" + std::to_string(written++) + ".glb");
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before node reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>((*glb)->data()),
                   static_cast<std::streamsize>((*glb)->size()));
        std::printf("%s: %s\n", file.filename().c_str(), c.name.c_str());
        files += " '" + file.string() + "'";
    }
    // Nine cases are listed by hand; this floor keeps skipped maps from leaving the validator with
    // next to nothing to check.
    ASSERT_GE(written, 9);

    const fs::path log = dir / "report.txt";
    // The log redirection must come before 2>&1, or error output would go to the console instead
    // of the report.
    const std::string command =
        "node '" + validator_script.string() + "'" + files + " > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    // The report is read into memory here because the directory is removed before the expectation
    // prints it.
    std::stringstream report;
    report << std::ifstream(log).rdbuf();
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << "the validator (run scripts/install-deps if it is missing) says:\n"
                         << report.str();
}

} // namespace
} // namespace velbase
