// Cost of the library file: every edit rewrites the whole file, so load and save times of
// a large library bound how quickly the macro page answers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

#include "macro/MacroStore.h"

namespace {

// A library of `macros` macros of 100 events each, spread over groups of ten.
class BenchLibrary {
public:
    explicit BenchLibrary(int macros) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "talq-bench-XXXXXX").string();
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

BENCHMARK(BM_LoadLibrary)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLibrary)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditStep)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
