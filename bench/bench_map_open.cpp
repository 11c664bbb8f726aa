// Opening a generated map of about 200 MB named on the command line, as the editor does it: the
// background read and parse, polled by paced frames that show the bytes read, then the document
// taken in. A fresh process does only that, so the peak memory of the load against the file's
// size counts nothing else; the longest frame says whether the window kept drawing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/mapgen.h"
#include "bench/timing.h"
#include "velbase/document/mapfile.h"
#include "velmark/shell/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double target_ratio = 4;
constexpr double target_frame_ms = 100;
constexpr double wanted_bytes = 200e6;
constexpr std::uint32_t seed = 20261228;
// The editor's frame loop draws at most about 60 frames a second.
constexpr auto frame_pace = std::chrono::milliseconds(16);

// The process's peak resident size so far, in bytes.
double peak_bytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024;
}

struct Measured {
    double peak = 0;          // bytes above the process's own before the load
    double seconds = 0;       // from the request to the document taken in
    double longest_frame = 0; // seconds, the slowest frame while the load ran and took it in
    double frames = 0;        // frames drawn while the file was read
    double progress = 0;      // distinct "Opening …" texts shown
    double roads = 0;
};

// In the child: opens the map as the command line does, then runs frames until it is in.
Measured open_as_the_editor_does(const fs::path &map, const fs::path &data) {
    ::setenv("VELMARK_DATA_DIR", data.c_str(), 1); // no autosave or recent list of the user's
    Measured m;
    velmark::files::Files files = velmark::files::default_files();
    files.load_in_background = true;
    velmark::editor::Editor editor;
    velmark::viewport2d::PlanState plan = velmark::viewport2d::default_plan_state();
    const double before = peak_bytes();
    const auto t0 = Clock::now();
    // The start-up runs before the first frame: a read within it holds the window back.
    velmark::files::startup_files(files, {"velmark", map.string()}, editor, plan);
    m.longest_frame = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string shown;
    while (files.load) {
        const auto frame_start = Clock::now();
        velmark::files::run_queued_requests(files, editor, plan);
        const auto spent = Clock::now() - frame_start;
        m.longest_frame = std::max(m.longest_frame, std::chrono::duration<double>(spent).count());
        if (!files.load)
            break;
        ++m.frames;
        if (files.message && files.message->text != shown) {
            shown = files.message->text;
            ++m.progress;
        }
        if (spent < frame_pace)
            std::this_thread::sleep_for(frame_pace - spent);
    }
    m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    m.peak = peak_bytes() - before;
    m.roads = double(editor.doc.polylines.size());
    if (files.message)
        std::fprintf(stderr, "%s\n", files.message->text.c_str());
    return m;
}

// Writes the map text of `blocks` generated blocks; gives its size in bytes.
double write_map(const fs::path &path, int blocks) {
    std::ofstream(path, std::ios::binary)
        << velbase::write_map_document(bench::large_map_blocks(blocks, seed));
    // On disk, as a map the user opens has long been: else the small synced write of the recent
    // list waits for all of it to be flushed first.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return double(fs::file_size(path));
}

void not_measured(const char *why) {
    std::printf("note: %s; the goals are not measured\n", why);
    bench::goal("open_peak_memory", 1e9, "x file", "<", target_ratio);
    bench::goal("open_longest_frame", 1e9, "ms", "<", target_frame_ms);
}

} // namespace

int main() {
    const fs::path work =
        fs::temp_directory_path() / ("velmark_bench_open_" + std::to_string(getpid()));
    fs::create_directories(work / "data");
    const fs::path map = work / "big.json";
    int ready[2], result[2];
    if (pipe(ready) != 0 || pipe(result) != 0)
        return 1;
    // The child starts before anything is generated, so that no memory the generator let go of
    // is there for the load to reuse unseen.
    pid_t child = fork();
    if (child == 0) {
        char go = 0;
        if (read(ready[0], &go, 1) != 1 || go != 1)
            _exit(0);
        Measured m = open_as_the_editor_does(map, work / "data");
        (void)!write(result[1], &m, sizeof m);
        _exit(0);
    }
    const double one_block = write_map(map, 1);
    const int blocks = std::max(1, int(std::lround(wanted_bytes / one_block)));
    const double size = write_map(map, blocks);
    const char go = 1;
    (void)!write(ready[1], &go, 1);
    Measured m;
    bool got = read(result[0], &m, sizeof m) == sizeof m;
    waitpid(child, nullptr, 0);
    fs::remove_all(work);
    if (!got || m.roads == 0) {
        not_measured("the map did not load");
        return 0;
    }
    std::printf("%.0f roads, %.1f MB file: in after %.2f s, %.0f frames while reading with %.0f "
                "progress texts, %.1f MB more at the peak\n",
                m.roads, size / 1e6, m.seconds, m.frames, m.progress, m.peak / 1e6);
    bench::goal("open_peak_memory", m.peak / size, "x file", "<", target_ratio);
    bench::goal("open_longest_frame", m.longest_frame * 1e3, "ms", "<", target_frame_ms);
    return 0;
}
