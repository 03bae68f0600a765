#pragma once
// What both start-up programs write at their window's first paint, and how long they stay up
// after it: "first-paint <steady clock in ns>" and "first-paint-cpu <processor time in ns>" as
// the paint begins, "first-frame <steady clock in ns>" once it is done; the filter that writes
// them, and the bare window both programs can show.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

namespace benchapp {

inline void ReportFirstPaint() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    // The processor time spent until now (every thread), which other load on the machine
    // stretches far less than the time on the clock.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("first-paint-cpu %lld\n",
                static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    std::fflush(stdout);
}

// "first-frame <steady clock in ns>": called from a zero timer set at the first paint, so once
// that paint, and the flush that shows it, are over.
inline void ReportFirstFrame() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-frame %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

// TALQ_BENCH_SETTLE_MS, 1000 when unset.
inline int SettleMs() {
    const char* settle = std::getenv("TALQ_BENCH_SETTLE_MS");
    return settle && *settle ? std::atoi(settle) : 1000;
}

// Watches every paint of the program: at the first one it reports the paint and, once that is
// done, the frame, then calls quit after the settling time.
class FirstPaintFilter : public QObject {
public:
    explicit FirstPaintFilter(std::function<void()> quit) : m_quit(std::move(quit)) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Paint && obj->isWidgetType() && !m_seen) {
            m_seen = true;
            ReportFirstPaint();
            QTimer::singleShot(0, qApp, [] { ReportFirstFrame(); });
            QTimer::singleShot(SettleMs(), qApp, m_quit);
        }
        return false;
    }

private:
    std::function<void()> m_quit;
    bool m_seen = false;
};

// The bare side: a plain Qt Widgets window of the main window's size, until it has settled.
inline int RunBareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaintFilter filter([] { QCoreApplication::quit(); });
    app.installEventFilter(&filter);
    QWidget w;
    w.setWindowTitle("bare");
    w.resize(990, 690);
    w.show();
    return app.exec();
}

}  // namespace benchapp
