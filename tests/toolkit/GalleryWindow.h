/*
 * Opens a toolkit window from a skin and records the notifications, clicks, custom messages and
 * timer ticks that reach it, so tests can compare them with what they expect. OpenGallery sets the
 * skin folder, creates the window, waits for its windowinit and then empties the notification
 * list, so a test sees only what it causes itself. GalleryTest does this before each test and
 * destroys the window afterwards.
 */
#pragma once
// A window built from the gallery skin that records what it hears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"
#include "toolkit/UITestDriver.h"

inline CDuiString SkinFolder() {
    // Without the variable the path is relative, so the tests must then run from the source root.
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    return Utf8ToDui(std::string(src ? src : ".") + "/tests/toolkit/skin/");
}

// Process set-up shared by every toolkit test.
inline void UseTestSkins() {
    CPaintManagerUI::SetInstance();
    CPaintManagerUI::SetResourcePath(SkinFolder());
}

// Holds names as text, not a pointer to the sender, so an entry stays readable after the control
// is deleted.
struct Heard {
    std::string type;
    std::string sender;
    WPARAM wParam;
    LPARAM lParam;
};

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::wstring text;  // wParam as text for WM_USER+3
};

// A plain control class the skin names with a tag of its own.
class CSwatchUI : public CControlUI {
public:
    LPCTSTR GetClass() const override { return L"SwatchUI"; }
};

class GalleryWindow : public WindowImplBase {
public:
    explicit GalleryWindow(CDuiString skin = L"gallery.xml") : m_skin(skin) {}

    LPCTSTR GetWindowClassName() const override { return L"GalleryWnd"; }
    CDuiString GetSkinFile() override { return m_skin; }
    CControlUI* CreateControl(LPCTSTR className) override {
        if (CDuiString(className) == L"Swatch") return new CSwatchUI;
        return nullptr;
    }
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR) override {
        // The pointer returned points into m_greeting, so it holds only while that member lives
        // unchanged.
        if (CDuiString(id) == L"greeting") return m_greeting.GetData();
        return nullptr;
    }
    void InitWindow() override { initCalls++; }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT) windowInits++;
        // Recorded before the base class handles it, so the list keeps arrival order even if
        // handling raises further notifications. A missing sender is stored as an empty name.
        heard.push_back({DuiToUtf8(msg.sType), msg.pSender ? DuiToUtf8(msg.pSender->GetName()) : "",
                         msg.wParam, msg.lParam});
        WindowImplBase::Notify(msg);
    }
    void OnClick(TNotifyUI& msg) override { clicks.push_back(DuiToUtf8(msg.pSender->GetName())); }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override {
        if (msg >= WM_USER) {
            Message m{msg, wParam, lParam, {}};
            // For WM_USER+3 a non-zero wParam must point to wide text; it is copied now, so the
            // entry does not depend on the sender's buffer later.
            if (msg == WM_USER + 3 && wParam) m.text = reinterpret_cast<const wchar_t*>(wParam);
            messages.push_back(m);
            handled = TRUE;
            // The reply depends on lParam (5 gives 6), so a sender can tell that its message was
            // answered here.
            return static_cast<LRESULT>(lParam) + 1;
        }
        if (msg == WM_TIMER) {
            timerTicks.push_back(static_cast<UINT>(wParam));
            if (onTimer) onTimer(static_cast<UINT>(wParam));
            handled = TRUE;
        }
        return 0;
    }
    void OnFinalMessage(HWND hwnd) override {
        WindowImplBase::OnFinalMessage(hwnd);
        finalCalls++;
    }

    // The notifications of one type, in order, as "sender".
    std::vector<std::string> Heard(const std::string& type) const {
        std::vector<std::string> out;
        for (const auto& h : heard)
            if (h.type == type) out.push_back(h.sender);
        return out;
    }
    std::vector<std::string> Sequence() const {
        std::vector<std::string> out;
        // Gives entries such as "click:opt_b", which lets a test check the order across different
        // types.
        for (const auto& h : heard) out.push_back(h.type + ":" + h.sender);
        return out;
    }
    template <class T>
    T* Find(LPCTSTR name) {
        // Gives nullptr both for an unknown name and for a control of another type.
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }

    CDuiString m_skin;
    CDuiString m_greeting = L"Hello";
    int initCalls = 0;
    int windowInits = 0;
    int finalCalls = 0;
    // The :: is needed because the method Heard hides the struct of that name inside this class.
    std::vector<::Heard> heard;
    std::vector<std::string> clicks;
    std::vector<Message> messages;
    std::vector<UINT> timerTicks;
    std::function<void(UINT)> onTimer;
};

// Creates the gallery at a fixed place, shown, laid out, and "windowinit" delivered.
inline void OpenGallery(GalleryWindow& w) {
    UseTestSkins();
    w.Create(nullptr, L"Gallery", (UI_WNDSTYLE_FRAME & ~WS_CAPTION) | WS_POPUP, 0, 0, 0,
             CW_USEDEFAULT, CW_USEDEFAULT);
    uitest::WaitUntil([&] { return w.windowInits > 0; });
    w.heard.clear();
}

// A test with the gallery open; the window is destroyed after each test.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override { OpenGallery(w); }
    void TearDown() override {
        // A test may have closed the window itself, so the handle is checked first. Events are
        // processed once more while w still exists.
        if (w.GetHWND()) ::DestroyWindow(w.GetHWND());
        uitest::ProcessEvents(0);
    }
    GalleryWindow w;
};
