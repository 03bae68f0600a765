// The popups' own images: the small close button and the message windows' icons.
#include "DrawKit.h"

namespace draw {

void DrawPopups(const Theme& t) {
    QImage closeSmall = NewImage(28 * 3, 28);
    Paint(closeSmall, [&](QPainter& p) {
        // Cell 0 is the bare cross in the muted colour; cells 1 and 2 put a filled rounded square
        // behind it and switch the cross to the text colour. The cells sit at x = 0, 28 and 56.
        for (int i = 0; i < 3; ++i) {
            QRectF cell(i * 28, 0, 28, 28);
            if (i > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(i == 1 ? t.raised : t.border);
                p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 7, 7);
            }
            IconClose(p, cell.adjusted(7, 7, -7, -7), i == 0 ? t.muted : t.text);
        }
    });
    Save(closeSmall, "skin/" + t.name + "/Common/popup_close.png");

    Icon(
        t, "Common/icon_info.png", 40,
        [&](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(Qt::NoPen);
            p.setBrush(Alpha(c, 40));
            p.drawEllipse(r);
            // The ring of 4 left around the glyph keeps the tinted disc visible as a rim.
            IconInfo(p, r.adjusted(4, 4, -4, -4), c);
        },
        t.accent2);
    Icon(t, "Common/icon_warn.png", 40, IconWarn, t.warn, 2);
}

}  // namespace draw
