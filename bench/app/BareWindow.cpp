// The other side of the start-up benchmark: a plain Qt Widgets window of the main window's size,
// in a program that links nothing but Qt. Writes "first-paint <steady clock in ns>" at its
// first paint, stays up for TALQ_BENCH_SETTLE_MS (default 1000) and ends.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <clocale>

#include "bench/app/FirstPaint.h"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Paint && obj->isWidgetType() && !m_seen) {
            m_seen = true;
            benchapp::ReportFirstPaint();
            QTimer::singleShot(0, qApp, [] { benchapp::ReportFirstFrame(); });
            QTimer::singleShot(benchapp::SettleMs(), qApp,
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
