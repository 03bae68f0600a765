// One process start for the start-up benchmark: "bare" shows a plain Qt window of the main
// window's size (the benchmark itself uses bench_app_bare, which links only Qt), "talq" starts
// the main window the way the program does (with the devices that TALQ_SIMULATE names and the
// user's folders the XDG variables name). Either writes what FirstPaint.h says at its window's
// first paint, stays up for TALQ_BENCH_SETTLE_MS (default 1000) and ends.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench/app/FirstPaint.h"

#include "app/TalqMainWnd.h"
#include "platform/Allocator.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "sim/Simulator.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    if (bare) return benchapp::RunBareWindow(argc, argv);
    // The heap as the program sets it.
    UseCompactHeap();
    // As the program starts: the user's folders are prepared once, before the settings are
    // read, and the window is told what was found.
    userfiles::Preparation prepared = userfiles::PrepareUserFolders();
    std::string settings = userfiles::SettingsFile();
    std::error_code ec;
    if (settings.empty() || !std::filesystem::exists(settings, ec))
        settings = userfiles::FactorySettingsFile();
    MainWindowClassName = Utf8ToDui(IniReadString(settings, "Init", "MutexName"));
    const CDuiString res = Utf8ToDui(IniReadString(settings, "Init", "ResPath"));
    ResourceFolder = L"./" + res;
    CPaintManagerUI::SetInstance();
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + res);
    SetCurrentToExecutableFolder();
    const auto simulator = InstallSimulatorFromEnvironment();
    benchapp::FirstPaintFilter filter([] { PostQuitMessage(0); });
    qApp->installEventFilter(&filter);
    auto* wnd = new CTalqMainWnd();
    wnd->PreparedUserFolders = std::move(prepared);
    if (!wnd->Create(nullptr, MainWindowClassName.GetData(),
                     WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME | WS_VISIBLE |
                         WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                     0, 0, 0, 990, 690))
        return 1;
    wnd->CenterWindow();
    const int code = CPaintManagerUI::MessageLoop();
    // As the program ends.
    if (IsWindow(wnd->GetHWND())) wnd->EndAfterLoop();
    return code;
}
