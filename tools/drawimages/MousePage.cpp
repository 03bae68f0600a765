// The mouse page: the picture of the M8 for the device card, its top view with the button
// places for the page, the markers, the slider tracks and the DPI indicator's badge.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "DrawKit.h"

namespace draw {
namespace {

// The page's top view of the M8, 220 x 340: the places its position file puts the markers on
// (left and right button, wheel, two side buttons, DPI up and down, the mode button).
void DrawMouseTop(const Theme& t) {
    const int W = 220, H = 340;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        const QPainterPath shell = MouseShell({110, 8, 160, 332, 94, 70, 262, 66, 60});
        PaintShell(p, shell, t.dark ? QColor("#343B49") : QColor("#FFFFFF"),
                   t.dark ? QColor("#1A1E27") : QColor("#DDE3EC"),
                   QPen(t.dark ? QColor("#485163") : QColor("#C3CAD6"), 1.4), 10, 2, 0.7,
                   t.dark ? 12 : 6);
        // the two main buttons and the seam between them and the palm
        const QColor seam = t.dark ? QColor("#12151C") : QColor("#BAC2CF");
        p.setPen(QPen(seam, 2));
        p.drawLine(QPointF(110, 10), QPointF(110, 96));
        QPainterPath palm;
        palm.moveTo(20, 112);
        palm.cubicTo(60, 100, 160, 100, 200, 112);
        p.setBrush(Qt::NoBrush);
        p.drawPath(palm);
        // gloss on the buttons
        QLinearGradient gloss(0, 10, 0, 100);
        gloss.setColorAt(0, QColor(255, 255, 255, t.dark ? 26 : 90));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gloss);
        p.drawRoundedRect(QRectF(34, 14, 66, 80), 30, 30);
        p.drawRoundedRect(QRectF(120, 14, 66, 80), 30, 30);
        // wheel
        p.setBrush(t.dark ? QColor("#0E1116") : QColor("#9AA3B2"));
        p.drawRoundedRect(QRectF(100, 28, 20, 46), 10, 10);
        QLinearGradient wheel(0, 32, 0, 70);
        wheel.setColorAt(0, Alpha(t.accent2, 240));
        wheel.setColorAt(1, Alpha(t.accent, 240));
        p.setBrush(wheel);
        p.drawRoundedRect(QRectF(104, 34, 12, 34), 6, 6);
        for (int i = 0; i < 5; ++i) {
            p.setPen(QPen(QColor(0, 0, 0, 60), 1));
            p.drawLine(QPointF(105, 39 + i * 6), QPointF(115, 39 + i * 6));
        }
        p.setPen(Qt::NoPen);
        // DPI up and down behind the wheel
        const QColor key = t.dark ? QColor("#3D4555") : QColor("#D3D9E3");
        p.setBrush(key);
        p.drawRoundedRect(QRectF(102, 94, 16, 20), 5, 5);
        p.drawRoundedRect(QRectF(102, 122, 16, 20), 5, 5);
        p.setPen(Line(t.muted, 1.6));
        p.drawLine(QPointF(106, 106), QPointF(110, 101));
        p.drawLine(QPointF(110, 101), QPointF(114, 106));
        p.drawLine(QPointF(106, 130), QPointF(110, 135));
        p.drawLine(QPointF(110, 135), QPointF(114, 130));
        p.setPen(Qt::NoPen);
        // side buttons on the thumb side
        p.setBrush(key);
        p.drawRoundedRect(QRectF(12, 124, 10, 34), 5, 5);
        p.drawRoundedRect(QRectF(12, 168, 10, 34), 5, 5);
        // the mode button on the palm
        p.drawRoundedRect(QRectF(96, 234, 28, 16), 8, 8);
        // the light strip round the palm and the logo
        QPainterPath strip;
        strip.moveTo(40, 290);
        strip.cubicTo(70, 322, 150, 322, 180, 290);
        QLinearGradient sg(40, 0, 180, 0);
        sg.setColorAt(0, Alpha(t.accent2, 220));
        sg.setColorAt(1, Alpha(t.accent, 220));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(sg), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(strip);
        p.setPen(Qt::NoPen);
        QRadialGradient glow(QPointF(110, 190), 34);
        glow.setColorAt(0, Alpha(t.accent, 150));
        glow.setColorAt(1, Alpha(t.accent, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(110, 190), 34, 34);
        Logo(p, QRectF(96, 176, 28, 28), t);
    });
    Save(img, "skin/" + t.name + "/MouseVorn/TalqM8/mouse_top.png");
}

// Button markers, 24 x 24 each: normal, hot, selected.
void DrawMarkers(const Theme& t) {
    QImage img = NewImage(72, 24);
    Paint(img, [&](QPainter& p) {
        for (int s = 0; s < 3; ++s) {
            const QPointF c(12 + 24 * s, 12);
            if (s == 2) {
                QRadialGradient halo(c, 12);
                halo.setColorAt(0.5, Alpha(t.accent, 120));
                halo.setColorAt(1, Alpha(t.accent, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(halo);
                p.drawEllipse(c, 12, 12);
            }
            p.setBrush(s == 2 ? t.accent : (t.dark ? QColor("#0E1116") : QColor(Qt::white)));
            p.setPen(QPen(s == 0 ? Alpha(t.accent, 200) : t.accent, s == 1 ? 2.4 : 1.8));
            p.drawEllipse(c, 7, 7);
            p.setPen(Qt::NoPen);
            p.setBrush(s == 2 ? (t.dark ? QColor("#0B0F14") : QColor(Qt::white)) : t.accent);
            p.drawEllipse(c, s == 1 ? 3 : 2.4, s == 1 ? 3 : 2.4);
        }
    });
    Save(img, "skin/" + t.name + "/MouseVorn/marker.png");
}

// Slider tracks, 60 x 18 with a 6-pixel bar in the middle, stretched between 9-pixel ends.
void DrawTracks(const Theme& t) {
    for (int fore = 0; fore < 2; ++fore) {
        QImage img = NewImage(60, 18);
        Paint(img, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            if (fore) {
                QLinearGradient g(0, 0, 60, 0);
                g.setColorAt(0, t.accent2);
                g.setColorAt(1, t.accent);
                p.setBrush(g);
            } else {
                p.setBrush(t.border);
            }
            p.drawRoundedRect(QRectF(1, 6, 58, 6), 3, 3);
        });
        Save(img, "skin/" + t.name + (fore ? "/MouseVorn/track_fore.png" : "/MouseVorn/track_bk.png"));
    }
}

// The DPI indicator's stage badge, 44 x 44.
void DrawDpiBadge(const Theme& t) {
    QImage img = NewImage(44, 44);
    Paint(img, [&](QPainter& p) {
        QLinearGradient g(0, 0, 44, 44);
        g.setColorAt(0, t.accent2);
        g.setColorAt(1, t.accent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 42, 42), 12, 12);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(QRectF(3, 3, 38, 18), 9, 9);
    });
    Save(img, "skin/" + t.name + "/MouseVorn/dpi_badge.png");
}

}  // namespace

void DrawMousePage(const Theme& t) {
    DrawMouseTop(t);
    DrawMarkers(t);
    DrawTracks(t);
    DrawDpiBadge(t);
    const int W = 200, H = 300;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        const QPainterPath shell = MouseShell({100, 18, 150, 282, 76, 80, 230, 60, 50});
        PaintShell(p, shell, t.dark ? QColor("#323845") : QColor("#FFFFFF"),
                   t.dark ? QColor("#1B1F28") : QColor("#E3E8EF"),
                   QPen(t.dark ? QColor("#434B5B") : QColor("#C9D0DC"), 1.2), 8, 3, 0.6,
                   t.dark ? 14 : 7);
        p.setPen(QPen(t.dark ? QColor("#151820") : QColor("#C4CBD7"), 1.5));
        p.drawLine(QPointF(100, 20), QPointF(100, 118));
        p.drawLine(QPointF(28, 120), QPointF(172, 120));
        // wheel
        p.setBrush(t.dark ? QColor("#0F1217") : QColor("#9AA3B2"));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(92, 50, 16, 40), 8, 8);
        p.setBrush(Alpha(t.accent, 230));
        p.drawRoundedRect(QRectF(96, 56, 8, 28), 4, 4);
        // DPI button and side buttons
        p.setBrush(t.dark ? QColor("#3C4352") : QColor("#D8DEE8"));
        p.drawRoundedRect(QRectF(94, 98, 12, 12), 3, 3);
        p.drawRoundedRect(QRectF(26, 140, 8, 30), 4, 4);
        p.drawRoundedRect(QRectF(26, 176, 8, 30), 4, 4);
        // logo light
        QRadialGradient glow(QPointF(100, 220), 26);
        glow.setColorAt(0, Alpha(t.accent, 230));
        glow.setColorAt(1, Alpha(t.accent, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(100, 220), 26, 26);
        QRectF lr(88, 208, 24, 24);
        Logo(p, lr, t);
    });
    Save(img, "skin/" + t.name + "/Device/TalqM8.png");
}

}  // namespace draw
