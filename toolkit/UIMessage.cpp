// The message layer: the application object, the window registry, posted and sent messages
// (from any thread), timers and the message loop. Everything that crosses threads travels as
// a Qt event posted to one pump object living on the UI thread.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "toolkit/UIKeyboardLayout.h"
#include "toolkit/UIPrivate.h"
#include "toolkit/UIWindowImpl.h"

// Qt's own locks are invisible to ThreadSanitizer (Qt is not built with it), so a message handed
// from a device or worker thread to the UI thread through the posted-event queue would look like
// a race on everything the message carries. The hand-off is made known to it by hand: the
// sender releases the event object just before posting it, and the UI thread acquires the same
// object before it reads, runs or drops it.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define TALQ_HANDOFF_RELEASE(p) __tsan_release(p)
#define TALQ_HANDOFF_ACQUIRE(p) __tsan_acquire(p)
#else
#define TALQ_HANDOFF_RELEASE(p) ((void)0)
#define TALQ_HANDOFF_ACQUIRE(p) ((void)0)
#endif

namespace dui {

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::User + 101);

// A cross-thread send waits on this until the UI thread has handled the message.
struct SendWaiter {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;
    void Finish(LRESULT r) {
        std::lock_guard lock(m);
        result = r;
        done = true;
        cv.notify_all();
    }
};

struct MessageEvent : QEvent {
    MessageEvent() : QEvent(kMessageEvent) {}
    ~MessageEvent() override {
        // Qt deletes a handled event on the UI thread, and one left in the queue when the
        // application goes away wherever that happens: either way after it was posted.
        TALQ_HANDOFF_ACQUIRE(this);
        // A message dropped unhandled (the application went away) still releases its sender.
        if (waiter) waiter->Finish(0);
    }
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasText = false;
    std::wstring text;
    std::shared_ptr<SendWaiter> waiter;
    std::function<void()> task;
    int quitCode = 0;
    bool quit = false;
};

class Pump : public QObject {
public:
    bool event(QEvent* e) override {
        // Before even its type is read: the event may come from another thread. (Application
        // below has taken it up already; a program that made its own QApplication has not.)
        TALQ_HANDOFF_ACQUIRE(e);
        if (e->type() != kMessageEvent) return QObject::event(e);
        auto* m = static_cast<MessageEvent*>(e);
        if (m->quit) {
            QCoreApplication::exit(m->quitCode);
            return true;
        }
        if (m->task) {
            auto task = std::move(m->task);
            task();
            return true;
        }
        WPARAM w = m->hasText ? reinterpret_cast<WPARAM>(m->text.c_str()) : m->wParam;
        LRESULT r = Deliver(m->hwnd, m->msg, w, m->lParam);
        if (m->waiter) {
            m->waiter->Finish(r);
            m->waiter.reset();
        }
        return true;
    }
};

std::atomic<Pump*> g_pump{nullptr};
std::atomic<QThread*> g_uiThread{nullptr};

// The application object. An application-wide event filter (the key capture's) looks at every
// event, a message posted to the pump too, before the pump gets it: the hand-off is taken up
// where Qt first passes the event to this program's code.
class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* e) override {
        if (receiver && receiver == g_pump.load()) TALQ_HANDOFF_ACQUIRE(e);
        return QApplication::notify(receiver, e);
    }
};

std::mutex g_registryMutex;
std::map<HWND, WindowEntry> g_windows;
std::uintptr_t g_nextHandle = 0x1000;

std::map<std::pair<HWND, UINT>, QTimer*> g_timers;

int g_argc = 1;
char g_arg0[] = "talq";
char* g_argv[] = {g_arg0, nullptr};

bool Post(MessageEvent* e) {
    Pump* pump = g_pump.load();
    if (!pump) {
        delete e;
        return false;
    }
    // Every cross-thread message, task and quit passes here; once posted, the event may be
    // handled and deleted at any moment, so it is released before.
    TALQ_HANDOFF_RELEASE(e);
    QCoreApplication::postEvent(pump, e);
    return true;
}

}  // namespace

void EnsureApplication() {
    RouteQtMessagesToLog();
    if (!QCoreApplication::instance()) {
        new Application(g_argc, g_argv);
        QApplication::setQuitOnLastWindowClosed(false);
        // Qt splits large fills and image conversions over its global thread pool, which
        // would start a thread per core at the first paint and keep each for 30 s, every one
        // with its own stack and malloc arena. The toolkit's windows are small: two helpers
        // are plenty, and they end soon after the work.
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        QThreadPool::globalInstance()->setExpiryTimeout(2000);
    }
    if (!g_pump.load()) {
        auto* pump = new Pump;
        pump->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                         [] { g_pump = nullptr; });
        g_uiThread = QCoreApplication::instance()->thread();
        g_pump = pump;
        pump->setParent(QCoreApplication::instance());
        // Key names follow the layout in use from the first window on.
        FollowKeyboardLayout(nullptr);
    }
}

bool IsUiThread() {
    QThread* ui = g_uiThread.load();
    return ui && QThread::currentThread() == ui;
}

HWND RegisterWindow(CWindowWnd* window, QWidget* widget) {
    std::lock_guard lock(g_registryMutex);
    HWND h = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 0x10;
    WindowEntry e;
    e.window = window;
    e.widget = widget;
    e.className = window->GetWindowClassName();
    g_windows[h] = e;
    return h;
}

void UnregisterWindow(HWND hwnd) {
    {
        std::lock_guard lock(g_registryMutex);
        g_windows.erase(hwnd);
    }
    KillAllTimers(hwnd);
}

void SetWindowManager(HWND hwnd, CPaintManagerUI* pm) {
    std::lock_guard lock(g_registryMutex);
    auto it = g_windows.find(hwnd);
    if (it != g_windows.end()) it->second.manager = pm;
}

WindowEntry* FindEntry(HWND hwnd) {
    std::lock_guard lock(g_registryMutex);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : &it->second;
}

QWidget* WidgetOf(HWND hwnd) {
    WindowEntry* e = FindEntry(hwnd);
    return e ? e->widget : nullptr;
}

std::vector<HWND> AllWindows() {
    std::lock_guard lock(g_registryMutex);
    std::vector<HWND> out;
    for (auto& [h, e] : g_windows) out.push_back(h);
    return out;
}

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowEntry* e = FindEntry(hwnd);
    if (!e || !e->window) return 0;
    return e->window->HandleMessage(msg, wParam, lParam);
}

void PostTextMessage(HWND hwnd, UINT msg, const CDuiString& text, LPARAM lParam) {
    auto* e = new MessageEvent;
    e->hwnd = hwnd;
    e->msg = msg;
    e->hasText = true;
    e->text = text.str();
    e->lParam = lParam;
    Post(e);
}

void PostTask(std::function<void()> fn) {
    auto* e = new MessageEvent;
    e->task = std::move(fn);
    Post(e);
}

void KillAllTimers(HWND hwnd) {
    if (!IsUiThread()) return;
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        if (it->first.first == hwnd) {
            it->second->stop();
            it->second->deleteLater();
            it = g_timers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace dui

using namespace dui;

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return FALSE;
    auto* e = new MessageEvent;
    e->hwnd = hwnd;
    e->msg = msg;
    e->wParam = wParam;
    e->lParam = lParam;
    return Post(e) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    if (IsUiThread()) return Deliver(hwnd, msg, wParam, lParam);
    auto waiter = std::make_shared<SendWaiter>();
    auto* e = new MessageEvent;
    e->hwnd = hwnd;
    e->msg = msg;
    e->wParam = wParam;
    e->lParam = lParam;
    e->waiter = waiter;
    if (!Post(e)) return 0;
    std::unique_lock lock(waiter->m);
    waiter->cv.wait(lock, [&] { return waiter->done; });
    return waiter->result;
}

void PostQuitMessage(int exitCode) {
    auto* e = new MessageEvent;
    e->quit = true;
    e->quitCode = exitCode;
    Post(e);
}

BOOL SetTimer(HWND hwnd, UINT id, UINT elapse) {
    if (!IsUiThread() || !FindEntry(hwnd)) return FALSE;
    QTimer*& t = g_timers[{hwnd, id}];
    if (!t) {
        t = new QTimer;
        QObject::connect(t, &QTimer::timeout, [hwnd, id] { Deliver(hwnd, WM_TIMER, id, 0); });
    }
    t->start(static_cast<int>(elapse));
    return TRUE;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    if (!IsUiThread()) return FALSE;
    auto it = g_timers.find({hwnd, id});
    if (it == g_timers.end()) return FALSE;
    it->second->stop();
    it->second->deleteLater();
    g_timers.erase(it);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard lock(g_registryMutex);
    return hwnd && g_windows.count(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    return w && w->isVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    return w && w->isMinimized() ? TRUE : FALSE;
}

HWND FindWindow(LPCTSTR className, LPCTSTR title) {
    if (!IsUiThread()) return nullptr;
    for (HWND h : AllWindows()) {
        WindowEntry* e = FindEntry(h);
        if (!e || !e->window) continue;
        if (className && e->className != className) continue;
        if (title && e->window->GetWindowText() != title) continue;
        return h;
    }
    return nullptr;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    bool was = w->isVisible();
    switch (cmd) {
        case SW_HIDE:
            w->hide();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            w->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            w->showMaximized();
            break;
        case SW_RESTORE:
            w->showNormal();
            break;
        case SW_SHOWNOACTIVATE:
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            break;
        default:
            w->show();
            break;
    }
    return was ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
    WindowEntry* e = IsUiThread() ? FindEntry(hwnd) : nullptr;
    if (!e || !e->window) return FALSE;
    e->window->Destroy();
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w || !rect) return FALSE;
    *rect = FromQRect(w->frameGeometry());
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            bool vis = w->isVisible();
            w->setWindowFlag(Qt::WindowStaysOnTopHint, insertAfter == HWND_TOPMOST);
            if (vis) w->show();
        }
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_TOP) w->raise();
        // Owned windows stay above their owner, as a dialog stays above the window it belongs
        // to: bringing the owner forward (or re-showing it for its top-most flag) must not bury
        // an open dialog under it.
        for (HWND owned : AllWindows()) {
            QWidget* o = OwnerOf(owned) == hwnd ? WidgetOf(owned) : nullptr;
            if (o && o->isVisible()) o->raise();
        }
    }
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    if (!(flags & SWP_NOSIZE)) w->resize(cx, cy);
    if (flags & SWP_SHOWWINDOW) w->show();
    if (flags & SWP_HIDEWINDOW) w->hide();
    if (!(flags & SWP_NOACTIVATE) && w->isVisible()) w->activateWindow();
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    w->move(x, y);
    w->resize(cx, cy);
    if (repaint) w->update();
    return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    w->raise();
    // A window that takes no focus is only raised.
    if (!(w->windowFlags() & Qt::WindowDoesNotAcceptFocus)) w->activateWindow();
    return TRUE;
}

HWND GetForegroundWindow() {
    if (!IsUiThread()) return nullptr;
    QWidget* active = QApplication::activeWindow();
    if (!active) return nullptr;
    for (HWND h : AllWindows())
        if (WidgetOf(h) == active) return h;
    return nullptr;
}

BOOL BringWindowToTop(HWND hwnd) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    w->raise();
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    if (rect)
        w->update(ToQRect(*rect));
    else
        w->update();
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    w->repaint();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w || !pt) return FALSE;
    QPoint p = w->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w || !pt) return FALSE;
    QPoint p = w->mapToGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL FlashWindow(HWND hwnd, BOOL) {
    QWidget* w = IsUiThread() ? WidgetOf(hwnd) : nullptr;
    if (!w) return FALSE;
    QApplication::alert(w, 500);
    return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

RECT GetWorkArea() {
    EnsureApplication();
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return RECT{0, 0, 1920, 1080};
    return FromQRect(s->availableGeometry());
}

int CPaintManagerUI::MessageLoop() {
    EnsureApplication();
    return QCoreApplication::exec();
}

void CPaintManagerUI::ProcessPendingEvents() {
    EnsureApplication();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PostUiTask(std::function<void()> fn) {
    dui::PostTask(std::move(fn));
}
