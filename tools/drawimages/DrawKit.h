#pragma once
// The drawing kit shared by every window's and page's images: the two themes, image files,
// pens, icons drawn into a box, the program's logo and small control sheets.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <functional>

namespace draw {

struct Theme {
    QString name;
    QColor bg, surface, surface2, raised, border, text, muted, accent, accent2, danger, ok, warn;
    bool dark;
};

extern const Theme kDark;
extern const Theme kLight;

// The res folder written into, and how many files were written.
extern QString gOut;
extern int gWritten;

QImage NewImage(int w, int h);
// Writes img to gOut + "/" + rel; ends the program when it cannot.
void Save(const QImage& img, const QString& rel);
QColor Alpha(QColor c, int a);
// Paints on img with antialiasing.
void Paint(QImage& img, const std::function<void(QPainter&)>& fn);
// A round-capped pen.
QPen Line(const QColor& c, double w);

// A sheet of count state cells of w x h side by side, as the skins' state images lay them
// out; fn draws state i into its cell (inset half a pixel) and the sheet is saved as rel.
using CellFn = std::function<void(QPainter&, const QRectF& cell, int state)>;
void StateSheet(const QString& rel, int w, int h, int count, const CellFn& fn);

// A mouse seen from above, symmetric about cx: the nose at top, widest at mid, the palm at
// bottom; the control points set how round the nose and the palm are.
struct MouseOutline {
    double cx, top, mid, bottom, halfWidth, upperCtl, lowerCtl, noseDx, tailDx;
};
QPainterPath MouseShell(const MouseOutline& o);
// Fills a shell with a top-to-bottom gradient and outlines it; first, when shadows > 0, that
// many faint copies below it, the first start lower and each next one step lower.
void PaintShell(QPainter& p, const QPainterPath& shell, const QColor& top, const QColor& bottom,
                const QPen& edge, int shadows = 0, double start = 0, double step = 0,
                int shadowAlpha = 0);

// ---- icons, each drawn into a square box (Icons.cpp)
using IconFn = std::function<void(QPainter&, const QRectF&, const QColor&)>;
void IconClose(QPainter& p, const QRectF& r, const QColor& c);
void IconMin(QPainter& p, const QRectF& r, const QColor& c);
void IconGear(QPainter& p, const QRectF& r, const QColor& c);
void IconMoon(QPainter& p, const QRectF& r, const QColor& c);
void IconTheme(QPainter& p, const QRectF& r, const QColor& c);
void IconShare(QPainter& p, const QRectF& r, const QColor& c);
void IconInfo(QPainter& p, const QRectF& r, const QColor& c);
void IconKeyboard(QPainter& p, const QRectF& r, const QColor& c);
void IconMouse(QPainter& p, const QRectF& r, const QColor& c);
void IconMacro(QPainter& p, const QRectF& r, const QColor& c);
void IconBack(QPainter& p, const QRectF& r, const QColor& c);
void IconUsb(QPainter& p, const QRectF& r, const QColor& c);
void IconWireless(QPainter& p, const QRectF& r, const QColor& c, bool linked);
void IconBluetooth(QPainter& p, const QRectF& r, const QColor& c);
void IconBolt(QPainter& p, const QRectF& r, const QColor& c);
void IconWarn(QPainter& p, const QRectF& r, const QColor& c);

// ---- building blocks (DrawKit.cpp)
// One icon of size x size pixels, drawn pad pixels inside its edge, saved as the theme's rel.
void Icon(const Theme& t, const QString& rel, int size, const IconFn& fn, const QColor& c,
          double pad = 0);
// The program's logo: a gradient key cap with a "T".
void Logo(QPainter& p, const QRectF& r, const Theme& t);
// A rounded key cap with a short legend bar, as the device pictures draw their keys.
void KeyCap(QPainter& p, const QRectF& k, const QColor& fill, const QColor& edge,
            const QColor& legend);
// A rounded bar of one colour, and one running from accent2 to accent.
void Bar(const Theme& t, const QString& rel, int w, int h, const QColor& c);
void GradientBar(const Theme& t, const QString& rel, int w, int h);

// ---- what each window or page draws, per theme
void DrawCommonControls(const Theme& t);  // CommonControls.cpp: buttons, toggles, sliders
void DrawMainWindow(const Theme& t);      // MainWindow.cpp: logo, caption buttons, overlay
void DrawDeviceBar(const Theme& t);       // DeviceBar.cpp: cards, device and link icons
void DrawKeyboardPage(const Theme& t);    // KeyboardPage.cpp: the keyboard picture
// KeyboardLighting.cpp: the lighting panel's picture, control sheets and position file
void DrawKeyboardLighting(const Theme& t);
// KeyboardProfiles.cpp: the profile list's row buttons
void DrawKeyboardProfiles(const Theme& t);
void DrawMousePage(const Theme& t);       // MousePage.cpp: the mouse picture
void DrawLightingAnimations();            // LightingAnimations.cpp: the mouse's light effects
void DrawMacroPage(const Theme& t);       // MacroPage.cpp: the empty step list
void DrawNoDevicePage(const Theme& t);    // NoDevicePage.cpp: nothing connected
void DrawPopups(const Theme& t);          // Popups.cpp: message windows and other popups
void DrawPreferences(const Theme& t);     // Preferences.cpp: settings, sleep time, versions
void DrawProgramIcon();                   // ProgramIcon.cpp: window and tray icon
// SkinTemplates.cpp: the skins' XML and position files with the theme's colours.
void ExpandTemplates(const Theme& t, const QString& templates);

}  // namespace draw
