// The other side of the start-up benchmark: a plain Qt Widgets window of the main window's size,
// in a program that links nothing but Qt. Writes "first-paint <steady clock in ns>" at its
// first paint, stays up for TALQ_BENCH_SETTLE_MS (default 1000) and ends.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Paint && obj->isWidgetType() && !m_seen) {
            m_seen = true;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-paint %lld\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            // The processor time spent until now (every thread), which other load on the
            // machine stretches far less than the time on the clock.
            timespec cpu{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::printf("first-paint-cpu %lld\n",
                        static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
            std::fflush(stdout);
            const char* settle = std::getenv("TALQ_BENCH_SETTLE_MS");
            QTimer::singleShot(settle && *settle ? std::atoi(settle) : 1000, qApp,
                               [] { QCoreApplication::quit(); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    FirstPaint filter;
    app.installEventFilter(&filter);
    QWidget w;
    w.setWindowTitle("bare");
    w.resize(990, 690);
    w.show();
    return app.exec();
}
