// The macro page: the picture behind an empty step list, the step list's kind and state marks,
// the record, edit and drop-down sheets, and the bound-key chip.
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "DrawKit.h"

namespace draw {
namespace {

QString MacroFile(const Theme& t, const QString& name) {
    return "skin/" + t.name + "/MacroVorn/png/" + name;
}

// A tinted round badge of size S with a mark drawn by fn inside.
void Badge(const Theme& t, const QString& name, int S, const QColor& tint,
           const std::function<void(QPainter&, const QRectF&)>& fn) {
    QImage img = NewImage(S, S);
    Paint(img, [&](QPainter& p) {
        QRectF r(0.5, 0.5, S - 1, S - 1);
        p.setPen(Qt::NoPen);
        p.setBrush(Alpha(tint, t.dark ? 46 : 34));
        p.drawRoundedRect(r, 7, 7);
        fn(p, r.adjusted(5, 5, -5, -5));
    });
    Save(img, MacroFile(t, name));
}

// An arrow from the centre of box towards (dx, dy), each -1, 0 or 1.
void Arrow(QPainter& p, const QRectF& box, double dx, double dy, const QColor& c) {
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const QPointF m = box.center();
    const double half = box.width() * 0.42;
    QPointF a = m - QPointF(ux * half, uy * half), b = m + QPointF(ux * half, uy * half);
    p.setPen(Line(c, 2.1));
    p.drawLine(a, b);
    const double head = box.width() * 0.32;
    // The two barbs at the tip, 40 degrees off the shaft.
    for (double s : {-1.0, 1.0}) {
        const double ang = std::atan2(-uy, -ux) + s * 0.70;
        p.drawLine(b, b + QPointF(std::cos(ang) * head, std::sin(ang) * head));
    }
}

// Record check box: off, off-hot, off-pushed, on, on-hot. A red dot; on, a red pill with a
// white stop square.
void RecordSheet(const Theme& t) {
    const int W = 96, H = 28;
    StateSheet(MacroFile(t, "record.png"), W, H, 5, [&](QPainter& p, const QRectF& cell, int i) {
        const bool on = i >= 3, hot = i == 1 || i == 4, pushed = i == 2;
        QColor fill = on ? (hot ? t.danger.lighter(112) : t.danger)
                         : (hot ? t.raised : pushed ? t.border : t.surface2);
        p.setPen(QPen(on ? fill : t.border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(cell, 8, 8);
        QPointF dot(cell.left() + 14, cell.center().y());
        p.setPen(Qt::NoPen);
        if (on) {
            p.setBrush(QColor(Qt::white));
            p.drawRoundedRect(QRectF(dot.x() - 4.5, dot.y() - 4.5, 9, 9), 2, 2);
        } else {
            p.setBrush(Alpha(t.danger, 60));
            p.drawEllipse(dot, 7, 7);
            p.setBrush(t.danger);
            p.drawEllipse(dot, 4.5, 4.5);
        }
    });
}

// The row's edit button: normal, hot, pushed. A pencil.
void ModifySheet(const Theme& t) {
    const int S = 26;
    QImage img = NewImage(S * 3, S);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            QRectF cell(i * S + 0.5, 0.5, S - 1, S - 1);
            p.setPen(Qt::NoPen);
            p.setBrush(i == 0 ? QColor(Qt::transparent) : i == 1 ? t.raised : t.border);
            p.drawRoundedRect(cell, 6, 6);
            const QColor ink = i == 0 ? t.muted : t.accent;
            // A pencil lying from lower left to upper right: body, tip and the line it draws.
            p.save();
            p.translate(cell.center());
            p.rotate(-45);
            p.setPen(QPen(ink, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(-5, -2.6, 11, 5.2), 1, 1);
            QPainterPath tip;
            tip.moveTo(-5, -2.6);
            tip.lineTo(-9, 0);
            tip.lineTo(-5, 2.6);
            p.drawPath(tip);
            p.drawLine(QPointF(3, -2.6), QPointF(3, 2.6));
            p.restore();
        }
    });
    Save(img, MacroFile(t, "modify.png"));
}

// Drop-down: normal, hot, pushed, disabled; a chevron at the right.
void ComboSheet(const Theme& t) {
    const int W = 160, H = 32;
    StateSheet(MacroFile(t, "combo.png"), W, H, 4, [&](QPainter& p, const QRectF& cell, int i) {
        p.setPen(QPen(i == 1 || i == 2 ? t.accent : t.border, 1));
        p.setBrush(i == 3 ? Alpha(t.surface2, 140) : i == 2 ? t.raised : t.surface2);
        p.drawRoundedRect(cell, 8, 8);
        const QPointF c(cell.right() - 16, cell.center().y());
        p.setPen(Line(i == 3 ? Alpha(t.muted, 120) : t.muted, 1.8));
        p.drawLine(c + QPointF(-4.5, -2), c + QPointF(0, 2.5));
        p.drawLine(c + QPointF(0, 2.5), c + QPointF(4.5, -2));
    });
}

// The key box of the step editor: off, hot, on (capturing); a keyboard key outline.
void KeyBoxSheet(const Theme& t) {
    const int W = 160, H = 32;
    StateSheet(MacroFile(t, "keybox.png"), W, H, 4, [&](QPainter& p, const QRectF& cell, int i) {
        const bool on = i >= 2;
        p.setPen(QPen(on ? t.accent : i == 1 ? t.accent : t.border, on ? 1.6 : 1));
        p.setBrush(on ? Alpha(t.accent, t.dark ? 40 : 28) : t.surface2);
        if (on) p.setPen(QPen(t.accent, 1.6, Qt::DashLine));
        p.drawRoundedRect(cell, 8, 8);
    });
}

}  // namespace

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

    // Kinds of step (24 px): key, pointer button, pointer move.
    Badge(t, "KB2.png", 24, t.accent2, [&](QPainter& p, const QRectF& r) {
        IconKeyboard(p, r.adjusted(-1, -1, 1, 1), t.accent2);
    });
    Badge(t, "mouse.png", 24, t.warn, [&](QPainter& p, const QRectF& r) {
        IconMouse(p, r.adjusted(-1, -1, 1, 1), t.warn);
    });
    Badge(t, "move.png", 24, t.ok, [&](QPainter& p, const QRectF& r) {
        const QPointF m = r.center();
        p.setPen(Line(t.ok, 1.8));
        p.drawLine(m + QPointF(-6, 0), m + QPointF(6, 0));
        p.drawLine(m + QPointF(0, -6), m + QPointF(0, 6));
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            QPointF tip = m + QPointF(dx * 6.5, dy * 6.5);
            p.drawLine(tip, tip + QPointF(-dx * 2.5 + dy * 2.5, -dy * 2.5 + dx * 2.5));
            p.drawLine(tip, tip + QPointF(-dx * 2.5 - dy * 2.5, -dy * 2.5 - dx * 2.5));
        }
    });
    // States (25 px): press, release, and the four move directions.
    Badge(t, "KeyDown.png", 25, t.accent, [&](QPainter& p, const QRectF& r) {
        Arrow(p, r, 0, 1, t.accent);
    });
    Badge(t, "KeyUp.png", 25, t.muted, [&](QPainter& p, const QRectF& r) {
        Arrow(p, r, 0, -1, t.dark ? QColor("#C5CAD6") : t.muted);
    });
    Badge(t, "1.png", 25, t.ok, [&](QPainter& p, const QRectF& r) { Arrow(p, r, -1, 1, t.ok); });
    Badge(t, "2.png", 25, t.ok, [&](QPainter& p, const QRectF& r) { Arrow(p, r, -1, -1, t.ok); });
    Badge(t, "3.png", 25, t.ok, [&](QPainter& p, const QRectF& r) { Arrow(p, r, 1, 1, t.ok); });
    Badge(t, "4.png", 25, t.ok, [&](QPainter& p, const QRectF& r) { Arrow(p, r, 1, -1, t.ok); });

    RecordSheet(t);
    ModifySheet(t);
    ComboSheet(t);
    KeyBoxSheet(t);
}

}  // namespace draw
