// The settings window, the sleep-time popup and the version window: page icons, the page
// highlight, the combo's arrow, the logos and the two illustrations.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <tuple>

#include "DrawKit.h"

namespace draw {
namespace {

// Two stacked looks of a page button: cell 0 is a faint fill, cell 1 the solid fill with an accent
// bar at its left edge.
void NavSheet(const Theme& t) {
    const int W = 168, H = 40;
    StateSheet("skin/" + t.name + "/Prefs/nav.png", W, H, 2, [&](QPainter& p, const QRectF& cell, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? Alpha(t.raised, 160) : t.raised);
        p.drawRoundedRect(cell, 8, 8);
        if (i == 1) {
            p.setBrush(t.accent);
            // The bar starts 10 below the cell's top and is 40 - 21 = 19 high, so it ends 11 above
            // the bottom; the radius of 1.5 is half its width, which rounds the ends fully.
            p.drawRoundedRect(QRectF(cell.left() + 2, cell.top() + 10, 3, H - 21), 1.5, 1.5);
        }
    });
}

void ComboArrow(const Theme& t) {
    Icon(
        t, "Prefs/combo_arrow.png", 16,
        [](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(Line(c, 1.8));
            p.drawLine(QPointF(r.left() + 3, r.top() + 6), QPointF(r.center().x(), r.top() + 11));
            p.drawLine(QPointF(r.center().x(), r.top() + 11), QPointF(r.right() - 3, r.top() + 6));
        },
        t.muted);
}

// Draws the logo anew at the wanted size instead of scaling one picture, so each size gets its own
// file; rel is the path below the theme's folder.
void LogoIcon(const Theme& t, const QString& rel, int size) {
    QImage img = NewImage(size, size);
    Paint(img, [&](QPainter& p) { Logo(p, QRectF(0, 0, size, size), t); });
    Save(img, "skin/" + t.name + "/" + rel);
}

// A crescent moon over a keyboard outline, with sleep marks.
void SleepArt(const Theme& t) {
    const int W = 256, H = 84;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QRadialGradient glow(QPointF(W / 2.0, 36), 60);
        glow.setColorAt(0, Alpha(t.accent, 70));
        glow.setColorAt(1, Alpha(t.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // The gradient fades out at radius 60, which the ellipse reaches only sideways. Up and
        // down it stops at 36, where the fade is at 0.6 and the glow still has an alpha of about
        // 28.
        p.drawEllipse(QPointF(W / 2.0, 36), 60, 36);
        QPainterPath moon, cut;
        moon.addEllipse(QPointF(W / 2.0, 32), 24, 24);
        cut.addEllipse(QPointF(W / 2.0 + 13, 23), 20, 20);
        QLinearGradient g(W / 2.0 - 24, 8, W / 2.0 + 24, 56);
        g.setColorAt(0, t.accent2);
        g.setColorAt(1, t.accent);
        p.setBrush(g);
        // The cutting circle is smaller, but its centre is shifted by (13, -9), so it runs over
        // the moon's rim at the upper right and leaves an open crescent rather than a ring.
        p.drawPath(moon.subtracted(cut));
        p.setPen(Line(t.muted, 2));
        // Each tuple is the left, top and size of one "Z" of three strokes. The first names the
        // tuple type, which lets the second be plain braces.
        for (auto [x, y, s] : {std::tuple{168.0, 18.0, 10.0}, {184.0, 6.0, 7.0}}) {
            p.drawLine(QPointF(x, y), QPointF(x + s, y));
            p.drawLine(QPointF(x + s, y), QPointF(x, y + s));
            p.drawLine(QPointF(x, y + s), QPointF(x + s, y + s));
        }
        QRectF board(W / 2.0 - 70, 64, 140, 18);
        p.setPen(QPen(t.border, 1.2));
        p.setBrush(t.surface2);
        p.drawRoundedRect(board, 5, 5);
        // Nine keys of width 12 at a step of 14.5: the first starts at x = 63 and the last ends at
        // 191, inside the board's 58 to 198.
        for (int i = 0; i < 9; ++i)
            KeyCap(p, QRectF(board.left() + 5 + i * 14.5, board.top() + 4, 12, 10), t.raised,
                   t.border, t.muted);
    });
    Save(img, "skin/" + t.name + "/Prefs/sleep_moon.png");
}

// The logo over two version tags joined by an arrow.
void VersionArt(const Theme& t) {
    const int W = 220, H = 160;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 14, 14);
        Logo(p, QRectF(W / 2.0 - 32, 18, 64, 64), t);
        // Sets pen and brush on every call, because the two bars at its end leave the painter
        // without a pen and the next tag needs its outline again.
        auto tag = [&](double x, const QColor& c) {
            p.setPen(QPen(c, 1.5));
            p.setBrush(Alpha(c, 40));
            p.drawRoundedRect(QRectF(x, 104, 64, 32), 8, 8);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x + 12, 116, 40, 4), 2, 2);
            p.drawRoundedRect(QRectF(x + 12, 124, 24, 4), 2, 2);
        };
        // The tags cover x = 22 to 86 and 134 to 198, equally far from both edges; the arrow from
        // 96 to 124 leaves 10 free on either side and runs at their middle height, 120.
        tag(22, t.muted);
        tag(134, t.accent);
        p.setPen(Line(t.accent2, 2));
        p.drawLine(QPointF(96, 120), QPointF(124, 120));
        p.drawLine(QPointF(124, 120), QPointF(117, 114));
        p.drawLine(QPointF(124, 120), QPointF(117, 126));
    });
    Save(img, "skin/" + t.name + "/Prefs/version_art.png");
}

}  // namespace

void DrawPreferences(const Theme& t) {
    NavSheet(t);
    ComboArrow(t);
    Icon(t, "Prefs/nav_general.png", 20, IconGear, t.text);
    Icon(t, "Prefs/nav_devices.png", 20, IconMouse, t.text);
    Icon(t, "Prefs/nav_about.png", 20, IconInfo, t.text);
    LogoIcon(t, "Prefs/settings_logo.png", 28);
    LogoIcon(t, "Prefs/about_logo.png", 56);
    SleepArt(t);
    VersionArt(t);
}

}  // namespace draw
