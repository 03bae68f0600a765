// The macro page: the picture behind an empty step list.
#include <QRadialGradient>

#include "DrawKit.h"

namespace draw {

void DrawMacroPage(const Theme& t) {
    QImage mac = NewImage(200, 140);
    Paint(mac, [&](QPainter& p) {
        QRadialGradient halo(QPointF(100, 70), 90);
        halo.setColorAt(0, Alpha(t.accent2, t.dark ? 40 : 26));
        halo.setColorAt(1, Alpha(t.accent2, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(100, 70), 96, 66);
        QColor ink = t.dark ? QColor("#596173") : QColor("#AEB6C4");
        for (int i = 0; i < 4; ++i) {
            QRectF row(46, 28 + i * 22, 108, 16);
            p.setBrush(i == 1 ? Alpha(t.accent, 160) : Alpha(ink, 90));
            p.drawRoundedRect(row, 5, 5);
            p.setBrush(t.dark ? t.surface : QColor(Qt::white));
            p.drawRoundedRect(QRectF(row.left() + 6, row.top() + 5, 30 + (i % 2) * 14, 6), 3, 3);
        }
        IconMacro(p, QRectF(140, 78, 44, 44), t.accent);
    });
    Save(mac, "skin/" + t.name + "/Home/empty_macro.png");
}

}  // namespace draw
