// The simulated devices as the HID layer and the readers see them.
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/Hid.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds a 41-byte feature report: id 6 in byte 0, the command in byte 3, its sub-number in byte
// 5, the address low byte first in bytes 6 and 7, the length in byte 8 and data from byte 9.
// Address 636 (0x027C) gives 0x7C, 0x02. The payload may hold at most 32 bytes, since 9 + 32 = 41
// and the copy does not check. An explicit length lets byte 8 differ from the payload size, as a
// read request or a deliberately bad report needs.
Bytes Command(std::uint8_t command, std::uint8_t sub, int address, const Bytes& payload,
              int length = -1) {
    Bytes r(41, 0);
    r[0] = 6;
    r[2] = 1;
    r[3] = command;
    r[4] = 1;
    r[5] = sub;
    r[6] = static_cast<std::uint8_t>(address & 0xFF);
    r[7] = static_cast<std::uint8_t>(address >> 8);
    r[8] = static_cast<std::uint8_t>(length < 0 ? payload.size() : length);
    std::copy(payload.begin(), payload.end(), r.begin() + 9);
    return r;
}

// Reads one report and trims it to the bytes received. A time-out (0) and a failed read (negative)
// both give an empty result, so callers may index it only when a report is surely waiting.
Bytes ReadOne(HidHandle h, int timeoutMs = 0) {
    Bytes buffer(64, 0);
    const int n = HidRead(h, buffer.data(), buffer.size(), timeoutMs);
    buffer.resize(n > 0 ? n : 0);
    return buffer;
}

}  // namespace

TEST(Simulator, EnumeratesEachDevicesCollections) {
    ScopedSimulator sim;
    sim->AddDevice(SimDeviceKind::Keyboard);
    SimDevice& dongle = sim->AddDevice(SimDeviceKind::KeyboardDongle);
    sim->AddDevice(SimDeviceKind::Mouse);
    // Each device contributes three collections in the order the devices were added: keyboard 0-2,
    // dongle 3-5, mouse 6-8. Index 4 is therefore the dongle's second collection (3 + 1) and index
    // 8 the mouse's third (6 + 2).
    auto list = HidEnumerate();
    ASSERT_EQ(list.size(), 9u);
    const struct {
        std::size_t index;
        std::uint16_t product;
        const wchar_t* name;
        std::uint16_t page;
    } cases[] = {
        {1, kTalqK104ProductId, L"Talq K104 Keyboard", 0xFF00},
        {2, kTalqK104ProductId, L"Talq K104 Keyboard", 0xFF01},
        {4, kTalqDongleProductId, L"Talq 2.4G Receiver", 0xFF00},
        {8, kTalqM8ProductId, L"Talq M8 Mouse", 0xFF01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(list[c.index].vendorId, kTalqVendorId);
        EXPECT_EQ(list[c.index].productId, c.product);
        EXPECT_EQ(list[c.index].productString, c.name);
        EXPECT_EQ(list[c.index].usagePage, c.page);
        EXPECT_EQ(list[c.index].usage, 1);
    }
    EXPECT_EQ(list[1].inputReportLength, kSimInputReportLength);
    EXPECT_EQ(list[2].featureReportLength, 41);

    // Unplugging takes away the dongle's three entries (9 - 3 = 6), but the SimDevice itself lives
    // on: its path can still be asked for, and the same object is plugged in again below.
    sim->Unplug(dongle);
    EXPECT_EQ(HidEnumerate().size(), 6u);
    EXPECT_EQ(HidOpen(dongle.FeaturePath(), HidAccess::Write), kInvalidHidHandle);
    sim->Plug(dongle);
    EXPECT_EQ(HidEnumerate().size(), 9u);
}

TEST(Simulator, OpensPathsWithoutRegardToCase) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    std::string upper = kb.FeaturePath();
    // The inner cast matters because toupper is undefined for negative values, which a plain char
    // may hold.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(IsHidHandleOpen(HidOpen(upper, HidAccess::Write)));
    EXPECT_EQ(HidOpen("sim:nothing#col01", HidAccess::Read), kInvalidHidHandle);
}

TEST(Simulator, KeepsWhatItCanHoldAndRefusesTheRest) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    SimDevice& mouse = sim->AddDevice(SimDeviceKind::Mouse);
    const HidHandle k = HidOpen(kb.FeaturePath(), HidAccess::Write);
    const HidHandle m = HidOpen(mouse.FeaturePath(), HidAccess::Write);
    const HidHandle kin = HidOpen(kb.InputPath(), HidAccess::Read);
    struct Case {
        const char* name;
        HidHandle handle;
        Bytes report;
        bool ok;
    };
    // The pairs sit on either side of each limit. In a key bank 636 + 4 = 640 just fits and 624 +
    // 32 = 656 does not; on the mouse 62 + 4 = 66 passes 64; in a macro slot 480 + 32 = 512 fits
    // and 496 + 32 = 528 does not. Every case is sent in this order, and the log checks below
    // index by it.
    const Case cases[] = {
        {"last key of the second bank", k, Command(0x04, 1, 636, {1, 2, 3, 4}), true},
        {"write running past the key bank", k, Command(0x04, 0, 624, Bytes(32, 1)), false},
        {"third key bank", k, Command(0x04, 2, 0, {1, 2, 3, 4}), false},
        {"mouse bank ends at 64 bytes", m, Command(0x04, 0, 62, {1, 2, 3, 4}), false},
        {"mouse has no knob bank", m, Command(0x05, 0, 0, {1, 2, 3, 4}), false},
        {"knob bank", k, Command(0x05, 1, 12, {9, 9, 9, 9}), true},
        {"macro slot end", k, Command(0x08, 15, 480, Bytes(32, 7)), true},
        {"macro slot past its end", k, Command(0x08, 15, 496, Bytes(32, 7)), false},
        {"macro slot 16", k, Command(0x08, 16, 0, {1}), false},
        {"stamp 4", k, Command(0x02, 1, 8, {1, 2}), false},
        {"slot 4", k, Command(0x02, 2, 0, {4}), false},
        {"unknown command", k, Command(0x0B, 0, 0, {1}), false},
        {"length byte above 32", k, Command(0x09, 0, 0, {}, 33), false},
        {"not a feature collection", kin, Command(0x03, 0, 0, {1}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HidSetFeature(c.handle, c.report.data(), c.report.size()), c.ok);
    }
    const SimDeviceState s = kb.State();
    EXPECT_EQ(s.keyBanks[1][639], 4);
    // Byte 624 lies inside the bank, yet it is still 0: a write that runs past the end is refused
    // whole, not cut short.
    EXPECT_EQ(s.keyBanks[0][624], 0);
    EXPECT_EQ(s.knobBanks[1][15], 9);
    EXPECT_EQ(s.macroSlots[15][511], 7);
    const auto log = sim->Log();
    // Must be an ASSERT, because log[1] is read next. Opening the handles adds no entries, so log
    // entry i belongs to case i.
    ASSERT_EQ(log.size(), std::size(cases)) << "refused reports are logged too";
    EXPECT_FALSE(log[1].ok);
    EXPECT_EQ(log[1].bytes, cases[1].report);
}

// A keyboard keeps its keys, knob keys, lighting and macros per slot: what is written goes to
// the current slot, and each slot shows its own again when the keyboard comes back to it (by a
// slot written to it or its own slot key).
TEST(Simulator, KeyboardKeepsEachSlotsMemory) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    const HidHandle k = HidOpen(kb.FeaturePath(), HidAccess::Write);
    auto write = [&](const Bytes& report) {
        // ASSERT_TRUE returns from the lambda only, so a refused write marks the test failed but
        // the steps after it still run.
        ASSERT_TRUE(HidSetFeature(k, report.data(), report.size()));
    };
    // Slot s: its effect in the lighting header, key 0, knob key 0 and macro slot 0 all s + 1.
    auto fill = [&](std::uint8_t s) {
        // Adding 1 keeps slot 0's values away from 0, which is what memory never written to reads
        // as.
        const std::uint8_t v = static_cast<std::uint8_t>(s + 1);
        write(Command(0x09, 0, 0, {static_cast<std::uint8_t>(0x80 + v)}));
        write(Command(0x04, 0, 0, {v, v, v, v}));
        write(Command(0x05, 0, 0, {v, v, v, v}));
        write(Command(0x08, 0, 0, {v}));
    };
    fill(0);
    // Command 0x02 with sub-number 2 writes the current slot, so the second fill lands in slot 1
    // and leaves slot 0's bytes alone.
    write(Command(0x02, 2, 0, {1}));
    EXPECT_EQ(kb.State().lighting[0], 0) << "slot 1 holds nothing yet";
    fill(1);
    // Goes back to slot 0 without any feature report, so the first pass of the loop checks memory
    // brought back by the slot key alone.
    kb.SendStateReport(0, 0, 0x81);  // the keyboard's own slot key
    for (std::uint8_t s : {0, 1, 0, 1}) {
        SCOPED_TRACE(s);
        // The first pass finds slot 0 already current and writes nothing; the later passes (1, 0,
        // 1) each switch by a written slot. Both ways of switching are covered.
        if (s != kb.State().slot) write(Command(0x02, 2, 0, {s}));
        const SimDeviceState state = kb.State();
        const std::uint8_t v = static_cast<std::uint8_t>(s + 1);
        EXPECT_EQ(state.lighting[0], 0x80 + v);
        EXPECT_EQ(state.keyBanks[0][0], v);
        EXPECT_EQ(state.knobBanks[0][0], v);
        EXPECT_EQ(state.macroSlots[0][0], v);
        const std::uint8_t other = static_cast<std::uint8_t>(1 - s);
        // MemoryOf must answer for the slot that is not current as well as for the current one.
        // With s = 0 the other slot is 1, whose effect byte is 0x80 + 1 + 1 = 0x82.
        EXPECT_EQ(state.MemoryOf(other).lighting[0], 0x80 + other + 1);
        EXPECT_EQ(state.MemoryOf(s).lighting[0], 0x80 + v);
    }
}

TEST(Simulator, AnswersEchoTheRequestAndFaultsApply) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    kb.ModifyState([](SimDeviceState& s) { s.sleepSeconds = 0x0384; });
    const HidHandle h = HidOpen(kb.FeaturePath(), HidAccess::Write);
    // A read request carries no data; its length byte says how many bytes are wanted, here 2.
    const Bytes ask = Command(0x82, 3, 0, {}, 2);
    std::uint8_t answer[41] = {6};
    ASSERT_TRUE(HidSetFeature(h, ask.data(), ask.size()));
    ASSERT_TRUE(HidGetFeature(h, answer, sizeof(answer)));
    // The answer repeats the first eight bytes of the request, then gives the length and the data
    // from byte 9. The value 0x0384 comes low byte first, as 0x84, 0x03, and the rest is zero.
    Bytes expected(ask.begin(), ask.begin() + 8);
    expected.insert(expected.end(), {2, 0x84, 0x03});
    expected.resize(41, 0);
    EXPECT_EQ(Bytes(answer, answer + 41), expected);

    // A fetch that is not ready still succeeds but carries length 0, so callers must look at byte
    // 8 and not just at the result. The request stays pending: the third fetch brings the answer
    // without a new set.
    kb.SetNotReadyFetches(2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(HidGetFeature(h, answer, sizeof(answer)));
        EXPECT_EQ(answer[8], 0) << "not ready";
    }
    ASSERT_TRUE(HidGetFeature(h, answer, sizeof(answer)));
    EXPECT_EQ(answer[8], 2);

    // A positive count fails that many calls and then wears off. The failed get does not use up
    // the answer.
    kb.FailGets(1);
    EXPECT_FALSE(HidGetFeature(h, answer, sizeof(answer)));
    EXPECT_TRUE(HidGetFeature(h, answer, sizeof(answer)));
    // A count of -1 fails every set until 0 is given, however many are tried.
    kb.FailSets(-1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(HidSetFeature(h, ask.data(), ask.size()));
    kb.FailSets(0);
    EXPECT_TRUE(HidSetFeature(h, ask.data(), ask.size()));

    // A write clears the pending answer; a read with nothing to say leaves none.
    const Bytes write = Command(0x03, 0, 0, {2});
    ASSERT_TRUE(HidSetFeature(h, write.data(), write.size()));
    ASSERT_TRUE(HidGetFeature(h, answer, sizeof(answer)));
    EXPECT_EQ(answer[8], 0);

    // The count covers sets made after this call. The third set and the get then fail on the
    // handle that was already open.
    kb.UnplugAfterSets(2);
    EXPECT_TRUE(HidSetFeature(h, write.data(), write.size()));
    EXPECT_TRUE(HidSetFeature(h, write.data(), write.size()));
    EXPECT_FALSE(HidSetFeature(h, write.data(), write.size())) << "gone after two sets";
    EXPECT_FALSE(HidGetFeature(h, answer, sizeof(answer)));
}

TEST(Simulator, KeyboardInputReports) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    SimDevice& dongle = sim->AddDevice(SimDeviceKind::KeyboardDongle);
    const HidHandle in = HidOpen(kb.InputPath(), HidAccess::Read);
    const HidHandle feature = HidOpen(kb.FeaturePath(), HidAccess::Write);
    const HidHandle dongleIn = HidOpen(dongle.InputPath(), HidAccess::Read);

    // These six calls queue one report each, and the loop below reads them back in the same order,
    // so calls and cases must stay in step.
    kb.PressKey(3, 5);
    kb.PressKey(19, 7);
    kb.ReleaseKey(3, 5);
    kb.TurnKnob(true, 3);
    kb.TurnKnob(false, 0x85);
    kb.SendStateReport(0, 2, 0x83);
    const struct {
        const char* name;
        std::uint8_t kindAndLink;
        std::vector<std::pair<int, std::uint8_t>> bytes;  // index, value; the rest 0
    } cases[] = {
        {"press row 3 column 5", 0x01, {{5, 0x20}}},
        {"second key held", 0x01, {{5, 0x20}, {21, 0x80}}},
        {"first key released", 0x01, {{21, 0x80}}},
        {"knob up 3", 0x41, {{2, 0x83}}},
        {"knob down keeps seven bits", 0x41, {{2, 0x05}}},
        {"state report", 0x31, {{3, 2}, {4, 0x83}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected(kSimInputReportLength, 0);
        expected[0] = 5;
        expected[1] = c.kindAndLink;
        for (auto [i, v] : c.bytes) expected[i] = v;
        EXPECT_EQ(ReadOne(in), expected);
    }
    EXPECT_TRUE(ReadOne(in).empty()) << "time-out with nothing waiting";
    EXPECT_EQ(kb.State().slot, 2) << "an on-device slot change is kept";
    std::uint8_t buffer[64];
    EXPECT_EQ(HidRead(feature, buffer, sizeof(buffer), 0), 0) << "feature handle gets no input";

    // Changing the link sends a report of its own, so two reports wait here: one for the link and
    // one for the key. Both have the link bit clear in byte 1.
    dongle.SetLink(false);
    dongle.PressKey(0, 0);
    EXPECT_EQ(ReadOne(dongleIn)[1], 0x00);
    EXPECT_EQ(ReadOne(dongleIn)[1], 0x00);
    dongle.SetLink(true);
    EXPECT_EQ(ReadOne(dongleIn)[1], 0x01);

    const auto log = sim->Log();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const SimLogEntry& e) { return e.direction == SimDirection::Input; }),
        9);
}

TEST(Simulator, MouseInputReports) {
    ScopedSimulator sim;
    SimDevice& mouse = sim->AddDevice(SimDeviceKind::Mouse);
    const HidHandle in = HidOpen(mouse.InputPath(), HidAccess::Read);
    // The first argument is split low byte first into bytes 2 and 3; the other four go to bytes 6
    // to 9 in order.
    mouse.SendMouseReport(0x0201, 2, 4, 3, 7);
    const Bytes r = ReadOne(in);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(kSimInputReportLength));
    EXPECT_EQ(r[0], 5);
    EXPECT_EQ(r[1], 1) << "linked";
    EXPECT_EQ(r[2], 0x01);
    EXPECT_EQ(r[3], 0x02);
    EXPECT_EQ(r[6], 2);
    EXPECT_EQ(r[7], 4);
    EXPECT_EQ(r[8], 3);
    EXPECT_EQ(r[9], 7);
    mouse.SetLink(false);
    EXPECT_EQ(ReadOne(in)[1], 0);
    // Injected bytes arrive exactly as given, not padded to the usual report length.
    mouse.InjectInput({5, 1, 0xFF});
    EXPECT_EQ(ReadOne(in), (Bytes{5, 1, 0xFF}));
}

TEST(Simulator, BlockedReadWakesForInputAndForRemoval) {
    ScopedSimulator sim;
    SimDevice& kb = sim->AddDevice(SimDeviceKind::Keyboard);
    const HidHandle in = HidOpen(kb.InputPath(), HidAccess::Read);
    int got = 0;
    std::thread reader([&] {
        std::uint8_t buffer[64];
        got = HidRead(in, buffer, sizeof(buffer), 60000);
    });
    // Nothing waits for the reader to block first. If the knob turns before the read starts, the
    // report is queued and the read still gets it, so the result is the same in either order.
    kb.TurnKnob(true, 1);
    // The join must come before got is read, since the other thread writes it without a lock.
    reader.join();
    EXPECT_EQ(got, kSimInputReportLength);

    std::thread waiting([&] {
        std::uint8_t buffer[64];
        got = HidRead(in, buffer, sizeof(buffer), 60000);
    });
    // Here too the order is left open: the read must end with -1 whether it was already blocked or
    // starts after the removal.
    sim->Unplug(kb);
    waiting.join();
    EXPECT_EQ(got, -1) << "a removed device ends the read";
}

TEST(Simulator, ChosenByTheEnvironment) {
    const struct {
        const char* value;
        std::vector<SimDeviceKind> kinds;
    } cases[] = {
        {"keyboard,mouse", {SimDeviceKind::Keyboard, SimDeviceKind::Mouse}},
        {" Mouse , dongle ", {SimDeviceKind::Mouse, SimDeviceKind::KeyboardDongle}},
        {"keyboard,,printer", {SimDeviceKind::Keyboard}},
        {"", {}},
        {"none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("TALQ_SIMULATE", c.value, 1);
        auto sim = InstallSimulatorFromEnvironment();
        if (c.kinds.empty()) {
            EXPECT_EQ(sim, nullptr);
            EXPECT_EQ(std::dynamic_pointer_cast<Simulator>(GetHidBackendShared()), nullptr);
            continue;
        }
        ASSERT_NE(sim, nullptr);
        EXPECT_EQ(GetHidBackendShared(), sim);
        EXPECT_EQ(HidEnumerate().size(), 3 * c.kinds.size());
        for (SimDeviceKind kind : c.kinds) EXPECT_NE(sim->Find(kind), nullptr);
        // The backend is shared by the whole process, so it is removed before the next case; the
        // cases with no devices check that no simulator is in place.
        Simulator::Uninstall();
    }
    unsetenv("TALQ_SIMULATE");
    EXPECT_EQ(InstallSimulatorFromEnvironment(), nullptr);
}

// A setting after a colon: the radio link down, or the battery answer; anything else is ignored.
TEST(Simulator, EnvironmentSetsLinkAndBattery) {
    // 165 is kept as it stands although it is above 100, while 999 is ignored and leaves the
    // keyboard present with its battery at 100.
    setenv("TALQ_SIMULATE", "dongle:off,mouse:165,keyboard:999", 1);
    auto sim = InstallSimulatorFromEnvironment();
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->Find(SimDeviceKind::KeyboardDongle)->State().linkState, 0);
    EXPECT_EQ(sim->Find(SimDeviceKind::Mouse)->State().battery, 165);
    EXPECT_EQ(sim->Find(SimDeviceKind::Mouse)->State().linkState, 1);
    EXPECT_EQ(sim->Find(SimDeviceKind::Keyboard)->State().battery, 100);
    Simulator::Uninstall();
    unsetenv("TALQ_SIMULATE");
}
