// A whole profile pushed to the simulated keyboard with the real 50 ms pause after every
// report. The wall time is set against the pauses alone (reports x 50 ms): the builder and the
// keyboard's link should add at most 2 % to it. Beside it, the copy of the model a push starts
// with.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "keyboard/KBApplyBuilder.h"
#include "keyboard/KBConfig.h"
#include "keyboard/KeyNameTable.h"
#include "macro/MacroStore.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"

namespace {

void LoadExampleKeyboard(CKBConfig& kb) {
    CDuiString folder = Utf8ToDui(std::string(TALQ_SOURCE_DIR) + "/res/KeyboardVorn/TalqK104");
    kb.LoadDeviceFeature(folder);
    kb.LoadMatrixIni(folder);
    kb.InitKeyTemplate();
    kb.LoadConfigFile(folder, 1);
    kb.LoadConfigFile(folder, 0);
    kb.RefreshMatrixPositions(0);
    kb.SleepTime = 10;
}

// A library with one macro of 40 events, bound to eight keys of the current slot.
void BindMacros(CKBConfig& kb, CMacroStore& store) {
    MacroGroupRecord g;
    g.GrpGuid = L"BENCH-GROUP";
    MacroRecord m;
    m.MacroGuid = L"BENCH-MACRO";
    m.macData.num = 40;
    for (int i = 0; i < 40; ++i) {
        m.macData.macVal[i] = static_cast<std::uint8_t>(4 + i / 2);
        m.macData.macSta[i] = static_cast<std::uint8_t>(1 + i % 2);
        m.macData.macDly[i] = 20;
    }
    g.MacroInfo.push_back(m);
    store.groups.push_back(g);
    const wchar_t* keys[] = {L"F5", L"F6", L"F7", L"F8", L"F9", L"F10", L"F11", L"F12"};
    int slot = 1;
    for (const wchar_t* k : keys) {
        KBKeyRecord& r = kb.slotKeyMaps[0].at(CDuiString(L"btn_KBKey_") + k);
        r.KBKey = 700;
        r.grpGuid = g.GrpGuid;
        r.macGuid = m.MacroGuid;
        r.MemMacId = slot++;
    }
}

void BM_FullProfilePush(benchmark::State& state) {
    auto sim = Simulator::Install();
    SimDevice& device = sim->AddDevice(SimDeviceKind::Keyboard);
    auto link = std::make_unique<DeviceLink>(KeyBank::Keyboard);
    link->UseHid(HidOpen(device.FeaturePath(), HidAccess::Write));

    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
    KeyNameTable names;
    names.BuildKeyNameTable();
    CMacroStore store("/nonexistent-bench-library");
    CKBConfig kb;
    LoadExampleKeyboard(kb);
    kb.macroStore = &store;
    if (state.range(1)) BindMacros(kb, store);

    CKBApplyBuilder builder;
    builder.repeatCount = static_cast<int>(state.range(0));
    std::size_t reports = 0;
    double wallMs = 0;
    for (auto _ : state) {
        sim->ClearLog();
        auto start = std::chrono::steady_clock::now();
        builder.LoadKeyMaps(kb, &store, names);
        builder.InitApply();
        link->Run(builder.TakeCommands());
        wallMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        reports = sim->SentCount();
    }
    const double idealMs = static_cast<double>(reports) * kReportPauseMs;
    const double meanMs = wallMs / static_cast<double>(state.iterations());
    // Goal: at most 2 % above the pauses.
    state.counters["over_pct"] = 100.0 * (meanMs - idealMs) / idealMs;
    state.counters["reports"] = static_cast<double>(reports);
    state.counters["pauses_ms"] = idealMs;
    state.SetLabel("repeat " + std::to_string(state.range(0)) +
                   (state.range(1) ? ", 8 macro keys" : ""));
    link.reset();
    Simulator::Uninstall();
    SetCurrentKeyboardLayout(nullptr);
}

// The UI thread's part of starting a push: the page copies its model for the worker, all but
// the factory key maps, which it moves aside for the copy; the worker later lets the copy go.
void BM_ModelCopyForPush(benchmark::State& state) {
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
    CKBConfig kb;
    LoadExampleKeyboard(kb);
    std::size_t keys = 0;
    for (const auto& map : kb.slotKeyMaps) keys += map.size();
    for (auto _ : state) {
        auto factory = std::move(kb.resetKeyMaps);
        auto copy = std::make_unique<CKBConfig>(kb);
        kb.resetKeyMaps = std::move(factory);
        benchmark::DoNotOptimize(copy.get());
        copy.reset();
    }
    state.counters["slot_keys"] = static_cast<double>(keys);
    SetCurrentKeyboardLayout(nullptr);
}

}  // namespace

BENCHMARK(BM_ModelCopyForPush)->Unit(benchmark::kMicrosecond);

// Cable (every packet once) and dongle (three times, as the example keyboard's WriteTimes);
// with and without macros bound to keys.
BENCHMARK(BM_FullProfilePush)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({3, 0})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
