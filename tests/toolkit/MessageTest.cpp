// Window messages: post and send from any thread, sends served during modal loops, timers,
// quit codes, modal results, window lookup and the order of message handling.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GalleryWindow.h"

namespace {

// Each test raises messages with plain window calls, lets the UI thread handle them through
// WaitUntil, ProcessEvents or a modal loop, and then checks what the gallery window recorded in
// its messages, timerTicks, clicks and finalCalls. A modal window deletes itself in its final
// message, so the tests copy its handle while it is open and count its end in a variable of their
// own. Tests with worker threads must keep the UI thread handling messages until the sends are
// answered, and join only then.
class ModalWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"ModalWnd"; }
    CDuiString GetSkinFile() override { return L"modal.xml"; }
    void OnClick(TNotifyUI& msg) override {
        if (msg.pSender->GetName() == L"confirm_btn")
            Close(1);
        else if (msg.pSender->GetName() == L"cancel_btn")
            Close(0);
    }
    // The count goes through a pointer because the object is gone when this returns; nothing may
    // touch a member after the delete.
    void OnFinalMessage(HWND hwnd) override {
        WindowImplBase::OnFinalMessage(hwnd);
        if (finalCalls) ++*finalCalls;
        delete this;
    }
    // Not owned and may be null; the int it points to must outlive the window.
    int* finalCalls = nullptr;
};

// The window owns itself: callers must not delete the result, nor use the pointer once the window
// has had its final message.
ModalWindow* OpenModal(GalleryWindow& owner, int* finalCalls = nullptr) {
    auto* m = new ModalWindow;
    m->finalCalls = finalCalls;
    m->Create(owner.GetHWND(), L"modal", WS_POPUP, WS_EX_TOOLWINDOW);
    m->CenterWindow();
    return m;
}

class MessageTest : public GalleryTest {};

TEST_F(MessageTest, SendOnTheUiThreadCallsAtOncePostQueues) {
    // The expected answer is the lParam plus one, here 41 + 1; the sends from other threads below
    // check theirs the same way, 99 giving 100 and 6 giving 7.
    EXPECT_EQ(::SendMessage(w.GetHWND(), WM_USER + 10, 1, 41), 42);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_TRUE(::PostMessage(w.GetHWND(), WM_USER + 11, 2, 3));
    EXPECT_TRUE(::PostMessage(w.GetHWND(), WM_USER + 12, 4, 5));
    // Still one message: the two posts wait in the queue until WaitUntil handles them.
    EXPECT_EQ(w.messages.size(), 1u);
    uitest::WaitUntil([&] { return w.messages.size() == 3; });
    ASSERT_EQ(w.messages.size(), 3u);
    EXPECT_EQ(w.messages[1].msg, static_cast<UINT>(WM_USER + 11));
    EXPECT_EQ(w.messages[2].wParam, 4u);
    EXPECT_EQ(w.messages[2].lParam, 5);
}

TEST_F(MessageTest, DeadHandlesRefuseMessages) {
    // Copied first, as GetHWND() is null once the window is gone.
    HWND h = w.GetHWND();
    ::DestroyWindow(h);
    uitest::ProcessEvents(0);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_FALSE(::PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(::SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(::PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_FALSE(::SetTimer(h, 1, 10));
    EXPECT_EQ(w.finalCalls, 1);
    EXPECT_EQ(w.GetHWND(), nullptr);
}

TEST_F(MessageTest, CrossThreadPostsKeepTheirOrderAndSendsWaitForTheResult) {
    HWND h = w.GetHWND();
    std::atomic<bool> sent{false};
    LRESULT result = 0;
    // The send blocks until the UI thread answers it, so the wait has to come before the join;
    // joining first would leave both threads waiting for each other.
    std::thread t([&] {
        for (int i = 0; i < 200; ++i) ::PostMessage(h, WM_USER + 1, static_cast<WPARAM>(i), 0);
        result = ::SendMessage(h, WM_USER + 2, 0, 99);
        sent = true;
    });
    uitest::WaitUntil([&] { return sent.load(); }, 5000);
    t.join();
    EXPECT_EQ(result, 100);
    // 200 posts and the one send; an assertion that stops the test here keeps the indexing below
    // in range.
    ASSERT_EQ(w.messages.size(), 201u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(w.messages[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    // The send was handled after every post that came before it.
    EXPECT_EQ(w.messages.back().msg, static_cast<UINT>(WM_USER + 2));
}

TEST_F(MessageTest, ManyThreadsPostingAtOnce) {
    HWND h = w.GetHWND();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([h] {
            for (int i = 0; i < 250; ++i) ::PostMessage(h, WM_USER + 5, 0, 0);
            ::SendMessage(h, WM_USER + 6, 0, 0);
        });
    // 4 threads with 250 posts and one send each make 4 * 251 = 1004. The sends need this thread
    // to handle messages, so the join comes after.
    EXPECT_TRUE(uitest::WaitUntil([&] { return w.messages.size() == 1004; }, 10000));
    for (auto& t : threads) t.join();
}

TEST_F(MessageTest, ModalLoopReturnsTheCloseCodeAndStillServesSends) {
    int finals = 0;
    ModalWindow* m = OpenModal(w, &finals);
    HWND mh = m->GetHWND();
    HWND main = w.GetHWND();
    std::atomic<LRESULT> result{-1};
    std::thread t([&] {
        // The UI thread sits in the modal loop while this waits.
        result = ::SendMessage(main, WM_USER + 20, 0, 6);
        ::PostMessage(mh, WM_CLOSE, 7, 0);
    });
    // Returns the 7 that the posted WM_CLOSE carried in its wParam. By then m has deleted itself,
    // so only the copied handle mh is used below.
    UINT r = m->ShowModal();
    t.join();
    EXPECT_EQ(r, 7u);
    EXPECT_EQ(result.load(), 7);
    EXPECT_EQ(finals, 1);
    EXPECT_FALSE(::IsWindow(mh));
}

TEST_F(MessageTest, ModalResultsFromButtonsAndTheCloseRequest) {
    // A null button stands for a close request instead of a click.
    struct Case {
        const wchar_t* button;
        UINT expected;
    } cases[] = {{L"confirm_btn", 1}, {L"cancel_btn", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        ModalWindow* m = OpenModal(w);
        HWND mh = m->GetHWND();
        if (c.button) {
            // ShowModal blocks this function, so the click has to come from inside its loop: a
            // timer on the main window, which the loop also serves, makes it.
            CPaintManagerUI* pm = &m->m_pm;
            const wchar_t* name = c.button;
            ::SetTimer(w.GetHWND(), 77, 1);
            // The timer is killed before the click: the click closes the modal window, and a
            // second tick would use the paint manager of a deleted object.
            w.onTimer = [pm, name, this](UINT id) {
                if (id != 77) return;
                ::KillTimer(w.GetHWND(), 77);
                uitest::Click(*pm, name);
            };
        } else {
            ::PostMessage(mh, WM_CLOSE, 0, 0);  // the title bar's close
        }
        EXPECT_EQ(m->ShowModal(), c.expected);
        // Drops the handler, which holds a pointer into the window that has just gone.
        w.onTimer = nullptr;
    }
}

TEST_F(MessageTest, AModalLoopEndedByAQuitLeavesNoLoopBehind) {
    int finals = 0;
    ModalWindow* m = OpenModal(w, &finals);
    HWND mh = m->GetHWND();
    // Queued before the loop starts, so the loop meets it without any close request to the window.
    PostQuitMessage(0);
    m->ShowModal();  // the quit ends it at once, the window still open
    EXPECT_TRUE(::IsWindow(mh));
    ::DestroyWindow(mh);  // must not reach the finished loop
    uitest::ProcessEvents(0);
    EXPECT_EQ(finals, 1);
}

TEST_F(MessageTest, TimersTickUntilKilled) {
    EXPECT_TRUE(::SetTimer(w.GetHWND(), 5, 5));
    EXPECT_TRUE(uitest::WaitUntil([&] { return w.timerTicks.size() >= 3; }));
    EXPECT_TRUE(::KillTimer(w.GetHWND(), 5));
    // The second kill fails because the first already removed the timer.
    EXPECT_FALSE(::KillTimer(w.GetHWND(), 5));
    size_t n = w.timerTicks.size();
    uitest::ProcessEvents(30);
    EXPECT_EQ(w.timerTicks.size(), n);
    for (UINT id : w.timerTicks) EXPECT_EQ(id, 5u);
    // Two ids side by side; a timer that kills itself from its own tick.
    w.timerTicks.clear();
    w.onTimer = [&](UINT id) {
        if (id == 6) ::KillTimer(w.GetHWND(), 6);
    };
    ::SetTimer(w.GetHWND(), 6, 1);
    ::SetTimer(w.GetHWND(), 8, 2);
    uitest::ProcessEvents(40);
    ::KillTimer(w.GetHWND(), 8);
    // Exactly one tick, although the timer had a 1 ms period and messages went on being handled.
    // Timer 8 gets only a lower bound, since the number of its ticks depends on timing.
    EXPECT_EQ(std::count(w.timerTicks.begin(), w.timerTicks.end(), 6u), 1);
    EXPECT_GE(std::count(w.timerTicks.begin(), w.timerTicks.end(), 8u), 2);
    w.onTimer = nullptr;
}

TEST_F(MessageTest, QuitEndsTheLoopWithItsCode) {
    // Posted and joined before the loop starts, so the code is already pending; the loop on this
    // thread must still receive it.
    std::thread t([] { PostQuitMessage(3); });
    t.join();
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 3);
    // A second run returning 0 shows that the first quit was used up and its 3 not kept.
    PostQuitMessage(0);
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 0);
}

TEST_F(MessageTest, FindWindowByClassOrTitle) {
    // A null class or title matches any.
    EXPECT_EQ(::FindWindow(L"GalleryWnd", nullptr), w.GetHWND());
    EXPECT_EQ(::FindWindow(nullptr, L"Gallery"), w.GetHWND());
    EXPECT_EQ(::FindWindow(L"GalleryWnd", L"Gallery"), w.GetHWND());
    EXPECT_EQ(::FindWindow(L"NoSuchClass", nullptr), nullptr);
    EXPECT_EQ(::FindWindow(nullptr, L"Other"), nullptr);
    w.SetWindowText(L"Renamed");
    EXPECT_EQ(::FindWindow(nullptr, L"Renamed"), w.GetHWND());
}

class SwallowingWindow : public GalleryWindow {
public:
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override {
        // Setting handled stops the message here, so the button under the mouse never sees the
        // press and no click is recorded.
        if (msg == WM_LBUTTONDOWN && swallow) {
            handled = TRUE;
            return 0;
        }
        if (msg == WM_CLOSE) {
            closeRequests++;
            handled = TRUE;
            return 0;
        }
        return GalleryWindow::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    bool swallow = true;
    int closeRequests = 0;
};

TEST(MessageOrder, CustomHandlingComesBeforeThePaintManager) {
    // Declared outside the block so that the handle can still be checked after w is destroyed.
    HWND h = nullptr;
    {
        SwallowingWindow w;
        OpenGallery(w);
        uitest::Click(w.m_pm, L"btn_plain");
        EXPECT_TRUE(w.clicks.empty());
        w.swallow = false;
        uitest::Click(w.m_pm, L"btn_plain");
        EXPECT_EQ(w.clicks.size(), 1u);
        // A handled close keeps the window.
        w.Close(0);
        uitest::ProcessEvents(0);
        EXPECT_EQ(w.closeRequests, 1);
        EXPECT_TRUE(::IsWindow(w.GetHWND()));
        h = w.GetHWND();
    }
    // The object went away with its window still up: the window goes too.
    EXPECT_FALSE(::IsWindow(h));
    uitest::ProcessEvents(0);
}

TEST(MessageOrder, DestroyWindowBypassesAHandledClose) {
    SwallowingWindow w;
    OpenGallery(w);
    HWND h = w.GetHWND();
    EXPECT_TRUE(::DestroyWindow(h));
    uitest::ProcessEvents(0);
    // DestroyWindow sends no WM_CLOSE, so the handler that refuses closes is never asked.
    EXPECT_EQ(w.closeRequests, 0);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(w.finalCalls, 1);
}

TEST_F(MessageTest, WindowPlacementCalls) {
    HWND h = w.GetHWND();
    EXPECT_TRUE(::MoveWindow(h, 30, 40, 300, 200));
    RECT r;
    ::GetWindowRect(h, &r);
    // MoveWindow takes a size but RECT holds edges: 30 + 300 = 330 and 40 + 200 = 240.
    EXPECT_EQ(r, (RECT{30, 40, 330, 240}));
    w.CenterWindow();
    RECT work = GetWorkArea();
    ::GetWindowRect(h, &r);
    // Half of the room left beside the 300 pixel width: a work area from 0 to 1920 gives 810.
    EXPECT_EQ(r.left, work.left + (work.right - work.left - 300) / 2);
    ::ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(h));
    ::ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(::IsWindowVisible(h));
    w.SetTopMost(true);
    w.SetTopMost(false);
    EXPECT_TRUE(::IsWindowVisible(h));
}

}  // namespace
