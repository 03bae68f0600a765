// Toolkit windows on Qt widgets: Qt events become window messages for HandleMessage.
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

#include "platform/TextCodec.h"
#include "platform/Log.h"
#include "platform/KeyboardLayout.h"
#include "toolkit/UIWindowImpl.h"

namespace dui {

WindowWidget::WindowWidget(CWindowWnd* o, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), owner(o) {
    // Without tracking, Qt reports moves only while a button is held; hovering needs WM_MOUSEMOVE
    // with no button down as well.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
}

static CPaintManagerUI* ManagerOf(HWND h) {
    // The manager is looked up by handle on each use instead of being kept in the widget, so a
    // window that has left the registry gives null, not a stale pointer.
    WindowEntry* e = FindEntry(h);
    return e ? e->manager : nullptr;
}

void WindowWidget::paintEvent(QPaintEvent* e) {
    // Teardown clears owner and sets closing before the widget's deferred deletion, and Qt can
    // still send events in between. Each handler that delivers messages makes this check first, so
    // such late events go nowhere.
    if (!owner || closing) return;
    CPaintManagerUI* pm = ManagerOf(hwnd);
    if (!pm) return;
    lastPaint = e->rect();
    QPainter p(this);
    // The device context is a stack object around this painter, so it is valid only during the
    // PaintTo call. PaintTo gets the bounding rectangle of the dirty region, the same one kept in
    // lastPaint.
    HDC__ dc{&p, pm};
    pm->PaintTo(&dc, FromQRect(e->rect()));
}

// A press lands where the window's pages come to rest, never on a page that is sliding by.
static void FinishSlides(HWND h) {
    if (CPaintManagerUI* pm = ManagerOf(h)) pm->FinishSlides();
}

static WPARAM KeyState(QMouseEvent* e) {
    // Qt's buttons() is the state after the event: a left press carries MK_LBUTTON in
    // WM_LBUTTONDOWN, while its release no longer has it in WM_LBUTTONUP.
    WPARAM w = 0;
    if (e->buttons() & Qt::LeftButton) w |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) w |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) w |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) w |= MK_CONTROL;
    return w;
}

static LPARAM PosParam(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    // Each coordinate is cut to 16 bits. A drag that leaves the window at x = -5 is packed as
    // 0xFFFB, and GET_X_LPARAM reads it back as -5; a plain LOWORD would give 65531.
    return MAKELPARAM(p.x(), p.y());
}

void WindowWidget::mousePressEvent(QMouseEvent* e) {
    if (!owner || closing) return;
    // The handle is copied because any delivered message can close the window, and the copy can
    // still be looked up afterwards.
    HWND h = hwnd;
    if (windowType() == Qt::Popup && !rect().contains(e->position().toPoint())) {
        // A press outside a popup (a menu) closes it without a choice.
        Deliver(h, WM_CLOSE, 0, 0);
        return;
    }
    FinishSlides(h);
    Deliver(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(h), 0);
    // The handlers of the slide end or of WM_MOUSEACTIVATE may have closed the window; without
    // this check the press would go on to a dead handle.
    if (!FindEntry(h)) return;
    if (e->button() == Qt::LeftButton) {
        QPoint g = e->globalPosition().toPoint();
        // The hit test takes screen coordinates, unlike the button messages, which take client
        // ones; OnNcHitTest converts them back.
        LRESULT hit = Deliver(h, WM_NCHITTEST, 0, MAKELPARAM(g.x(), g.y()));
        if (hit == HTCAPTION) {
            // The windowing system runs the drag from here on. The press is not delivered as
            // WM_LBUTTONDOWN, so no control sees the start of a click on the caption.
            if (windowHandle()) windowHandle()->startSystemMove();
            return;
        }
        Deliver(h, WM_LBUTTONDOWN, KeyState(e), PosParam(e));
    } else if (e->button() == Qt::RightButton) {
        Deliver(h, WM_RBUTTONDOWN, KeyState(e), PosParam(e));
    }
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!owner || closing) return;
    if (e->button() == Qt::LeftButton)
        Deliver(hwnd, WM_LBUTTONUP, KeyState(e), PosParam(e));
    else if (e->button() == Qt::RightButton)
        Deliver(hwnd, WM_RBUTTONUP, KeyState(e), PosParam(e));
}

// Qt sends this event in place of the second press, so a double click reaches the window as down,
// up, double-click, up. It does no caption hit test, so a double click on the caption goes to the
// window as an ordinary message.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!owner || closing) return;
    FinishSlides(hwnd);
    if (e->button() == Qt::LeftButton)
        Deliver(hwnd, WM_LBUTTONDBLCLK, KeyState(e), PosParam(e));
    else if (e->button() == Qt::RightButton)
        Deliver(hwnd, WM_RBUTTONDBLCLK, KeyState(e), PosParam(e));
}

void WindowWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!owner || closing) return;
    Deliver(hwnd, WM_MOUSEMOVE, KeyState(e), PosParam(e));
}

void WindowWidget::wheelEvent(QWheelEvent* e) {
    if (!owner || closing) return;
    FinishSlides(hwnd);
    // Only the low 16 bits are kept, and the reader takes the high word as a signed short: one
    // notch towards the user is -120, packed as 0xFF880000. The low word, where Windows puts the
    // key state, stays 0.
    int delta = e->angleDelta().y();
    QPoint p = e->position().toPoint();
    // wParam high word: the wheel delta; lParam: the point (client coordinates here).
    Deliver(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<DWORD>(delta & 0xFFFF) << 16),
            MAKELPARAM(p.x(), p.y()));
}

// Maps by Qt's key value alone; the second parameter is not used. Both characters of a US-layout
// punctuation key give one code, so ';' and ':' are both VK_OEM_1 whether or not Shift is held. A
// key without a mapping gives 0, and callers still deliver the message with that 0.
UINT VirtualKeyOf(int k, quint32) {
    // Qt's letter codes do not depend on Shift, and virtual keys for letters and digits are their
    // ASCII codes: Qt::Key_C gives 'C' (0x43) for both "c" and "C".
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<UINT>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt turns Shift+Tab into a key of its own; folding it back into VK_TAB leaves the
        // direction to be told from the Shift state.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Pause:
            return VK_PAUSE;
        case Qt::Key_CapsLock:
            return VK_CAPITAL;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Print:
            return VK_SNAPSHOT;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
            return VK_LWIN;
        case Qt::Key_Super_R:
            return VK_RWIN;
        case Qt::Key_Menu:
            return VK_APPS;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        case Qt::Key_ScrollLock:
            return VK_SCROLL;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return VK_OEM_1;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return VK_OEM_COMMA;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return VK_OEM_MINUS;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return VK_OEM_PERIOD;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return VK_OEM_7;
        default:
            return 0;
    }
}

LPARAM KeyLParam(quint32 native, bool up) {
    // X11 key codes are evdev codes + 8; the low evdev codes equal the PC set-1 codes.
    quint32 scan = native >= 8 ? native - 8 : 0;
    // Bits 0-15 hold the repeat count, here 1, and bits 16-23 the scan code. The A key has X11
    // code 38, so scan is 30 (0x1E) and the value is 0x001E0001. A release also sets bits 30 (was
    // down) and 31 (going up): 0xC01E0001.
    LPARAM l = 1 | static_cast<LPARAM>((scan & 0xFF) << 16);
    if (up) l |= static_cast<LPARAM>(0xC0000000u);
    return l;
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
    if (!owner || closing) return;
    // Repeats of a key Qt cannot name are dropped. Its first press still goes out with virtual key
    // 0, and the scan code in lParam is then what identifies it.
    if (e->isAutoRepeat() && e->key() == Qt::Key_unknown) return;
    UINT vk = VirtualKeyOf(e->key(), e->nativeScanCode());
    // Alt turns the message into its WM_SYS form, as on Windows. The default-key test in
    // WindowImplBase::MessageHandler looks at WM_KEYDOWN only, so Alt+Enter does not count as
    // Enter there.
    bool alt = e->modifiers() & Qt::AltModifier;
    Deliver(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, KeyLParam(e->nativeScanCode(), false));
    // The key message itself may have closed the window, as Escape often does; no character may
    // follow it then.
    if (!FindEntry(hwnd)) return;
    QString t = e->text();
    // Enter, Backspace, Tab and Ctrl combinations carry control characters as their text. The
    // isPrint test keeps them out of WM_CHAR, so they arrive as key messages only.
    if (!t.isEmpty() && t[0].isPrint())
        Deliver(hwnd, WM_CHAR, static_cast<WPARAM>(t[0].unicode()), 1);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* e) {
    if (!owner || closing) return;
    UINT vk = VirtualKeyOf(e->key(), e->nativeScanCode());
    bool alt = e->modifiers() & Qt::AltModifier;
    Deliver(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, vk, KeyLParam(e->nativeScanCode(), true));
}

void WindowWidget::leaveEvent(QEvent*) {
    if (!owner || closing) return;
    Deliver(hwnd, WM_MOUSELEAVE, 0, 0);
}

void WindowWidget::moveEvent(QMoveEvent*) {
    if (!owner || closing) return;
    Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(x(), y()));
}

// The pixels whose centre lies inside a rounded rectangle of the given size and corner radii,
// as rows: each run of rows with the same extent is one rectangle, in the order a region keeps
// them. Empty when the window has no rounded corners.
QRegion WindowOutline(CPaintManagerUI* pm, QSize size) {
    if (!pm || size.isEmpty()) return {};
    const SIZE round = pm->GetRoundCorner();
    if (round.cx <= 0 && round.cy <= 0) return {};
    const int w = size.width(), h = size.height();
    // The skin gives the full width and height of the corner ellipse, so the radii are half of
    // that, and no more than half the window so that opposite corners cannot overlap. A round.cx
    // of 20 gives rx = 10, but only 6 in a window 12 pixels wide.
    const double rx = std::min(std::max(round.cx, 0) / 2.0, w / 2.0);
    const double ry = std::min(std::max(round.cy, 0) / 2.0, h / 2.0);
    std::vector<QRect> rows;
    for (int y = 0; y < h; ++y) {
        const double yc = y + 0.5;
        // How far the row's centre lies inside the top or bottom corner band, 0 for the straight
        // rows between them. It can be positive only when ry is, so the division by ry below never
        // meets zero.
        const double dy = yc < ry ? ry - yc : (yc > h - ry ? yc - (h - ry) : 0.0);
        double inset = 0;
        if (dy > 0 && rx > 0) {
            const double t = dy / ry;
            // The ellipse equation gives the cut on each side. With rx = ry = 10 and w = 100, row
            // 0 has dy = 9.5 and t = 0.95, so inset is about 6.88; left becomes 7 and right 92,
            // which cuts seven pixels from either end.
            inset = t >= 1 ? rx : rx - rx * std::sqrt(1 - t * t);
        }
        // Columns whose centre x + 0.5 lies within [inset, w - inset].
        const int left = static_cast<int>(std::ceil(inset - 0.5));
        const int right = static_cast<int>(std::floor(w - inset - 0.5));
        if (right < left) continue;
        // QRect's right and bottom are inclusive, so bottom() == y - 1 means the last rectangle
        // ends directly above this row. The straight middle of the window thus becomes one
        // rectangle instead of one per row.
        if (!rows.empty() && rows.back().left() == left && rows.back().right() == right &&
            rows.back().bottom() == y - 1)
            rows.back().setBottom(y);
        else
            rows.emplace_back(QPoint(left, y), QPoint(right, y));
    }
    QRegion region;
    // setRects takes the array as it is and requires rectangles that do not overlap, sorted from
    // top to bottom; the loop above builds them in that order.
    region.setRects(rows.data(), static_cast<int>(rows.size()));
    return region;
}

// A window with rounded corners shows nothing outside its outline: its background is
// transparent where the desktop composites windows, and its mask cuts the corners away where
// it does not (the pixels whose centre lies outside the outline).
void WindowWidget::ApplyOutline() {
    // The outline depends on the size, so this runs again on each resize. An empty outline stands
    // for square corners or no manager, and then an earlier mask must go or it would keep
    // clipping.
    const QRegion outline = WindowOutline(ManagerOf(hwnd), size());
    if (outline.isEmpty()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    setMask(outline);
}

void WindowWidget::resizeEvent(QResizeEvent*) {
    if (!owner || closing) return;
    ApplyOutline();
    Deliver(hwnd, WM_SIZE, 0, MAKELPARAM(width(), height()));
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // The window decides: WM_CLOSE either closes it (the default) or is handled.
    e->ignore();
    if (!owner || closing) return;
    // The 0 travels as the result: unless a handler takes the message, it reaches DestroyNow and
    // becomes the return value of ShowModal, which differs from IDCANCEL.
    Deliver(hwnd, WM_CLOSE, 0, 0);
}

void WindowWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (!owner || closing) return;
    if (e->type() == QEvent::ActivationChange) {
        WPARAM w = isActiveWindow() ? WA_ACTIVE : WA_INACTIVE;
        // WM_ACTIVATE carries the activation state in its low word and a nonzero high word for a
        // minimised window.
        if (isMinimized()) w |= 0x10000;
        Deliver(hwnd, WM_ACTIVATE, w, 0);
    }
}

void WindowWidget::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!owner || closing) return;
    Deliver(hwnd, WM_SHOWWINDOW, 1, 0);
}

bool WindowWidget::event(QEvent* e) {
    if (e->type() == QEvent::KeyboardLayoutChange && owner && !closing) {
        // Qt's own notice (where its platform gives one) reads the layout again; the toolkit's
        // watch has done so before it sends the event.
        if (e->spontaneous()) ReloadKeyboardLayout();
        Deliver(hwnd, WM_INPUTLANGCHANGE, 0, 0);
        return true;
    }
    // Tab must reach the window as a key, not move Qt's focus.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

}  // namespace dui

using namespace dui;

CWindowWnd::CWindowWnd() : m_impl(new Impl) {}

CWindowWnd::~CWindowWnd() {
    if (m_hwnd) {
        // Destroyed while its window is still up: take the window down without callbacks.
        HWND h = m_hwnd;
        // Clearing the handle and the registry entry first means nothing can find this
        // half-destroyed object. After a normal close m_hwnd is already null, so this block is
        // skipped and only m_impl is freed.
        m_hwnd = nullptr;
        if (WindowEntry* e = FindEntry(h)) {
            if (e->manager) e->manager->RemoveAllTimers();
        }
        UnregisterWindow(h);
        if (m_impl->widget) {
            m_impl->widget->owner = nullptr;
            m_impl->widget->closing = true;
            m_impl->widget->hide();
            // Deletion is deferred because the destructor may be running inside one of this
            // widget's own event handlers.
            m_impl->widget->deleteLater();
        }
        // Lets a waiting ShowModal return IDCANCEL. It looks the window up by handle before
        // touching its members, and the entry is gone by then.
        if (m_impl->modalLoop) m_impl->modalLoop->exit(IDCANCEL);
    }
    delete m_impl;
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc) {
    return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top);
}

HWND CWindowWnd::CreateDuiWindow(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle) {
    // With the size left at the default, Create does not resize the widget, and OnCreate takes the
    // skin's initial size instead.
    return Create(parent, name, style, exStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT);
}

namespace {
// The parent of each window, for centring and for keeping owned windows above their owner.
std::map<HWND, HWND>& Parents() {
    static std::map<HWND, HWND> parents;
    return parents;
}
}  // namespace

// The window manager keeps an owned window above its owner (X11: WM_TRANSIENT_FOR) when its
// native window names the owner's as its transient parent. Both native windows are made now,
// after the skin chose the window's surface (a translucent one for rounded corners).
static void KeepAboveOwner(QWidget* w, QWidget* owner) {
    w->winId();
    owner->winId();
    if (w->windowHandle() && owner->windowHandle())
        w->windowHandle()->setTransientParent(owner->windowHandle());
}

HWND dui::OwnerOf(HWND hwnd) {
    // A window without a parent and an unknown handle both give null.
    auto it = Parents().find(hwnd);
    return it == Parents().end() ? nullptr : it->second;
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx,
                        int cy) {
    EnsureApplication();
    // A second call does not make another window; it returns the existing handle and ignores the
    // new arguments.
    if (m_hwnd) return m_hwnd;
    m_style = style;
    m_exStyle = exStyle;
    QWidget* owner = parent ? WidgetOf(parent) : nullptr;
    Qt::WindowFlags flags = Qt::Window;
    // The order is the priority: closing on an outside click wins over the tool style, which wins
    // over having an owner. WS_EX_NOACTIVATE further down replaces whichever type was chosen but
    // keeps the hints.
    if (m_impl->closeOnOutsideClick)
        flags = Qt::Popup;
    else if (exStyle & WS_EX_TOOLWINDOW)
        flags = Qt::Tool;
    else if (owner)
        flags = Qt::Dialog;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // style with only a border still counts as having no caption.
    if ((style & WS_POPUP) || (style & WS_CAPTION) != WS_CAPTION || DrawsItsOwnFrame())
        flags |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    // A window that never takes the focus is shown as a tip is: outside the window manager's
    // focus and task bar, above the other windows.
    if (exStyle & WS_EX_NOACTIVATE)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::ToolTip | Qt::WindowDoesNotAcceptFocus;
    // The Qt parent is null even when there is an owner, so destroying the owner's widget does not
    // delete this one; the owner is tied in through Parents() and the transient parent.
    auto* w = new WindowWidget(this, nullptr, flags);
    if (exStyle & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
    m_impl->widget = w;
    // The name finds the window (FindWindow); the window manager shows the owner's title
    // until the skin's title control gives one.
    m_impl->title = name ? name : L"";
    w->setWindowTitle(owner ? owner->windowTitle() : ToQ(m_impl->title));
    // The handle must be in the registry, in m_hwnd and in the widget before WM_CREATE goes out,
    // because its handlers use all three.
    m_hwnd = RegisterWindow(this, w);
    w->hwnd = m_hwnd;
    Parents()[m_hwnd] = parent;
    // An explicit resize also sets Qt::WA_Resized, by which OnCreate knows that the caller's size
    // wins over the skin's.
    if (cx != CW_USEDEFAULT && cy != CW_USEDEFAULT && cx > 0 && cy > 0) w->resize(cx, cy);
    const bool placed = x != CW_USEDEFAULT && y != CW_USEDEFAULT;
    if (placed) w->move(x, y);
    HWND h = m_hwnd;
    Deliver(h, WM_CREATE, 0, 0);
    // A WM_CREATE handler may have closed the window and deleted this object, so only the local
    // handle is consulted here.
    if (!IsWindow(h)) return nullptr;
    if (owner && (w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool)) {
        KeepAboveOwner(w, owner);
        // Centring waits until after WM_CREATE, since the skin may have changed the size there.
        if (!placed) CenterWindowOver(parent);
    }
    if (style & WS_VISIBLE) w->show();
    return h;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!m_hwnd || !m_impl->widget) return;
    if (show) {
        if (m_exStyle & WS_EX_NOACTIVATE) takeFocus = false;
        // The attribute stays on the widget between calls, so it is set either way; otherwise one
        // show without focus would affect later ones.
        m_impl->widget->setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
        m_impl->widget->show();
        if (takeFocus) {
            m_impl->widget->raise();
            m_impl->widget->activateWindow();
        }
    } else {
        m_impl->widget->hide();
    }
}

UINT CWindowWnd::ShowModal() {
    if (!m_hwnd || !m_impl->widget) return IDCANCEL;
    m_impl->widget->setWindowModality(Qt::ApplicationModal);
    m_impl->widget->show();
    m_impl->widget->raise();
    m_impl->widget->activateWindow();
    HWND h = m_hwnd;
    QEventLoop loop;
    // The loop lives on this stack frame, and DestroyNow or the destructor ends it through this
    // pointer, passing the result to exit().
    m_impl->modalLoop = &loop;
    // The window object may be gone when the loop returns; only the local result is used.
    int r = loop.exec();
    // A quit ends the loop with the window still open: its pointer must not outlive the loop.
    if (WindowEntry* e = FindEntry(h); e && e->window == this) m_impl->modalLoop = nullptr;
    return static_cast<UINT>(r);
}

void CWindowWnd::Close(UINT ret) {
    if (!m_hwnd) return;
    // Closing is posted, so the handler that calls this finishes while the object still exists.
    // ret travels in wParam: Close(IDOK) posts WM_CLOSE with 1, and if it is handled by default
    // ShowModal returns 1.
    m_impl->modalResult = ret;
    ::PostMessage(m_hwnd, WM_CLOSE, ret, 0);
}

// Takes the window down and runs OnFinalMessage (which may delete this); nothing may touch
// this object afterwards.
static void DestroyNow(CWindowWnd* wnd, CWindowWnd::Impl* impl, HWND& hwndMember, UINT result) {
    HWND h = hwndMember;
    // A WM_DESTROY handler that closes the window again comes back here and must not start a
    // second teardown.
    if (!h || impl->destroying) return;
    impl->destroying = true;
    // Sent while the handle is still registered, so handlers can use the window one last time.
    // Timers are removed afterwards, which also catches any that a handler starts.
    Deliver(h, WM_DESTROY, 0, 0);
    if (WindowEntry* e = FindEntry(h)) {
        if (e->manager) e->manager->RemoveAllTimers();
    }
    UnregisterWindow(h);
    Parents().erase(h);
    if (impl->widget) {
        impl->widget->owner = nullptr;
        impl->widget->closing = true;
        impl->widget->hide();
        impl->widget->deleteLater();
        impl->widget = nullptr;
    }
    // This is a reference to the object's m_hwnd. Once it is null, a destructor run from
    // OnFinalMessage does not repeat the teardown.
    hwndMember = nullptr;
    if (impl->modalLoop) {
        // The loop must be told to end before OnFinalMessage, which may free impl. exit() only
        // marks the loop; ShowModal resumes once the calls on the stack have returned.
        impl->modalLoop->exit(static_cast<int>(result));
        impl->modalLoop = nullptr;
    }
    impl->destroying = false;
    wnd->OnFinalMessage(h);
}

void CWindowWnd::Destroy() {
    HWND h = m_hwnd;
    if (!h) return;
    // The task captures the handle, not this, so it does nothing when the window has closed or
    // been deleted by the time it runs. It goes straight to DestroyNow, so WM_CLOSE handlers have
    // no say.
    PostTask([h] {
        WindowEntry* e = FindEntry(h);
        if (!e || !e->window) return;
        CWindowWnd* wnd = e->window;
        DestroyNow(wnd, wnd->m_impl, wnd->m_hwnd, IDCANCEL);
    });
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_CLOSE) {
        DestroyNow(this, m_impl, m_hwnd, static_cast<UINT>(wParam));
        return 0;
    }
    return 0;
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::CenterWindowOver(HWND other) {
    if (!m_impl->widget) return;
    QWidget* w = m_impl->widget;
    QRect area;
    QWidget* o = other ? WidgetOf(other) : nullptr;
    // An owner that is hidden or minimised has no useful position on screen, so the primary
    // screen's free area is used instead.
    if (o && o->isVisible() && !o->isMinimized()) {
        area = o->frameGeometry();
    } else {
        QScreen* s = QGuiApplication::primaryScreen();
        area = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
    }
    // For an area starting at 100 and 800 wide, a 300 wide window goes to 100 + (800 - 300) / 2 =
    // 350. A window wider than the area sticks out on both sides.
    int x = area.left() + (area.width() - w->width()) / 2;
    int y = area.top() + (area.height() - w->height()) / 2;
    w->move(x, y);
}

void CWindowWnd::CenterWindow() {
    auto it = Parents().find(m_hwnd);
    CenterWindowOver(it == Parents().end() ? nullptr : it->second);
}

void CWindowWnd::SetIcon(UINT resourceId) {
    // Icons are files: res/icon/<id>.png beside the executable, if present.
    CDuiString file;
    file.Format(L"res/icon/%u.png", resourceId);
    SetIconFile(file);
}

void CWindowWnd::SetIconFile(LPCTSTR path) {
    if (!m_impl->widget) return;
    CDuiString p = ResolveResource(path);
    if (!p.IsEmpty()) m_impl->widget->setWindowIcon(IconFromFile(p));
}

QIcon dui::IconFromFile(const CDuiString& path) {
    const QImage image = ReadImageFile(ToQ(path));
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_impl->widget) return;
    QWidget* w = m_impl->widget;
    // A negative value keeps that dimension: ResizeClient(-1, 300) changes only the height.
    w->resize(cx < 0 ? w->width() : cx, cy < 0 ? w->height() : cy);
}

void CWindowWnd::MoveWindow(int x, int y) {
    if (m_impl->widget) m_impl->widget->move(x, y);
}

void CWindowWnd::SetTopMost(bool topmost) {
    if (m_hwnd)
        ::SetWindowPos(m_hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE);
}

void CWindowWnd::Minimize() {
    if (m_impl->widget) m_impl->widget->showMinimized();
}

void CWindowWnd::Restore() {
    if (m_impl->widget) {
        m_impl->widget->showNormal();
        m_impl->widget->raise();
        m_impl->widget->activateWindow();
    }
}

void CWindowWnd::SetWindowText(LPCTSTR title) {
    m_impl->title = title ? title : L"";
    if (m_impl->widget) m_impl->widget->setWindowTitle(ToQ(m_impl->title));
}

CDuiString CWindowWnd::GetWindowText() const {
    // This is the toolkit's own title, which can differ from the one on screen: an owned window
    // shows its owner's title until SetWindowText, while this returns the name given to Create.
    return m_impl->title;
}

RECT CWindowWnd::GetWindowRect() const {
    RECT r;
    if (m_impl->widget) r = FromQRect(m_impl->widget->frameGeometry());
    return r;
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hwnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------

void WindowImplBase::OnFinalMessage(HWND) {
    // Undoes the registrations OnCreate made with this object. An override that deletes the object
    // has to call this first.
    CResourceManager::GetInstance()->ForgetProvider(this);
    m_pm.RemovePreMessageFilter(this);
    m_pm.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI&) {}

LPCTSTR WindowImplBase::QueryControlText(LPCTSTR, LPCTSTR) {
    return nullptr;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    // Messages pass through up to four stages: the custom hook, the On... handlers, the paint
    // manager, then the CWindowWnd default. Each one can end the chain.
    LRESULT r = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return r;
    switch (msg) {
        case WM_CREATE:
            r = OnCreate(msg, wParam, lParam, handled);
            break;
        case WM_CLOSE:
            r = OnClose(msg, wParam, lParam, handled);
            break;
        case WM_DESTROY:
            r = OnDestroy(msg, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            r = OnNcHitTest(msg, wParam, lParam, handled);
            break;
        case WM_SYSCOMMAND:
            r = OnSysCommand(msg, wParam, lParam, handled);
            break;
        default:
            break;
    }
    // After OnClose the object may already be deleted. handled and r are locals and OnClose sets
    // handled, so this return touches no member. OnDestroy leaves handled FALSE, so the paint
    // manager gets WM_DESTROY too.
    if (handled) return r;
    if (m_pm.MessageHandler(msg, wParam, lParam, r)) return r;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Runs as the paint manager's pre-message filter. Returning false from
        // ResponseDefaultKeyEvent lets Enter or Escape go on to the controls.
        if (ResponseDefaultKeyEvent(wParam)) {
            handled = true;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    handled = TRUE;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hwnd, &pt);
    RECT client;
    ::GetClientRect(m_hwnd, &client);
    RECT cap = m_pm.GetCaptionRect();
    // The caption's left and right are distances from the window's edges, while top and bottom are
    // y positions, with -1 for the full height. With {0, 0, 40, 30} in a client area 400 wide, x
    // from 0 to 359 and y from 0 to 29 count as caption.
    int bottom = cap.bottom == -1 ? client.bottom : cap.bottom;
    if (pt.x >= client.left + cap.left && pt.x < client.right - cap.right && pt.y >= cap.top &&
        pt.y < bottom) {
        CControlUI* c = m_pm.FindControl(pt);
        // Only a control without control flags can be dragged by; one that has them, even inside
        // the caption, gets HTCLIENT and so its click.
        if (c && c->GetControlFlags() == 0) return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = TRUE;
    QWidget* w = m_impl->widget;
    // Read before anything here resizes the widget, which would set the same attribute.
    bool sizeGiven = w->testAttribute(Qt::WA_Resized);
    m_pm.Init(m_hwnd);
    m_pm.AddPreMessageFilter(this);
    CDialogBuilder builder;
    CDuiString skin = GetSkinFolder() + GetSkinFile();
    CControlUI* root = builder.Create(skin, nullptr, this, &m_pm);
    if (!root) {
        TALQ_LOG(LogCat::Ui, "toolkit: cannot build skin " << DuiToUtf8(skin) << ": "
                                                          << DuiToUtf8(builder.GetLastError()));
        // An empty root stands in for a skin that failed to build, so the steps below still have a
        // tree to work on.
        root = new CControlUI;
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    SIZE init = m_pm.GetInitSize();
    if (!sizeGiven && init.cx > 0 && init.cy > 0) w->resize(init.cx, init.cy);
    SIZE mn = m_pm.GetMinInfo(), mx = m_pm.GetMaxInfo();
    if (mn.cx > 0 || mn.cy > 0) w->setMinimumSize(mn.cx, mn.cy);
    // A limit of 0 in the skin means none, so it is replaced by Qt's largest size; passing 0 on
    // would shrink the window to nothing.
    if (mx.cx > 0 || mx.cy > 0)
        w->setMaximumSize(mx.cx > 0 ? mx.cx : QWIDGETSIZE_MAX, mx.cy > 0 ? mx.cy : QWIDGETSIZE_MAX);
    const SIZE round = m_pm.GetRoundCorner();
    // Qt needs this before the native window exists. Create makes that window only after
    // WM_CREATE, by setting the transient parent or showing it.
    if (m_pm.IsBackgroundTransparent() || round.cx > 0 || round.cy > 0)
        w->setAttribute(Qt::WA_TranslucentBackground);
    // Qt holds back the resize event of a hidden widget until it is shown, so the mask is set here
    // directly.
    static_cast<dui::WindowWidget*>(w)->ApplyOutline();
    InitWindow();
    m_pm.ShowTitle();
    HWND h = m_hwnd;
    // Posted so that the init notice comes after Create has returned to its caller. The window may
    // be gone by then, hence the lookup by handle, and the flag keeps the notice from being sent
    // twice.
    PostTask([h] {
        WindowEntry* e = FindEntry(h);
        if (!e || !e->window || !e->manager) return;
        auto* wnd = static_cast<WindowImplBase*>(e->window);
        if (wnd->impl()->windowInitSent) return;
        wnd->impl()->windowInitSent = true;
        // A shown window is laid out by its first paint, which follows: laying it out measures
        // its texts, and the first text loads the fonts, which would hold the window back. A
        // hidden one has no paint coming and is laid out now.
        if (!wnd->impl()->widget || !wnd->impl()->widget->isVisible()) e->manager->UpdateLayout();
        e->manager->SendNotify(e->manager->GetRoot(), DUI_MSGTYPE_WINDOWINIT);
    });
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = TRUE;
    DestroyNow(this, m_impl, m_hwnd, static_cast<UINT>(wParam));
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = TRUE;
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // comparing. Commands not listed stay unhandled and go on to the paint manager.
    switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            Minimize();
            break;
        case SC_MAXIMIZE:
            if (m_impl->widget) m_impl->widget->showMaximized();
            break;
        case SC_RESTORE:
            Restore();
            break;
        case SC_CLOSE:
            ::PostMessage(m_hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            handled = FALSE;
            break;
    }
    return 0;
}
