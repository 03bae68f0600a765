// Cost of the library file: every edit rewrites the whole file, so load and save times of
// a large library bound how quickly the macro page answers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <malloc.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "macro/MacroStore.h"
#include "platform/Files.h"

namespace {

// A library of `macros` macros of 100 events each, spread over groups of ten, in a folder
// below TALQ_BENCH_DIR (default: the system's temporary folder; /dev/shm leaves the disk's
// flushes out of the figures).
class BenchLibrary {
public:
    explicit BenchLibrary(int macros) {
        const char* base = std::getenv("TALQ_BENCH_DIR");
        std::string tmpl =
            ((base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
             "talq-bench-XXXXXX")
                .string();
        folder_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
        store_ = std::make_unique<CMacroStore>(folder_);
        for (int m = 0; m < macros; ++m) {
            if (m % 10 == 0) {
                MacroGroupRecord g;
                g.GrpGuid = CMacroStore::NewGuidString();
                g.GrpName = L"Group " + CDuiString(std::to_wstring(m / 10));
                store_->groups.push_back(g);
            }
            MacroRecord r;
            r.MacroGuid = CMacroStore::NewGuidString();
            r.MacroName = L"Macro " + CDuiString(std::to_wstring(m));
            for (int i = 0; i < 100; ++i) {
                r.macData.macVal[i] = static_cast<std::uint8_t>(4 + i % 40);
                r.macData.macSta[i] = static_cast<std::uint8_t>(1 + i % 2);
                r.macData.macDly[i] = 20 + i;
            }
            r.macData.num = 100;
            store_->groups.back().MacroInfo.push_back(r);
        }
        store_->RebuildMacroJson();
        store_->SaveMacroConfig();
    }
    ~BenchLibrary() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    CMacroStore& store() { return *store_; }
    std::size_t FileSize() const { return std::filesystem::file_size(store_->LibraryPath()); }
    std::string OtherPath() const { return folder_ + "/MacroData/bare.json"; }

private:
    std::string folder_;
    std::unique_ptr<CMacroStore> store_;
};

void BM_LoadLibrary(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(lib.store().LoadMacroConfig());
    state.counters["file_kB"] = static_cast<double>(lib.FileSize()) / 1024.0;
}

void BM_SaveLibrary(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(lib.store().SaveMacroConfig());
    state.counters["file_kB"] = static_cast<double>(lib.FileSize()) / 1024.0;
}

// What the UI thread pays for a save in the background of a document changed from outside
// (SaveMacroConfigInBackground): the library's text, built into a buffer the saver hands back.
// The write itself is waited for outside the timing.
void BM_SaveInBackgroundUiPart(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    CMacroStore& s = lib.store();
    s.StartBackgroundSaves(MacroSaver::FailureHandler{});
    for (int i = 0; i < 2; ++i) {
        s.SaveMacroConfigInBackground();
        s.FlushSaves();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.SaveMacroConfigInBackground());
        state.PauseTiming();
        s.FlushSaves();
        state.ResumeTiming();
    }
}

// What the UI thread pays for one edit with saves in the background: the edit, and a snapshot
// that copies the part it changed (a group's members here, groups of ten macros). The library
// here is built in memory, not read, so its first edit copies every group: it comes before
// the timing. The text and the write are waited for outside it.
void BM_EditInBackgroundUiPart(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    CMacroStore& s = lib.store();
    s.StartBackgroundSaves(MacroSaver::FailureHandler{});
    s.RenameGroup(0, L"First");
    s.FlushSaves();
    int n = 0;
    for (auto _ : state) {
        const int g = n % static_cast<int>(s.groups.size());
        benchmark::DoNotOptimize(s.RenameGroup(g, ++n % 2 ? L"Odd" : L"Even"));
        state.PauseTiming();
        s.FlushSaves();
        state.ResumeTiming();
    }
}

// What the UI thread pays for the first edit after the library is read from its file (a
// repeat rule changed): the snapshot takes the groups the edit leaves alone from the file as
// read, and copies only the macro changed. The load, the text and the write are outside the
// timing.
void BM_FirstEditAfterLoadUiPart(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    CMacroStore& s = lib.store();
    s.StartBackgroundSaves(MacroSaver::FailureHandler{});
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.LoadMacroConfig();
        const int g = n % static_cast<int>(s.groups.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            s.SetLoopMode(g, 0, ++n % 2 ? MacroLoopMode::UntilClick : MacroLoopMode::Times, 1));
        state.PauseTiming();
        s.FlushSaves();
        state.ResumeTiming();
    }
}

// One step inserted and deleted again: two edits, two saves.
void BM_EditStep(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    CMacroStore& s = lib.store();
    s.LoadEditBuffer(0, 0);
    const MacroEventRow row{0x04, L"A", 1, 10};
    for (auto _ : state) {
        s.InsertMacroEvent(0, 0, 0, row);
        s.DeleteMacroEvent(0, 0, 0);
    }
}

bool g_allocatorTuned = false;

// Large blocks stay with the allocator between rounds. Otherwise every round of either side
// asks the system for fresh pages, and on virtual machines the page faults, not the JSON
// work, set the figures. glibc takes at most 32 MB (HEAP_MAX_SIZE / 2 on 64-bit) for the
// mmap threshold and refuses more by returning 0, leaving its defaults in place; so both
// settings are checked. Once set, the settings stay for the rest of the process.
bool TuneAllocator(std::string& why) {
    if (g_allocatorTuned) return true;
    constexpr int kMmapThresholdMax = 32 * 1024 * 1024;
    if (mallopt(M_MMAP_THRESHOLD, kMmapThresholdMax) != 1) {
        why = "mallopt(M_MMAP_THRESHOLD, 32 MB) refused";
        return false;
    }
    if (mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1) {
        why = "mallopt(M_TRIM_THRESHOLD, 1 GB) refused";
        return false;
    }
    g_allocatorTuned = true;
    return true;
}

// The store's load + save of its file side by side with the JSON library alone doing the
// same: read the file, parse it, dump it with four blanks, write it the same way. Both halves
// share the file reads and atomic writes, so "ratio" compares the JSON work and what the
// store adds to it. Two untimed rounds of each come first: the figures are those of a
// program that has its buffers, as after start, not those of the first touch of memory.
void LoadSaveAgainstBareJson(benchmark::State& state) {
    BenchLibrary lib(static_cast<int>(state.range(0)));
    CMacroStore& s = lib.store();
    const auto storeRound = [&] {
        benchmark::DoNotOptimize(s.LoadMacroConfig());
        benchmark::DoNotOptimize(s.SaveMacroConfig());
    };
    const auto bareRound = [&] {
        auto bytes = ReadFileBytes(s.LibraryPath());
        nlohmann::json doc = nlohmann::json::parse(*bytes);
        benchmark::DoNotOptimize(WriteFileAtomic(lib.OtherPath(), doc.dump(4)));
    };
    for (int i = 0; i < 2; ++i) {
        storeRound();
        bareRound();
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration storeTime{}, bareTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        storeRound();
        const auto t1 = Clock::now();
        bareRound();
        const auto t2 = Clock::now();
        storeTime += t1 - t0;
        bareTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const auto ms = [n](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / n;
    };
    state.counters["store_ms"] = ms(storeTime);
    state.counters["json_ms"] = ms(bareTime);
    state.counters["ratio"] = ms(storeTime) / ms(bareTime);
    state.counters["file_kB"] = static_cast<double>(lib.FileSize()) / 1024.0;
}

void BM_LoadSaveAgainstBareJson_MallocDefaults(benchmark::State& state) {
    if (g_allocatorTuned) {
        state.SkipWithError("the allocator was tuned before; run the defaults first");
        return;
    }
    LoadSaveAgainstBareJson(state);
}

void BM_LoadSaveAgainstBareJson_MallocTuned(benchmark::State& state) {
    std::string why;
    if (!TuneAllocator(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    LoadSaveAgainstBareJson(state);
}

BENCHMARK(BM_LoadLibrary)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLibrary)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveInBackgroundUiPart)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditInBackgroundUiPart)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstEditAfterLoadUiPart)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditStep)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
// The comparison runs twice: first with the allocator as the program has it (glibc's
// defaults), then with large blocks kept between rounds (TuneAllocator). The first pair of
// lines is what a user's program sees; the second leaves the system's page faults out.
BENCHMARK(BM_LoadSaveAgainstBareJson_MallocDefaults)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_LoadSaveAgainstBareJson_MallocDefaults)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_LoadSaveAgainstBareJson_MallocTuned)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_LoadSaveAgainstBareJson_MallocTuned)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
