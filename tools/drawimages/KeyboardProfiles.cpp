// The key-assignment panel's profile tab: the rename and delete buttons of a profile's row and
// the add button's plus, each a sheet of normal, hover and pressed cells.
#include <QPainterPath>

#include "DrawKit.h"

namespace draw {
namespace {

constexpr int kButton = 28;

QString ProfileFile(const Theme& t, const QString& name) {
    return "skin/" + t.name + "/KeyboardVorn/profiles/" + name;
}

// A round button face behind the glyph: none at rest, a soft disc on hover, a firmer one
// pressed; the glyph takes the warning colour when the button destroys something.
void ButtonFace(const Theme& t, QPainter& p, const QRectF& cell, int state, bool danger,
                const IconFn& glyph) {
    if (state > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == 1 ? t.raised : t.border);
        p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 7, 7);
    }
    const QColor ink = danger ? (state > 0 ? t.danger : t.muted) : (state > 0 ? t.text : t.muted);
    glyph(p, cell.adjusted(6, 6, -6, -6), ink);
}

void Pencil(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    const double s = r.width();
    const QPointF o = r.topLeft();
    QPainterPath body;
    body.moveTo(o + QPointF(s * 0.70, s * 0.08));
    body.lineTo(o + QPointF(s * 0.92, s * 0.30));
    body.lineTo(o + QPointF(s * 0.32, s * 0.90));
    body.lineTo(o + QPointF(s * 0.08, s * 0.92));
    body.lineTo(o + QPointF(s * 0.10, s * 0.68));
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(o + QPointF(s * 0.58, s * 0.20), o + QPointF(s * 0.80, s * 0.42));
}

void Bin(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    const double s = r.width();
    const QPointF o = r.topLeft();
    p.drawLine(o + QPointF(s * 0.06, s * 0.22), o + QPointF(s * 0.94, s * 0.22));
    p.drawLine(o + QPointF(s * 0.36, s * 0.22), o + QPointF(s * 0.40, s * 0.06));
    p.drawLine(o + QPointF(s * 0.40, s * 0.06), o + QPointF(s * 0.60, s * 0.06));
    p.drawLine(o + QPointF(s * 0.60, s * 0.06), o + QPointF(s * 0.64, s * 0.22));
    QPainterPath can;
    can.moveTo(o + QPointF(s * 0.18, s * 0.22));
    can.lineTo(o + QPointF(s * 0.24, s * 0.94));
    can.lineTo(o + QPointF(s * 0.76, s * 0.94));
    can.lineTo(o + QPointF(s * 0.82, s * 0.22));
    p.drawPath(can);
    p.drawLine(o + QPointF(s * 0.42, s * 0.40), o + QPointF(s * 0.43, s * 0.78));
    p.drawLine(o + QPointF(s * 0.58, s * 0.40), o + QPointF(s * 0.57, s * 0.78));
}

void Plus(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.8));
    const QPointF m = r.center();
    const double k = r.width() * 0.42;
    p.drawLine(m + QPointF(-k, 0), m + QPointF(k, 0));
    p.drawLine(m + QPointF(0, -k), m + QPointF(0, k));
}

}  // namespace

void DrawKeyboardProfiles(const Theme& t) {
    StateSheet(ProfileFile(t, "rename.png"), kButton, kButton, 3,
               [&](QPainter& p, const QRectF& cell, int i) { ButtonFace(t, p, cell, i, false, Pencil); });
    StateSheet(ProfileFile(t, "delete.png"), kButton, kButton, 3,
               [&](QPainter& p, const QRectF& cell, int i) { ButtonFace(t, p, cell, i, true, Bin); });
    Icon(t, "KeyboardVorn/profiles/plus.png", 16, Plus, t.accent, 2);
}

}  // namespace draw
