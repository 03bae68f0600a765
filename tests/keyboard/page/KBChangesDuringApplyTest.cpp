// Every kind of keyboard change made while a full apply pushes the whole profile, in the real
// main window with the simulated keyboard: the push is held at its first pause, the change is
// made the way the user or the keyboard makes it, and once every apply has ended the report log
// shows the change sent after the push, once, and the keyboard's memory holding it, with the
// page's flags clear and the keyboard's stamp the stored one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/TalqMainWnd.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "ui/UiMessages.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

constexpr int kWaitMs = 15000;
using Bytes = std::vector<std::uint8_t>;

// One write the keyboard received: command, sub-command, address and payload.
struct Sent {
    int command = 0;
    int sub = 0;
    int address = 0;
    Bytes payload;
};

std::vector<Sent> SentWrites(const Simulator& sim) {
    std::vector<Sent> out;
    for (const auto& e : sim.Log()) {
        if (e.direction != SimDirection::SetFeature || (e.bytes[3] & 0x80)) continue;
        const int length = e.bytes[8];
        out.push_back({e.bytes[3], e.bytes[5], e.bytes[6] | e.bytes[7] << 8,
                       Bytes(e.bytes.begin() + 9, e.bytes.begin() + 9 + length)});
    }
    return out;
}

std::string Describe(const std::vector<Sent>& writes, std::size_t from) {
    std::ostringstream os;
    for (std::size_t i = from; i < writes.size(); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, " %02X/%d@%d", writes[i].command, writes[i].sub,
                      writes[i].address);
        os << text;
    }
    return os.str();
}

bool Is(const Sent& w, int command, int sub) {
    return w.command == command && w.sub == sub;
}

// A push of a whole profile writes the first run of normal-layer keys exactly once.
bool StartsKeyBank(const Sent& w) {
    return Is(w, 0x04, 0) && w.address == 0;
}

// A key write (a single key or a run of keys) that leaves record at key index of the normal
// layer.
bool WritesKey(const Sent& w, int index, const Bytes& record) {
    const int at = index * 4;
    if (!Is(w, 0x04, 0) || at < w.address ||
        at + 4 > w.address + static_cast<int>(w.payload.size()))
        return false;
    return Bytes(w.payload.begin() + (at - w.address), w.payload.begin() + (at - w.address) + 4) ==
           record;
}

class KBChangesDuringApplyTest : public ::testing::Test {
protected:
    // A fresh program folder, keyboard and window for each case.
    void Open() {
        m_dir.emplace();
        m_sim.emplace();
        programfolder::Prepare(*m_dir, TALQ_BIN_DIR, "keyboard");
        m_keyboard = &(*m_sim)->AddDevice(SimDeviceKind::Keyboard);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        ASSERT_EQ(m_wnd->DeviceLinked, 1);
        ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
        KBPageProbe::LoadAndWait(Page(), &m_wnd->MacroLibrary);
        ASSERT_GT(KBPageProbe::ProfileNum(Page()), 1);
        ASSERT_EQ(KBPageProbe::CurrentSlot(Page()), 0);
        uitest::ProcessEvents(20);
        SetSystemDialogs(&m_dialogs);
        if (KBPageProbe::Model(Page()).FnEn) Click(L"btn_FnEn0");
    }
    void Close() {
        if (m_wnd) uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
        programfolder::Leave(m_wnd);
        m_wnd = nullptr;
        m_keyboard = nullptr;
        m_sim.reset();
        m_dir.reset();
        m_dialogs = pagetest::FakeDialogs();
    }
    void TearDown() override {
        if (m_dir) Close();
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    Simulator& Sim() { return **m_sim; }

    void Click(const wchar_t* name) {
        ASSERT_TRUE(uitest::Click(Pm(), name)) << WideToUtf8(name);
        uitest::ProcessEvents(10);
        // The key panel slides in under the picture; clicks go where it comes to rest.
        if (auto* slide = dynamic_cast<CAnimationTabLayoutUI*>(Pm().FindControl(L"anima_kb")))
            slide->StopAnimation();
        Pm().UpdateLayout();
    }
    // The More menu, as the user opens it with its button.
    void OpenMenu() {
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_KB_More"));
        uitest::ProcessEvents(20);
        ASSERT_TRUE(KBPageProbe::MoreMenu(Page()));
    }
    // An item of the open menu.
    void ChooseInMenu(const wchar_t* item) {
        ASSERT_TRUE(KBPageProbe::MoreMenu(Page()));
        ASSERT_TRUE(uitest::Click(KBPageProbe::MoreMenu(Page())->m_pm, item)) << WideToUtf8(item);
        uitest::ProcessEvents(20);
    }

    // No apply runs and none is about to start: the idle state holds across a round of events
    // (a lighting change kept for the end of an apply is posted as a message).
    bool Idle() {
        return !Page().Loading() && !Page().ApplyRunning() && KBPageProbe::Busy(Page()).load() == 0;
    }
    void Settle() {
        for (int round = 0; round < 50; ++round) {
            ASSERT_TRUE(uitest::WaitUntil([this] { return Idle(); }, kWaitMs));
            uitest::ProcessEvents(30);
            if (Idle()) return;
        }
        FAIL() << "applies never stopped";
    }

    // Waits for a condition of other threads while the UI thread handles nothing.
    static bool WaitWithoutEvents(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Key index of a key of slot 0's normal layer (row x 8 + column of its matrix place).
    int KeyIndex(const wchar_t* name) {
        const CDuiString pos = KBPageProbe::Model(Page()).slotKeyMaps[0].at(name).matrixPos;
        int row = 0, column = 0;
        EXPECT_EQ(std::swscanf(pos.GetData(), L"%d_%d", &row, &column), 2);
        return row * 8 + column;
    }
    Bytes DeviceKey(int index) {
        const auto bank = m_keyboard->State().keyBanks.at(0);
        return {bank.begin() + index * 4, bank.begin() + index * 4 + 4};
    }
    std::uint16_t FileStamp(int slot) {
        return static_cast<std::uint16_t>(
            IniReadInt(DuiToUtf8(KBPageProbe::DevicePath(Page())) + "/Config/DeviceFeature.ini", "RANDOM",
                       "Profile" + std::to_string(slot)));
    }
    // An exported current profile with key A doing what B does, as a file to import.
    std::string ImportFileWithAAsB() {
        const std::string exported = *m_dir / "current.KB.Config";
        m_dialogs.save = Utf8ToDui(exported);
        OpenMenu();
        ChooseInMenu(L"ExportCur");
        std::ifstream in(exported, std::ios::binary);
        nlohmann::json doc = nlohmann::json::parse(in);
        doc["KBconfig"]["KBKey"]["btn_KBKey_A"] = 0x05;
        const std::string file = *m_dir / "a-as-b.KB.Config";
        std::ofstream(file, std::ios::binary) << doc.dump(4);
        return file;
    }

    std::optional<TempDir> m_dir;
    std::optional<ScopedSimulator> m_sim;
    SimDevice* m_keyboard = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    pagetest::FakeDialogs m_dialogs;
};

}  // namespace

TEST_F(KBChangesDuringApplyTest, EachChangeReachesTheKeyboardOnceAfterTheRunningPush) {
    using Self = std::remove_reference_t<decltype(*this)>;
    const Bytes kAAsB{0x02, 0x05, 0x00, 0x00};
    const Bytes kAAsA{0x02, 0x04, 0x00, 0x00};
    int sleepMinutes = 0;
    struct Case {
        const char* name;
        // Before the keyboard is put out of step; may run applies of its own.
        std::function<void(Self&)> prepare;
        // Just before the push starts, the UI thread hearing nothing in between (a keyboard
        // report on its way); may be empty.
        std::function<void(Self&)> arriving;
        // Right after the push started, and held.
        std::function<void(Self&)> change;
        // A write that carries the change.
        std::function<bool(Self&, const Sent&)> carries;
        // Whole-profile pushes after the running one: the full apply the change asks for.
        int pushesAfter;
        // The keyboard holds the change.
        std::function<void(Self&)> holds;
    };
    auto keyA = [](const Bytes& record) {
        return [record](Self& t, const Sent& w) {
            return WritesKey(w, t.KeyIndex(L"btn_KBKey_A"), record);
        };
    };
    auto holdsKeyA = [](const Bytes& record) {
        return [record](Self& t) { EXPECT_EQ(t.DeviceKey(t.KeyIndex(L"btn_KBKey_A")), record); };
    };
    auto slotOne = [](Self&, const Sent& w) { return Is(w, 0x02, 2) && w.payload.at(0) == 1; };
    auto onSlotOne = [](Self& t) { EXPECT_EQ(t.m_keyboard->State().slot, 1); };
    const Case cases[] = {
        {"key remap in the key panel",
         [](Self& t) {
             t.Click(L"btn_KBKey_A");
             t.Click(L"opt_KBSet_SoftKb");
         },
         {},
         [](Self& t) { t.Click(L"ItemValue0x05_B"); },
         keyA(kAAsB),
         1,
         holdsKeyA(kAAsB)},
        {"lighting effect",
         [](Self& t) {
             t.Click(L"opt_nav_light");
             ASSERT_NE(KBPageProbe::Model(t.Page()).SelectedMode(0), 7);
         },
         {},
         [](Self& t) { t.Click(L"btn_KBLed_ModeRaindrop"); },
         [](Self&, const Sent& w) {
             return Is(w, 0x09, 0) && w.address == 0 && w.payload.at(0) == 0x88;
         },
         0,
         [](Self& t) { EXPECT_EQ(t.m_keyboard->State().lighting[0], 0x88); }},
        {"slot button",
         [](Self&) {},
         {},
         [](Self& t) { t.Click(L"DefaultProfile1"); },
         slotOne,
         1,
         onSlotOne},
        {"sleep time from its popup",
         [&](Self& t) { sleepMinutes = KBPageProbe::Model(t.Page()).SleepTime % 60 + 1; },
         {},
         [&](Self& t) { ::SendMessage(t.m_wnd->GetHWND(), MSG_KB_SLEEP_TIME, sleepMinutes, 0); },
         [&](Self&, const Sent& w) {
             return Is(w, 0x02, 3) && (w.payload.at(0) | w.payload.at(1) << 8) == sleepMinutes * 60;
         },
         0,
         [&](Self& t) { EXPECT_EQ(t.m_keyboard->State().sleepSeconds, sleepMinutes * 60); }},
        // The menu is open when the push starts; it stays above the push's overlay.
        {"import from the menu",
         [](Self& t) {
             t.m_dialogs.open = {Utf8ToDui(t.ImportFileWithAAsB())};
             t.OpenMenu();
         },
         {},
         [](Self& t) { t.ChooseInMenu(L"Import"); },
         keyA(kAAsB),
         1,
         holdsKeyA(kAAsB)},
        // The running push sends A as C, the reset A as A again.
        {"reset from the menu",
         [](Self& t) {
             KBPageProbe::Model(t.Page()).slotKeyMaps[0].at(L"btn_KBKey_A").KBKey = 0x06;
             t.OpenMenu();
         },
         {},
         [](Self& t) {
             pagetest::AnswerNextQuestion(t.m_wnd);
             t.ChooseInMenu(L"Reset");
         },
         keyA(kAAsA),
         1,
         holdsKeyA(kAAsA)},
        // The keyboard's reader has the report and waits for the UI thread, which hears of it
        // once the push holds the link.
        {"slot reported by the keyboard",
         [](Self& t) {
             ASSERT_TRUE(uitest::WaitUntil(
                 [&] { return t.m_wnd->DeviceThreads()->RunningReaders() == 1; }, kWaitMs));
         },
         [](Self& t) {
             t.m_keyboard->SendStateReport(0, 1, 0x81 + KBPageProbe::Model(t.Page()).SelectedMode(1));
             ASSERT_TRUE(t.WaitWithoutEvents(
                 [&] { return t.m_wnd->DeviceThreads()->PendingUiCalls() == 1; }));
         },
         [](Self& t) {
             ASSERT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::CurrentSlot(t.Page()) == 1; }, kWaitMs));
         },
         slotOne, 1, onSlotOne},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        if (HasFatalFailure()) return;
        c.prepare(*this);
        Settle();
        if (HasFatalFailure()) return;
        // Every slot out of step: the full apply pushes slot 0, a later one the slot it is on.
        m_keyboard->ModifyState([&](SimDeviceState& s) {
            for (int slot = 0; slot < kKBSlotCount; ++slot)
                s.stamps[slot] =
                    static_cast<std::uint16_t>(KBPageProbe::Model(Page()).storedStamps[slot] ^ 0x5555);
            s.slot = 0;
        });
        Sim().ClearLog();
        {
            pagetest::HeldSleeper held;
            if (c.arriving) c.arriving(*this);
            if (HasFatalFailure()) return;
            ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, KBPageProbe::CurrentSlot(Page()));
            ASSERT_TRUE(Page().ApplyRunning());
            // The push puts its overlay over the window once the UI thread hears from it: a
            // click on the page gets through only before that.
            c.change(*this);
            if (HasFatalFailure()) return;
            // Held at its first pause: one read request out, no write.
            ASSERT_TRUE(uitest::WaitUntil(
                [this] {
                    for (const auto& e : Sim().Log())
                        if (e.direction == SimDirection::SetFeature) return true;
                    return false;
                },
                kWaitMs));
            uitest::ProcessEvents(30);
            EXPECT_TRUE(Page().ApplyRunning());
            EXPECT_TRUE(SentWrites(Sim()).empty()) << "the push went on while held";
            held.Release();
            Settle();
        }
        Settle();

        const std::vector<Sent> w = SentWrites(Sim());
        // The running push ends with the slot's new stamp after the sleep time.
        std::size_t end = 0;
        while (end < w.size() && !Is(w[end], 0x02, 3)) ++end;
        while (end < w.size() && !Is(w[end], 0x02, 1)) ++end;
        ASSERT_LT(end, w.size()) << "no push:" << Describe(w, 0);
        int pushesBefore = 0, pushesAfter = 0, carriedBefore = 0, carriedAfter = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            (i <= end ? pushesBefore : pushesAfter) += StartsKeyBank(w[i]);
            (i <= end ? carriedBefore : carriedAfter) += c.carries(*this, w[i]);
        }
        SCOPED_TRACE("after the push:" + Describe(w, end + 1));
        EXPECT_EQ(pushesBefore, 1);
        EXPECT_EQ(carriedBefore, 0) << "the running push took the page before the change";
        EXPECT_EQ(carriedAfter, 1) << "the change, sent once after the push";
        EXPECT_EQ(pushesAfter, c.pushesAfter);
        c.holds(*this);

        CKBPageCtrl& p = Page();
        EXPECT_EQ(KBPageProbe::Busy(p).load(), 0);
        EXPECT_EQ(KBPageProbe::SlotSwitchPending(p).load(), 0);
        EXPECT_EQ(KBPageProbe::AllProfilesPending(p).load(), 0);
        EXPECT_EQ(KBPageProbe::DeviceReportedSlot(p).load(), 0);
        EXPECT_EQ(KBPageProbe::ConfigReplaced(p), 0);
        EXPECT_EQ(KBPageProbe::ProfileAssigned(p), 0);
        EXPECT_EQ(KBPageProbe::SleepChanged(p), 0);
        EXPECT_EQ(KBPageProbe::SleepChangedForDevice(p), 0);
        EXPECT_EQ(KBPageProbe::LastApplyFailed(p), 0);
        const SimDeviceState kb = m_keyboard->State();
        const int slot = KBPageProbe::CurrentSlot(p);
        EXPECT_EQ(kb.slot, slot) << "the keyboard is on the page's slot";
        EXPECT_EQ(kb.stamps[slot], KBPageProbe::Model(p).storedStamps[slot]);
        EXPECT_EQ(FileStamp(slot), KBPageProbe::Model(p).storedStamps[slot]);
        Close();
    }
}

// Two changes made while an apply runs: once every apply has ended each reached the keyboard
// once, single settings in the order they were made, and a full apply's push carried the changes
// of its slot within it. A change of a slot the page has left since goes with that slot's next
// push. A full apply puts its overlay over the page once the UI thread hears from it, so during
// one only the first click reaches the page (the sleep time comes from its own popup); a single
// setting leaves the page free.
TEST_F(KBChangesDuringApplyTest, TwoChangesDuringAnApplyReachTheKeyboardOnceAndInTheirOrder) {
    using Self = std::remove_reference_t<decltype(*this)>;
    int sleepMinutes = 0;
    struct Change {
        const char* name;
        std::function<void(Self&)> make;
        std::function<bool(Self&, const Sent&)> carries;
        bool onKeyView = false;  // made on the key view, else on the lighting view or elsewhere
    };
    auto click = [](Self& t, const wchar_t* name) {
        ASSERT_TRUE(uitest::Click(t.Pm(), name)) << WideToUtf8(name);
        t.Pm().UpdateLayout();
    };
    auto effect = [&](const wchar_t* item, std::uint8_t code) {
        return Change{"effect",
                      [click, item](Self& t) {
                          if (!t.Pm().FindControl(L"ver_kblight")->IsVisible()) click(t, L"opt_nav_light");
                          click(t, item);
                      },
                      [code](Self&, const Sent& w) {
                          return Is(w, 0x09, 0) && w.address == 0 && w.payload.at(0) == code;
                      }};
    };
    const Change raindrop = effect(L"btn_KBLed_ModeRaindrop", 0x88);
    const Change ripple = effect(L"btn_KBLed_ModeRipple", 0x85);
    const Change sleep{
        "sleep time",
        [&](Self& t) { ::SendMessage(t.m_wnd->GetHWND(), MSG_KB_SLEEP_TIME, sleepMinutes, 0); },
        [&](Self&, const Sent& w) {
            return Is(w, 0x02, 3) && (w.payload.at(0) | w.payload.at(1) << 8) == sleepMinutes * 60;
        }};
    const Change slot{"slot button",
                      [click](Self& t) {
                          if (!t.Pm().FindControl(L"ver_on_kb")->IsVisible()) click(t, L"opt_nav_keys");
                          click(t, L"DefaultProfile1");
                      },
                      [](Self&, const Sent& w) { return Is(w, 0x02, 2) && w.payload.at(0) == 1; },
                      true};
    const struct Case {
        const char* name;
        bool push;  // the running apply: a full push, or a single lighting change
        Change first, second;
        int sentFirst, sentSecond;  // how often each reached the keyboard after the running apply
        int pushesAfter;
        // The first change was of slot 0, which the page left: slot 0 is out of step, and going
        // back to it pushes the change.
        bool firstWithSlotZero;
    } cases[] = {
        {"effect, then sleep time", true, raindrop, sleep, 1, 1, 0, false},
        {"sleep time, then effect", true, sleep, raindrop, 1, 1, 0, false},
        {"sleep time, then slot", true, sleep, slot, 1, 1, 1, false},
        {"slot, then sleep time", true, slot, sleep, 1, 1, 1, false},
        {"one effect, then another", false, raindrop, ripple, 0, 1, 0, false},
        {"slot, then effect", false, slot, raindrop, 1, 1, 1, false},
        {"effect, then slot", false, raindrop, slot, 0, 1, 1, true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.push ? " during a push" : " during a single setting"));
        Open();
        if (HasFatalFailure()) return;
        sleepMinutes = KBPageProbe::Model(Page()).SleepTime % 60 + 1;
        ASSERT_NE(KBPageProbe::Model(Page()).SelectedMode(0), 7);
        ASSERT_NE(KBPageProbe::Model(Page()).SelectedMode(1), 7);
        // Both views have shown once, so that a click finds their controls in place; a push
        // starts on the view of its one click, a single setting on the lighting view.
        Click(L"opt_nav_light");
        if (c.push && (c.first.onKeyView || c.second.onKeyView)) Click(L"opt_nav_keys");
        Settle();
        if (HasFatalFailure()) return;
        m_keyboard->ModifyState([&](SimDeviceState& s) {
            for (int q = 0; q < kKBSlotCount; ++q)
                s.stamps[q] =
                    static_cast<std::uint16_t>(KBPageProbe::Model(Page()).storedStamps[q] ^ 0x5555);
            s.slot = 0;
        });
        Sim().ClearLog();
        {
            pagetest::HeldSleeper held;
            if (c.push) {
                ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, 0);
            } else {
                Click(L"btn_KBLed_ModeBreathing");
                ASSERT_TRUE(uitest::WaitUntil([this] { return Page().ApplyRunning(); }, kWaitMs));
            }
            ASSERT_TRUE(Page().ApplyRunning());
            c.first.make(*this);
            c.second.make(*this);
            if (HasFatalFailure()) return;
            uitest::ProcessEvents(30);
            EXPECT_TRUE(Page().ApplyRunning());
            held.Release();
            Settle();
        }
        Settle();

        const std::vector<Sent> w = SentWrites(Sim());
        // The running apply ends with the slot's new stamp (a push's after the sleep time).
        std::size_t end = 0;
        while (c.push && end < w.size() && !Is(w[end], 0x02, 3)) ++end;
        while (end < w.size() && !Is(w[end], 0x02, 1)) ++end;
        ASSERT_LT(end, w.size()) << "no apply:" << Describe(w, 0);
        SCOPED_TRACE("after the running apply:" + Describe(w, end + 1));
        int pushesAfter = 0, sentFirst = 0, sentSecond = 0;
        std::size_t atFirst = w.size(), atSecond = w.size();
        for (std::size_t i = end + 1; i < w.size(); ++i) {
            pushesAfter += StartsKeyBank(w[i]);
            if (c.first.carries(*this, w[i]) && sentFirst++ == 0) atFirst = i;
            if (c.second.carries(*this, w[i]) && sentSecond++ == 0) atSecond = i;
        }
        EXPECT_EQ(sentFirst, c.sentFirst);
        EXPECT_EQ(sentSecond, c.sentSecond);
        EXPECT_EQ(pushesAfter, c.pushesAfter);
        if (c.pushesAfter == 0 && sentFirst && sentSecond)
            EXPECT_LT(atFirst, atSecond) << "sent in the order they were made";

        CKBPageCtrl& p = Page();
        EXPECT_EQ(KBPageProbe::Busy(p).load(), 0);
        EXPECT_EQ(KBPageProbe::SlotSwitchPending(p).load(), 0);
        EXPECT_EQ(KBPageProbe::SleepChanged(p), 0);
        EXPECT_EQ(KBPageProbe::SleepChangedForDevice(p), 0);
        const SimDeviceState kb = m_keyboard->State();
        const int current = KBPageProbe::CurrentSlot(p);
        EXPECT_EQ(kb.slot, current);
        EXPECT_EQ(kb.stamps[current], KBPageProbe::Model(p).storedStamps[current]);
        EXPECT_EQ(FileStamp(current), KBPageProbe::Model(p).storedStamps[current]);

        if (c.firstWithSlotZero) {
            EXPECT_NE(kb.stamps[0], KBPageProbe::Model(p).storedStamps[0]);
            EXPECT_EQ(FileStamp(0), KBPageProbe::Model(p).storedStamps[0]);
            Sim().ClearLog();
            Click(L"opt_nav_keys");
            Click(L"DefaultProfile0");
            Settle();
            int sent = 0;
            for (const Sent& s : SentWrites(Sim())) sent += c.first.carries(*this, s);
            EXPECT_EQ(sent, 1) << "slot 0's push carries its change";
            EXPECT_EQ(m_keyboard->State().stamps[0], KBPageProbe::Model(p).storedStamps[0]);
        }
        Close();
    }
}
