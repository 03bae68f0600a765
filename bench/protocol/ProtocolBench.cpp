// Requests through the dispatchers to a simulated keyboard with the real 50 ms pacing. The floor
// is N reports x 50 ms; "over_floor_pct" is how far the wall time lies above it (goal: <= 2%).
#include <benchmark/benchmark.h>

#include <chrono>

#include "device/DeviceRequest.h"
#include "device/LinkState.h"
#include "device/Transport.h"
#include "sim/Simulator.h"

namespace {

template <typename Request>
void RunPaced(benchmark::State& state, Request request) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    ActiveWriteHandle = HidOpen(kb.FeaturePath(), HidAccess::Write);
    CurrentPageKind = 2;
    const int n = static_cast<int>(state.range(0));
    double wall = 0;
    std::size_t reports = 0;
    for (auto _ : state) {
        sim->ClearLog();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(request(i));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reports += sim->SentCount();
    }
    const double floor = static_cast<double>(reports) * kReportPauseMs / 1000.0;
    state.counters["reports"] = static_cast<double>(reports) / state.iterations();
    state.counters["floor_s"] = floor / state.iterations();
    state.counters["over_floor_pct"] = (wall - floor) / floor * 100.0;
    ActiveWriteHandle = kNoHidHandle;
}

void BM_WriteKeys(benchmark::State& state) {
    RunPaced(state, [](int i) {
        KeyboardRequest.opcode = kOpKey;
        KeyboardRequest.keyIndex = static_cast<std::uint16_t>(i % 320);
        KeyboardRequest.knobKey = 0;
        KeyboardRequest.keyRecord[0] = static_cast<std::uint8_t>(i);
        return WriteDeviceRequest(2);
    });
}

void BM_ReadStamps(benchmark::State& state) {
    RunPaced(state, [](int) {
        KeyboardRequest.opcode = kOpDeviceValues;
        KeyboardRequest.subOp = kSubStamp;
        return ReadDeviceRequest(2);
    });
}

}  // namespace

BENCHMARK(BM_WriteKeys)
    ->Arg(20)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadStamps)
    ->Arg(20)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
