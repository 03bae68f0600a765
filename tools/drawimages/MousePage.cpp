// The mouse page: the picture of the M8 ("MousePage.xml").
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "DrawKit.h"

namespace draw {

void DrawMousePage(const Theme& t) {
    const int W = 200, H = 300;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QPainterPath shell;
        shell.moveTo(100, 18);
        shell.cubicTo(160, 18, 176, 80, 176, 150);
        shell.cubicTo(176, 230, 150, 282, 100, 282);
        shell.cubicTo(50, 282, 24, 230, 24, 150);
        shell.cubicTo(24, 80, 40, 18, 100, 18);
        for (int i = 0; i < 8; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, t.dark ? 14 : 7));
            p.drawPath(shell.translated(0, 3 + i * 0.6));
        }
        QLinearGradient g(0, 18, 0, 282);
        g.setColorAt(0, t.dark ? QColor("#323845") : QColor("#FFFFFF"));
        g.setColorAt(1, t.dark ? QColor("#1B1F28") : QColor("#E3E8EF"));
        p.setBrush(g);
        p.setPen(QPen(t.dark ? QColor("#434B5B") : QColor("#C9D0DC"), 1.2));
        p.drawPath(shell);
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
