// Requests through the keyboard's link to a simulated keyboard with the real 50 ms pacing. The floor
// is N reports x 50 ms; "over_floor_pct" is how far the wall time lies above it (goal: <= 2%).
#include <benchmark/benchmark.h>

#include <chrono>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "sim/Simulator.h"

namespace {

// Calls request n times per pass, n being the benchmark's argument, and compares the time taken
// with the least time the pacing allows for the reports the simulator counted. Simulator, device
// and link are set up before the timed loop.
template <typename Request>
void RunPaced(benchmark::State& state, Request request) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    DeviceLink link(KeyBank::Keyboard);
    link.UseHid(HidOpen(kb.FeaturePath(), HidAccess::Write));
    const int n = static_cast<int>(state.range(0));
    double wall = 0;
    std::size_t reports = 0;
    for (auto _ : state) {
        // Cleared before the clock starts, because the count read after the pass is added to a
        // running total.
        sim->ClearLog();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(request(link, i));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reports += sim->SentCount();
    }
    // With a pause of 50 ms, 100 reports give a floor of 5 s; a wall time of 5.05 s is then 1
    // percent over it.
    const double floor = static_cast<double>(reports) * kReportPauseMs / 1000.0;
    state.counters["reports"] = static_cast<double>(reports) / state.iterations();
    state.counters["floor_s"] = floor / state.iterations();
    state.counters["over_floor_pct"] = (wall - floor) / floor * 100.0;
}

void BM_WriteKeys(benchmark::State& state) {
    RunPaced(state, [](DeviceLink& link, int i) {
        DeviceRequest request;
        request.opcode = kOpKey;
        // The changing index and record byte make successive writes differ.
        request.keyIndex = static_cast<std::uint16_t>(i % 320);
        request.knobKey = 0;
        request.keyRecord[0] = static_cast<std::uint8_t>(i);
        return link.Write(request);
    });
}

void BM_ReadStamps(benchmark::State& state) {
    RunPaced(state, [](DeviceLink& link, int) {
        DeviceRequest request;
        request.opcode = kOpDeviceValues;
        request.subOp = kSubStamp;
        return link.Read(request);
    });
}

}  // namespace

// Waiting does not show up as CPU time, so real time is reported.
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
