// Sheets of the controls every window uses: buttons, check boxes, radios, the segmented
// switch, sliders and progress bars.
#include <QLinearGradient>

#include "DrawKit.h"

namespace draw {
namespace {

// Draws four cells side by side: plain, lighter, darker and translucent. The primary look is built
// from the accent colour, the other from surface colours with a visible border.
void ButtonSheet(const Theme& t, const QString& rel, bool primary) {
    const int W = 96, H = 36;
    StateSheet("skin/" + t.name + "/" + rel, W, H, 4, [&](QPainter& p, const QRectF& cell, int i) {
        QColor fill, border;
        if (primary) {
            fill = i == 1 ? t.accent.lighter(112) : i == 2 ? t.accent.darker(115) : t.accent;
            // Cell 3 got the full accent from the chain above and is replaced here, before border
            // copies the fill.
            if (i == 3) fill = Alpha(t.muted, 90);
            border = fill;
        } else {
            fill = i == 1 ? t.raised : i == 2 ? t.border : t.surface2;
            border = i == 3 ? Alpha(t.border, 120) : t.border;
            if (i == 3) fill = Alpha(t.surface2, 140);
        }
        QLinearGradient g(cell.topLeft(), cell.bottomLeft());
        // A factor of 100 leaves the colour unchanged, so cell 2 is flat while the others get a
        // slightly lighter top edge.
        g.setColorAt(0, fill.lighter(i == 2 ? 100 : 106));
        g.setColorAt(1, fill);
        p.setBrush(g);
        p.setPen(QPen(border, 1));
        p.drawRoundedRect(cell, 8, 8);
    });
}

// Check box or radio: off, off-hot, on, on-hot.
void ToggleSheet(const Theme& t, const QString& rel, bool radio) {
    const int S = 18;
    QImage img = NewImage(S * 4, S);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            // The 1 pixel margin holds the outer half of the 1.4 pen, 0.7 pixels, so a cell does
            // not bleed into its neighbour. Cell 2 starts at x 37 and is 16 wide.
            QRectF cell(i * S + 1, 1, S - 2, S - 2);
            // The index packs two flags: 2 is on, 3 is on and hot.
            bool on = i >= 2, hot = i % 2 == 1;
            p.setPen(QPen(on ? t.accent : (hot ? t.accent : t.muted), 1.4));
            p.setBrush(on ? (hot ? t.accent.lighter(110) : t.accent) : t.surface);
            if (radio) {
                p.drawEllipse(cell);
                if (on) {
                    p.setPen(Qt::NoPen);
                    // The mark must stand out from the accent fill: the dark theme uses its
                    // background colour, the light theme white.
                    p.setBrush(t.dark ? t.bg : QColor(Qt::white));
                    p.drawEllipse(cell.center(), 3.2, 3.2);
                }
            } else {
                p.drawRoundedRect(cell, 4, 4);
                if (on) {
                    p.setPen(Line(t.dark ? t.bg : QColor(Qt::white), 2));
                    QPointF o = cell.topLeft();
                    // The tick is measured in pixels from the corner of a 16 pixel cell, so these
                    // points need changing along with S. Both strokes share the point (6.8, 11.8),
                    // and the round caps close the joint.
                    p.drawLine(o + QPointF(3.5, 8.5), o + QPointF(6.8, 11.8));
                    p.drawLine(o + QPointF(6.8, 11.8), o + QPointF(12.5, 4.5));
                }
            }
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void ThumbSheet(const Theme& t, const QString& rel) {
    const int S = 18;
    QImage img = NewImage(S * 3, S);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            QPointF m(i * S + S / 2.0, S / 2.0);
            p.setPen(Qt::NoPen);
            // Alpha 0 makes the halo invisible in the first cell. The other two show it.
            p.setBrush(Alpha(t.accent, i == 0 ? 0 : 60));
            p.drawEllipse(m, 8.8, 8.8);
            p.setBrush(t.dark ? QColor("#F4F6FA") : QColor(Qt::white));
            p.setPen(QPen(t.accent, i == 2 ? 3 : 2.2));
            // The knob with its widest ring reaches 6.2 + 1.5 = 7.7 pixels, so a rim of the 8.8
            // halo stays visible, and the halo itself fits the 9 pixels from centre to cell edge.
            p.drawEllipse(m, 6.2, 6.2);
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void SegmentSheet(const Theme& t, const QString& rel) {
    const int W = 96, H = 32;
    QImage img = NewImage(W * 3, H);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            QRectF cell(i * W + 2, 2, W - 4, H - 4);
            // The first cell stays fully transparent, so whatever lies behind the control shows
            // through.
            if (i == 0) continue;
            p.setPen(Qt::NoPen);
            p.setBrush(i == 1 ? t.raised : (t.dark ? t.border : QColor(Qt::white)));
            p.drawRoundedRect(cell, 7, 7);
            if (i == 2) {
                p.setBrush(t.accent);
                // A 24 by 3 strip centred on the bottom edge: the last cell spans x 194 to 286, so
                // the strip runs from 228 to 252.
                p.drawRoundedRect(QRectF(cell.center().x() - 12, cell.bottom() - 3, 24, 3), 1.5,
                                  1.5);
            }
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

}  // namespace

void DrawCommonControls(const Theme& t) {
    ButtonSheet(t, "Common/btn_primary.png", true);
    ButtonSheet(t, "Common/btn_secondary.png", false);
    ToggleSheet(t, "Common/check.png", false);
    ToggleSheet(t, "Common/radio.png", true);
    SegmentSheet(t, "Common/segment.png");
    // Each track has the same size as its gradient below, so the filled part covers the track
    // exactly.
    Bar(t, "Common/slider_bk.png", 60, 6, t.border);
    GradientBar(t, "Common/slider_fore.png", 60, 6);
    ThumbSheet(t, "Common/slider_thumb.png");
    Bar(t, "Common/progress_bk.png", 40, 6, t.border);
    GradientBar(t, "Common/progress_fore.png", 40, 6);
}

}  // namespace draw
