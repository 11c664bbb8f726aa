// The idle editor: the real binary with the generated map of 1,000 roads and 200 houses open,
// nothing touched, and the processor time it takes over ten seconds once it has settled. It
// needs a display; without one it runs itself again under a virtual one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/gl_window.h"
#include "bench/street_grid.h"
#include "bench/timing.h"
#include "velbase/document/mapfile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double target_percent = 3;
constexpr auto measured_for = 10s;
// The start-up and the first build of the scene come before the rest is measured.
constexpr auto settle_limit = 120s;
constexpr double settled_percent = 10;

// User and system time of the process and all its threads, in seconds; none once it is gone.
std::optional<double> cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // After the name: state, then fields 4 to 13; utime and stime are fields 14 and 15.
    std::istringstream fields(text.substr(close + 2));
    std::string state, skip;
    if (!(fields >> state) || state == "Z" || state == "X")
        return std::nullopt; // it has ended
    for (int i = 4; i < 14; ++i)
        fields >> skip;
    double utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return std::nullopt;
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Percent of one core over the span.
std::optional<double> busy_percent(pid_t pid, std::chrono::duration<double> span) {
    auto before = cpu_seconds(pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    auto after = cpu_seconds(pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!before || !after)
        return std::nullopt;
    return (*after - *before) / wall * 100;
}

void print_short(const char *why) {
    std::printf("note: %s; the goal is not measured\n", why);
    bench::goal("idle_cpu", 1e9, "%", "<", target_percent);
}

} // namespace

int main(int, char **argv) {
    if (!bench::ensure_display(argv)) {
        print_short("no display, and xvfb-run could not be started");
        return 0;
    }
    fs::path work = fs::temp_directory_path() / ("velmark_bench_idle_" + std::to_string(getpid()));
    fs::create_directories(work / "data");
    velbase::MapDoc doc = bench::street_grid(1000);
    bench::add_block_houses(doc, 1000, 200);
    fs::path map = work / "grid.json";
    std::ofstream(map) << velbase::write_map_document(doc);

    pid_t editor = fork();
    if (editor == 0) {
        ::setenv("VELMARK_DATA_DIR", (work / "data").c_str(), 1);
        ::setenv("VELMARK_ASSETS", VELMARK_BENCH_ASSETS, 0);
        execl(VELMARK_BENCH_EDITOR, VELMARK_BENCH_EDITOR, map.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    auto started = std::chrono::steady_clock::now();
    std::optional<double> settling;
    do
        settling = busy_percent(editor, 1s);
    while (settling && *settling > settled_percent &&
           std::chrono::steady_clock::now() - started < settle_limit);
    double settle_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::optional<double> idle = settling ? busy_percent(editor, measured_for) : std::nullopt;
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
    fs::remove_all(work);
    if (!idle) {
        print_short("the editor did not run");
        return 0;
    }
    std::printf("1000 roads, 200 houses: %.2f %% of one core over %lld s, after %.0f s of start\n",
                *idle, static_cast<long long>(measured_for.count()), settle_s);
    bench::goal("idle_cpu", *idle, "%", "<", target_percent);
    return 0;
}
