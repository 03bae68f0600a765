// One process start for the start-up benchmark: "bare" shows a plain Qt window of the main
// window's size (the benchmark itself uses bench_app_bare, which links only Qt), "talq" starts
// the main window the way the program does (with the devices that TALQ_SIMULATE names). Either writes "first-paint <steady clock in ns>" to standard output at
// its window's first paint, stays up for TALQ_BENCH_SETTLE_MS (default 1000) and ends.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/app/FirstPaint.h"

#include "app/TalqMainWnd.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(bool toolkit) : m_toolkit(toolkit) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Paint && obj->isWidgetType() && !m_seen) {
            m_seen = true;
            benchapp::ReportFirstPaint();
            QTimer::singleShot(0, qApp, [] { benchapp::ReportFirstFrame(); });
            // Let this paint finish and the window settle, then end.
            const int ms = benchapp::SettleMs();
            QTimer::singleShot(ms, qApp, [t = m_toolkit] {
                t ? PostQuitMessage(0) : QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_toolkit;
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    if (bare) {
        QApplication app(argc, argv);
        FirstPaint filter(false);
        app.installEventFilter(&filter);
        QWidget w;
        w.setWindowTitle("bare");
        w.resize(990, 690);
        w.show();
        return app.exec();
    }
    const std::string settings = ExecutableFolder() + "/res/Set.ini";
    MainWindowClassName = Utf8ToDui(IniReadString(settings, "Init", "MutexName"));
    const CDuiString res = Utf8ToDui(IniReadString(settings, "Init", "ResPath"));
    ResourceFolder = L"./" + res;
    CPaintManagerUI::SetInstance();
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + res);
    SetCurrentToExecutableFolder();
    const auto simulator = InstallSimulatorFromEnvironment();
    FirstPaint filter(true);
    qApp->installEventFilter(&filter);
    auto* wnd = new CTalqMainWnd();
    if (!wnd->Create(nullptr, MainWindowClassName.GetData(),
                     WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_DLGFRAME | WS_VISIBLE |
                         WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                     0, 0, 0, 990, 690))
        return 1;
    wnd->CenterWindow();
    return CPaintManagerUI::MessageLoop();
}
