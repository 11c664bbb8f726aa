// Opening a generated map of about 200 MB named on the command line, as the editor does it: the
// background read and parse, polled by the frames, which show the bytes read, then the document
// taken in. One fresh process does only that through the state objects, so that the peak memory
// of the load against the file's size counts nothing else; another runs the editor's own window
// (under a virtual display when there is none) and times its frames until the map is in.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/gl_window.h"
#include "bench/mapgen.h"
#include "bench/timing.h"
#include "velbase/document/mapfile.h"
#include "velmark/shell/app.h"
#include "velmark/shell/files.h"
#include "velmark/shell/frame.h"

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
    double seconds = 0;       // from the start-up to the document taken in
    double longest_frame = 0; // seconds, the start-up or the slowest frame while the map is read
    double taking_frame = 0;  // seconds, the frame that takes the map in (and first draws it)
    double frames = 0;        // frames while the file was read
    double progress = 0;      // distinct "Opening …" texts shown
    double roads = 0;
};

// Runs `frame` until the load has ended, counting and timing the frames that came while it ran
// and the texts of its progress.
template <class Frame>
void frames_until_loaded(Measured &m, const velmark::files::Files &files, Frame frame, bool paced) {
    std::string shown;
    while (files.load) {
        const auto frame_start = Clock::now();
        frame();
        const auto spent = Clock::now() - frame_start;
        const double seconds = std::chrono::duration<double>(spent).count();
        if (!files.load) {
            m.taking_frame = seconds;
            break;
        }
        m.longest_frame = std::max(m.longest_frame, seconds);
        ++m.frames;
        if (files.message && files.message->text != shown) {
            shown = files.message->text;
            ++m.progress;
        }
        if (paced && spent < frame_pace)
            std::this_thread::sleep_for(frame_pace - spent);
    }
}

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
    // The frame's file step, paced as the frame loop is when nothing else takes its time.
    frames_until_loaded(
        m, files, [&] { velmark::files::run_queued_requests(files, editor, plan); }, true);
    m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    m.peak = peak_bytes() - before;
    m.roads = double(editor.doc.polylines.size());
    if (files.message)
        std::fprintf(stderr, "%s\n", files.message->text.c_str());
    return m;
}

// In the child with a display: the editor's window started with the map on its command line,
// its frames drawn one after another until the map is in. The scene of the map is not built:
// only the frames while it is read are timed.
Measured window_frames(const fs::path &map, const fs::path &data) {
    ::setenv("VELMARK_DATA_DIR", data.c_str(), 1);
    Measured m;
    velmark::app::App a;
    a.args = {"velmark", map.string()};
    a.files.load_in_background = true;
    a.rebuild.build = [](std::optional<velmark::rebuild::CutAway>, velbase::MapDoc, bool,
                         const velbase::Revisions &, velmark::rebuild::KeptBuild &) {
        return velmark::rebuild::BuildResult{};
    };
    std::string error;
    auto window = velmark::app::EditorWindow::open(a, velmark::app::main_window_width,
                                                   velmark::app::main_window_height, error);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        return m;
    }
    // The first frame sets up the toolkit's fonts and the shaders, whatever the map: it comes
    // before the timed start-up.
    window->run_frame(window->gather_input(), velmark::files::Clock::now());
    const auto t0 = Clock::now();
    velmark::app::run_startup(a);
    m.longest_frame = std::chrono::duration<double>(Clock::now() - t0).count();
    frames_until_loaded(
        m, a.files,
        [&] { window->run_frame(window->gather_input(), velmark::files::Clock::now()); }, false);
    m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    m.roads = double(a.editor.doc.polylines.size());
    return m;
}

// A process forked to measure one thing once it is told to go.
struct Child {
    pid_t pid = -1;
    int go = -1;
    int result = -1;
};

// Forks a process that waits for the go, runs `measure` and reports what it measured.
template <class F> Child start_child(F measure) {
    int go[2], result[2];
    if (pipe(go) != 0 || pipe(result) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        char c = 0;
        if (read(go[0], &c, 1) == 1 && c == 1) {
            Measured m = measure();
            (void)!write(result[1], &m, sizeof m);
        }
        _exit(0);
    }
    close(go[0]);
    close(result[1]);
    return {pid, go[1], result[0]};
}

// Lets the child go and waits for what it measured.
std::optional<Measured> run_child(const Child &c) {
    if (c.pid < 0)
        return std::nullopt;
    const char go = 1;
    (void)!write(c.go, &go, 1);
    Measured m;
    bool got = read(c.result, &m, sizeof m) == sizeof m;
    waitpid(c.pid, nullptr, 0);
    close(c.go);
    close(c.result);
    return got ? std::optional(m) : std::nullopt;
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

void not_measured(const char *goal, const char *unit, double target, const char *why) {
    std::printf("note: %s; %s is not measured\n", why, goal);
    bench::goal(goal, 1e9, unit, "<", target);
}

} // namespace

int main(int, char **argv) {
    const bool display = bench::ensure_display(argv);
    const fs::path work =
        fs::temp_directory_path() / ("velmark_bench_open_" + std::to_string(getpid()));
    fs::create_directories(work / "data");
    const fs::path map = work / "big.json";
    // Both start before anything is generated, so that no memory the generator let go of is
    // there for the load to reuse unseen.
    Child memory = start_child([&] { return open_as_the_editor_does(map, work / "data"); });
    Child window =
        display ? start_child([&] { return window_frames(map, work / "data"); }) : Child{};
    const double one_block = write_map(map, 1);
    const int blocks = std::max(1, int(std::lround(wanted_bytes / one_block)));
    const double size = write_map(map, blocks);
    std::optional<Measured> loaded = run_child(memory);
    std::optional<Measured> drawn = run_child(window);
    fs::remove_all(work);

    if (loaded && loaded->roads > 0) {
        std::printf(
            "%.0f roads, %.1f MB file: in after %.2f s, %.0f frame steps while reading with "
            "%.0f progress texts, %.1f MB more at the peak\n",
            loaded->roads, size / 1e6, loaded->seconds, loaded->frames, loaded->progress,
            loaded->peak / 1e6);
        bench::goal("open_peak_memory", loaded->peak / size, "x file", "<", target_ratio);
    } else {
        not_measured("open_peak_memory", "x file", target_ratio, "the map did not load");
    }
    if (drawn && drawn->roads > 0) {
        std::printf(
            "the editor's window: in after %.2f s, %.0f frames drawn while reading with %.0f "
            "progress texts, the longest %.1f ms; the frame that takes the map in and first draws "
            "it %.0f ms\n",
            drawn->seconds, drawn->frames, drawn->progress, drawn->longest_frame * 1e3,
            drawn->taking_frame * 1e3);
        bench::goal("open_longest_frame", drawn->longest_frame * 1e3, "ms", "<", target_frame_ms);
    } else {
        not_measured("open_longest_frame", "ms", target_frame_ms,
                     display ? "the window did not open the map"
                             : "no display, and xvfb-run could not be started");
    }
    return 0;
}
