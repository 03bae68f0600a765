#pragma once
// What the page tests on the real main window share: device pauses held to keep an apply
// running, the writes a simulated device received, file dialogs that answer what the test
// says, and the paint manager of a popup window.
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/Sleeper.h"
#include "sim/Simulator.h"
#include "toolkit/UIServices.h"
#include "toolkit/UITestDriver.h"
#include "toolkit/UIlib.h"

namespace pagetest {

// Holds every device pause until released, so that an apply stays running. Its end waits
// until no device thread is still inside it. A device thread may have taken the sleeper just
// before the end put the previous one back: the state it waits on is shared, and released, so
// such a late pause returns at once.
class HeldSleeper {
public:
    HeldSleeper() : state_(std::make_shared<State>()) {
        previous_ = SetDeviceSleeper([state = state_](int) {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->inside;
            state->changed.wait(lock, [&state] { return !state->held; });
            --state->inside;
            state->changed.notify_all();
        });
    }
    ~HeldSleeper() {
        SetDeviceSleeper(previous_);
        Release();
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait(lock, [this] { return state_->inside == 0; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->held = false;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = true;
        int inside = 0;
    };
    std::shared_ptr<State> state_;
    SleepFunction previous_;
};

// Command and sub-command (command << 8 | sub) of every write the device received, reads
// left out.
inline std::vector<int> Writes(const Simulator& sim) {
    std::vector<int> out;
    for (const auto& e : sim.Log())
        if (e.direction == SimDirection::SetFeature && !(e.bytes[3] & 0x80))
            out.push_back(e.bytes[3] << 8 | e.bytes[5]);
    return out;
}

// Runs a user action on a page and waits for the apply it starts (and any it left for
// later); the writes the device received meanwhile.
template <typename Page>
std::vector<int> AfterApply(Simulator& sim, Page& page, const std::function<void()>& action,
                            int waitMs) {
    sim.ClearLog();
    action();
    uitest::ProcessEvents(20);
    EXPECT_TRUE(uitest::WaitUntil([&page] { return !page.ApplyRunning(); }, waitMs));
    uitest::ProcessEvents(20);
    return Writes(sim);
}

// The file dialogs answer what the test says and keep what they were asked.
class FakeDialogs : public ISystemDialogs {
public:
    std::vector<CDuiString> open;
    CDuiString save;
    int MessageBox(HWND, const CDuiString&, const CDuiString&, UINT) override { return IDOK; }
    std::vector<CDuiString> OpenFile(HWND, const CDuiString& filter, const CDuiString& pattern,
                                     bool multi) override {
        lastFilter = filter;
        lastPattern = pattern;
        lastMulti = multi;
        lastFolder = FileDialogFolder();
        return open;
    }
    CDuiString SaveFile(HWND, const CDuiString& filter, const CDuiString& pattern,
                        const CDuiString& ext, bool overwrite) override {
        lastFilter = filter;
        lastPattern = pattern;
        lastExt = ext;
        lastOverwrite = overwrite;
        lastFolder = FileDialogFolder();
        // As the real dialog does: a name without a suffix gets the default one.
        const CDuiString name = save.Mid(save.ReverseFind(L'/') + 1);
        if (save.IsEmpty() || ext.IsEmpty() || name.Find(L'.') >= 0) return save;
        return save + L"." + ext;
    }
    CDuiString lastFilter, lastPattern, lastExt, lastFolder;
    bool lastMulti = false, lastOverwrite = false;
};

inline CPaintManagerUI* ManagerOf(HWND h) {
    for (auto* pm : CPaintManagerUI::GetPaintManagers())
        if (h && pm->GetPaintWindow() == h) return pm;
    return nullptr;
}

// How far a button's text keeps from the button's two ends, as drawn: the first and last
// columns whose middle band (the text's line) holds ink standing out from the button's face a
// little above the text. {-1, -1} when no ink shows.
inline std::pair<int, int> TextRoomInButton(HWND hwnd, RECT button) {
    const int w = button.right - button.left, h = button.bottom - button.top;
    const std::vector<DWORD> px = uitest::PixelsIn(hwnd, button);
    if (w <= 0 || h < 20 || px.size() != static_cast<size_t>(w * h)) return {-1, -1};
    auto differs = [](DWORD a, DWORD b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48) return true;
        return false;
    };
    const int mid = h / 2;
    int first = -1, last = -1;
    for (int x = 3; x < w - 3; ++x) {
        const DWORD face = px[static_cast<size_t>((mid - 9) * w + x)];
        for (int y = mid - 7; y <= mid + 7; ++y)
            if (differs(px[static_cast<size_t>(y * w + x)], face)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    }
    if (first < 0) return {-1, -1};
    return {first, w - 1 - last};
}

// Closes every message window that shows.
inline void CloseMessageWindows() {
    for (int i = 0; i < 5; ++i) {
        HWND h = FindWindow(L"MsgWnd", nullptr);
        if (!h) break;
        DestroyWindow(h);
        uitest::ProcessEvents(5);
    }
}

// The text of the message window that shows, "(none)" when none does; it closes.
inline CDuiString TakeMessage() {
    uitest::ProcessEvents(20);
    CPaintManagerUI* pm = ManagerOf(FindWindow(L"MsgWnd", nullptr));
    if (!pm) return L"(none)";
    CDuiString text = pm->FindControl(L"MessageText")->GetText();
    CloseMessageWindows();
    return text;
}

// Answers the question of the message window that the next action opens with button, from
// inside the window's modal loop, as soon as it shows (looking every 20 ms for a few seconds).
template <typename Wnd>
void AnswerNextQuestion(Wnd* wnd, const wchar_t* button = L"confirm_btn", int tries = 300) {
    wnd->RunAfter(20, [wnd, button, tries] {
        HWND h = FindWindow(L"MsgWnd", nullptr);
        CPaintManagerUI* pm = ManagerOf(h);
        if (pm && IsWindowVisible(h))
            uitest::Click(*pm, button);
        else if (tries > 0)
            AnswerNextQuestion(wnd, button, tries - 1);
    });
}

}  // namespace pagetest
