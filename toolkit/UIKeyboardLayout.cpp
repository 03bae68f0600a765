/*
 * Picks a keyboard layout source, watches it and tells the windows about changes.
 * FollowKeyboardLayout replaces the source together with its two watchers, a notifier on the
 * source's descriptor and a connection to the input method's locale. Both lead to
 * KeyboardLayoutChanged, which rereads the layout before it sends the event.
 */
#include "toolkit/UIKeyboardLayout.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include "toolkit/UIPrivate.h"

namespace {

QPointer<QSocketNotifier> g_notifier;
QMetaObject::Connection g_localeConnection;

std::shared_ptr<KeyboardLayoutSource> SourceForDisplay() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (auto x11 = MakeX11KeyboardLayoutSource()) return x11;
    return MakeSettingsKeyboardLayoutSource();
}

}  // namespace

void FollowKeyboardLayout(std::shared_ptr<KeyboardLayoutSource> source) {
    dui::EnsureApplication();
    const bool planted = source != nullptr;
    if (!source) source = SourceForDisplay();
    // The old watchers go first: their lambdas hold the old source and would go on reporting its
    // changes.
    delete g_notifier.data();
    QObject::disconnect(g_localeConnection);
    KeyboardLayoutSource* watched = source.get();
    // The old source goes when nothing reads it any more.
    SetKeyboardLayoutSource(source);
    if (planted) ReloadKeyboardLayout();
    // A negative descriptor means there is nothing to poll. When the descriptor becomes readable,
    // TakeChange decides whether the windows are told.
    if (const int fd = watched->ChangeDescriptor(); fd >= 0) {
        g_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier.data(), &QSocketNotifier::activated, [source] {
            if (source->TakeChange()) KeyboardLayoutChanged();
        });
    }
    if (QInputMethod* im = QGuiApplication::inputMethod()) {
        g_localeConnection = QObject::connect(im, &QInputMethod::localeChanged, [source, im] {
            source->InputLocaleChanged(im->locale().name().toStdString());
            KeyboardLayoutChanged();
        });
    }
}

void KeyboardLayoutChanged() {
    ReloadKeyboardLayout();
    // Sent as Qt sends its own: each window turns it into WM_INPUTLANGCHANGE.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QEvent e(QEvent::KeyboardLayoutChange);
        QCoreApplication::sendEvent(w, &e);
    }
}
