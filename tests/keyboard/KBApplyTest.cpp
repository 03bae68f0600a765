// One run of the keyboard apply worker against a simulated keyboard: when it pushes, when it
// takes over the keyboard's state, what a single setting sends, and which stamps it leaves in
// the feature file and the keyboard, also when writes fail.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "device/Sleeper.h"
#include "keyboard/KBApply.h"
#include "keyboard/KeyNameTable.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/KeyboardLayout.h"
#include "sim/Simulator.h"
#include "tests/keyboard/KBTestSupport.h"

namespace {

// Holds a simulated keyboard, a working folder of configuration files and the worker's state, with
// hooks that record instead of drawing. A test sets the keyboard's and the stored stamps, calls
// Run, then compares the sent reports, the hook calls and the three places a stamp lives: config,
// feature file and keyboard.
class KBApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string example = DuiToUtf8(ExampleKeyboardFolder()) + "/Config/";
        for (const char* f : {"DeviceFeature.ini", "KBConfig.json", "ResetKBConfig.json",
                              "KBconfig.ini", "ExtKeys.json"}) {
            // The files are copied so that the worker reads and stamps the folder's own set, not
            // the example one.
            folder.Write(f, *ReadFileBytes(example + f));
        }
        keyboard = &sim->AddDevice(SimDeviceKind::Keyboard);
        Reopen();
        SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
        names.BuildKeyNameTable();

        // Loading has to follow the copying above. The stamps set next replace the loaded ones in
        // memory only; the feature file gets a stamp when the worker writes one.
        LoadKeyboard(config, folder.Folder());
        config.storedStamps = {0x1111, 0x2222, 0x3333, 0x4444};
        // Link kind 1 is the cable and 2 the dongle, which sends each write three times.
        state.linkKind = 1;

        // The two digits are full and shown: "progress 11" shows the overlay of a full apply,
        // "progress 10" hides it, and "progress 01" shows that of a single setting.
        hooks.ShowApplyProgress = [this](int full, int shown) {
            calls.push_back("progress " + std::to_string(full) + std::to_string(shown));
        };
        hooks.SelectSlot = [this](int s) { calls.push_back("slot " + std::to_string(s)); };
        hooks.SelectLedMode = [this](int m) { calls.push_back("led " + std::to_string(m)); };
        hooks.AdoptLighting = [this](int s, const KBLedBlock& b) {
            calls.push_back("adopt " + std::to_string(s) + " " + std::to_string(b[0].curselmode));
        };
        // Stamps are kept out of calls because their new values are not known beforehand, while
        // calls is compared as an exact list.
        hooks.StampStored = [this](int slot, std::uint16_t stamp) {
            storedSeen.emplace_back(slot, stamp);
        };
        hooks.SaveCurrentProfile = [this] { calls.push_back("save"); };
        hooks.ShowLedModeItem = [this](int m) { calls.push_back("ledlist " + std::to_string(m)); };
        hooks.ArmLinkTimer = [this] { calls.push_back("timer"); };
    }
    // The keyboard's link takes the (re)opened feature collection, as the window points it.
    void Reopen() { link.UseHid(HidOpen(keyboard->FeaturePath(), HidAccess::Write)); }
    // Sets the keyboard's state directly, without going through the link. Only the stamps and the
    // slot change; lighting and the rest stay as the previous run left them.
    void Device(std::array<std::uint16_t, 4> stamps, std::uint8_t slot = 0) {
        keyboard->ModifyState([&](SimDeviceState& s) {
            for (int i = 0; i < 4; ++i) s.stamps[i] = stamps[i];
            s.slot = slot;
        });
    }
    // Mode 1 is a full apply, mode 0 a single setting chosen by pendingType. The logs are emptied
    // first, so checks see this run alone, but config and the other state fields carry over from
    // run to run; table tests must set them again for each row.
    void Run(int mode) {
        sim->ClearLog();
        calls.clear();
        storedSeen.clear();
        state.applyMode = mode;
        state.timerArmed = 0;
        RunKeyboardApply(state, config, builder, link, nullptr, names, folder.Folder(), hooks);
    }
    // Command and sub-command of every write, reads left out.
    std::vector<int> Writes() const {
        std::vector<int> out;
        // Bit 0x80 of the command byte marks a read. The command goes in the high byte and the
        // sub-command in the low one, so 0x02 with 0x01 becomes 0x0201.
        for (const auto& r : sim->SentReports())
            if (!(r[3] & 0x80)) out.push_back(r[3] << 8 | r[5]);
        return out;
    }
    int Count(int commandAndSub) const {
        int n = 0;
        for (int w : Writes()) n += w == commandAndSub;
        return n;
    }
    // The stamp of a slot as the feature file holds it.
    std::uint16_t FileStamp(int slot) const {
        // Reads the file anew each time, so it shows what was really saved and not what config
        // holds in memory.
        return static_cast<std::uint16_t>(IniReadInt(folder.Path("DeviceFeature.ini"), "RANDOM",
                                                     "Profile" + std::to_string(slot)));
    }
    std::uint16_t DeviceStamp(int slot) const { return keyboard->State().stamps[slot]; }

    // Members are destroyed in reverse order, so the link goes before the simulator whose device
    // it has open.
    ScopedSimulator sim;
    RecordingSleeper sleeper;
    SimDevice* keyboard = nullptr;
    DeviceLink link{KeyBank::Keyboard};
    KBFolder folder;
    CKBConfig config;
    KeyNameTable names;
    CKBApplyBuilder builder;
    KBApplyState state;
    KBApplyHooks hooks;
    std::vector<std::string> calls;
    std::vector<std::pair<int, std::uint16_t>> storedSeen;  // slot and stamp of each one stored
};

}  // namespace

TEST_F(KBApplyTest, FullApplyWithEqualStampsSendsNothing) {
    // Slot 1 differs from its stored stamp 0x2222 and still nothing is sent: only the current
    // slot's stamp decides.
    Device({0x1111, 0x9999, 0, 0});
    Run(1);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(config.storedStamps[0], 0x1111);
    EXPECT_TRUE(storedSeen.empty());
    const std::string mode = std::to_string(config.SelectedMode(0));
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 11", "save", "ledlist " + mode,
                                               "progress 10", "timer"}));
    EXPECT_EQ(state.busy.load(), 0);
    EXPECT_EQ(state.writesFailed, 0);
}

TEST_F(KBApplyTest, PushWhenStampDiffersReadsFailOrAFlagForcesIt) {
    const struct {
        const char* what;
        std::uint16_t deviceStamp;
        bool failReads;
        // A pointer to the int member that forces the push, or null for the rows that set no flag.
        int KBApplyState::*flag;
    } cases[] = {
        {"stamp differs", 0x1234, false, nullptr},
        {"reads fail", 0x1111, true, nullptr},
        {"configuration replaced", 0x1111, false, &KBApplyState::configReplaced},
        {"profile assigned", 0x1111, false, &KBApplyState::profileAssigned},
    };
    for (const auto& c : cases) {
        Device({c.deviceStamp, 0, 0, 0});
        // The previous row left a new stamp here. With 0x1111 restored, only the first row differs
        // by stamp, so the others must push for their own reason.
        config.storedStamps[0] = 0x1111;
        // -1 makes every read fail until 0 is set again. Writes still work, so a push must succeed
        // without knowing the keyboard's stamp.
        keyboard->FailGets(c.failReads ? -1 : 0);
        if (c.flag) state.*c.flag = 1;
        Run(1);
        keyboard->FailGets(0);
        const std::vector<int> w = Writes();
        ASSERT_FALSE(w.empty()) << c.what;
        // slot, stamp, knob keys of both layers, 40 runs of eight keys, lighting, sleep time
        EXPECT_EQ(w.front(), 0x0202) << c.what;
        EXPECT_EQ(Count(0x0400) + Count(0x0401), 40) << c.what;
        EXPECT_EQ(Count(0x0500) + Count(0x0501), 8) << c.what;
        EXPECT_EQ(Count(0x0900), 2) << c.what;
        EXPECT_EQ(Count(0x0203), 1) << c.what;
        // The stamp closes the push, so the keyboard matches the stored stamp only once everything
        // before it has gone out.
        EXPECT_EQ(w.back(), 0x0201) << c.what;
        EXPECT_EQ(state.writesFailed, 0) << c.what;
        EXPECT_NE(config.storedStamps[0], 0x1111) << c.what;
        EXPECT_EQ(DeviceStamp(0), config.storedStamps[0]) << c.what;
        EXPECT_EQ(FileStamp(0), config.storedStamps[0]) << c.what;
        // The run must use up the flag; left set, it would force a push on every later apply.
        if (c.flag) EXPECT_EQ(state.*c.flag, 0) << c.what;
    }
}

TEST_F(KBApplyTest, AFailedOrCutShortPushLeavesTheSlotOutOfStep) {
    const struct {
        const char* what;
        int failSets;     // the next n writes fail
        int unplugAfter;  // the keyboard goes after n writes
    } cases[] = {
        {"every write fails", -1, -1},
        {"some writes fail", kReadTries + 3, -1},  // the slot read's tries, then three writes
        {"keyboard unplugged halfway", 0, 20},
    };
    for (const auto& c : cases) {
        Device({0x1234, 0, 0, 0});
        config.storedStamps[0] = 0x1111;
        keyboard->FailSets(c.failSets);
        if (c.unplugAfter >= 0) keyboard->UnplugAfterSets(c.unplugAfter);
        Run(1);
        EXPECT_EQ(state.writesFailed, 1) << c.what;
        // File and config agree on a stamp the keyboard does not have. This mismatch is what makes
        // the next full apply push again.
        EXPECT_NE(DeviceStamp(0), config.storedStamps[0]) << c.what;
        EXPECT_EQ(FileStamp(0), config.storedStamps[0]) << c.what;
        ASSERT_FALSE(storedSeen.empty()) << c.what;  // marked before the first write
        EXPECT_EQ(storedSeen.front().first, 0) << c.what;
        // The stamp the keyboard got, if any, is not the stored one: the next apply repairs.
        keyboard->FailSets(0);
        // A keyboard that was unplugged needs a newly opened handle in the link before the
        // repairing run.
        if (c.unplugAfter >= 0) {
            sim->Plug(*keyboard);
            Reopen();
        }
        Run(1);
        EXPECT_GT(Count(0x0401) + Count(0x0400), 0) << c.what;
        EXPECT_EQ(state.writesFailed, 0) << c.what;
        EXPECT_EQ(DeviceStamp(0), config.storedStamps[0]) << c.what;
        // The run before this one brought the stamps into step, so a third run finds nothing to
        // send.
        Run(1);
        EXPECT_TRUE(Writes().empty()) << c.what;
    }
}

TEST_F(KBApplyTest, ASingleSettingThatFailsIsRepairedByTheNextFullApply) {
    Device({0x1111, 0, 0, 0});
    // Type 9 is the lighting. The stamps agree at the start, so the full apply below pushes only
    // because the failed run changed the stored one.
    state.pendingType = 9;
    keyboard->FailSets(-1);
    Run(0);
    EXPECT_EQ(state.writesFailed, 1);
    EXPECT_EQ(Count(0x0201), 0);  // no new stamp was sent
    EXPECT_NE(FileStamp(0), 0x1111);
    keyboard->FailSets(0);
    Run(1);
    // A single setting does not need the slot command, so its presence shows that a whole push
    // took place.
    EXPECT_EQ(Count(0x0202), 1);  // pushed
    EXPECT_EQ(DeviceStamp(0), FileStamp(0));
}

TEST_F(KBApplyTest, SingleSettingsByLinkKind) {
    const struct {
        const char* what;
        int linkKind;
        int type;
        int sleep;
        int expected;
        int times;
    } cases[] = {
        {"lighting by cable", 1, 9, 0, 0x0900, 2},
        {"lighting by dongle", 2, 9, 0, 0x0900, 2 * 3},
        {"sleep time by cable", 1, 2, 1, 0x0203, 1},
        {"sleep time by dongle", 2, 2, 1, 0x0203, 3},
    };
    for (const auto& c : cases) {
        Device({0x1111, 0, 0, 0});
        config.storedStamps[0] = 0x1111;
        state.linkKind = c.linkKind;
        state.pendingType = c.type;
        state.pendingSleep = c.sleep;
        // The sleep rows also ask for no overlay, so their first call is "save" and not "progress
        // 01".
        state.noOverlay = c.sleep;
        Run(0);
        const int stampWrites = c.linkKind == 1 ? 1 : 3;
        EXPECT_EQ(Count(c.expected), c.times) << c.what;
        EXPECT_EQ(Count(0x0201), stampWrites) << c.what;
        EXPECT_EQ(Writes().back(), 0x0201) << c.what;
        EXPECT_EQ(DeviceStamp(0), config.storedStamps[0]) << c.what;
        EXPECT_EQ(FileStamp(0), config.storedStamps[0]) << c.what;
        EXPECT_NE(config.storedStamps[0], 0x1111) << c.what;
        EXPECT_EQ(state.pendingSleep, 0) << c.what;
        EXPECT_EQ(state.noOverlay, 0) << c.what;
        EXPECT_EQ(calls.front(), c.sleep ? "save" : "progress 01") << c.what;
    }
}

TEST_F(KBApplyTest, FirstApplyTakesTheKeyboardsSlotAndLighting) {
    const struct {
        std::uint8_t reported;
        int slot;
    } cases[] = {{1, 1}, {3, 0}, {0, 0}};
    // A reported slot of 3 falls back to 0, even though the stamps of slot 3 agree. Slots 0 and 1
    // are in step as well, so taking over the state causes no push.
    for (const auto& c : cases) {
        Device({0x1111, 0x2222, 0, 0x4444}, c.reported);
        // The keyboard shows effect 0x83 (mode 2 of the example map).
        keyboard->ModifyState([](SimDeviceState& s) { s.lighting[0] = 0x83; });
        // The row with slot 1 leaves both values at 1; each row has to start from slot 0.
        state.currentSlot = config.curporfile = 0;
        state.firstApply = 1;
        Run(1);
        EXPECT_TRUE(Writes().empty()) << int(c.reported);
        EXPECT_EQ(state.currentSlot, c.slot);
        EXPECT_EQ(config.curporfile, c.slot);
        EXPECT_EQ(config.SelectedMode(c.slot), 2);
        EXPECT_EQ(state.firstApply, 0);
        std::vector<std::string> expected = {"progress 11"};
        // The slot hook is called only when the slot changes from the 0 set above.
        if (c.slot != 0) expected.push_back("slot " + std::to_string(c.slot));
        for (const char* s : {"adopt", "led 2", "save", "ledlist 2", "progress 10", "timer"})
            expected.push_back(s);
        // Fills in the "adopt" placeholder, which sits one place further on when a slot call comes
        // before it. For slot 1 the list starts "progress 11", "slot 1", "adopt 1 2".
        expected[c.slot != 0 ? 2 : 1] = "adopt " + std::to_string(c.slot) + " 2";
        EXPECT_EQ(calls, expected) << int(c.reported);
    }
}

TEST_F(KBApplyTest, SlotSwitchInStepTellsTheKeyboardTheSlot) {
    Device({0x1111, 0x2222, 0, 0}, 0);
    state.currentSlot = config.curporfile = 1;
    state.slotSwitch = 1;
    state.linkKind = 2;
    Run(1);
    // The stamps of slot 1 agree, so no keys are sent. The slot command alone goes out, three
    // times over the dongle.
    EXPECT_EQ(Writes(), (std::vector<int>(3, 0x0202)));
    EXPECT_EQ(keyboard->State().slot, 1);
    EXPECT_EQ(state.slotSwitch, 0);
}

TEST_F(KBApplyTest, AllProfilesStampsThreeSlotsAndSendsOnlyTheCurrentOne) {
    Device({0x1111, 0x2222, 0x3333, 0x4444});
    state.allProfiles = 1;
    Run(1);
    EXPECT_EQ(Count(0x0202), 0);  // keys and macros only
    EXPECT_EQ(Count(0x0201), 1);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(FileStamp(s), config.storedStamps[s]) << s;
    EXPECT_NE(config.storedStamps[1], 0x2222);
    EXPECT_NE(config.storedStamps[2], 0x3333);
    EXPECT_EQ(config.storedStamps[3], 0x4444);
    EXPECT_EQ(DeviceStamp(0), config.storedStamps[0]);
    // Slot 1 has a new stored stamp but the keyboard keeps its old one, so a later full apply on
    // that slot sees a difference and pushes it.
    EXPECT_EQ(DeviceStamp(1), 0x2222);
    EXPECT_EQ(state.allProfiles, 0);
}

TEST_F(KBApplyTest, FlagsOfARequestEndWithTheRun) {
    Device({0x1111, 0, 0, 0});
    state.deviceReportedSlot = 1;
    state.noOverlay = 1;
    state.pendingSleep = 1;
    Run(1);
    EXPECT_EQ(state.deviceReportedSlot, 0);
    EXPECT_EQ(state.noOverlay, 0);
    EXPECT_EQ(state.pendingSleep, 0);
    // No overlay was asked for: none shown or hidden.
    for (const auto& c : calls) EXPECT_EQ(c.rfind("progress", 0), std::string::npos) << c;
}

TEST_F(KBApplyTest, BrightnessOutsideTheDevicesRangeIsBoundedBeforeScaling) {
    const struct {
        int value;
        // The keyboard counts the other way: the byte is 6 minus the value bounded to 0..6. So 0
        // gives 6, 3 gives 3, and 7 is cut to 6 and gives 0. Subtracting INT_MIN without the bound
        // would overflow.
        std::uint8_t sent;
    } cases[] = {{INT_MIN, 6}, {-1, 6}, {0, 6}, {3, 3}, {6, 0}, {7, 0}, {INT_MAX, 0}};
    const int mode = config.SelectedMode(0);
    for (const auto& c : cases) {
        config.LightingOf(0)[mode].brightnessvalue = c.value;
        state.pendingType = 9;
        Run(0);
        const auto reports = sim->SentReports();
        // Stops the test before the indexing below could run past the end of the list.
        ASSERT_GE(reports.size(), 2u);
        // the lighting record follows the header; its third byte is the brightness
        EXPECT_EQ(reports[1][3], 0x09);
        // The header takes 9 bytes, so the record's third byte is at 9 + 2 = 11.
        EXPECT_EQ(reports[1][9 + 2], c.sent) << c.value;
    }
}
