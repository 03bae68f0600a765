// The main window's own images: the logo and the caption buttons, the settings mark and the
// busy ring of the apply overlay (also shown small in the device bar).
#include <QConicalGradient>

#include "DrawKit.h"

namespace draw {
namespace {

// A row of state cells, one icon drawn in each, with a hover/press plate.
void CaptionSheet(const Theme& t, const QString& rel, const IconFn& icon, bool danger = false) {
    const int S = 36;
    QImage img = NewImage(S * 3, S);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            QRectF cell(i * S, 0, S, S);
            QColor fg = i == 0 ? t.muted : t.text;
            if (i > 0) {
                QColor plate = danger ? t.danger : (i == 1 ? t.raised : t.border);
                if (danger && i == 2) plate = t.danger.darker(120);
                p.setPen(Qt::NoPen);
                p.setBrush(plate);
                p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 8, 8);
                if (danger) fg = Qt::white;
            }
            icon(p, cell.adjusted(8, 8, -8, -8), fg);
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void Ring(const Theme& t) {
    QImage img = NewImage(56, 56);
    Paint(img, [&](QPainter& p) {
        QRectF r(6, 6, 44, 44);
        p.setPen(QPen(Alpha(t.text, 40), 5));
        p.drawEllipse(r);
        QConicalGradient g(r.center(), 90);
        g.setColorAt(0, t.accent);
        g.setColorAt(0.7, Alpha(t.accent2, 0));
        QPen pen(QBrush(g), 5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(r, 90 * 16, -260 * 16);
    });
    Save(img, "skin/" + t.name + "/Home/ring.png");
}

}  // namespace

void DrawMainWindow(const Theme& t) {
    QImage logo = NewImage(28, 28);
    Paint(logo, [&](QPainter& p) { Logo(p, QRectF(0, 0, 28, 28), t); });
    Save(logo, "skin/" + t.name + "/Common/logo.png");

    CaptionSheet(t, "Common/caption_close.png", IconClose, true);
    CaptionSheet(t, "Common/caption_min.png", IconMin);
    CaptionSheet(t, "Common/caption_set.png", IconGear);
    CaptionSheet(t, "Common/caption_sleep.png", IconMoon);
    CaptionSheet(t, "Common/caption_skin.png", IconTheme);
    CaptionSheet(t, "Common/caption_share.png", IconShare);
    CaptionSheet(t, "Common/caption_info.png", IconInfo);

    QImage dot = NewImage(8, 8);
    Paint(dot, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.danger);
        p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    });
    Save(dot, "skin/" + t.name + "/Common/red_point.png");
    Ring(t);
}

}  // namespace draw
