// Opening a big map file as the editor does it off the frame: the text read from disk, then the
// document parsed from it. The peak memory of the load, against the file's size, is measured in a
// fresh process so that nothing held before counts.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/mapgen.h"
#include "bench/timing.h"
#include "velbase/document/mapfile.h"
#include "velmark/shell/files.h"

namespace {

namespace fs = std::filesystem;

constexpr double target_ratio = 4;

// The process's peak resident size so far, in bytes.
double peak_bytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024;
}

} // namespace

int main() {
    fs::path file = fs::temp_directory_path() / ("velmark_bench_open_" + std::to_string(getpid()));
    {
        velbase::MapDoc doc = bench::large_map();
        std::ofstream(file, std::ios::binary) << velbase::write_map_document(doc);
    }
    const double size = double(fs::file_size(file));
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return 1;
    pid_t child = fork();
    if (child == 0) {
        double before = peak_bytes();
        auto t0 = std::chrono::steady_clock::now();
        auto text = velmark::files::read_map_text(file);
        std::size_t roads = 0;
        if (text) {
            auto doc = velbase::read_map_document(*text);
            std::string().swap(*text);
            roads = doc ? doc->polylines.size() : 0;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double result[3] = {peak_bytes() - before, seconds, double(roads)};
        (void)!write(pipe_ends[1], result, sizeof result);
        _exit(0);
    }
    double result[3] = {0, 0, 0};
    bool got = read(pipe_ends[0], result, sizeof result) == sizeof result;
    waitpid(child, nullptr, 0);
    fs::remove(file);
    if (!got || result[2] == 0) {
        std::printf("note: the map did not load; the goal is not measured\n");
        bench::goal("open_peak_memory", 1e9, "x file", "<", target_ratio);
        return 0;
    }
    std::printf("%.0f roads, %.1f MB file: loaded in %.2f s, %.1f MB more at the peak\n", result[2],
                size / 1e6, result[1], result[0] / 1e6);
    bench::goal("open_peak_memory", result[0] / size, "x file", "<", target_ratio);
    return 0;
}
