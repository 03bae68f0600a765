#pragma once
// Qt side of the toolkit: only toolkit sources include this.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/UIlib.h"

struct HDC__ {
    QPainter* painter = nullptr;
    CPaintManagerUI* manager = nullptr;
};

namespace dui {

inline QString ToQ(const CDuiString& s) {
    return QString::fromStdWString(s.str());
}
inline QString ToQ(LPCTSTR s) {
    return s ? QString::fromWCharArray(s) : QString();
}
inline CDuiString FromQ(const QString& s) {
    return CDuiString(s.toStdWString());
}
inline QColor ToColor(DWORD argb) {
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}
inline DWORD FromColor(const QColor& c) {
    return (DWORD(c.alpha()) << 24) | (DWORD(c.red()) << 16) | (DWORD(c.green()) << 8) |
           DWORD(c.blue());
}
// An icon from an image file, drawn from the decoded picture: no icon-engine plugin is looked
// for (a file name given to QIcon would load the vector-image one, library and all).
QIcon IconFromFile(const CDuiString& path);

inline QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline RECT FromQRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
inline bool EqNoCase(LPCTSTR a, LPCTSTR b) {
    return CDuiString(a).CompareNoCase(b) == 0;
}
inline bool IsTrue(LPCTSTR v) {
    return EqNoCase(v, L"true");
}

// Hover look of controls that light up under the mouse: an enter sets the hot state, a
// leave clears it; both repaint.
inline void TrackHot(CControlUI* self, UINT& state, const TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER)
        state |= UISTATE_HOT;
    else
        state &= ~UISTATE_HOT;
    self->Invalidate();
}

// Makes the application object (and the message pump) when there is none. UI thread.
void EnsureApplication();
// Sends Qt's messages into the program's log (QtMessages.cpp); done by EnsureApplication.
void RouteQtMessagesToLog();
bool IsUiThread();

// Window registry: HWND values are ids, never dereferenced.
struct WindowEntry {
    CWindowWnd* window = nullptr;
    QWidget* widget = nullptr;
    CPaintManagerUI* manager = nullptr;
    CDuiString className;
};
HWND RegisterWindow(CWindowWnd* window, QWidget* widget);
void UnregisterWindow(HWND hwnd);
void SetWindowManager(HWND hwnd, CPaintManagerUI* pm);
// UI thread only.
WindowEntry* FindEntry(HWND hwnd);
QWidget* WidgetOf(HWND hwnd);
std::vector<HWND> AllWindows();
// The window given as parent when hwnd was created (its owner); null when none.
HWND OwnerOf(HWND hwnd);

// Delivers a message on the UI thread to the window's HandleMessage; 0 for a dead handle.
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts a message whose wParam points to text owned by the queued message.
void PostTextMessage(HWND hwnd, UINT msg, const CDuiString& text, LPARAM lParam);
// Runs fn on the UI thread after the current event.
void PostTask(std::function<void()> fn);
void KillAllTimers(HWND hwnd);

// The outline of a window whose skin rounds its corners ("roundcorner", the same radii as a
// control's "borderround"), for a window of that size: the pixels whose centre lies inside the
// rounded rectangle. Empty for a square window. What lies outside it is not part of the window:
// transparent, and cut away by the window's mask.
QRegion WindowOutline(CPaintManagerUI* pm, QSize size);

// Rendering helpers.
QFont FontFor(CPaintManagerUI* pm, int id);
// After fonts were added to or removed from the process.
void ClearFontCache();
void FillColor(HDC hdc, const RECT& rc, DWORD color);
void FillGradient(HDC hdc, const RECT& rc, DWORD c1, DWORD c2, bool vertical = true);
void DrawBorder(HDC hdc, const RECT& rc, int size, DWORD color, SIZE round);
void DrawText(HDC hdc, CPaintManagerUI* pm, RECT rc, const CDuiString& text, DWORD color, int font,
              UINT style);
SIZE MeasureText(CPaintManagerUI* pm, const CDuiString& text, int font, UINT style, int maxWidth);

// A text as DrawText is asked to paint it: the control painting (null outside a control's
// paint), the rectangle given, the part of it the painter's clip leaves, font and style.
struct PaintedText {
    const CControlUI* control = nullptr;
    CDuiString text;
    RECT rect{};
    RECT visible{};
    int font = -1;
    UINT style = 0;
};
// While set, DrawText reports every non-empty text to the observer (UI thread; for tests that
// check that texts fit their controls). Returns the previous observer.
using PaintedTextObserver = std::function<void(const PaintedText&)>;
PaintedTextObserver SetPaintedTextObserver(PaintedTextObserver observer);
// The open drop-down list of a combo as a widget (null when closed).
QWidget* DropListWidget(const CComboUI& combo);
// The open list's rows area and scroll bar (empty when the rows all fit), in the list
// widget's coordinates; both empty when the list is closed.
RECT DropListRowArea(const CComboUI& combo);
RECT DropListScrollBar(const CComboUI& combo);
// Names the control whose texts are painted while it lives.
class PaintingControl {
public:
    explicit PaintingControl(const CControlUI* control);
    ~PaintingControl();
    PaintingControl(const PaintingControl&) = delete;
    PaintingControl& operator=(const PaintingControl&) = delete;

private:
    const CControlUI* m_previous;
};
// Draws an image descriptor into rcItem (dest relative to rcItem). False when not loadable.
// mirrorDest: a "dest" part of desc is mirrored within rcItem's width (a control's own images
// while the toolkit runs right to left). flip: the whole picture is drawn as its mirror image
// within rcItem (a control that mirrors itself).
bool DrawImageDesc(HDC hdc, const RECT& rcItem, const RECT& rcPaint, const CDuiString& desc,
                   bool mirrorDest = false, bool flip = false);
// An image file read as it is (a PNG file by Qt's own reader, other kinds as Qt finds them).
QImage ReadImageFile(const QString& file);
// Loads an image file (resource path, then instance path); null image when missing.
QImage LoadImageFile(const CDuiString& file, DWORD mask = 0);
// The part of the image inside source (cut to the picture); only such parts are kept for
// images drawn through a source rectangle.
QImage LoadImagePart(const CDuiString& file, DWORD mask, const RECT& source);
CDuiString ResolveResource(const CDuiString& file);
void ClearImageCache();

}  // namespace dui
