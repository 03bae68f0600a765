#pragma once
// Drives windows the way a user would, for tests on the offscreen platform, and renders
// windows to PNG files.
#include <functional>
#include <vector>

#include "toolkit/UIWindow.h"

namespace uitest {

// Handles queued events and posted messages for about ms milliseconds (at least once).
void ProcessEvents(int ms = 0);
// Processes events until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 2000);

// Controls are found by name in the window's paint manager; each call returns false when
// the control is missing, hidden or disabled. Input goes through the window's real input
// path (the same messages a mouse produces), at the centre of the control.
bool Click(CPaintManagerUI& pm, LPCTSTR name);
bool DoubleClick(CPaintManagerUI& pm, LPCTSTR name);
bool RightClick(CPaintManagerUI& pm, LPCTSTR name);
bool Hover(CPaintManagerUI& pm, LPCTSTR name);
bool ClickAt(CPaintManagerUI& pm, POINT pt);
bool RightClickAt(CPaintManagerUI& pm, POINT pt);
bool MoveMouseTo(CPaintManagerUI& pm, POINT pt);
// The tooltip the window gives for where the mouse is now (empty when none).
CDuiString ShownToolTip(HWND hwnd);
// Focuses the edit and types text at its end.
bool TypeText(CPaintManagerUI& pm, LPCTSTR name, LPCTSTR text);
bool PressEnter(CPaintManagerUI& pm, LPCTSTR name);
// Presses a key on the window (WM_KEYDOWN/WM_KEYUP with the virtual key).
bool PressKey(CPaintManagerUI& pm, UINT vk);
// A key of the physical keyboard as the desktop delivers it to the window's focused widget:
// scanCode is the PC set-1 code (0xE000 + code for extended keys), turned into the native key
// code; autoRepeat marks a repeat of a held key. False for a dead window or an unknown code.
bool SendNativeKey(HWND hwnd, DWORD scanCode, bool press, bool autoRepeat = false);
// Drags the slider's thumb to the position of value, in steps (movevaluechanged on the way).
bool DragSlider(CPaintManagerUI& pm, LPCTSTR name, int value);
// Opens a combo and chooses its item index as a click on it would.
bool ChooseComboItem(CPaintManagerUI& pm, LPCTSTR name, int index);
// A left-button press (press true) or release at a client point of pm's window, sent to the
// open popup (a drop-down list) as Qt routes the mouse while one is open. False when none is.
bool MouseOnOpenPopup(CPaintManagerUI& pm, POINT pt, bool press);
// The open drop-down list of a combo as its user sees it: the items that show whole and those
// that show only in part (indexes, in order), the list's rows area and its scroll bar (empty
// when every row fits), both in client coordinates of pm's window. open is false when the
// list is closed.
struct DropListView {
    bool open = false;
    std::vector<int> wholeItems;
    std::vector<int> partItems;
    RECT rows{};
    RECT scrollBar{};
};
DropListView DropList(CPaintManagerUI& pm, LPCTSTR combo);
// Turns the mouse wheel over the open drop-down list of the combo by notches (positive: down
// the list, as a wheel turned towards the user). False when the list is closed.
bool WheelOnDropList(CPaintManagerUI& pm, LPCTSTR combo, int notches);

// Renders the window (laid out, all controls) to an image file (PNG by the suffix).
bool RenderToPng(HWND hwnd, LPCTSTR path);
// The colour (0xAARRGGBB) at a client point of the window as rendered now.
DWORD PixelAt(HWND hwnd, int x, int y);
// The colours (0xAARRGGBB) of every pixel in area (client coordinates) as rendered now, row by row.
std::vector<DWORD> PixelsIn(HWND hwnd, RECT area);
// The bounding box of the ink within area (client coordinates) as rendered now: the pixels
// that differ from the one at area's top-left corner. Empty when there is none.
RECT InkBounds(HWND hwnd, RECT area);
// How well the ink in area reads on its paper, as the window is rendered now: the luminance
// contrast ratio (1 to 21) between the colour most of area shows (the paper) and the colour
// in it that stands out most from that. 1 when area shows one colour.
double InkContrast(HWND hwnd, RECT area);
// The same for the row of item index in the open drop-down list of the combo; 0 when the
// list is closed or the row is not shown.
double DropListInkContrast(CPaintManagerUI& pm, LPCTSTR combo, int index);
// The direction of the window's open native edit: 1 right to left, 0 left to right, -1 when
// no edit is open.
int OpenEditDirection(HWND hwnd);

// One text that a window shows, as its control paints it (labels, buttons, options, check
// boxes, list rows and their columns, combos, edits, menu items; tooltips are not painted by
// the window). room is the rectangle the text may use (the control minus its text padding),
// visible the part of it that the containers around it leave on screen. need is the space the
// text takes in its font: one line, its advance width and line height; word-wrapped, the width
// and height it takes when wrapped at room's width (wider than room when a word cannot break).
struct ShownText {
    CDuiString window;   // the window's class name
    CDuiString control;  // the control's name, or "<nearest named ancestor>/<class>"
    CDuiString className;
    CDuiString text;
    RECT room{};
    RECT visible{};
    int font = -1;
    bool wrapped = false;
    bool elides = false;  // drawn with an ellipsis where it does not fit
    UINT align = 0;       // DT_CENTER, DT_RIGHT or 0 (left)
    SIZE need{};
    // The lines it takes: 1, or for a word-wrapped text the lines it is wrapped onto in room.
    int lines = 1;
    // The horizontal span the text takes where its alignment puts it in room.
    int NeedLeft() const;
    int NeedRight() const;
    // The needed span lies within the visible one, give or take slack pixels.
    bool WidthFits(int slack) const;
    // Fits when the text's span lies within visible (and, wrapped, its height within visible's
    // height), give or take slack pixels of rounding.
    bool Fits(int slack) const;
    // For a report: the size that lacks (width, or height for a wrapped text whose width fits)
    // and what the control gives.
    int Needed(int slack) const;
    int Has(int slack) const;
};
// Skips the window's running page slides to their end, so its controls are where they come to
// rest (a click in the middle of a slide lands where the page is passing by).
void FinishAnimations(CPaintManagerUI& pm);
// Every text the window paints when rendered now, in paint order, then those of its open
// drop-down lists; a page that is sliding in is measured where it comes to rest.
std::vector<ShownText> ShownTexts(HWND hwnd);

// What the window manager is told of a window: the window it belongs to (its transient
// parent: kept above that window; null when none), its type, whether it asks for a frame and
// for minimise and maximise buttons, its title, and where it stands on the screen.
struct WindowManagerView {
    enum class Type { Normal, Dialog, Utility, Popup, Tip, Other };
    HWND owner = nullptr;
    Type type = Type::Other;
    bool framed = false;
    bool minimise = false;
    bool maximise = false;
    CDuiString title;
    RECT frame{};
};
WindowManagerView WindowManagerSees(HWND hwnd);

// Paints the window (or only area, client coordinates) through its widget, as a screen
// update does.
bool PaintNow(HWND hwnd, const RECT* area = nullptr);
// Bounding box of what the window painted last through its widget (empty before any).
RECT LastPaintedArea(HWND hwnd);

// Baseline for start-up measurements: a plain Qt Widgets window holding `controls` widgets
// (labels, buttons, check boxes and line edits in rows), created, shown, painted once and
// destroyed. With controls == 0, an empty window.
void BareQtWindowStart(int controls);

}  // namespace uitest
