// Process start to the first paint of the main window, and the process's peak memory, beside a
// bare Qt window of the same size in a program that links only Qt (bench_app_bare). The same
// bare window shown by the main window's own program (bench_app_window bare: every library the
// main window links is loaded, nothing of it runs) is reported beside them as "linked". Goal: at
// most 1.1 times the bare window's start and 1.5 times its peak memory.
//
// The two programs run in turns (interleaved, the one that goes first changing every round), so
// that both see the same machine; the figures are medians over the rounds. The main window starts
// with both simulated devices (TALQ_SIMULATE=keyboard,mouse), and either program stays up for a
// settling time after its first paint (1 s unless TALQ_BENCH_SETTLE_MS says otherwise), so the
// peak includes what the main window builds and starts after it shows.
//
// The programs get user folders of the benchmark's own (XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME below a temporary folder), never the real home's. One start of the main window
// before the rounds fills them, as the first start after an install does; every round is then a
// start after the first, which is what users see.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/UserFiles.h"

extern char** environ;

namespace {

std::string ProgramPath(const char* name) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/')) + "/" + name;
}

// A temporary folder holding the user's folders of every start; removed with it.
class OwnUserFolders {
public:
    OwnUserFolders() {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/talq-bench-XXXXXX";
        if (mkdtemp(root.data())) root_ = root;
    }
    ~OwnUserFolders() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    OwnUserFolders(const OwnUserFolders&) = delete;
    OwnUserFolders& operator=(const OwnUserFolders&) = delete;
    bool ok() const { return !root_.empty(); }
    std::vector<std::string> Environment() const {
        return {"XDG_CONFIG_HOME=" + root_ + "/config", "XDG_DATA_HOME=" + root_ + "/data",
                "XDG_CACHE_HOME=" + root_ + "/cache"};
    }

private:
    std::string root_;
};

struct Run {
    bool ok = false;
    double startMs = 0;
    double cpuMs = 0;  // processor time until the first paint
    double frameMs = 0;  // until the first paint is done and shown
    double peakMb = 0;
};

// One start: the bare window program ("bare"), the bare window in the main window's program
// ("linked") or the main window ("talq").
Run StartOnce(const char* mode, const OwnUserFolders& folders) {
    const bool bare = std::string(mode) == "bare";
    const std::string exe = ProgramPath(bare ? "bench_app_bare" : "bench_app_window");
    Run run;
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                                 std::string("TALQ_SIMULATE=") +
                                     (std::string(mode) == "talq" ? "keyboard,mouse" : "")};
    for (const std::string& v : folders.Environment()) env.push_back(v);
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("TALQ_SIMULATE=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0 &&
            v.rfind("XDG_CACHE_HOME=", 0) != 0)
            env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = exe, arg = bare || std::string(mode) == "linked" ? "bare" : "talq";
    char* argv[] = {prog.data(), arg.data(), nullptr};
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 01, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return run;
    }
    std::string text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    close(out[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    // The program may print other lines; the moment follows its marker.
    long long paintNs = 0;
    if (size_t at = text.find("first-paint "); at != std::string::npos)
        paintNs = std::atoll(text.c_str() + at + 12);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || paintNs == 0) return run;
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    run.ok = true;
    run.startMs = static_cast<double>(paintNs - startNs) / 1e6;
    run.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    if (size_t at = text.find("first-paint-cpu "); at != std::string::npos)
        run.cpuMs = static_cast<double>(std::atoll(text.c_str() + at + 16)) / 1e6;
    if (size_t at = text.find("first-frame "); at != std::string::npos)
        run.frameMs = static_cast<double>(std::atoll(text.c_str() + at + 12) - startNs) / 1e6;
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration is one round: the three programs once each, the order turning every round.
// The iteration time is the main window's start; the counters give every side's medians and
// the main window's ratios to the bare window (and to the linked one).
void BM_StartupAgainstBareWindow(benchmark::State& state) {
    std::vector<double> bareMs, talqMs, bareMb, talqMb, linkedMs, linkedMb, bareCpu, talqCpu,
        linkedCpu, bareFrame, talqFrame;
    const char* order[3] = {"bare", "talq", "linked"};
    int round = 0;
    // The user's folders are made and filled once, before the rounds.
    const OwnUserFolders folders;
    if (!folders.ok() || !StartOnce("talq", folders).ok) {
        state.SkipWithError("the user's folders could not be prepared");
        return;
    }
    for (auto _ : state) {
        Run bare, talq, linked;
        for (int i = 0; i < 3; ++i) {
            const char* mode = order[(round + i) % 3];
            Run r = StartOnce(mode, folders);
            (mode == order[0] ? bare : mode == order[1] ? talq : linked) = r;
        }
        ++round;
        if (!bare.ok || !talq.ok || !linked.ok) {
            state.SkipWithError("window program failed");
            return;
        }
        bareMs.push_back(bare.startMs);
        talqMs.push_back(talq.startMs);
        linkedMs.push_back(linked.startMs);
        bareMb.push_back(bare.peakMb);
        talqMb.push_back(talq.peakMb);
        linkedMb.push_back(linked.peakMb);
        bareCpu.push_back(bare.cpuMs);
        talqCpu.push_back(talq.cpuMs);
        linkedCpu.push_back(linked.cpuMs);
        bareFrame.push_back(bare.frameMs);
        talqFrame.push_back(talq.frameMs);
        state.SetIterationTime(talq.startMs / 1e3);
    }
    const double bt = Median(bareMs), tt = Median(talqMs), bm = Median(bareMb),
                 tm = Median(talqMb);
    state.counters["bare_ms"] = bt;
    state.counters["talq_ms"] = tt;
    state.counters["start_ratio"] = bt > 0 ? tt / bt : 0;
    state.counters["bare_MB"] = bm;
    state.counters["talq_MB"] = tm;
    state.counters["memory_ratio"] = bm > 0 ? tm / bm : 0;
    const double lt = Median(linkedMs), lm = Median(linkedMb);
    state.counters["linked_ms"] = lt;
    state.counters["linked_MB"] = lm;
    state.counters["start_ratio_linked"] = lt > 0 ? tt / lt : 0;
    state.counters["memory_ratio_linked"] = lm > 0 ? tm / lm : 0;
    // The same start measured in processor time, which a loaded machine disturbs less.
    const double bc = Median(bareCpu), tc = Median(talqCpu), lc = Median(linkedCpu);
    state.counters["bare_cpu_ms"] = bc;
    state.counters["talq_cpu_ms"] = tc;
    state.counters["linked_cpu_ms"] = lc;
    state.counters["cpu_ratio"] = bc > 0 ? tc / bc : 0;
    state.counters["cpu_ratio_linked"] = lc > 0 ? tc / lc : 0;
    // Until the first paint has been drawn and shown: the main window's first frame draws the
    // skin's pictures and texts (the font set-up comes with the first text), the bare one none.
    const double bf = Median(bareFrame), tf = Median(talqFrame);
    state.counters["bare_frame_ms"] = bf;
    state.counters["talq_frame_ms"] = tf;
    state.counters["frame_ratio"] = bf > 0 ? tf / bf : 0;
}

// What a start after the first does to the user's folders, on the UI thread: their preparation,
// which finds everything in place, and the sweep of what interrupted saves left in the folders
// saves write. The folders are the benchmark's own, prepared once before. Goal: at most 2 ms.
void BM_UserFoldersOfALaterStart(benchmark::State& state) {
    const OwnUserFolders folders;
    if (!folders.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<std::pair<std::string, std::string>> saved;
    for (const std::string& v : folders.Environment()) {
        const std::string name = v.substr(0, v.find('='));
        const char* was = std::getenv(name.c_str());
        saved.emplace_back(name, was ? was : "");
        setenv(name.c_str(), v.substr(name.size() + 1).c_str(), 1);
    }
    userfiles::PrepareUserFolders();  // the first start
    for (auto _ : state) {
        benchmark::DoNotOptimize(userfiles::PrepareUserFolders());
        for (const std::string& folder : userfiles::UserSaveFolders())
            benchmark::DoNotOptimize(RemoveAtomicWriteTemps(folder));
    }
    for (const auto& [name, value] : saved) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

}  // namespace

BENCHMARK(BM_UserFoldersOfALaterStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupAgainstBareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_MAIN();
