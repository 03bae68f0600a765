// The device bar on the left of the main window ("DeviceBar.xml"): its background, the cards
// in three states, the device icons and the link icons that the program names in code.
#include <QLinearGradient>

#include "DrawKit.h"

namespace draw {
namespace {

// The device bar: 220 x 634. Card places must match "Home/Home.json".
const QRectF kCardKb(12, 40, 196, 88);
const QRectF kCardMouse(12, 136, 196, 88);
const QRectF kCardMacro(12, 276, 196, 52);
const QRectF kStatusCard(12, 514, 196, 104);

void Sidebar(const Theme& t) {
    // The bar itself is its colour and a border line in the skin; only the link and battery
    // card is a picture, drawn at its place by the layout's background "dest".
    const int W = 220, H = static_cast<int>(kCardMacro.bottom());
    QImage card = NewImage(static_cast<int>(kStatusCard.width()),
                           static_cast<int>(kStatusCard.height()));
    Paint(card, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(QRectF(QPointF(0, 0), kStatusCard.size()), 12, 12);
    });
    Save(card, "skin/" + t.name + "/Home/status_card.png");

    // three sheets of the bar down to its last card: every card in normal, hover and
    // pressed/selected state, cut out at the cards' places
    const char* names[3] = {"sidebar_normal.png", "sidebar_hot.png", "sidebar_down.png"};
    for (int s = 0; s < 3; ++s) {
        QImage img = NewImage(W, H);
        Paint(img, [&](QPainter& p) {
            for (const QRectF& card : {kCardKb, kCardMouse, kCardMacro}) {
                QRectF r = card.adjusted(0.5, 0.5, -0.5, -0.5);
                if (s == 0) {
                    p.setPen(QPen(Alpha(t.border, 140), 1));
                    p.setBrush(Alpha(t.surface2, 160));
                } else if (s == 1) {
                    p.setPen(QPen(t.border, 1));
                    p.setBrush(t.raised);
                } else {
                    QLinearGradient g(r.topLeft(), r.topRight());
                    g.setColorAt(0, Alpha(t.accent, t.dark ? 52 : 36));
                    g.setColorAt(1, Alpha(t.accent2, t.dark ? 18 : 12));
                    p.setPen(QPen(Alpha(t.accent, 200), 1.2));
                    p.setBrush(g);
                }
                p.drawRoundedRect(r, 12, 12);
                if (s == 2) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(t.accent);
                    p.drawRoundedRect(
                        QRectF(r.left() + 1, r.top() + r.height() * 0.25, 3, r.height() * 0.5), 1.5,
                        1.5);
                }
            }
        });
        Save(img, "skin/" + t.name + "/Home/" + names[s]);
    }
}

}  // namespace

void DrawDeviceBar(const Theme& t) {
    Sidebar(t);
    Icon(t, "Home/icon_keyboard.png", 48, IconKeyboard, t.text, 2);
    Icon(t, "Home/icon_mouse.png", 48, IconMouse, t.text, 2);
    Icon(t, "Home/icon_macro.png", 24, IconMacro, t.accent, 1);
    Icon(t, "Home/icon_back.png", 24, IconBack, t.accent, 1);
    Icon(t, "Home/charge.png", 14, IconBolt, t.warn);
    Icon(t, "res/Home/UsbConnect.png", 20, IconUsb, t.ok);
    Icon(
        t, "res/Home/2.4GConnect.png", 20,
        [](QPainter& p, const QRectF& r, const QColor& c) { IconWireless(p, r, c, true); }, t.ok);
    Icon(
        t, "res/Home/2.4GNoConnect.png", 20,
        [](QPainter& p, const QRectF& r, const QColor& c) { IconWireless(p, r, c, false); },
        t.muted);
    Icon(t, "res/Home/bluetooth.png", 20, IconBluetooth, t.accent2);
}

}  // namespace draw
