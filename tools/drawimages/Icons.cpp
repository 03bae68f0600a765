// Icons, each drawn into a square box in one colour.
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "DrawKit.h"

namespace draw {

// Both strokes run corner to corner through the box's centre, each arm reaching 0.28 of the width:
// a 20 pixel box gives k = 5.6, so the cross is 11.2 wide. The pen stays 1.6 whatever the box
// size. The pen is left set on the painter, as in the other icons here, so a caller that draws on
// afterwards must set its own.
void IconClose(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.6));
    double k = r.width() * 0.28;
    QPointF m = r.center();
    p.drawLine(m + QPointF(-k, -k), m + QPointF(k, k));
    p.drawLine(m + QPointF(-k, k), m + QPointF(k, -k));
}

// Uses the same 0.28 reach and 1.6 pen as IconClose, so the two look equally wide and heavy when
// given boxes of one size.
void IconMin(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.6));
    double k = r.width() * 0.28;
    QPointF m = r.center();
    p.drawLine(m + QPointF(-k, 0), m + QPointF(k, 0));
}

// Walks once round the centre in 16 steps of 22.5 degrees, even steps on the outer radius and odd
// ones on the inner, which makes eight teeth. In a 20 pixel box the radii are 7.2 and 5.4.
void IconGear(QPainter& p, const QRectF& r, const QColor& c) {
    QPointF m = r.center();
    double R = r.width() * 0.36, rin = r.width() * 0.27;
    QPainterPath path;
    for (int i = 0; i < 16; ++i) {
        double a0 = i * M_PI / 8.0;
        double rr = (i % 2 == 0) ? R : rin;
        double a1 = a0 + M_PI / 8.0;
        QPointF p0 = m + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        QPointF p1 = m + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        if (i == 0) path.moveTo(p0);
        // The last point of one step and the first of the next share an angle but not a radius, so
        // this line draws the straight flank of a tooth.
        path.lineTo(p0);
        path.lineTo(p1);
    }
    // The last step ends on the inner radius at the angle where the first began on the outer one,
    // so closing the path draws the missing flank.
    path.closeSubpath();
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawEllipse(m, r.width() * 0.11, r.width() * 0.11);
}

// Cuts a second circle out of the first to leave a crescent open to the upper right. The cutter's
// centre lies about 0.78 R away and its radius is 0.85 R, so it reaches past the disc's edge there
// and just past its centre on the other side.
void IconMoon(QPainter& p, const QRectF& r, const QColor& c) {
    QPointF m = r.center();
    double R = r.width() * 0.3;
    QPainterPath a, b;
    a.addEllipse(m, R, R);
    b.addEllipse(m + QPointF(R * 0.6, -R * 0.5), R * 0.85, R * 0.85);
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(a.subtracted(b));
    // small "z" marks: sleep
    p.setPen(Line(c, 1.2));
    // The mark sits in the hollow of the crescent: with R = 6 it starts 3.3 right of and 5.7 above
    // the centre and is 2.1 wide.
    QPointF z = m + QPointF(R * 0.55, -R * 0.95);
    double s = R * 0.35;
    p.drawLine(z, z + QPointF(s, 0));
    p.drawLine(z + QPointF(s, 0), z + QPointF(0, s));
    p.drawLine(z + QPointF(0, s), z + QPointF(s, s));
}

// An outlined circle whose right half is filled. The fill is a separate path without a pen, so it
// does not thicken the outline.
void IconTheme(QPainter& p, const QRectF& r, const QColor& c) {
    QPointF m = r.center();
    double R = r.width() * 0.26;
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, R, R);
    QPainterPath half;
    // arcTo first joins the current point to the start of its arc, so the path must begin at the
    // top of the circle; otherwise an edge from the origin would be added.
    half.moveTo(m + QPointF(0, -R));
    // Qt counts angles counter-clockwise from three o'clock: 90 is the top, and -180 sweeps
    // clockwise down the right side to the bottom.
    half.arcTo(QRectF(m.x() - R, m.y() - R, 2 * R, 2 * R), 90, -180);
    half.closeSubpath();
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPath(half);
}

// The links are drawn before the dots, so the dots cover the line ends. Offsets on both axes are
// taken from the width, which is why the box has to be square.
void IconShare(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    QPointF a = r.topLeft() + QPointF(w * 0.68, w * 0.28);
    QPointF b = r.topLeft() + QPointF(w * 0.32, w * 0.5);
    QPointF d = r.topLeft() + QPointF(w * 0.68, w * 0.72);
    p.setPen(Line(c, 1.5));
    p.drawLine(a, b);
    p.drawLine(b, d);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    for (QPointF q : {a, b, d}) p.drawEllipse(q, w * 0.09, w * 0.09);
}

void IconInfo(QPainter& p, const QRectF& r, const QColor& c) {
    QPointF m = r.center();
    double R = r.width() * 0.3;
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, R, R);
    p.drawLine(m + QPointF(0, -R * 0.05), m + QPointF(0, R * 0.5));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    // The dot's radius is a fixed 1.2 pixels, in keeping with the fixed pen, and does not grow
    // with the box.
    p.drawEllipse(m + QPointF(0, -R * 0.45), 1.2, 1.2);
}

void IconKeyboard(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    QRectF body(r.left() + w * 0.06, r.top() + w * 0.24, w * 0.88, w * 0.52);
    // The outline has a floor of 1.5 and grows only for boxes wider than 36 pixels; at 48 it is 2.
    p.setPen(Line(c, std::max(1.5, w / 24.0)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Caps repeat every 0.11 of the width. The seventh cap of the shifted row ends about 0.84 in
    // from the body's left edge, inside its 0.88 width.
    double k = w * 0.075, gap = w * 0.035;
    for (int row = 0; row < 3; ++row) {
        int n = row == 2 ? 1 : 7;
        double y = body.top() + w * 0.08 + row * (k + gap);
        if (row == 2) {
            // The bottom row is one long bar, ending 0.64 in from the body's left edge, which
            // leaves room for the knob that starts at 0.70.
            p.drawRoundedRect(QRectF(body.left() + w * 0.24, y, w * 0.4, k), 1, 1);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            double x = body.left() + w * 0.07 + i * (k + gap) + (row == 1 ? k * 0.5 : 0);
            p.drawRoundedRect(QRectF(x, y, k, k), 1, 1);
        }
    }
    // the knob
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(c, std::max(1.2, w / 32.0)));
    p.drawEllipse(QPointF(body.right() - w * 0.12, body.bottom() - w * 0.12), k * 0.8, k * 0.8);
}

// The corner radius is half the body's width, so both ends are full half circles. The cross line
// lies about 0.30 of the box width below the top, past the 0.22 rounding, and so meets the
// straight sides.
void IconMouse(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    QRectF body(r.left() + w * 0.28, r.top() + w * 0.1, w * 0.44, w * 0.8);
    p.setPen(Line(c, std::max(1.5, w / 24.0)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, w * 0.22, w * 0.22);
    p.drawLine(QPointF(body.center().x(), body.top()),
               QPointF(body.center().x(), body.top() + body.height() * 0.38));
    p.drawLine(QPointF(body.left(), body.top() + body.height() * 0.38),
               QPointF(body.right(), body.top() + body.height() * 0.38));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    // Drawn after the centre line so that the filled wheel covers it.
    p.drawRoundedRect(QRectF(body.center().x() - w * 0.03, body.top() + body.height() * 0.12,
                             w * 0.06, body.height() * 0.14),
                      2, 2);
}

void IconMacro(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    p.setPen(Line(c, 1.6));
    p.setBrush(Qt::NoBrush);
    // three steps with a play mark: a recorded sequence
    for (int i = 0; i < 3; ++i) {
        double y = r.top() + w * (0.26 + i * 0.24);
        // Each line is 0.08 of the width shorter than the one above, which keeps the lower ones
        // clear of the triangle.
        p.drawLine(QPointF(r.left() + w * 0.14, y), QPointF(r.left() + w * (0.5 - i * 0.08), y));
    }
    QPainterPath play;
    play.moveTo(r.left() + w * 0.6, r.top() + w * 0.38);
    play.lineTo(r.left() + w * 0.88, r.top() + w * 0.56);
    play.lineTo(r.left() + w * 0.6, r.top() + w * 0.74);
    play.closeSubpath();
    p.setBrush(c);
    // The 1.6 pen is still set, so the filled triangle is also outlined and comes out 0.8 pixels
    // larger on each side.
    p.drawPath(play);
}

// The three strokes share the left tip, where their round caps form the joint. Equal offsets of
// 0.18 on both axes put the head's arms at 45 degrees.
void IconBack(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    p.setPen(Line(c, 1.8));
    QPointF m = r.center();
    p.drawLine(m + QPointF(w * 0.22, 0), m + QPointF(-w * 0.22, 0));
    p.drawLine(m + QPointF(-w * 0.22, 0), m + QPointF(-w * 0.04, -w * 0.18));
    p.drawLine(m + QPointF(-w * 0.22, 0), m + QPointF(-w * 0.04, w * 0.18));
}

void IconUsb(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    QPointF top = r.topLeft() + QPointF(w * 0.5, w * 0.1);
    QPointF bottom = r.topLeft() + QPointF(w * 0.5, w * 0.86);
    p.setPen(Line(c, 1.5));
    // The stem starts 0.1 of the width below the tip, so its round cap is hidden inside the
    // arrowhead drawn later.
    p.drawLine(top + QPointF(0, w * 0.1), bottom);
    p.drawLine(r.topLeft() + QPointF(w * 0.5, w * 0.62), r.topLeft() + QPointF(w * 0.24, w * 0.44));
    p.drawLine(r.topLeft() + QPointF(w * 0.5, w * 0.52), r.topLeft() + QPointF(w * 0.76, w * 0.36));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    QPainterPath tri;
    tri.moveTo(top);
    tri.lineTo(top + QPointF(-w * 0.12, w * 0.16));
    tri.lineTo(top + QPointF(w * 0.12, w * 0.16));
    tri.closeSubpath();
    p.drawPath(tri);
    p.drawEllipse(r.topLeft() + QPointF(w * 0.24, w * 0.44), w * 0.07, w * 0.07);
    // A square of 0.12 from (0.70, 0.30) is centred on (0.76, 0.36), the end of the right branch.
    p.drawRect(QRectF(w * 0.7 + r.left(), r.top() + w * 0.3, w * 0.12, w * 0.12));
    p.drawEllipse(bottom, w * 0.1, w * 0.1);
}

void IconWireless(QPainter& p, const QRectF& r, const QColor& c, bool linked) {
    double w = r.width();
    QPointF base = r.topLeft() + QPointF(w * 0.5, w * 0.78);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        double R = w * 0.18 * i;
        // Without a link the innermost arc keeps its full colour and the outer two fade to alpha
        // 70 of 255; the slash below is added as well.
        QColor col = (linked || i == 1) ? c : Alpha(c, 70);
        p.setPen(Line(col, 1.6));
        // drawArc takes sixteenths of a degree: the arc starts at 45 and spans 90, a quarter
        // circle facing up.
        p.drawArc(QRectF(base.x() - R, base.y() - R, 2 * R, 2 * R), 45 * 16, 90 * 16);
    }
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(base, w * 0.07, w * 0.07);
    if (!linked) {
        p.setPen(Line(c, 1.6));
        p.drawLine(r.topLeft() + QPointF(w * 0.15, w * 0.15),
                   r.topLeft() + QPointF(w * 0.85, w * 0.85));
    }
}

void IconBluetooth(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    auto P = [&](double x, double y) { return r.topLeft() + QPointF(w * x, w * y); };
    p.setPen(Line(c, 1.5));
    // The path is open, but drawPath would still fill it as if closed, so a brush left by an
    // earlier drawing has to be cleared.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(P(0.28, 0.32));
    path.lineTo(P(0.7, 0.68));
    path.lineTo(P(0.5, 0.86));
    path.lineTo(P(0.5, 0.14));
    path.lineTo(P(0.7, 0.32));
    path.lineTo(P(0.28, 0.68));
    p.drawPath(path);
}

void IconBolt(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    auto P = [&](double x, double y) { return r.topLeft() + QPointF(w * x, w * y); };
    QPainterPath path;
    path.moveTo(P(0.58, 0.04));
    path.lineTo(P(0.18, 0.56));
    path.lineTo(P(0.46, 0.56));
    path.lineTo(P(0.38, 0.96));
    path.lineTo(P(0.82, 0.42));
    path.lineTo(P(0.54, 0.42));
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void IconWarn(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    auto P = [&](double x, double y) { return r.topLeft() + QPointF(w * x, w * y); };
    QPainterPath tri;
    tri.moveTo(P(0.5, 0.12));
    tri.lineTo(P(0.92, 0.86));
    tri.lineTo(P(0.08, 0.86));
    tri.closeSubpath();
    p.setPen(Line(c, 2));
    // The faint fill lets the bar and dot, in the full colour, stand out inside the triangle.
    p.setBrush(Alpha(c, 40));
    p.drawPath(tri);
    p.drawLine(P(0.5, 0.4), P(0.5, 0.62));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(P(0.5, 0.74), w * 0.035, w * 0.035);
}

}  // namespace draw
