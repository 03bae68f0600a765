// The page shown while nothing is connected (also in the no-device message window).
#include <QPainterPath>
#include <QRadialGradient>

#include "DrawKit.h"

namespace draw {

// A keyboard and a mouse waiting at the end of a dashed cable.
void DrawNoDevicePage(const Theme& t) {
    const int W = 280, H = 180;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QRadialGradient halo(QPointF(W / 2.0, H / 2.0), 130);
        halo.setColorAt(0, Alpha(t.accent, t.dark ? 40 : 28));
        halo.setColorAt(1, Alpha(t.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(W / 2.0, H / 2.0), 130, 86);
        QColor ink = t.dark ? QColor("#596173") : QColor("#AEB6C4");
        IconKeyboard(p, QRectF(34, 30, 130, 130), ink);
        IconMouse(p, QRectF(170, 58, 80, 80), ink);
        QPen dash(t.accent, 2, Qt::DashLine);
        dash.setCapStyle(Qt::RoundCap);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        QPainterPath cable;
        cable.moveTo(210, 62);
        cable.cubicTo(210, 20, 150, 14, 140, 40);
        p.drawPath(cable);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(QPointF(210, 62), 3, 3);
        p.drawEllipse(QPointF(140, 40), 3, 3);
    });
    Save(img, "skin/" + t.name + "/Home/empty_state.png");
}

}  // namespace draw
