#include <clocale>
#include <filesystem>
#include <memory>
#include <string>

#include "app/PrivateMessages.h"
#include "app/Startup.h"
#include "app/TalqMainWnd.h"
#include "platform/Allocator.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "sim/Simulator.h"

int main(int argc, char** argv) {
    UseCompactHeap();
    std::setlocale(LC_ALL, "C.UTF-8");
    // The user's settings, or the factory's before the first start made them the user's.
    const auto settings = [] {
        std::error_code ec;
        const std::string own = userfiles::SettingsFile();
        return !own.empty() && std::filesystem::exists(own, ec) ? own
                                                                : userfiles::FactorySettingsFile();
    };
    StartSettings start = ReadStartSettings(settings());
    MainWindowClassName = start.lockName;

    // One instance per user: a second start asks the first to show itself and ends.
    talq::SingleInstance instance(DuiToUtf8(MainWindowClassName));
    if (!ClaimSingleInstance(instance)) return 0;
    // The user's folders get what they lack before anything reads them; the window says what
    // could not be written.
    userfiles::Preparation prepared = userfiles::PrepareUserFolders();
    start = ReadStartSettings(settings());

    ResourceFolder = L"./" + start.resPath;
    CPaintManagerUI::SetInstance();
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + start.resPath);
    SetCurrentToExecutableFolder();

    // Before anything touches devices: TALQ_SIMULATE puts virtual devices in their place.
    const auto simulator = InstallSimulatorFromEnvironment();

    auto* wnd = new CTalqMainWnd();
    wnd->CommandLine = JoinCommandLine(argc, argv);
    wnd->PreparedUserFolders = std::move(prepared);
    HWND hwnd = wnd->Create(nullptr, MainWindowClassName.GetData(),
                            WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME |
                                WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            0, 0, 0, 990, 690);
    if (!hwnd) return 0;
    wnd->CenterWindow();
    instance.StartListening([hwnd] { ::PostMessage(hwnd, MSG_SHOW_REQUEST, 0, 0); });
    CPaintManagerUI::MessageLoop();
    // Some ways out end the loop without the window's own exit: its device threads end here
    // all the same, before anything they use goes away, and the window (its skin, pictures and
    // backing store) goes before the libraries' own clean-up.
    if (IsWindow(hwnd)) wnd->EndAfterLoop();
    instance.StopListening();
    return 0;
}
