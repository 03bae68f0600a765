// One run of the mouse apply worker against a simulated mouse: when it pushes, when it adopts
// the mouse's state, what a single setting sends, and the stamps it leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "device/Sleeper.h"
#include "mouse/MouseApply.h"
#include "platform/Files.h"
#include "sim/Simulator.h"
#include "MouseTestUtil.h"

namespace {

// Drives RunMouseApply against a simulated mouse and checks four results: the reports sent, the
// mouse's own state, the stamps in memory and on disk, and the order of the hook calls. SetUp
// copies the shipped configuration into the test's folder, loads it and installs hooks that append
// to calls. A test then sets the mouse's stamps and the fields of state, calls Run, and compares
// Writes() and calls with exact expected lists. Run clears only the log and calls, so state,
// config, the folder and the mouse carry over between runs of one test.
class MouseApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("TALQ_SOURCE_DIR");
        const std::string example =
            std::string(root ? root : ".") + "/res/MouseVorn/TalqM8/Config/";
        // Both files must be readable below the root, since the result is dereferenced at once.
        // Without TALQ_SOURCE_DIR the path is relative to the working directory.
        for (const char* f : {"DeviceFeature.ini", "MouseConfig.json"}) {
            folder.Write(std::string("Config/") + f, *ReadFileBytes(example + f));
        }
        mouse = &sim->AddDevice(SimDeviceKind::Mouse);
        device.UseHid(HidOpen(mouse->FeaturePath(), HidAccess::Write));

        config.LoadDeviceFeature(folder.Folder());
        config.LoadConfigFile(folder.Folder());
        // Set after LoadDeviceFeature because that call fills ProfileStamps too. Four different
        // values show which profile's stamp a run compared or replaced.
        config.ProfileStamps = {0x1111, 0x2222, 0x3333, 0x4444};
        state.connectionKind = 1;

        // The two numbers are joined without a separator: "progress 11" is full 1, shown 1, and
        // "progress 10" is the same run hiding its progress again.
        hooks.ShowApplyProgress = [this](int full, int shown) {
            calls.push_back("progress " + std::to_string(full) + std::to_string(shown));
        };
        hooks.SelectProfile = [this](int p) { calls.push_back("profile " + std::to_string(p)); };
        hooks.SelectLedMode = [this](int m) { calls.push_back("led " + std::to_string(m)); };
        hooks.SelectDpiStage = [this](int s) { calls.push_back("dpi " + std::to_string(s)); };
        hooks.SelectReportRate = [this](int o) { calls.push_back("rate " + std::to_string(o)); };
        hooks.SaveAndNotify = [this] { calls.push_back("save"); };
        hooks.ShowLedModeItem = [this](int m) { calls.push_back("ledlist " + std::to_string(m)); };
        hooks.ArmLinkTimer = [this] { calls.push_back("timer"); };
    }
    // Sets what the mouse reports as its stamp for each of the four profiles, and its active slot.
    // Tests call it before Run, which then clears the log.
    void DeviceStamps(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d,
                      std::uint8_t slot = 0) {
        mouse->ModifyState([&](SimDeviceState& s) {
            s.stamps[0] = a;
            s.stamps[1] = b;
            s.stamps[2] = c;
            s.stamps[3] = d;
            s.slot = slot;
        });
    }
    // Performs one run: mode 1 is a full apply, mode 0 sends the single setting named by
    // state.pendingType. The log and calls are cleared first, so the expectations cover this run
    // alone.
    void Run(int mode) {
        sim->ClearLog();
        calls.clear();
        state.applyMode = mode;
        RunMouseApply(state, config, link, device, nullptr, folder.Folder(), hooks);
    }
    // Command and sub-command of every write, reads left out.
    std::vector<int> Writes() const {
        std::vector<int> out;
        for (const auto& r : sim->SentReports()) {
            // Bit 0x80 of byte 3 marks a read. The command goes into the high byte and the
            // sub-command into the low one, so command 0x02 with sub-command 0x01 becomes 0x0201.
            if (!(r[3] & 0x80)) out.push_back(r[3] << 8 | r[5]);
        }
        return out;
    }
    int CountWrites(int command) const {
        int n = 0;
        // Compares the high byte only, so 0x0201 and 0x0202 both count as command 0x02.
        for (int w : Writes()) n += (w >> 8) == command;
        return n;
    }

    // Declared first and therefore destroyed last: the device link below goes away while the
    // simulator still exists. The mouse pointer refers to a device owned by this simulator.
    ScopedSimulator sim;
    RecordingSleeper sleeper;
    SimDevice* mouse = nullptr;
    DeviceLink device{KeyBank::Mouse};  // the mouse's own link
    MouseFolder folder;
    CMouseConfig config;
    CMouseDeviceLink link;
    MouseApplyState state;
    MouseApplyHooks hooks;
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(MouseApplyTest, InSyncFullApplySendsNothingAndKeepsTheStamp) {
    // Only the current profile, 0, has to match. The second stamp differs from the model's 0x2222
    // and still causes no push.
    DeviceStamps(0x1111, 0x9999, 0, 0);
    // The model was loaded in SetUp, so this text does not affect the run; it only shows whether
    // the file gets rewritten.
    folder.Write("Config/MouseConfig.json", "stale");
    Run(1);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(config.ProfileStamps[0], 0x1111);
    EXPECT_NE(folder.Read("Config/MouseConfig.json"), "stale");  // still saved
    EXPECT_EQ(calls,
              (std::vector<std::string>{"progress 11", "ledlist 3", "progress 10", "timer"}));
    EXPECT_EQ(state.busy.load(), 0);
}

// Three separate reasons for a push: another stamp, a stamp that cannot be read, and a replaced
// configuration even though the stamps agree.
TEST_F(MouseApplyTest, PushWhenStampsDifferOrCannotBeRead) {
    const struct {
        const char* what;
        std::uint16_t stamp0;
        bool failReads;
        int replaced;
    } cases[] = {
        {"stamp differs", 0x1234, false, 0},
        {"reads fail", 0x1111, true, 0},
        {"configuration replaced", 0x1111, false, 1},
    };
    for (const auto& c : cases) {
        DeviceStamps(c.stamp0, 0, 0, 0);
        // Reads keep failing for the whole run in that case, so the push must get through without
        // reading anything from the mouse.
        mouse->FailGets(c.failReads ? -1 : 0);
        state.configReplaced = c.replaced;
        // The previous pass renewed this stamp. Without the reset, the third case would push
        // because of a stamp difference instead of configReplaced.
        config.ProfileStamps[0] = 0x1111;
        Run(1);
        mouse->FailGets(0);
        // the whole profile, once each by cable, then the new stamp
        EXPECT_EQ(CountWrites(0x04), 8) << c.what;
        EXPECT_EQ(CountWrites(0x06), 1) << c.what;
        const std::vector<int> w = Writes();
        ASSERT_FALSE(w.empty()) << c.what;
        // 0x0202 selects the slot and has to come before the data meant for it. 0x0201 stores the
        // stamp and comes last, so a push that is cut short does not leave the mouse looking in
        // sync.
        EXPECT_EQ(w.front(), 0x0202) << c.what;
        EXPECT_EQ(w.back(), 0x0201) << c.what;
        EXPECT_EQ(mouse->State().stamps[0], config.ProfileStamps[0]) << c.what;
        // A fresh model shows what reached the file, independent of the stamps held in memory.
        CMouseConfig reread;
        reread.LoadDeviceFeature(folder.Folder());
        EXPECT_NE(reread.ProfileStamps[0], 0) << c.what;  // the shipped file holds 0
        EXPECT_EQ(reread.ProfileStamps[0], config.ProfileStamps[0]) << c.what;
        EXPECT_EQ(reread.ProfileStamps[1], 0) << c.what;  // only the current profile
        EXPECT_EQ(state.configReplaced, 0) << c.what;
    }
}

TEST_F(MouseApplyTest, AdoptsTheMouseState) {
    // Slot 1 is active and its stamp equals the model's 0x2222, while the model still has profile
    // 0 current. With adoptDeviceProfile set, the run takes over the mouse's choice instead of
    // sending its own.
    DeviceStamps(0, 0x2222, 0, 0, 1);
    mouse->ModifyState([](SimDeviceState& s) {
        s.lighting[0] = 0xC5;  // mode 4 with the power-saving bit
        // The mouse counts DPI stages from 1 and the model from 0, so 3 arrives as cruseldpi 2.
        // The rate code 2 is taken over unchanged.
        s.dpiCurrent = 3;
        s.rateCode = 2;
    });
    state.adoptDeviceProfile = 1;
    Run(1);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(state.currentProfile, 1);
    EXPECT_EQ(config.curporfile, 1);
    // Entry 0 of a profile's LED modes holds which mode is selected.
    EXPECT_EQ(config.LedMode(1, 0).curselmode, 4);
    EXPECT_EQ(config.Profile(1).cruseldpi, 2);
    EXPECT_EQ(config.Profile(1).rateusbvalue, 2);
    // The profile is selected first, then the LED mode, DPI stage and rate that belong to it.
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 11", "profile 1", "led 4", "dpi 2",
                                               "rate 2", "ledlist 4", "progress 10", "timer"}));
    EXPECT_EQ(state.adoptDeviceProfile, 0);
}

TEST_F(MouseApplyTest, ProfileSwitchInSyncMakesTheProfileCurrent) {
    // The stamp of profile 2 matches 0x3333 while the mouse is still on slot 0, so the slot
    // selection is all that has to go out.
    DeviceStamps(0, 0, 0x3333, 0, 0);
    state.currentProfile = 2;
    config.curporfile = 2;
    state.profileSwitch = 1;
    state.connectionKind = 2;  // the dongle: WriteTimes each
    Run(1);
    // Over the dongle the same selection is sent four times, where a cable run sends each report
    // once.
    EXPECT_EQ(Writes(), (std::vector<int>(4, 0x0202)));
    EXPECT_EQ(mouse->State().slot, 2);
    EXPECT_EQ(state.profileSwitch, 0);
}

TEST_F(MouseApplyTest, SingleSettings) {
    const struct {
        const char* what;
        int type;
        int sleep, tracking, liftOff;
        int expected;
    } cases[] = {
        {"DPI stages", kMouseSetDpi, 0, 0, 0, 0x0600},
        {"report rate", kMouseSetRate, 0, 0, 0, 0x0300},
        {"sleep before lift-off", kMouseSetValues, 1, 0, 1, 0x0203},
        {"tracking", kMouseSetValues, 0, 1, 0, 0x0205},
        {"lift-off", kMouseSetValues, 0, 0, 1, 0x0206},
    };
    for (const auto& c : cases) {
        state.pendingType = c.type;
        state.pendingSleep = c.sleep;
        state.pendingTracking = c.tracking;
        state.pendingLiftOff = c.liftOff;
        Run(0);
        // Exactly two writes: the setting, then the renewed stamp, which keeps the mouse and the
        // model in sync after a partial change.
        EXPECT_EQ(Writes(), (std::vector<int>{c.expected, 0x0201})) << c.what;
        EXPECT_EQ(mouse->State().stamps[0], config.ProfileStamps[0]) << c.what;
        EXPECT_EQ(state.pendingSleep + state.pendingTracking + state.pendingLiftOff, 0) << c.what;
        // Entry 0 is the progress call, so the save comes directly after it.
        EXPECT_EQ(calls[1], "save") << c.what;
    }
}

TEST_F(MouseApplyTest, SelectedButtonIsSent) {
    config.KeyMaps[0][L"btn_MouseKey_Click6"].Code = 37;  // device key 6
    state.pendingType = kMouseSetKey;
    state.selectedButton = 6;
    Run(0);
    const auto sent = sim->SentReports();
    ASSERT_EQ(Writes().size(), 2u);
    // The first report in the log is already the write, so a single setting is sent without
    // reading the mouse beforehand.
    EXPECT_EQ(sent[0][3], 0x04);
    // Byte 6 is the key's offset at four bytes per key: key 6 gives 6 * 4 = 24. The four bytes of
    // the key itself start at byte 9.
    EXPECT_EQ(sent[0][6], 24);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin() + 9, sent[0].begin() + 13),
              (std::vector<std::uint8_t>{4, 0xCD, 0, 0}));
}

TEST_F(MouseApplyTest, FireChangeSendsEveryFireButton) {
    config.KeyMaps[0][L"btn_MouseKey_Click3"].Code = kMouseCodeFire;
    config.KeyMaps[0][L"btn_MouseKey_Click5"].Code = kMouseCodeFire;
    state.pendingType = kMouseSetKey;
    // With this flag set, the run looks for buttons carrying kMouseCodeFire and does not go by
    // selectedButton.
    state.fireChanged = 1;
    Run(0);
    std::vector<int> keys;
    for (const auto& r : sim->SentReports()) {
        // Dividing the offset by four gives back the key number, so 12 and 20 become 3 and 5.
        // Reads have 0x80 set in byte 3 and do not match 0x04.
        if (r[3] == 0x04) keys.push_back(r[6] / 4);
    }
    EXPECT_EQ(keys, (std::vector<int>{3, 5}));
    EXPECT_GT(CountWrites(0x08), 0);
    EXPECT_EQ(state.fireChanged, 0);

    // without a fire button nothing goes out but the flag is cleared all the same
    config.KeyMaps[0][L"btn_MouseKey_Click3"].Code = 4;
    config.KeyMaps[0][L"btn_MouseKey_Click5"].Code = 11;
    state.fireChanged = 1;
    // With nothing to send, the stamp must stay as it is too; renewing it only in the model would
    // make the next full apply push for no reason.
    const std::uint16_t stamp = config.ProfileStamps[0];
    Run(0);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(config.ProfileStamps[0], stamp);
    EXPECT_EQ(state.fireChanged, 0);
}

TEST_F(MouseApplyTest, AllProfilesRenewThreeStampsAndArmTheTimerOnce) {
    // Profile 0 starts in sync, so its stamp is renewed because of allProfiles and not because of
    // a difference.
    DeviceStamps(0x1111, 0, 0, 0);
    state.allProfiles = 1;
    state.silent = 1;
    Run(1);
    CMouseConfig reread;
    reread.LoadDeviceFeature(folder.Folder());
    for (int p = 0; p < 3; ++p) {
        EXPECT_NE(reread.ProfileStamps[p], 0) << p;  // the shipped file holds 0
        EXPECT_EQ(reread.ProfileStamps[p], config.ProfileStamps[p]) << p;
    }
    // The fourth profile is left out: the file keeps its 0 and the model its 0x4444.
    EXPECT_EQ(reread.ProfileStamps[3], 0);
    EXPECT_EQ(config.ProfileStamps[3], 0x4444);
    EXPECT_EQ(CountWrites(0x06), 0);  // the builder was told to send buttons only
    EXPECT_EQ(calls, (std::vector<std::string>{"ledlist 3", "timer"}));  // silent: no progress
    // state is not reset in between. Progress is reported again, so silent held for the first run
    // only, whereas timerArmed lasts and prevents a second "timer".
    Run(0);
    EXPECT_EQ(calls.back(), "progress 00");  // the timer was already armed
}

// With hooks for them, a run leaves the full apply's save to the page and tells it each stamp it
// stored, in the order of the run: the page's model, not the run's copy, is what gets saved.
TEST_F(MouseApplyTest, SaveAndStampsGoToTheirHooks) {
    std::vector<std::pair<int, std::uint16_t>> stamps;
    hooks.SaveConfig = [this] { calls.push_back("save config"); };
    // The lambda refers to the local stamps vector, so this hook may run only while the test body
    // is active.
    hooks.StampStored = [&](int p, std::uint16_t stamp) {
        calls.push_back("stamp " + std::to_string(p));
        stamps.emplace_back(p, stamp);
    };
    const struct {
        const char* what;
        int mode;
        int allProfiles;
        std::vector<std::string> calls;
    } cases[] = {
        {"push", 1, 0,
         {"progress 11", "save config", "stamp 0", "ledlist 3", "progress 10", "timer"}},
        {"every profile", 1, 1,
         {"progress 11", "save config", "stamp 0", "stamp 1", "stamp 2", "ledlist 3",
          "progress 10", "timer"}},
        {"single setting", 0, 0,
         {"progress 01", "save", "stamp 0", "ledlist 3", "progress 00", "timer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceStamps(0x1234, 0, 0, 0);
        folder.Write("Config/MouseConfig.json", "stale");
        state.allProfiles = c.allProfiles;
        state.pendingType = kMouseSetRate;
        // Cleared for each case, otherwise only the first would end in "timer".
        state.timerArmed = 0;
        stamps.clear();
        Run(c.mode);
        EXPECT_EQ(calls, c.calls);
        // With SaveConfig set, the run must not write this file itself. The stamps still go to the
        // feature file, which is why they are reread below.
        EXPECT_EQ(folder.Read("Config/MouseConfig.json"), "stale");
        CMouseConfig reread;
        reread.LoadDeviceFeature(folder.Folder());
        for (const auto& [p, stamp] : stamps) {
            EXPECT_EQ(stamp, config.ProfileStamps[p]) << p;
            EXPECT_EQ(reread.ProfileStamps[p], stamp) << p;
        }
        EXPECT_EQ(mouse->State().stamps[0], config.ProfileStamps[0]);
    }
}
