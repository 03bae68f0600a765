// Process start to the first paint of the main window, and the process's peak memory, beside a
// bare Qt window of the same size. Goal: at most 1.5 times the bare window in both.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/')) + "/bench_app_window";
}

void RunWindow(benchmark::State& state, const char* mode) {
    const std::string exe = ProgramPath();
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "TALQ_SIMULATE="};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    long peakKb = 0;
    for (auto _ : state) {
        std::string prog = exe, arg = mode;
        char* argv[] = {prog.data(), arg.data(), nullptr};
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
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
            state.SkipWithError("cannot start bench_app_window");
            return;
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
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || paintNs == 0) {
            state.SkipWithError("window program failed");
            return;
        }
        const long long startNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
        state.SetIterationTime(static_cast<double>(paintNs - startNs) / 1e9);
        peakKb = std::max(peakKb, ru.ru_maxrss);
    }
    state.counters["peak_kB"] = static_cast<double>(peakKb);
}

void BM_BareQtWindow(benchmark::State& state) {
    RunWindow(state, "bare");
}
void BM_TalqMainWindow(benchmark::State& state) {
    RunWindow(state, "talq");
}

}  // namespace

BENCHMARK(BM_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TalqMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
