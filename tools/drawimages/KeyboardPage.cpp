// The keyboard page: the picture of the K104 under the key area ("KBKey.xml").
#include <QLinearGradient>
#include <QRadialGradient>
#include <vector>

#include "DrawKit.h"

namespace draw {

void DrawKeyboardPage(const Theme& t) {
    const int W = 660, H = 232;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QRectF body(6, 10, W - 12, H - 20);
        // soft shadow
        for (int i = 0; i < 8; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, t.dark ? 14 : 7));
            p.drawRoundedRect(body.adjusted(-i + 2, -i + 6, i - 2, i + 2), 18 + i, 18 + i);
        }
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, t.dark ? QColor("#2A2F3A") : QColor("#FDFDFE"));
        g.setColorAt(1, t.dark ? QColor("#1C2029") : QColor("#E7EBF2"));
        p.setBrush(g);
        p.setPen(QPen(t.dark ? QColor("#3A4150") : QColor("#C9D0DC"), 1.2));
        p.drawRoundedRect(body, 16, 16);

        QColor cap = t.dark ? QColor("#343A47") : QColor("#FFFFFF");
        QColor capEdge = t.dark ? QColor("#444C5C") : QColor("#D3D9E3");
        QColor legend = t.dark ? QColor("#AEB5C4") : QColor("#5C6578");
        const double u = 27.0, gap = 2.5;
        auto key = [&](double x, double y, double w, double h, bool accent = false) {
            KeyCap(p, QRectF(x, y, w * u - gap, h * u - gap), accent ? Alpha(t.accent, 200) : cap,
                   capEdge, legend);
        };
        double ox = 24, oy = 26;
        // function row
        key(ox, oy, 1, 1, true);
        for (int i = 0; i < 12; ++i) key(ox + (2 + i + (i / 4) * 0.5) * u, oy, 1, 1);
        double y = oy + 1.25 * u;
        // main block: widths per row
        const std::vector<std::vector<double>> rows = {
            {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
            {1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5},
            {1.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.25},
            {2.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.75},
            {1.25, 1.25, 1.25, 6.25, 1.25, 1.25, 1.25, 1.25}};
        for (size_t r = 0; r < rows.size(); ++r) {
            double x = ox;
            for (double w : rows[r]) {
                key(x, y + r * u, w, 1);
                x += w * u;
            }
        }
        // navigation cluster
        double nx = ox + 15.25 * u;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) key(nx + c * u, y + r * u, 1, 1);
        key(nx + u, y + 3 * u, 1, 1);
        for (int c = 0; c < 3; ++c) key(nx + c * u, y + 4 * u, 1, 1);
        for (int c = 0; c < 3; ++c) key(nx + c * u, oy, 1, 1);
        // number pad: "+" and Enter are two rows tall, "0" two keys wide
        double px = nx + 3.25 * u;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (r == 4 && c == 1) continue;
                key(px + c * u, y + r * u, (r == 4 && c == 0) ? 2 : 1, 1);
            }
        }
        key(px + 3 * u, y, 1, 1);
        key(px + 3 * u, y + u, 1, 2);
        key(px + 3 * u, y + 3 * u, 1, 2, true);
        // the knob, top right
        QPointF kc(px + 3.5 * u, oy + u / 2.0);
        QRadialGradient rg(kc, 18);
        rg.setColorAt(0, t.dark ? QColor("#596172") : QColor("#F7F8FA"));
        rg.setColorAt(1, t.dark ? QColor("#2A2F3A") : QColor("#C8CFDA"));
        p.setBrush(rg);
        p.setPen(QPen(capEdge, 1));
        p.drawEllipse(kc, 13, 13);
        p.setPen(Line(t.accent, 2));
        p.drawLine(kc, kc + QPointF(0, -8));
        // light strip along the front edge
        QLinearGradient strip(body.left(), 0, body.right(), 0);
        strip.setColorAt(0, Alpha(t.accent2, 180));
        strip.setColorAt(0.5, Alpha(t.accent, 220));
        strip.setColorAt(1, Alpha(QColor("#A78BFA"), 180));
        p.setPen(Qt::NoPen);
        p.setBrush(strip);
        p.drawRoundedRect(QRectF(body.left() + 30, body.bottom() - 5, body.width() - 60, 2.5), 1,
                          1);
    });
    Save(img, "skin/" + t.name + "/Device/TalqK104.png");
}

}  // namespace draw
