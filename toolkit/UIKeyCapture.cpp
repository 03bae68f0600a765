/*
 * Diverts the program's key events to one handler while a capture is installed. InstallKeyCapture
 * fills a single application-wide filter with an id, a window and the handler; the filter turns Qt
 * key events into Windows-style messages and swallows them. RemoveKeyCapture and
 * IsKeyCaptureActive compare ids, so the holder of a replaced capture's id cannot end the newer
 * one.
 */
#include "toolkit/UIKeyCapture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "platform/KeyboardLayout.h"
#include "toolkit/UIWindowImpl.h"

namespace {

// An application event filter: it sees the key events of this program's widgets only.
class KeyCaptureFilter : public QObject {
public:
    std::uintptr_t id = 0;
    HWND window = nullptr;
    QPointer<QWidget> widget;
    KeyCaptureHandler handler;

    bool eventFilter(QObject* obj, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride)
            return false;
        // A key first reaches the top-level window object, then the focus widget: act once,
        // at the widget.
        if (!obj->isWidgetType() || !handler) return false;
        if (!widget || !IsWindow(window)) {
            Stop();
            return false;
        }
        if (t == QEvent::ShortcutOverride) {
            e->accept();  // no shortcut fires while keys are captured
            return true;
        }
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->isAutoRepeat()) return true;
        const quint32 native = k->nativeScanCode();
        // Native codes are evdev key codes plus 8: native 38 is evdev 30. Smaller values have no
        // evdev code and give 0.
        const DWORD scan = native >= 8 ? EvdevToScanCode(native - 8) : 0;
        const UINT vk = dui::VirtualKeyOf(k->key(), native);
        const bool alt = k->modifiers() & Qt::AltModifier;
        const UINT msg = t == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                               : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // A copy: the handler may end this capture while it runs.
        KeyCaptureHandler call = handler;
        call(msg, vk, scan);
        return true;
    }

    void Stop() {
        handler = nullptr;
        id = 0;
        window = nullptr;
        widget = nullptr;
    }
};

// Created and installed on first use and then kept; later captures reuse it.
KeyCaptureFilter* Filter() {
    static KeyCaptureFilter* filter = [] {
        auto* f = new KeyCaptureFilter;
        qApp->installEventFilter(f);
        return f;
    }();
    return filter;
}

std::uintptr_t g_nextId = 1;

}  // namespace

std::uintptr_t InstallKeyCapture(HWND window, KeyCaptureHandler handler) {
    QWidget* w = dui::WidgetOf(window);
    if (!w || !handler) return 0;
    KeyCaptureFilter* f = Filter();
    f->id = g_nextId++;
    f->window = window;
    f->widget = w;
    f->handler = std::move(handler);
    const std::uintptr_t id = f->id;
    // The id check keeps the destruction of an earlier capture's window from stopping a later
    // capture.
    QObject::connect(w, &QObject::destroyed, f, [f, id] {
        if (f->id == id) f->Stop();
    });
    return id;
}

void RemoveKeyCapture(std::uintptr_t id) {
    if (id == 0 || !qApp) return;
    KeyCaptureFilter* f = Filter();
    if (f->id == id) f->Stop();
}

bool IsKeyCaptureActive(std::uintptr_t id) {
    if (id == 0 || !qApp) return false;
    KeyCaptureFilter* f = Filter();
    // Ends a capture whose window has gone without waiting for the next key event to notice.
    if (f->id == id && (!f->widget || !IsWindow(f->window))) f->Stop();
    return f->id == id && f->handler;
}
