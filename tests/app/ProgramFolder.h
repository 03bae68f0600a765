#pragma once
// A temporary folder that stands for the executable's folder: a copy of the program's resources
// and, for the device tests, the catalogue files the build made and simulated devices in place
// of hidraw. The main window is then made as the program makes it.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/TalqMainWnd.h"
#include "device/BleBridge.h"
#include "device/DeviceLink.h"
#include "device/Sleeper.h"
#include "prefs/SettingWnd.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UIServices.h"
#include "toolkit/UITestDriver.h"

namespace programfolder {

// File and message dialogs answer at once as cancelled: a page's Import or Export must not
// wait for a user. A test that wants a file chosen sets dialogs of its own after Prepare.
class CancelledDialogs : public ISystemDialogs {
public:
    int MessageBox(HWND, const CDuiString&, const CDuiString&, UINT) override { return IDCANCEL; }
    std::vector<CDuiString> OpenFile(HWND, const CDuiString&, const CDuiString&, bool) override {
        return {};
    }
    CDuiString SaveFile(HWND, const CDuiString&, const CDuiString&, const CDuiString&,
                        bool) override {
        return {};
    }
};
inline CancelledDialogs g_cancelledDialogs;

inline const DWORD kMainStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME |
                                WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// Copies the program's resources into root, as the build puts them beside the program; binDir:
// the build's program folder, whose catalogue archive and name list are copied, or null.
inline void InstallProgram(const std::filesystem::path& root, const char* binDir) {
    namespace fs = std::filesystem;
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    ASSERT_TRUE(src);
    fs::copy(fs::path(src) / "res", root / "res", fs::copy_options::recursive);
    if (binDir) {
        fs::create_directories(root / "res/Home/Icons");
        for (const char* f : {"Ndevice.zip", "ble.json"})
            fs::copy_file(fs::path(binDir) / "res/Home/Icons" / f, root / "res/Home/Icons" / f,
                          fs::copy_options::overwrite_existing);
    }
}

// The program runs from root from now on, as if its executable lay there.
inline void EnterProgramFolder(const std::filesystem::path& root) {
    userfiles::SetProgramFolderForTests(root.string());
    std::filesystem::current_path(root);
    CPaintManagerUI::SetInstance();
    CPaintManagerUI::SetInstancePath(Utf8ToDui(root.string() + "/").GetData());
    CPaintManagerUI::SetResourcePath(Utf8ToDui(root.string() + "/res/skin/dark/").GetData());
}

// binDir: the build's program folder, whose catalogue archive and name list are copied; null
// for a folder without devices. simulate: TALQ_SIMULATE's value, null to leave it unset.
inline void Prepare(const TempDir& dir, const char* binDir = nullptr,
                    const char* simulate = nullptr) {
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    InstallProgram(root, binDir);
    // The user's folders, each test's own: what the program saves goes there.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    if (simulate) setenv("TALQ_SIMULATE", simulate, 1);
    EnterProgramFolder(root);
    MainWindowClassName = L"TalqConfigurator";
    // The shell's tests describe a desktop with a system tray; tests without one say so.
    CTalqMainWnd::TrayOverride = 1;
    // The device layer's pacing shrinks to a blink: order and threads stay as they are, the
    // window's start apply takes milliseconds instead of seconds. Tests that count pauses
    // install their own recorder over this one.
    SetDeviceSleeper([](int ms) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ResourceFolder = L"./res/skin/dark";
    SetSystemDialogs(&g_cancelledDialogs);
    // As after a first start: the user's folders hold their copies of the factory files, which
    // tests change before the window comes.
    userfiles::PrepareUserFolders();
}

// Makes a folder and everything below it read-only for this thread and the threads it starts,
// as an installed program's folder is; root, who writes anywhere, gives up that right
// meanwhile.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
        Walk(std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                 std::filesystem::perms::others_write,
             std::filesystem::perm_options::remove);
        if (::geteuid() == 0) SetOverride(false);
    }
    ~ReadOnlyFolder() {
        if (::geteuid() == 0) SetOverride(true);
        Walk(std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    void Walk(std::filesystem::perms perms, std::filesystem::perm_options how) {
        std::filesystem::permissions(folder_, perms, how);
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
            if (e.is_directory()) std::filesystem::permissions(e.path(), perms, how);
    }
    // CAP_DAC_OVERRIDE in the effective set of the calling thread only.
    static void SetOverride(bool on) {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(::syscall(SYS_capget, &head, data), 0);
        if (on)
            data[0].effective |= 1u << CAP_DAC_OVERRIDE;
        else
            data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ASSERT_EQ(::syscall(SYS_capset, &head, data), 0);
    }
    std::filesystem::path folder_;
};

// The user's folders below a prepared program folder.
inline std::string UserSettings(const TempDir& dir) { return dir.path() + "/config/talq/Set.ini"; }
inline std::string UserData(const TempDir& dir) { return dir.path() + "/data/talq"; }

// An exit posts the quit message; with no loop running it would end every later modal loop at
// once. Running the application loop over the pending quit takes it away again.
inline void ForgetQuit() {
    PostQuitMessage(0);
    CPaintManagerUI::MessageLoop();
}

// Renders a window to the build's screenshots folder (pictures for looking at, not compared).
inline bool Shot(HWND hwnd, const char* name) {
    const std::string dir = ExecutableFolder() + "/../screenshots";
    std::filesystem::create_directories(dir);
    return uitest::RenderToPng(hwnd, Utf8ToDui(dir + "/" + name).GetData());
}

// Creates the main window at the size the tests use and waits until its start sequence ran.
inline bool CreateMainWindow(CTalqMainWnd* wnd, int waitMs = 10000) {
    return wnd->Create(nullptr, MainWindowClassName.GetData(), kMainStyle, 0, 0, 0, 990, 690) &&
           uitest::WaitUntil([wnd] { return !wnd->SettingsPath.IsEmpty(); }, waitMs);
}

// The first full applies start with the window and keep the window behind their overlay
// until they end (with real pauses, a few seconds); tests that click wait for it.
// False when they had not ended after two minutes: on a slow or busy machine (a sanitizer
// build under load) the first applies of a process take far longer than their usual second,
// and a click made while their overlay still holds the window reaches nothing.
inline bool WaitForStartApply(CTalqMainWnd* wnd) {
    return uitest::WaitUntil(
        [wnd] {
            return !wnd->HasPendingSteps() && wnd->KeyboardLinkQueriesWaiting() == 0 &&
                   wnd->MouseLinkQueriesWaiting() == 0 && !wnd->KBPage.Loading() &&
                   !wnd->KBPage.ApplyRunning() &&
                   !wnd->MousePage.ApplyRunning() &&
                   (!wnd->KBPage.FirstApplyPending() || wnd->DeviceLinked == 0);
        },
        120000);
}

// Creates the main window and waits for the applies it starts with; false when it did not
// come up or its applies did not end.
inline bool OpenMainWindow(CTalqMainWnd*& wnd, int waitMs) {
    wnd = new CTalqMainWnd();
    return CreateMainWindow(wnd, waitMs) && WaitForStartApply(wnd);
}

// Takes the window down (when it is still there) and leaves the folder.
// A click on a control of the main window; the page slides it starts are finished at once, so
// the next click finds the controls where they stop.
inline void ClickAndFinishSlides(CPaintManagerUI& pm, const wchar_t* name) {
    ASSERT_TRUE(uitest::Click(pm, name)) << WideToUtf8(name);
    uitest::ProcessEvents(10);
    for (const wchar_t* slide : {L"tab_main", L"anima_kb"})
        if (auto* s = dynamic_cast<CAnimationTabLayoutUI*>(pm.FindControl(slide))) s->StopAnimation();
    pm.UpdateLayout();
}

// Waits until neither page loads, applies or holds the mouse busy.
inline void SettleWindow(CTalqMainWnd* wnd, int waitMs = 15000) {
    uitest::ProcessEvents(20);
    EXPECT_TRUE(uitest::WaitUntil(
        [wnd] {
            return !wnd->KBPage.Loading() && !wnd->KBPage.ApplyRunning() &&
                   !wnd->MousePage.ApplyRunning() && !wnd->MousePage.Busy();
        },
        waitMs));
    uitest::ProcessEvents(20);
}

// The program ends (its window goes and the quit it posts is taken away); wnd becomes null.
inline void EndWindow(CTalqMainWnd*& wnd) {
    DestroyWindow(wnd->GetHWND());
    uitest::ProcessEvents(10);
    ForgetQuit();
    wnd = nullptr;
}

// The text painted on a control of the window; "(none)" when nothing is painted there.
inline std::wstring PaintedText(HWND hwnd, const wchar_t* control) {
    for (const uitest::ShownText& t : uitest::ShownTexts(hwnd))
        if (t.control == control) return t.text.str();
    return L"(none)";
}

// The texts of the message windows that show.
inline std::vector<std::wstring> ShownMessageTexts() {
    std::vector<std::wstring> out;
    for (auto* pm : CPaintManagerUI::GetPaintManagers())
        if (CControlUI* text = pm->FindControl(L"MessageText"))
            if (IsWindowVisible(pm->GetPaintWindow())) out.push_back(text->GetText().str());
    return out;
}

// Opens the settings window with its button and runs drive on it; returns when the window was
// closed again.
inline void WithSettingsWindow(CTalqMainWnd* wnd, const std::function<void(Setting&)>& drive) {
    bool ran = false;
    wnd->RunAfter(30, [&] {
        Setting* s = wnd->SettingsWindow;
        ASSERT_NE(s, nullptr);
        uitest::ProcessEvents(20);
        drive(*s);
        ran = true;
        if (wnd->SettingsWindow) uitest::Click(wnd->SettingsWindow->m_pm, L"btn_close");
    });
    ASSERT_TRUE(uitest::Click(wnd->m_pm, L"btn_set"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(ran);
}

// On the mouse page, as a user does: the buttons tab, the button, the function list's tab and
// the function.
inline void ChooseMouseButtonFunction(CPaintManagerUI& pm, const wchar_t* button,
                                      const wchar_t* tab, const wchar_t* function) {
    ASSERT_TRUE(uitest::Click(pm, L"opt_MouseNav_Keys"));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(pm, button));
    ASSERT_TRUE(uitest::Click(pm, tab));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(pm, function));
}

// Opens the settings window with its button, reads the charge count it shows, and closes it.
// The battery level as the device bar's line shows it ("Battery 57%" in the language's words),
// its digits only; empty while the line is hidden.
inline std::wstring BatteryDigits(CPaintManagerUI& pm) {
    CControlUI* line = pm.FindControl(L"battery_Text");
    if (!line || !line->IsVisible()) return L"";
    std::wstring digits;
    for (wchar_t ch : std::wstring(line->GetText().str()))
        if (ch >= L'0' && ch <= L'9') digits += ch;
    return digits;
}

inline std::wstring ChargeCountLabel(CTalqMainWnd* wnd) {
    std::wstring text = L"<not opened>";
    wnd->RunAfter(30, [&] {
        Setting* s = wnd->SettingsWindow;
        ASSERT_NE(s, nullptr);
        text = s->m_pm.FindControl(L"ChargeCntLabel")->GetText().str();
        uitest::Click(s->m_pm, L"btn_close");
    });
    EXPECT_TRUE(uitest::Click(wnd->m_pm, L"btn_set"));
    uitest::ProcessEvents(20);
    return text;
}

inline void Leave(CTalqMainWnd* wnd) {
    if (wnd && IsWindow(wnd->GetHWND())) DestroyWindow(wnd->GetHWND());
    uitest::ProcessEvents(10);
    ForgetQuit();
    unsetenv("TALQ_SIMULATE");
    SetSystemDialogs(nullptr);
    SetDeviceSleeper({});
    // Each window owns its links; only the process's bridge object outlives it.
    SetBleBridgeObject(nullptr);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

}  // namespace programfolder
