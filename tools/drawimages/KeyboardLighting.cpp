// The keyboard page's lighting panel: its picture (two cards and a glowing keyboard), the small
// sheets of its controls, and the panel's position file, all from the one table of places
// below. The skin "KB_light.xml" gives the same places; a test keeps the two in step.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DrawKit.h"

namespace draw {
namespace {

struct Place {
    const char* name;
    const char* type;  // position-file kind
    int x, y, w, h;
};

constexpr int kPanelW = 712, kPanelH = 536;
const QRectF kListCard(0, 0, 224, kPanelH);
const QRectF kSettingsCard(240, 0, kPanelW - 240, kPanelH);
const QRectF kPreview(256, 16, 440, 110);

const Place kPlaces[] = {
    {"lab_KBLed_Effects", "label", 20, 18, 184, 24},
    {"btn_KBLed_LedMode", "label", 12, 50, 200, 476},
    {"LedColorButton", "button", 260, 146, 20, 20},
    {"label_KBLed_ColText", "label", 288, 144, 200, 24},
    {"btn_KBLed_ColVal0", "button", 260, 178, 44, 44},
    {"btn_KBLed_ColVal1", "button", 320, 178, 44, 44},
    {"btn_KBLed_ColVal2", "button", 380, 178, 44, 44},
    {"btn_KBLed_ColVal3", "button", 440, 178, 44, 44},
    {"btn_KBLed_ColVal4", "button", 500, 178, 44, 44},
    {"btn_KBLed_ColVal5", "button", 560, 178, 44, 44},
    {"btn_KBLed_ColVal6", "button", 620, 178, 44, 44},
    {"chk_KBLed_ColEn0", "option", 273, 232, 18, 18},
    {"chk_KBLed_ColEn1", "option", 333, 232, 18, 18},
    {"chk_KBLed_ColEn2", "option", 393, 232, 18, 18},
    {"chk_KBLed_ColEn3", "option", 453, 232, 18, 18},
    {"chk_KBLed_ColEn4", "option", 513, 232, 18, 18},
    {"chk_KBLed_ColEn5", "option", 573, 232, 18, 18},
    {"chk_KBLed_ColEn6", "option", 633, 232, 18, 18},
    {"opt_KBLed_ColSel0", "option", 273, 232, 18, 18},
    {"opt_KBLed_ColSel1", "option", 333, 232, 18, 18},
    {"opt_KBLed_ColSel2", "option", 393, 232, 18, 18},
    {"opt_KBLed_ColSel3", "option", 453, 232, 18, 18},
    {"opt_KBLed_ColSel4", "option", 513, 232, 18, 18},
    {"opt_KBLed_ColSel5", "option", 573, 232, 18, 18},
    {"opt_KBLed_ColSel6", "option", 633, 232, 18, 18},
    {"LedBrightButton", "button", 260, 280, 20, 20},
    {"label_KBLed_BrightText", "label", 288, 278, 120, 24},
    {"slider_KBLed_BrightVal", "slider", 420, 281, 200, 18},
    {"label_KBLed_BrightValText", "label", 632, 278, 48, 24},
    {"LedSpeedButton", "button", 260, 324, 20, 20},
    {"label_KBLed_SpeedText", "label", 288, 322, 120, 24},
    {"slider_KBLed_SpeedVal", "slider", 420, 325, 200, 18},
    {"label_KBLed_SpeedValText", "label", 632, 322, 48, 24},
    {"LedDirectionButton", "button", 260, 370, 20, 20},
    {"label_KBLed_DirtectText", "label", 288, 368, 120, 24},
    {"opt_KBLed_BackwardVal", "option", 260, 404, 100, 32},
    {"opt_KBLed_PositiveVal", "option", 368, 404, 100, 32},
    {"opt_KBLed_TwowayVal", "option", 476, 404, 100, 32},
    {"opt_KBLed_CoverVal", "option", 584, 404, 100, 32},
    {"label_KBLed_SymmeText", "label", 288, 458, 120, 24},
    {"Chk_KBLed_SymnetryVal", "option", 420, 458, 44, 24},
    {"btn_KB_Temp", "button", 704, 528, 1, 1},
};

const char* const kKeyboards[] = {"TalqK104"};

void Card(QPainter& p, const Theme& t, const QRectF& r) {
    p.setPen(QPen(t.dark ? t.border : QColor("#E2E7EF"), 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// A small keyboard lit by a running rainbow, as the effects make it glow.
void Preview(QPainter& p, const Theme& t, const QRectF& r) {
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, t.dark ? QColor("#141821") : QColor("#EEF2F8"));
    bg.setColorAt(1, t.dark ? QColor("#0E1117") : QColor("#E4E9F2"));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 12, 12);
    const QRectF body = r.adjusted(64, 10, -64, -10);
    // glow under the keyboard
    QLinearGradient rainbow(body.left(), 0, body.right(), 0);
    const QColor hues[] = {QColor("#F43F5E"), QColor("#F59E0B"), QColor("#22C55E"),
                           QColor("#06B6D4"), QColor("#6366F1"), QColor("#D946EF")};
    for (int i = 0; i < 6; ++i) rainbow.setColorAt(i / 5.0, hues[i]);
    for (int i = 10; i > 0; --i) {
        p.setBrush(Qt::NoBrush);
        QPen pen(QBrush(rainbow), i * 1.6);
        p.setOpacity(t.dark ? 0.05 : 0.035);
        p.setPen(pen);
        p.drawRoundedRect(body, 10, 10);
    }
    p.setOpacity(1);
    p.setPen(QPen(t.dark ? QColor("#3A4150") : QColor("#C9D0DC"), 1));
    p.setBrush(t.dark ? QColor("#1E222B") : QColor("#FAFBFD"));
    p.drawRoundedRect(body, 10, 10);
    // key caps, each lit by the rainbow at its place
    const double u = (body.height() - 16) / 5, gap = 3;
    const double ox = body.left() + 12, oy = body.top() + 8;
    const int rows[5] = {15, 15, 14, 13, 9};
    for (int row = 0; row < 5; ++row) {
        double x = ox + (row == 4 ? 0 : row * 4.0);
        const int n = rows[row];
        const double span = body.width() - 24 - (row == 4 ? 0 : row * 4.0);
        const double w = span / n;
        for (int k = 0; k < n; ++k) {
            double kw = w - gap;
            if (row == 4 && k == 3) kw = w * 4 - gap;
            if (row == 4 && k > 3 && k < 7) continue;
            QRectF cap(x, oy + row * u, kw, u - 3);
            const double f = (cap.center().x() - body.left()) / body.width();
            QColor c = QColor::fromHsvF(std::fmod(0.95 + f * 0.8, 1.0), 0.75, 1.0);
            p.setPen(Qt::NoPen);
            p.setBrush(Alpha(c, t.dark ? 70 : 55));
            p.drawRoundedRect(cap.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
            p.setBrush(t.dark ? QColor("#2A2F3A") : QColor("#FFFFFF"));
            p.drawRoundedRect(cap, 3, 3);
            p.setBrush(Alpha(c, 230));
            p.drawRoundedRect(QRectF(cap.left() + 3, cap.bottom() - 4, cap.width() - 6, 2), 1, 1);
            x += (row == 4 && k == 3) ? w * 4 : w;
        }
    }
}

void PanelPicture(const Theme& t, const char* keyboard) {
    QImage img = NewImage(kPanelW, kPanelH);
    Paint(img, [&](QPainter& p) {
        Card(p, t, kListCard);
        Card(p, t, kSettingsCard);
        Preview(p, t, kPreview);
        // thin rules between the setting groups
        p.setPen(QPen(t.dark ? t.border : QColor("#E6EAF1"), 1));
        for (int y : {266, 356, 446}) p.drawLine(QPointF(260, y + 0.5), QPointF(692, y + 0.5));
    });
    Save(img, "skin/" + t.name + "/KeyboardVorn/" + keyboard + "/KBlight.png");
}

// Effect list rows: hover, then selected.
void ItemSheet(const Theme& t) {
    QImage img = NewImage(200, 68);
    Paint(img, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.dark ? t.raised : t.surface2);
        p.drawRoundedRect(QRectF(2, 2, 196, 30), 8, 8);
        p.setBrush(Alpha(t.accent, t.dark ? 46 : 34));
        p.drawRoundedRect(QRectF(2, 36, 196, 30), 8, 8);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(6, 44, 3.5, 14), 1.75, 1.75);
    });
    Save(img, "skin/" + t.name + "/Common/kbled_item.png");
}

// Section icons: colours, brightness, speed, direction.
void IconSheet(const Theme& t) {
    QImage img = NewImage(80, 20);
    Paint(img, [&](QPainter& p) {
        const QColor c = t.accent;
        // palette: three dots in a ring
        p.setPen(Line(c, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
        p.setPen(Qt::NoPen);
        const QColor dots[] = {QColor("#F43F5E"), QColor("#22C55E"), QColor("#3B82F6")};
        for (int i = 0; i < 3; ++i) {
            const double a = -M_PI / 2 + i * 2 * M_PI / 3;
            p.setBrush(dots[i]);
            p.drawEllipse(QPointF(10 + 3.6 * std::cos(a), 10 + 3.6 * std::sin(a)), 2.1, 2.1);
        }
        // sun
        p.setBrush(c);
        p.drawEllipse(QPointF(30, 10), 3.6, 3.6);
        p.setPen(Line(c, 1.6));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(30 + 6 * std::cos(a), 10 + 6 * std::sin(a)),
                       QPointF(30 + 8.4 * std::cos(a), 10 + 8.4 * std::sin(a)));
        }
        // gauge
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(42.5, 3.5, 15, 15), 200 * 16, -220 * 16);
        p.drawLine(QPointF(50, 11), QPointF(54.5, 6.5));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(50, 11), 1.8, 1.8);
        // arrows both ways
        p.setPen(Line(c, 1.6));
        p.drawLine(QPointF(62.5, 10), QPointF(77.5, 10));
        p.drawLine(QPointF(62.5, 10), QPointF(66, 6.5));
        p.drawLine(QPointF(62.5, 10), QPointF(66, 13.5));
        p.drawLine(QPointF(77.5, 10), QPointF(74, 6.5));
        p.drawLine(QPointF(77.5, 10), QPointF(74, 13.5));
    });
    Save(img, "skin/" + t.name + "/Common/kbled_icons.png");
}

// Colour swatch overlays, drawn over the swatch's own colour: the card's colour outside a
// rounded square (so the swatch looks rounded) and a ring; normal, hover, then disabled.
void SwatchSheet(const Theme& t) {
    QImage img = NewImage(132, 44);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            const QRectF cell(i * 44, 0, 44, 44);
            const QRectF inner = cell.adjusted(1, 1, -1, -1);
            p.setPen(Qt::NoPen);
            p.setBrush(t.surface);
            p.drawRect(cell);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.drawRoundedRect(inner, 11, 11);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setBrush(Qt::NoBrush);
            if (i == 1) {
                p.setPen(QPen(t.accent, 2.5));
                p.drawRoundedRect(inner.adjusted(0.25, 0.25, -0.25, -0.25), 11, 11);
            } else {
                p.setPen(QPen(Alpha(t.dark ? QColor(Qt::white) : QColor(Qt::black), 40), 1));
                p.drawRoundedRect(inner.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            }
            if (i == 2) {
                p.setPen(Qt::NoPen);
                p.setBrush(Alpha(t.surface, 175));
                p.drawRoundedRect(inner, 11, 11);
                p.setPen(Line(Alpha(t.muted, 220), 2));
                p.drawLine(QPointF(cell.left() + 13, 31), QPointF(cell.left() + 31, 13));
            }
        }
    });
    Save(img, "skin/" + t.name + "/Common/kbled_swatch.png");
}

// Direction choices: normal, hover, selected.
void DirectionSheet(const Theme& t) {
    QImage img = NewImage(300, 32);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            QRectF cell(i * 100 + 1, 1, 98, 30);
            p.setPen(QPen(i == 2 ? t.accent : t.border, 1.2));
            p.setBrush(i == 0 ? t.surface2 : (i == 1 ? t.raised : Alpha(t.accent, t.dark ? 40 : 28)));
            p.drawRoundedRect(cell, 8, 8);
        }
    });
    Save(img, "skin/" + t.name + "/Common/kbled_dir.png");
}

// Switch: off, off-hover, on, on-hover.
void SwitchSheet(const Theme& t) {
    QImage img = NewImage(176, 24);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            const bool on = i >= 2, hot = i % 2 == 1;
            QRectF track(i * 44 + 2, 2, 40, 20);
            p.setPen(Qt::NoPen);
            QColor fill = on ? t.accent : (t.dark ? t.border : QColor("#CBD2DD"));
            if (hot) fill = fill.lighter(112);
            p.setBrush(fill);
            p.drawRoundedRect(track, 10, 10);
            p.setBrush(QColor(Qt::white));
            p.drawEllipse(QPointF(on ? track.right() - 10 : track.left() + 10, 12), 7.5, 7.5);
        }
    });
    Save(img, "skin/" + t.name + "/Common/kbled_switch.png");
}

void PositionFile(const Theme& t, const char* keyboard) {
    QJsonObject info;
    info["containname"] = "ver_kblight";
    info["width"] = kPanelW;
    info["height"] = kPanelH;
    info["bkimage"] = QString("KeyboardVorn/%1/KBlight.png").arg(keyboard);
    info["normalimage"] = "";
    info["overimage"] = "";
    info["downimage"] = "";
    QJsonArray controls;
    for (const Place& c : kPlaces) {
        QJsonObject e;
        e["type"] = c.type;
        e["ctrlname"] = c.name;
        e["pos"] = QJsonArray{c.x, c.y, c.w, c.h};
        if (QString(c.type) == "slider") e["thumbimage"] = "Common/slider_thumb.png";
        controls.append(e);
    }
    QJsonObject doc;
    doc["Containerinfo"] = info;
    doc["Controlinfo"] = controls;
    const QString path =
        gOut + "/skin/" + t.name + "/KeyboardVorn/" + keyboard + "/Position/KBlight.json";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(doc).toJson(QJsonDocument::Indented)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++gWritten;
}

}  // namespace

void DrawKeyboardLighting(const Theme& t) {
    ItemSheet(t);
    IconSheet(t);
    SwatchSheet(t);
    DirectionSheet(t);
    SwitchSheet(t);
    for (const char* keyboard : kKeyboards) {
        PanelPicture(t, keyboard);
        PositionFile(t, keyboard);
    }
}

}  // namespace draw
