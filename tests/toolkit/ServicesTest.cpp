// System dialogs behind their replaceable interface, the tray icon without a tray, fonts,
// and the window messages made from Qt events (keys, moves, activation).
#include <gtest/gtest.h>

#include "GalleryWindow.h"

namespace {

// Exercises the toolkit where it meets the desktop: system dialogs, the tray icon, fonts, the
// messages made from Qt events, and control timers. A fake dialog object is put in place through
// SetSystemDialogs and writes each call down as one string, so a test can compare the whole
// sequence at once. A window subclass does the same for selected messages, copying them before the
// gallery window handles them. Tests that open a window destroy it and then pump events once more
// before they return.
class FakeDialogs : public ISystemDialogs {
public:
    int MessageBox(HWND owner, const CDuiString& text, const CDuiString& caption,
                   UINT type) override {
        // The caption goes first, so the call in the test is recorded as "Tip| More than limit!",
        // with the text's leading blank kept.
        calls.push_back(DuiToUtf8(caption) + "|" + DuiToUtf8(text));
        lastOwner = owner;
        lastType = type;
        return answer;
    }
    std::vector<CDuiString> OpenFile(HWND, const CDuiString& filterName, const CDuiString& pattern,
                                     bool multi) override {
        calls.push_back("open|" + DuiToUtf8(filterName) + "|" + DuiToUtf8(pattern) +
                        (multi ? "|multi" : ""));
        // Two paths come back whatever `multi` says; the flag only shows in the recorded string.
        return {L"/tmp/a.KB.Config", L"/tmp/b.KB.Config"};
    }
    CDuiString SaveFile(HWND, const CDuiString&, const CDuiString& pattern, const CDuiString& ext,
                        bool overwrite) override {
        calls.push_back("save|" + DuiToUtf8(pattern) + "|" + DuiToUtf8(ext) +
                        (overwrite ? "|ask" : ""));
        return L"";
    }
    std::vector<std::string> calls;
    HWND lastOwner = nullptr;
    UINT lastType = 0;
    int answer = IDYES;
};

TEST(SystemDialogs, ReplaceableForTests) {
    FakeDialogs fake;
    // The fake lives on this test's stack and is registered by address, so it must be unregistered
    // before the test returns. The checks in between are EXPECT, not ASSERT, so a failed one still
    // lets the reset below run.
    SetSystemDialogs(&fake);
    EXPECT_EQ(MessageBox(nullptr, L" More than limit!", L"Tip", MB_YESNO), IDYES);
    auto files =
        GetSystemDialogs()->OpenFile(nullptr, L"Config File(*.KB.Config)", L"*.KB.Config", true);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(GetSystemDialogs()
                    ->SaveFile(nullptr, L"Config", L"*.KB.Config", L"Config", true)
                    .IsEmpty());
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"Tip| More than limit!",
                                        "open|Config File(*.KB.Config)|*.KB.Config|multi",
                                        "save|*.KB.Config|Config|ask"}));
    EXPECT_EQ(fake.lastType, static_cast<UINT>(MB_YESNO));
    SetSystemDialogs(nullptr);
    EXPECT_NE(GetSystemDialogs(), &fake);
}

TEST(TrayIcon, WithoutATrayItDoesNothingAndSaysSoOnce) {
    UseTestSkins();
    ASSERT_FALSE(CTrayIcon::IsTrayAvailable());  // the offscreen platform has none
    testing::internal::CaptureStderr();
    CTrayIcon a, b;
    a.CreateTrayIcon(nullptr, 107, L"tip");
    b.CreateTrayIcon(nullptr, 107, L"tip");
    std::string err = testing::internal::GetCapturedStderr();
    // At most one notice for the whole process (another test may have printed it already).
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_FALSE(a.IsVisible());
    EXPECT_EQ(a.GetTooltipText(), L"tip");
    EXPECT_FALSE(a.SetShowIcon());
    a.SetTooltipText(L"other");
    // The tip is stored and can be changed even though no icon is ever shown.
    EXPECT_EQ(a.GetTooltipText(), L"other");
    a.DeleteTrayIcon();
}

TEST(Fonts, FaceNameChangesAndUnknownFacesFallBack) {
    GalleryWindow w;
    OpenGallery(w);
    TFontInfo* f = w.m_pm.GetFontInfo(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sFontName, L"NoSuchFaceAnywhere");
    // A label in a missing face still shows its text (in the fallback face).
    auto* title = w.Find<CLabelUI>(L"title");
    SIZE s = title->EstimateTextSize();
    EXPECT_GT(s.cx, 10);
    // The name is changed in place through the pointer, and RebuildFont is called for the same id.
    // The info is then fetched again instead of being read through `f`.
    f->sFontName = L"DejaVu Sans";
    w.m_pm.RebuildFont(1);
    EXPECT_EQ(w.m_pm.GetFontInfo(1)->sFontName, L"DejaVu Sans");
    EXPECT_FALSE(AddApplicationFont(L"/no/such/font.ttf"));
    EXPECT_FALSE(RemoveApplicationFont(L"/no/such/font.ttf"));
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

class RecordingWindow : public GalleryWindow {
public:
    // The copy is taken before the base class runs, so a message is recorded even if the base
    // consumes it. The result and `handled` are left to the base.
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override {
        if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_MOVE || msg == WM_ACTIVATE ||
            msg == WM_MOUSEACTIVATE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONUP ||
            msg == WM_LBUTTONDBLCLK || msg == WM_SYSCOMMAND)
            standard.push_back({msg, wParam, lParam, {}});
        return GalleryWindow::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    bool Saw(UINT msg) const { return First(msg) != nullptr; }
    // Gives the oldest match, or null if there is none. The pointer leads into `standard`, so it
    // is good only until the next message is recorded or the list is cleared.
    const Message* First(UINT msg) const {
        for (const auto& m : standard)
            if (m.msg == msg) return &m;
        return nullptr;
    }
    std::vector<Message> standard;
};

TEST(QtEvents, BecomeWindowMessages) {
    RecordingWindow w;
    OpenGallery(w);
    uitest::PressKey(w.m_pm, 'A');
    ASSERT_TRUE(w.Saw(WM_KEYDOWN));
    EXPECT_EQ(w.First(WM_KEYDOWN)->wParam, static_cast<WPARAM>('A'));
    EXPECT_TRUE(w.Saw(WM_KEYUP));
    w.standard.clear();
    uitest::Click(w.m_pm, L"btn_plain");
    EXPECT_TRUE(w.Saw(WM_MOUSEACTIVATE));
    EXPECT_TRUE(w.Saw(WM_LBUTTONDOWN));
    CControlUI* b = w.m_pm.FindControl(L"btn_plain");
    for (const auto& m : w.standard)
        if (m.msg == WM_LBUTTONDOWN) {
            // lParam packs x into the low word and y into the high word, both signed. PtInRect
            // leaves out the right and bottom edges.
            EXPECT_TRUE(
                PtInRect(b->GetPos(), POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}));
        }
    uitest::RightClick(w.m_pm, L"btn_plain");
    EXPECT_TRUE(w.Saw(WM_RBUTTONUP));
    uitest::DoubleClick(w.m_pm, L"btn_plain");
    EXPECT_TRUE(w.Saw(WM_LBUTTONDBLCLK));
    // A move recorded earlier, for instance while the window opened, would otherwise satisfy the
    // check below.
    w.standard.clear();
    ::MoveWindow(w.GetHWND(), 50, 60, 480, 640);
    uitest::ProcessEvents(0);
    EXPECT_TRUE(w.Saw(WM_MOVE));
    // System commands: minimise and restore.
    ::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    uitest::ProcessEvents(0);
    ::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    uitest::ProcessEvents(0);
    EXPECT_TRUE(::IsWindowVisible(w.GetHWND()));
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

TEST(ControlTimers, TickToTheControlUntilKilledOrDeleted) {
    GalleryWindow w;
    OpenGallery(w);
    CControlUI* c = w.m_pm.FindControl(L"filler");
    EXPECT_TRUE(c->SetTimer(3, 2));
    // Waiting for two ticks shows that the timer repeats; a single tick could come from a one-shot
    // timer.
    EXPECT_TRUE(uitest::WaitUntil([&] { return w.Heard("timer").size() >= 2; }));
    c->KillTimer(3);
    // The count is taken after the kill, so only ticks that arrive later can change it.
    size_t n = w.Heard("timer").size();
    uitest::ProcessEvents(20);
    EXPECT_EQ(w.Heard("timer").size(), n);
    // A control removed while its timer runs stops ticking.
    auto* list = w.Find<CListUI>(L"list");
    CControlUI* row = list->GetItemAt(0);
    row->SetTimer(4, 1);
    list->Remove(row);
    uitest::ProcessEvents(20);
    // Cleared after a first round of events, so a tick already on its way at the removal is not
    // held against the control.
    w.heard.clear();
    uitest::ProcessEvents(20);
    EXPECT_TRUE(w.Heard("timer").empty());
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

}  // namespace
