#include <clocale>
#include <memory>
#include <string>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string folder = ExecutableFolder();
    const std::string settings = folder + "/res/Set.ini";

    // One instance per user: a second start asks the first to show itself and ends.
    const std::string lockName = IniReadString(settings, "Init", "MutexName");
    MainWindowClassName = Utf8ToDui(lockName.empty() ? std::string("talq") : lockName);
    talq::SingleInstance instance(DuiToUtf8(MainWindowClassName));
    if (instance.Acquire() == talq::SingleInstance::Result::Second) {
        instance.NotifyRunning();
        return 0;
    }

    const std::string resPath = IniReadString(settings, "Init", "ResPath");
    ResourceFolder = L"./" + Utf8ToDui(resPath);
    CPaintManagerUI::SetInstance();
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + Utf8ToDui(resPath));
    SetCurrentToExecutableFolder();

    // Before anything touches devices: TALQ_SIMULATE puts virtual devices in their place.
    const auto simulator = InstallSimulatorFromEnvironment();

    auto* wnd = new CTalqMainWnd();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    wnd->CommandLine = Utf8ToDui(commandLine);
    HWND hwnd = wnd->Create(nullptr, MainWindowClassName.GetData(),
                            WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME |
                                WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            0, 0, 0, 990, 690);
    if (!hwnd) return 0;
    wnd->CenterWindow();
    instance.StartListening([hwnd] { ::PostMessage(hwnd, MSG_SHOW_REQUEST, 0, 0); });
    CPaintManagerUI::MessageLoop();
    instance.StopListening();
    return 0;
}
