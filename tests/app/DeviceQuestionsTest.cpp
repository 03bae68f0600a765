// The readers' questions about the models, as the device threads answer them from the pages'
// published snapshots: from a reader thread, while the UI thread changes slot, mode and profile.
#include <gtest/gtest.h>

#include <thread>

#include "app/DeviceThreads.h"
#include "keyboard/page/KBPageCtrl.h"
#include "mouse/page/MousePage.h"
#include "tests/pages/KeyRecordSupport.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

// Checks that questions asked on a separate thread are answered from the snapshots the two pages
// publish. The fixture fills two keyboard slots and publishes them, then hands the snapshot
// getters to the device threads as callbacks. Each test changes a page on the main thread and asks
// again, so an answer that lags behind the page's state fails.
class DeviceQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        KBPageProbe::Model(kb).slotKeyMaps[0][L"btn_KBKey_A"] = Key(L"2_3", 0x04, 0x3A);
        KBPageProbe::Model(kb).slotKeyMaps[1][L"btn_KBKey_A"] = Key(L"2_3", 0x138, 0);
        // Only slot 1 has this knob entry, so the knob question must fail in slot 0 and give 0x142
        // in slot 1.
        KBPageProbe::Model(kb).slotKeyMaps[1][L"btn_KB_Scr_Dn1"] = Key(L"Null1", 0x142, 0x140);
        // Pairs run from mode to effect; the question goes the other way, so effect 0x30 must give
        // mode 4.
        KBPageProbe::Model(kb).LedEffectMap = {{0, 0x81}, {4, 0x30}};
        // The probe writes straight into the model, so the edits need publishing before a reader
        // asks.
        kb.PublishReaderSnapshot();
        calls.keyboardSnapshot = [this] { return kb.ReaderSnapshot(); };
        calls.mouseSnapshot = [this] { return mouse.ReaderSnapshot(); };
    }

    // Asks from a thread of its own, as a reader does.
    template <class F>
    auto FromReader(F f) {
        decltype(f()) result{};
        std::thread t([&] { result = f(); });
        // Joining before the return ensures the result is fully written and keeps the captured
        // references valid.
        t.join();
        return result;
    }

    CKBPageCtrl kb;
    CMousePage mouse;
    DeviceUiCalls calls;
};

TEST_F(DeviceQuestions, KeyboardAnswersFollowTheSlotAndMode) {
    CDeviceThreads threads(nullptr, calls);
    struct Answer {
        bool key = false, knob = false;
        int normal = 0, fn = 0, knobNormal = 0, slot = 0, count = 0, mode = 0, effectMode = 0;
    };
    auto ask = [&] {
        return FromReader([&] {
            Answer a;
            a.key = threads.KeyAtMatrix(2, 3, a.normal, a.fn);
            int fn = 0;
            a.knob = threads.KnobKey(false, a.knobNormal, fn);
            a.slot = threads.KeyboardSlot();
            a.count = threads.KeyboardSlotCount();
            a.mode = threads.KeyboardLedMode();
            a.effectMode = threads.LightingModeForEffect(0x30);
            return a;
        });
    };

    Answer a = ask();
    EXPECT_TRUE(a.key);
    EXPECT_EQ(a.normal, 0x04);
    EXPECT_EQ(a.fn, 0x3A);
    EXPECT_FALSE(a.knob);
    EXPECT_EQ(a.slot, 0);
    EXPECT_EQ(a.count, kKBPageSlotCount);
    EXPECT_EQ(a.mode, 0);
    EXPECT_EQ(a.effectMode, 4);

    // No publish call follows, so both selections must refresh the snapshot themselves.
    kb.SelectSlot(1);
    kb.SelectLedMode(6);
    a = ask();
    EXPECT_EQ(a.normal, 0x138);
    EXPECT_TRUE(a.knob);
    EXPECT_EQ(a.knobNormal, 0x142);
    EXPECT_EQ(a.slot, 1);
    EXPECT_EQ(a.mode, 6);
}

TEST_F(DeviceQuestions, MouseAnswersComeFromTheProfileOnceTheModelIsPublished) {
    CDeviceThreads threads(nullptr, calls);
    // Nothing published and no mouse connected: no function, every real stage counts.
    EXPECT_EQ(FromReader([&] { return threads.MouseButtonFunction(3); }), 0);
    EXPECT_TRUE(FromReader([&] { return threads.MouseDpiStageEnabled(7); }));
    // Stages count from zero: 7 is the last real one and 8 is already out of range.
    EXPECT_FALSE(FromReader([&] { return threads.MouseDpiStageEnabled(8); }));

    mouse.EditModel([](CMouseConfig& m) {
        // The resize must come first, since the next line indexes entry 1.
        m.KeyMaps.resize(kMouseKeyMaps);
        m.KeyMaps[1][L"btn_MouseKey_Click3"].Code = 6;
        m.DpiProfiles[1].stages[2].enabled = 1;
    });
    mouse.SelectProfile(1);
    EXPECT_EQ(FromReader([&] { return threads.MouseButtonFunction(3); }), 6);
    EXPECT_TRUE(FromReader([&] { return threads.MouseDpiStageEnabled(2); }));
    // Stage 7 counted before publishing; now the profile decides, and this edit enabled only stage
    // 2.
    EXPECT_FALSE(FromReader([&] { return threads.MouseDpiStageEnabled(7); }));
}

}  // namespace
