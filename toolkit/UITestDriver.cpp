// The test driver: real input events on the window's widget, and rendering to images.
#include <cmath>
#include <map>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QThread>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QApplication>

#include "platform/KeyboardLayout.h"
#include "toolkit/UITestDriver.h"
#include "toolkit/LayoutEffect.h"
#include "toolkit/UIPrivate.h"
#include "toolkit/UIWindowImpl.h"

using namespace dui;

namespace uitest {

// Makes at least one pass, so 0 means handling what is pending now. A positive value keeps the
// loop going for that many milliseconds, which lets timers and animations run.
void ProcessEvents(int ms) {
    EnsureApplication();
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Objects given to deleteLater may otherwise wait for an outer event loop, which a test
        // does not have. Asking for this event type destroys them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ms > 0) QThread::msleep(1);
    } while (t.elapsed() < ms);
}

// Tests the condition before waiting, so one that already holds returns at once. The condition
// runs once per round and should therefore be cheap and free of side effects.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // One last test after the timeout, since the previous round of events may just have made
        // the condition true.
        if (t.elapsed() > timeoutMs) return pred();
        ProcessEvents(0);
        QThread::msleep(1);
    }
    return true;
}

namespace {
QWidget* Widget(CPaintManagerUI& pm) {
    return WidgetOf(pm.GetPaintWindow());
}

// Finds a control a user could act on: hidden or disabled ones give null, which makes the calling
// action return false. The layout is updated first, because positions may be stale after a change.
CControlUI* Target(CPaintManagerUI& pm, LPCTSTR name) {
    pm.UpdateLayout();
    CControlUI* c = pm.FindControl(name);
    if (!c || !c->IsVisible() || !c->IsEnabled()) return nullptr;
    return c;
}

QPoint Centre(CControlUI* c) {
    const RECT& r = c->GetPos();
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The button is the one that changed and buttons are those held after the event: a press has both,
// a release has the button but an empty set, and a move names no button. sendEvent delivers at
// once, so the handler has run on return.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

bool ClickAtWidget(QWidget* w, QPoint p, Qt::MouseButton b) {
    // A real pointer arrives before it presses, so the move lets the window update its hover state
    // first.
    Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonPress, p, b, b);
    Mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    ProcessEvents(0);
    return true;
}

// Sends a press and a release without modifiers. A line edit inserts the text of the press, while
// the key code drives keys such as Return.
void Key(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

QLineEdit* HostLine(QWidget* w) {
    for (QLineEdit* l : w->findChildren<QLineEdit*>())
        if (l->isVisibleTo(w)) return l;
    return nullptr;
}
}  // namespace

bool Click(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = Target(pm, name);
    QWidget* w = Widget(pm);
    if (!c || !w) return false;
    return ClickAtWidget(w, Centre(c), Qt::LeftButton);
}

// Takes client coordinates and does not ask which control lies there, so it can also hit empty
// space or a disabled control. True means that the events were sent.
bool ClickAt(CPaintManagerUI& pm, POINT pt) {
    QWidget* w = Widget(pm);
    if (!w) return false;
    pm.UpdateLayout();
    return ClickAtWidget(w, QPoint(pt.x, pt.y), Qt::LeftButton);
}

bool RightClick(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = Target(pm, name);
    QWidget* w = Widget(pm);
    if (!c || !w) return false;
    return ClickAtWidget(w, Centre(c), Qt::RightButton);
}

bool RightClickAt(CPaintManagerUI& pm, POINT pt) {
    QWidget* w = Widget(pm);
    if (!w) return false;
    pm.UpdateLayout();
    return ClickAtWidget(w, QPoint(pt.x, pt.y), Qt::RightButton);
}

bool DoubleClick(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = Target(pm, name);
    QWidget* w = Widget(pm);
    if (!c || !w) return false;
    QPoint p = Centre(c);
    // Qt reports the second press of a double click as its own event type, so the order is press,
    // release, double click, release. A handler that counts ordinary presses sees one.
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    ProcessEvents(0);
    return true;
}

bool MoveMouseTo(CPaintManagerUI& pm, POINT pt) {
    QWidget* w = Widget(pm);
    if (!w) return false;
    pm.UpdateLayout();
    Mouse(w, QEvent::MouseMove, QPoint(pt.x, pt.y), Qt::NoButton, Qt::NoButton);
    ProcessEvents(0);
    return true;
}

// Reads the text set on the widget. No tooltip window has to be open for it.
CDuiString ShownToolTip(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    return w ? FromQ(w->toolTip()) : CDuiString();
}

bool Hover(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = Target(pm, name);
    if (!c) return false;
    QPoint p = Centre(c);
    return MoveMouseTo(pm, POINT{p.x(), p.y()});
}

// Works on edit controls only. Typing goes to the native line edit hosted in the window, which the
// click opens when the control does not have the focus yet.
bool TypeText(CPaintManagerUI& pm, LPCTSTR name, LPCTSTR text) {
    CControlUI* c = Target(pm, name);
    QWidget* w = Widget(pm);
    if (!c || !w || !c->GetInterface(L"Edit")) return false;
    if (pm.GetFocus() != c) Click(pm, name);
    QLineEdit* line = HostLine(w);
    if (!line) return false;
    // Moving the cursor to the end also drops a selection, so the text is appended and does not
    // replace what is there.
    line->setCursorPosition(line->text().size());
    // One press and release per character, with the text carrying the character and no key code. A
    // null text types nothing and still returns true.
    for (const wchar_t* p = text; p && *p; ++p) Key(line, 0, QString::fromWCharArray(p, 1));
    ProcessEvents(0);
    return true;
}

// An edit gets Return in its native line. Another control gets the toolkit's focus, and the key
// goes to the window widget for the toolkit to pass on.
bool PressEnter(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = Target(pm, name);
    QWidget* w = Widget(pm);
    if (!c || !w) return false;
    if (c->GetInterface(L"Edit")) {
        if (pm.GetFocus() != c) Click(pm, name);
        QLineEdit* line = HostLine(w);
        if (!line) return false;
        Key(line, Qt::Key_Return, "\r");
    } else {
        c->SetFocus();
        Key(w, Qt::Key_Return, "\r");
    }
    ProcessEvents(0);
    return true;
}

// Imitates a hardware key, so that code reading the native scan code can be tested. Press and
// release are separate calls, which allows held keys and auto-repeat. A scan code without an evdev
// equivalent returns false.
bool SendNativeKey(HWND hwnd, DWORD scanCode, bool press, bool autoRepeat) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return false;
    const std::uint32_t evdev = ScanCodeToEvdev(scanCode);
    if (!evdev) return false;
    // The key goes where the keyboard would send it: the focused widget inside the window.
    QWidget* target = w;
    if (QWidget* f = QApplication::focusWidget(); f && (f == w || w->isAncestorOf(f))) target = f;
    // An inactive window (the offscreen platform) still knows which of its widgets has focus.
    else if (QWidget* inner = w->focusWidget(); inner && inner->isVisible() && w->isAncestorOf(inner))
        target = inner;
    // Four keys get a Qt key code as well. The rest arrive as unknown and without text, so a
    // receiver must go by the native code.
    int key = Qt::Key_unknown;
    switch (scanCode) {
        case 0x0F:
            key = Qt::Key_Tab;
            break;
        case 0x1C:
            key = Qt::Key_Return;
            break;
        case 0x39:
            key = Qt::Key_Space;
            break;
        case 0x01:
            key = Qt::Key_Escape;
            break;
        default:
            break;
    }
    // XKB keycodes are the evdev codes plus 8: Enter is evdev 28 and is sent as 36.
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, evdev + 8, 0,
                0, QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &e);
    ProcessEvents(0);
    return true;
}

// Sends to the window widget itself, even when an edit is open, unlike SendNativeKey, which looks
// for the focused widget.
bool PressKey(CPaintManagerUI& pm, UINT vk) {
    QWidget* w = Widget(pm);
    if (!w) return false;
    int key = 0;
    // Letters and digits are contiguous in both numberings, so the offset carries over: 'C' is 2
    // past 'A' and becomes Key_A + 2.
    if (vk >= 'A' && vk <= 'Z')
        key = Qt::Key_A + static_cast<int>(vk - 'A');
    else if (vk >= '0' && vk <= '9')
        key = Qt::Key_0 + static_cast<int>(vk - '0');
    else if (vk == VK_RETURN)
        key = Qt::Key_Return;
    else if (vk == VK_ESCAPE)
        key = Qt::Key_Escape;
    else if (vk == VK_SPACE)
        key = Qt::Key_Space;
    else if (vk == VK_UP)
        key = Qt::Key_Up;
    else if (vk == VK_DOWN)
        key = Qt::Key_Down;
    else if (vk == VK_TAB)
        key = Qt::Key_Tab;
    // A key without a mapping sends nothing.
    if (!key) return false;
    Key(w, key, QString());
    ProcessEvents(0);
    return true;
}

// Drags from the middle of the thumb to a point that stands for the value, found by asking the
// slider itself. True means that the events were sent, so a test should still read the slider's
// value.
bool DragSlider(CPaintManagerUI& pm, LPCTSTR name, int value) {
    CControlUI* c = Target(pm, name);
    QWidget* w = Widget(pm);
    auto* s = static_cast<CSliderUI*>(c ? c->GetInterface(L"Slider") : nullptr);
    if (!s || !w) return false;
    RECT t = s->GetThumbRect();
    QPoint from((t.left + t.right) / 2, (t.top + t.bottom) / 2);
    const RECT& r = s->GetPos();
    QPoint to = from;
    // Find a point on the track that gives the value.
    if (s->IsHorizontal()) {
        // Takes the first matching pixel from the left. Several neighbouring pixels can stand for
        // the same value.
        for (int x = r.left; x < r.right; ++x)
            if (s->ValueAtPoint(POINT{x, from.y()}) == value) {
                to.setX(x);
                break;
            }
    } else {
        // A vertical track is searched from its bottom edge upwards, starting at bottom - 1
        // because the bottom coordinate is exclusive.
        for (int y = r.bottom - 1; y >= r.top; --y)
            if (s->ValueAtPoint(POINT{from.x(), y}) == value) {
                to.setY(y);
                break;
            }
    }
    Mouse(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        // Multiplying before dividing makes the fifth step land exactly on the target. A drag from
        // 10 to 60 passes 20, 30, 40, 50 and 60.
        QPoint p = from + (to - from) * i / 5;
        Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ProcessEvents(0);
    return true;
}

// Sends to the active popup even when the point lies outside it, as Qt does while a popup holds
// the mouse. That makes outside clicks testable. If the press closes the popup, the matching
// release finds none and returns false.
bool MouseOnOpenPopup(CPaintManagerUI& pm, POINT pt, bool press) {
    QWidget* w = Widget(pm);
    QWidget* popup = QApplication::activePopupWidget();
    if (!w || !popup) return false;
    // The point is given in the window's coordinates and goes through screen coordinates into the
    // popup's.
    const QPoint at = popup->mapFromGlobal(w->mapToGlobal(QPoint(pt.x, pt.y)));
    Mouse(popup, press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, Qt::LeftButton,
          press ? Qt::LeftButton : Qt::NoButton);
    ProcessEvents(0);
    return true;
}

namespace {
// Unlike Target, this neither updates the layout nor refuses hidden or disabled combos.
CComboUI* ComboOf(CPaintManagerUI& pm, LPCTSTR name) {
    CControlUI* c = pm.FindControl(name);
    return static_cast<CComboUI*>(c ? c->GetInterface(L"Combo") : nullptr);
}
// A rectangle of the drop-down widget in client coordinates of pm's window.
RECT ToWindow(CPaintManagerUI& pm, QWidget* drop, RECT r) {
    QWidget* w = Widget(pm);
    // An empty rectangle, such as that of an absent scroll bar, becomes all zeros instead of being
    // shifted. Others move by the list's origin: with the origin at (20, 50), the area 0,0,100,80
    // becomes 20,50,120,130.
    if (!w || IsRectEmpty(r)) return RECT{};
    const QPoint at = w->mapFromGlobal(drop->mapToGlobal(QPoint(0, 0)));
    return RECT{r.left + at.x(), r.top + at.y(), r.right + at.x(), r.bottom + at.y()};
}
}  // namespace

DropListView DropList(CPaintManagerUI& pm, LPCTSTR name) {
    DropListView view;
    CComboUI* combo = ComboOf(pm, name);
    QWidget* drop = combo ? DropListWidget(*combo) : nullptr;
    // No widget means that the list is closed or the combo was not found, and the view is returned
    // untouched.
    if (!drop) return view;
    view.open = true;
    const RECT rows = DropListRowArea(*combo);
    for (int i = 0; i < combo->GetCount(); ++i) {
        CControlUI* item = combo->GetItemAt(i);
        if (!item->IsVisible()) continue;
        const RECT r = item->GetPos();
        RECT shown;
        // Rows scrolled fully out of the row area have no intersection and are listed nowhere.
        if (!IntersectRect(&shown, &r, &rows)) continue;
        // A row counts as whole when clipping leaves it unchanged. In a row area from 0 to 80, a
        // row from 72 to 96 is cut to 72 to 80 and counts as partial. The comparison uses the
        // list's own coordinates, and the shift to the window's comes last.
        const bool whole = shown.left == r.left && shown.top == r.top && shown.right == r.right &&
                           shown.bottom == r.bottom;
        (whole ? view.wholeItems : view.partItems).push_back(i);
    }
    view.rows = ToWindow(pm, drop, rows);
    view.scrollBar = ToWindow(pm, drop, DropListScrollBar(*combo));
    return view;
}

bool WheelOnDropList(CPaintManagerUI& pm, LPCTSTR name, int notches) {
    CComboUI* combo = ComboOf(pm, name);
    QWidget* drop = combo ? DropListWidget(*combo) : nullptr;
    if (!drop) return false;
    const QPointF at(drop->width() / 2.0, drop->height() / 2.0);
    // One wheel notch is 120 units and a negative angle turns towards the user, so 2 notches send
    // -240 and scroll down, and negative notches scroll up.
    QWheelEvent e(at, drop->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(drop, &e);
    ProcessEvents(0);
    return true;
}

bool ChooseComboItem(CPaintManagerUI& pm, LPCTSTR name, int index) {
    CControlUI* c = Target(pm, name);
    auto* combo = static_cast<CComboUI*>(c ? c->GetInterface(L"Combo") : nullptr);
    if (!combo || index < 0 || index >= combo->GetCount()) return false;
    // Clicked only while closed, because a click on an open combo may close it again.
    if (!combo->IsDroppedDown()) Click(pm, name);
    if (!combo->IsDroppedDown()) return false;
    // The item is chosen by a direct call and not by the mouse, so an index scrolled out of view
    // works too.
    combo->OnItemClick(combo->GetItemAt(index), false);
    ProcessEvents(0);
    return true;
}

namespace {
// Draws the window into an image without needing it on screen. A missing window, widget or manager
// gives a null image, which callers test with isNull or by clipping against its empty rectangle.
QImage Render(HWND hwnd) {
    WindowEntry* e = FindEntry(hwnd);
    if (!e || !e->widget || !e->manager) return {};
    QWidget* w = e->widget;
    CPaintManagerUI* pm = e->manager;
    pm->UpdateLayout();
    // A window with no size yet still gets one pixel, as a painter cannot work on an empty image.
    QImage img(std::max(1, w->width()), std::max(1, w->height()),
               QImage::Format_ARGB32_Premultiplied);
    const QRegion outline = WindowOutline(pm, img.size());
    // Starts transparent if the window is see-through or has an outline, so the corners outside a
    // rounded window keep no colour. Other windows start on white.
    img.fill(pm->IsBackgroundTransparent() || !outline.isEmpty() ? Qt::transparent : Qt::white);
    QPainter p(&img);
    // As on the screen, nothing shows outside a rounded window's outline.
    if (!outline.isEmpty()) p.setClipRegion(outline);
    HDC__ dc{&p, pm};
    pm->PaintTo(&dc, RECT{0, 0, img.width(), img.height()});
    // Hosted native widgets (an open edit) are drawn over the controls.
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        // As on the screen, a hosted widget's background shows only where it paints one.
        if (child->isVisible())
            child->render(&p, child->pos(), QRegion(), QWidget::DrawChildren);
    p.end();
    return img;
}
}  // namespace

namespace {
// Makes a readable label for test reports: the control's own name, else the nearest named ancestor
// with the class added, else the class alone. A nameless control of class X inside "toolbar"
// becomes "toolbar/X".
CDuiString ControlLabel(const CControlUI* c) {
    if (!c) return L"?";
    if (!c->GetName().IsEmpty()) return c->GetName();
    for (const CControlUI* p = c->GetParent(); p; p = p->GetParent())
        if (!p->GetName().IsEmpty()) return p->GetName() + L"/" + c->GetClass();
    return c->GetClass();
}

// Records one painted text together with the space it would need, so tests can find clipped text.
// room is the rectangle it was laid out in and visible the part that shows.
ShownText Measure(CPaintManagerUI* pm, const CDuiString& window, const PaintedText& t) {
    ShownText s;
    s.window = window;
    s.control = ControlLabel(t.control);
    s.className = t.control ? t.control->GetClass() : L"";
    s.text = t.text;
    s.room = t.rect;
    s.visible = t.visible;
    s.font = t.font;
    s.wrapped = (t.style & DT_WORDBREAK) != 0;
    s.elides = (t.style & DT_END_ELLIPSIS) != 0;
    s.align = t.style & (DT_CENTER | DT_RIGHT);
    if (s.wrapped) {
        // Wrapped text is measured at the width it was given, so its need grows in height. Other
        // text is measured on one line and grows in width.
        s.need = MeasureText(pm, t.text, t.font, DT_WORDBREAK, std::max(1, int(t.rect.right - t.rect.left)));
        const SIZE line = MeasureText(pm, t.text, t.font, DT_SINGLELINE, 0);
        // Adding half a line rounds to the nearest count: a height of 50 with lines of 16 gives
        // (50 + 8) / 16 = 3.
        if (line.cy > 0) s.lines = std::max(1, (s.need.cy + line.cy / 2) / line.cy);
    } else
        s.need = MeasureText(pm, t.text, t.font, DT_SINGLELINE, 0);
    return s;
}
}  // namespace

// Text wider than its room spills according to its alignment. In a room from 100 to 200, a need of
// 120 starts at 90 when centred, at 80 when right aligned and at 100 otherwise.
int ShownText::NeedLeft() const {
    const int width = room.right - room.left;
    if (align & DT_CENTER) return room.left + (width - need.cx) / 2;
    if (align & DT_RIGHT) return room.right - need.cx;
    return room.left;
}

int ShownText::NeedRight() const {
    return NeedLeft() + need.cx;
}

bool ShownText::WidthFits(int slack) const {
    // Compared with the visible part, not the room, so text cut off by a parent fails too. The
    // slack allows that many pixels of overrun on either side.
    return NeedLeft() >= visible.left - slack && NeedRight() <= visible.right + slack;
}

bool ShownText::Fits(int slack) const {
    // Height is tested for wrapped text only.
    return WidthFits(slack) && (!wrapped || need.cy <= visible.bottom - visible.top + slack);
}

int ShownText::Needed(int slack) const {
    // Reports the dimension in question: the height for wrapped text whose width fits, else the
    // width. Has uses the same condition, so the two figures can be compared.
    return wrapped && WidthFits(slack) ? need.cy : need.cx;
}

int ShownText::Has(int slack) const {
    return wrapped && WidthFits(slack) ? visible.bottom - visible.top : visible.right - visible.left;
}

namespace {
// Visits a control before its children, so a visitor may change the children and the walk then
// sees the result.
void ForEachControl(CControlUI* c, const std::function<void(CControlUI&)>& visit) {
    if (!c) return;
    visit(*c);
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container")))
        for (int i = 0; i < box->GetCount(); ++i) ForEachControl(box->GetItemAt(i), visit);
}

// Open drop-down lists are windows of their own; their items paint there.
void PaintDropLists(CControlUI* root) {
    // grab paints the list at once and its image is thrown away. The painting is what matters,
    // since it reports the item texts to the observer.
    ForEachControl(root, [](CControlUI& c) {
        if (auto* combo = static_cast<CComboUI*>(c.GetInterface(L"Combo")))
            if (QWidget* drop = DropListWidget(*combo)) drop->grab();
    });
}
}  // namespace

// Brings running animations to their end, so that texts and pixels are taken from the settled
// state. The layout follows because stopping can leave controls to be placed.
void FinishAnimations(CPaintManagerUI& pm) {
    ForEachControl(pm.GetRoot(), [](CControlUI& c) {
        if (auto* tab = static_cast<CAnimationTabLayoutUI*>(c.GetInterface(L"AnimationTabLayout")))
            tab->StopAnimation();
        if (auto* layout = static_cast<CAnimationLayoutUI*>(c.GetInterface(L"AnimationLayout")))
            layout->StopEffect();
    });
    pm.UpdateLayout();
}

std::vector<ShownText> ShownTexts(HWND hwnd) {
    std::vector<ShownText> out;
    WindowEntry* e = FindEntry(hwnd);
    if (!e || !e->manager) return out;
    CPaintManagerUI* pm = e->manager;
    FinishAnimations(*pm);
    const CDuiString window = e->className;
    // The observer refers to local variables of this function, so the previous one has to be put
    // back before returning. It is set after the animations are finished, which keeps their
    // painting out of the list.
    PaintedTextObserver previous = SetPaintedTextObserver(
        [&](const PaintedText& t) { out.push_back(Measure(pm, window, t)); });
    Render(hwnd);
    PaintDropLists(pm->GetRoot());
    SetPaintedTextObserver(std::move(previous));
    return out;
}

WindowManagerView WindowManagerSees(HWND hwnd) {
    WindowManagerView v;
    QWidget* w = WidgetOf(hwnd);
    if (!w) return v;
    // The native window exists only once the widget has been created on the platform. Its flags
    // are preferred, with the widget's own as the fallback.
    const QWindow* native = w->windowHandle();
    const Qt::WindowFlags flags = native ? native->flags() : w->windowFlags();
    using Type = WindowManagerView::Type;
    static const std::pair<Qt::WindowType, Type> kTypes[] = {
        {Qt::Window, Type::Normal}, {Qt::Dialog, Type::Dialog}, {Qt::Tool, Type::Utility},
        {Qt::Popup, Type::Popup},   {Qt::ToolTip, Type::Tip}};
    for (const auto& [qt, type] : kTypes)
        if ((flags & Qt::WindowType_Mask) == qt) v.type = type;
    v.framed = !(flags & Qt::FramelessWindowHint);
    v.minimise = (flags & Qt::WindowMinimizeButtonHint) != 0;
    v.maximise = (flags & Qt::WindowMaximizeButtonHint) != 0;
    // The transient parent is a native window, so the toolkit's windows are searched for the one
    // that owns it.
    if (const QWindow* parent = native ? native->transientParent() : nullptr)
        for (HWND h : AllWindows())
            if (QWidget* o = WidgetOf(h); o && o->windowHandle() == parent) v.owner = h;
    v.title = FromQ(w->windowTitle());
    v.frame = FromQRect(w->frameGeometry());
    return v;
}

bool RenderToPng(HWND hwnd, LPCTSTR path) {
    QImage img = Render(hwnd);
    if (img.isNull() || !path) return false;
    // Qt picks the image format from the file extension, so the path should end in .png.
    return img.save(ToQ(path));
}

// Renders the whole window on each call. For many pixels PixelsIn is cheaper, as it renders once.
// A point outside the image gives 0.
DWORD PixelAt(HWND hwnd, int x, int y) {
    QImage img = Render(hwnd);
    if (img.isNull() || x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
    return FromColor(img.pixelColor(x, y));
}

std::vector<DWORD> PixelsIn(HWND hwnd, RECT area) {
    QImage img = Render(hwnd);
    // The area is clipped to the image, so the result can hold fewer pixels than asked for. They
    // come row by row from the top left.
    const QRect a = ToQRect(area).intersected(img.rect());
    std::vector<DWORD> out;
    for (int y = a.top(); y <= a.bottom() && !a.isEmpty(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) out.push_back(FromColor(img.pixelColor(x, y)));
    return out;
}

RECT InkBounds(HWND hwnd, RECT area) {
    QImage img = Render(hwnd);
    QRect a = ToQRect(area).intersected(img.rect());
    if (a.isEmpty()) return RECT{};
    // The top left pixel defines the background, so the area must start on an empty spot. Any
    // other colour counts as ink, including a gradient or a border.
    const QRgb paper = img.pixel(a.topLeft());
    QRect ink;
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (img.pixel(x, y) != paper) ink |= QRect(x, y, 1, 1);
    return ink.isEmpty() ? RECT{} : FromQRect(ink);
}

namespace {
// Decodes the sRGB channels to linear light before weighting them. The weights add up to 1, so
// black gives 0 and white 1.
double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double ContrastIn(const QImage& img, QRect a) {
    a = a.intersected(img.rect());
    if (a.isEmpty()) return 0;
    std::map<QRgb, int> counts;
    // The alpha is forced to opaque so that equal colours with different alpha are counted as one.
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) ++counts[img.pixel(x, y) | 0xFF000000u];
    QRgb paper = counts.begin()->first;
    // The most frequent colour is taken as the background, which holds as long as the text covers
    // less than its surroundings. In a tie the lower colour value stays.
    for (const auto& [c, n] : counts)
        if (n > counts[paper]) paper = c;
    const double lp = Luminance(paper);
    double best = 1;
    for (const auto& entry : counts) {
        const double li = Luminance(entry.first);
        // Keeps the strongest contrast found, so the blended pixels at glyph edges do not lower
        // the result. Black on white gives 1.05 / 0.05 = 21, a single colour gives 1, and an empty
        // area has returned 0 earlier.
        best = std::max(best, (std::max(lp, li) + 0.05) / (std::min(lp, li) + 0.05));
    }
    return best;
}
}  // namespace

double InkContrast(HWND hwnd, RECT area) {
    return ContrastIn(Render(hwnd), ToQRect(area));
}

double DropListInkContrast(CPaintManagerUI& pm, LPCTSTR name, int index) {
    CComboUI* combo = ComboOf(pm, name);
    QWidget* drop = combo ? DropListWidget(*combo) : nullptr;
    CControlUI* item = combo && index >= 0 && index < combo->GetCount() ? combo->GetItemAt(index)
                                                                       : nullptr;
    if (!drop || !item || !item->IsVisible()) return 0;
    const QImage img = drop->grab().toImage();
    // The row is clipped to the row area so that the border and neighbouring parts do not count. A
    // row scrolled out of view leaves an empty rectangle and gives 0.
    return ContrastIn(img, ToQRect(item->GetPos()).intersected(ToQRect(DropListRowArea(*combo))));
}

// Returns 1 for right to left, 0 for left to right and -1 when no edit is open.
int OpenEditDirection(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    QLineEdit* line = w ? HostLine(w) : nullptr;
    if (!line) return -1;
    return line->layoutDirection() == Qt::RightToLeft ? 1 : 0;
}

RECT LastPaintedArea(HWND hwnd) {
    // The last painted area is recorded by WindowWidget, so any other widget, or none, gives an
    // empty rectangle.
    auto* w = dynamic_cast<WindowWidget*>(WidgetOf(hwnd));
    return w ? FromQRect(w->lastPaint) : RECT{};
}

bool PaintNow(HWND hwnd, const RECT* area) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return false;
    // grab paints synchronously, so the paint handlers have run on return. A null area means the
    // whole widget.
    QPixmap p = area ? w->grab(ToQRect(*area)) : w->grab();
    return !p.isNull();
}

// Builds, shows and paints a plain Qt window and destroys it again, without the toolkit's own
// controls. It gives a start-up to compare with.
void BareQtWindowStart(int controls) {
    EnsureApplication();
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->resize(990, 690);
    if (controls > 0) {
        auto* rows = new QVBoxLayout(window);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        const int perRow = 19;
        int made = 1;  // the window itself
        // The count includes the window and each row layout. 21 controls make the window, one row
        // and its 19 widgets, while 22 add a second row that stays empty.
        while (made < controls) {
            auto* row = new QHBoxLayout;
            rows->addLayout(row);
            ++made;
            for (int i = 0; i < perRow && made < controls; ++i, ++made) {
                // The kinds alternate by position, so a full row of 19 has five buttons, five
                // labels, five check boxes and four line edits.
                switch (i % 4) {
                    case 0:
                        row->addWidget(new QPushButton(QString("B%1").arg(made)));
                        break;
                    case 1:
                        row->addWidget(new QLabel(QString("L%1").arg(made)));
                        break;
                    case 2:
                        row->addWidget(new QCheckBox(QString("C%1").arg(made)));
                        break;
                    default:
                        row->addWidget(new QLineEdit(QString("E%1").arg(made)));
                        break;
                }
            }
        }
    }
    window->show();
    // Forces layout and painting to finish before the window is deleted, without waiting for the
    // event loop.
    QPixmap p = window->grab();
    (void)p;
    delete window;
}

}  // namespace uitest
