// Tests that set environment variables and work in a scratch folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace velmark_test {

namespace fs = std::filesystem;

// SetUp saves and clears exactly these and TearDown restores exactly these. A test that sets
// another variable would pass it on to the tests after it.
inline const char *const editor_vars[] = {"VELMARK_DATA_DIR",      "VELMARK_MAPS_DIR",
                                          "VELMARK_AUTOSAVE_SECS", "LOCALAPPDATA",
                                          "XDG_DATA_HOME",         "HOME"};

struct ScratchTest : ::testing::Test {
    fs::path dir;
    fs::path old_cwd;
    std::map<std::string, std::optional<std::string>> saved_env;

    // Derived fixtures that override this must call it first, or they run in the old folder with
    // the user's own variables.
    void SetUp() override {
        for (const char *v : editor_vars) {
            const char *value = std::getenv(v);
            // The value is copied, as the pointer from getenv may no longer hold once the
            // environment changes.
            saved_env[v] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(v);
        }
        static int counter = 0;
        // The process id keeps parallel runs apart, the counter the tests within one run.
        dir = fs::temp_directory_path() /
              ("velmark_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        old_cwd = fs::current_path();
        fs::current_path(dir);
        ::setenv("VELMARK_DATA_DIR", (dir / "data").c_str(), 1);
    }
    void TearDown() override {
        // Leaves the folder before deleting it, so that the process never stands in a folder that
        // is gone.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
        for (auto &[k, v] : saved_env) {
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
    }
    // A null value removes the variable.
    static void set(const char *k, const char *v) {
        if (v)
            ::setenv(k, v, 1);
        else
            ::unsetenv(k);
    }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void write(const fs::path &p, const std::string &text) {
        std::ofstream(p, std::ios::binary) << text;
    }
};

} // namespace velmark_test
