// The keyboard page's lighting panel: its picture (two cards and the preview's backdrop), the small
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

// One control's rectangle in panel pixels, measured from the panel's top-left corner. PositionFile
// writes the rows in table order. Rows may share a place: chk_KBLed_ColEn0 and opt_KBLed_ColSel0
// both sit at 273, 256, centred under the 44 wide swatch at 260 (260 + (44 - 18) / 2 = 273).
struct Place {
    const char* name;
    const char* type;  // position-file kind
    int x, y, w, h;
};

// Size of both the picture and the container in the position file, so the two change together. The
// cards below take their height from it, and the settings card its width; the rows of kPlaces are
// plain numbers and must be moved by hand.
constexpr int kPanelW = 712, kPanelH = 536;
const QRectF kListCard(0, 0, 224, kPanelH);
// Starts 16 pixels right of the list card, which ends at 224, and is 712 - 240 = 472 wide.
const QRectF kSettingsCard(240, 0, kPanelW - 240, kPanelH);
// Must equal the ver_KBLed_Preview row of kPlaces, or the control would no longer lie on its
// painted backdrop. It keeps 16 pixels from the settings card's edges: 256 - 240 on the left, 712
// - 696 on the right.
const QRectF kPreview(256, 16, 440, 136);

// Every row at its place when the effect uses all of them; the page moves the rows an effect
// leaves out of the way and puts the rules between the groups it shows.
const Place kPlaces[] = {
    {"lab_KBLed_Effects", "label", 20, 18, 184, 24},
    {"btn_KBLed_LedMode", "label", 12, 50, 200, 476},
    {"ver_KBLed_Preview", "label", 256, 16, 440, 136},
    {"LedColorButton", "button", 260, 170, 20, 20},
    {"label_KBLed_ColText", "label", 288, 168, 200, 24},
    {"btn_KBLed_ColVal0", "button", 260, 202, 44, 44},
    {"btn_KBLed_ColVal1", "button", 320, 202, 44, 44},
    {"btn_KBLed_ColVal2", "button", 380, 202, 44, 44},
    {"btn_KBLed_ColVal3", "button", 440, 202, 44, 44},
    {"btn_KBLed_ColVal4", "button", 500, 202, 44, 44},
    {"btn_KBLed_ColVal5", "button", 560, 202, 44, 44},
    {"btn_KBLed_ColVal6", "button", 620, 202, 44, 44},
    {"chk_KBLed_ColEn0", "option", 273, 256, 18, 18},
    {"chk_KBLed_ColEn1", "option", 333, 256, 18, 18},
    {"chk_KBLed_ColEn2", "option", 393, 256, 18, 18},
    {"chk_KBLed_ColEn3", "option", 453, 256, 18, 18},
    {"chk_KBLed_ColEn4", "option", 513, 256, 18, 18},
    {"chk_KBLed_ColEn5", "option", 573, 256, 18, 18},
    {"chk_KBLed_ColEn6", "option", 633, 256, 18, 18},
    {"opt_KBLed_ColSel0", "option", 273, 256, 18, 18},
    {"opt_KBLed_ColSel1", "option", 333, 256, 18, 18},
    {"opt_KBLed_ColSel2", "option", 393, 256, 18, 18},
    {"opt_KBLed_ColSel3", "option", 453, 256, 18, 18},
    {"opt_KBLed_ColSel4", "option", 513, 256, 18, 18},
    {"opt_KBLed_ColSel5", "option", 573, 256, 18, 18},
    {"opt_KBLed_ColSel6", "option", 633, 256, 18, 18},
    {"ctl_KBLed_Rule0", "label", 260, 289, 432, 1},
    {"LedBrightButton", "button", 260, 306, 20, 20},
    {"label_KBLed_BrightText", "label", 288, 304, 120, 24},
    {"slider_KBLed_BrightVal", "slider", 420, 307, 200, 18},
    {"label_KBLed_BrightValText", "label", 632, 304, 48, 24},
    {"label_KBLed_BrightMin", "label", 417, 326, 24, 14},
    {"label_KBLed_BrightMax", "label", 599, 326, 24, 14},
    {"LedSpeedButton", "button", 260, 354, 20, 20},
    {"label_KBLed_SpeedText", "label", 288, 352, 120, 24},
    {"slider_KBLed_SpeedVal", "slider", 420, 355, 200, 18},
    {"label_KBLed_SpeedValText", "label", 632, 352, 48, 24},
    {"label_KBLed_SpeedMin", "label", 417, 374, 24, 14},
    {"label_KBLed_SpeedMax", "label", 599, 374, 24, 14},
    {"ctl_KBLed_Rule1", "label", 260, 403, 432, 1},
    {"LedDirectionButton", "button", 260, 420, 20, 20},
    {"label_KBLed_DirtectText", "label", 288, 418, 120, 24},
    {"opt_KBLed_BackwardVal", "option", 260, 452, 100, 32},
    {"opt_KBLed_PositiveVal", "option", 368, 452, 100, 32},
    {"opt_KBLed_TwowayVal", "option", 476, 452, 100, 32},
    {"opt_KBLed_CoverVal", "option", 584, 452, 100, 32},
    {"label_KBLed_SymmeText", "label", 288, 498, 120, 24},
    {"Chk_KBLed_SymnetryVal", "option", 420, 498, 44, 24},
    {"btn_KB_Temp", "button", 704, 528, 1, 1},
};

// Each name is used as a folder under KeyboardVorn and gets its own picture and position file. A
// name added here gets the same layout, since both are made from the shared constants and kPlaces.
const char* const kKeyboards[] = {"TalqK104"};

void Card(QPainter& p, const Theme& t, const QRectF& r) {
    p.setPen(QPen(t.dark ? t.border : QColor("#E2E7EF"), 1));
    p.setBrush(t.surface);
    // Moving the edge in by half a pixel centres the 1 pixel pen on whole pixels. The list card's
    // outline then runs from 0.5 to 223.5; unshifted, half of its left line would fall outside the
    // image and the rest would blur.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// The preview's backdrop; the page draws the keyboard on it, lit as the chosen effect lights it.
void Preview(QPainter& p, const Theme& t, const QRectF& r) {
    // The gradient runs between the rectangle's own corners, so it spans the full height wherever
    // the rectangle is placed.
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, t.dark ? QColor("#141821") : QColor("#E9EEF5"));
    bg.setColorAt(1, t.dark ? QColor("#0E1117") : QColor("#DDE3EC"));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 12, 12);
}

// Paints the panel background for one keyboard. The preview comes last because it lies on top of
// the settings card. PositionFile names this same picture as bkimage, so the path saved here and
// the one written there have to agree.
void PanelPicture(const Theme& t, const char* keyboard) {
    QImage img = NewImage(kPanelW, kPanelH);
    Paint(img, [&](QPainter& p) {
        Card(p, t, kListCard);
        Card(p, t, kSettingsCard);
        Preview(p, t, kPreview);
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
        // A translucent tint, so the list's background shows through; the dark theme uses a
        // stronger one.
        p.setBrush(Alpha(t.accent, t.dark ? 46 : 34));
        p.drawRoundedRect(QRectF(2, 36, 196, 30), 8, 8);
        p.setBrush(t.accent);
        // The marker strip goes over the tint and is centred on its bar: 44 + 14 / 2 = 51 = 36 +
        // 30 / 2.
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
            // Starts straight up and steps by 120 degrees: the first dot is at (10, 6.4), the
            // second at about (13.1, 11.8). At 3.6 + 2.1 = 5.7 from the centre the dots stay
            // inside the ring.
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
            // Rays run from radius 6 to 8.4, leaving a gap to the disc of radius 3.6 even with the
            // round caps.
            p.drawLine(QPointF(30 + 6 * std::cos(a), 10 + 6 * std::sin(a)),
                       QPointF(30 + 8.4 * std::cos(a), 10 + 8.4 * std::sin(a)));
        }
        // gauge
        p.setBrush(Qt::NoBrush);
        // Qt angles are counter-clockwise, so this starts at 200 degrees, just below the left end,
        // and sweeps clockwise over the top to -20, leaving the gap at the bottom. The arc's box
        // is centred on (50, 11), where the needle is pivoted.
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
    // Three cells of 44 x 44, the size of the btn_KBLed_ColVal rows. The corners are filled with
    // the card's colour, so the overlay blends in only where t.surface lies behind it.
    QImage img = NewImage(132, 44);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            const QRectF cell(i * 44, 0, 44, 44);
            const QRectF inner = cell.adjusted(1, 1, -1, -1);
            p.setPen(Qt::NoPen);
            p.setBrush(t.surface);
            p.drawRect(cell);
            // Clear erases to full transparency whatever the brush colour, opening the window
            // through which the swatch's colour is seen. The image therefore needs an alpha
            // channel.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.drawRoundedRect(inner, 11, 11);
            // The normal mode must be back before the ring is drawn, or the ring would be erased
            // too.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setBrush(Qt::NoBrush);
            if (i == 1) {
                p.setPen(QPen(t.accent, 2.5));
                // The 2.5 wide ring is centred 1.25 pixels inside the cell, so its outer side just
                // touches the cell's edge and does not spill into the neighbour.
                p.drawRoundedRect(inner.adjusted(0.25, 0.25, -0.25, -0.25), 11, 11);
            } else {
                p.setPen(QPen(Alpha(t.dark ? QColor(Qt::white) : QColor(Qt::black), 40), 1));
                p.drawRoundedRect(inner.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            }
            if (i == 2) {
                p.setPen(Qt::NoPen);
                // At alpha 175 of 255 the veil hides about 69 percent of the swatch's colour. It
                // also dims the thin ring, which this state has already drawn in the branch above.
                p.setBrush(Alpha(t.surface, 175));
                p.drawRoundedRect(inner, 11, 11);
                p.setPen(Line(Alpha(t.muted, 220), 2));
                // The y values need no cell offset because the cells share one row; for this third
                // cell the slash runs from (101, 31) to (119, 13).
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
            // Cells are 100 x 32 like the direction options in kPlaces. The 1 pixel inset leaves
            // room for the outer 0.6 of the 1.2 pen, so neighbouring states do not touch.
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
            // The state number splits into two flags: 0 is off, 1 off and hot, 2 on, 3 on and hot.
            const bool on = i >= 2, hot = i % 2 == 1;
            QRectF track(i * 44 + 2, 2, 40, 20);
            p.setPen(Qt::NoPen);
            QColor fill = on ? t.accent : (t.dark ? t.border : QColor("#CBD2DD"));
            // Raises the colour's brightness by 12 percent, so one rule gives the hover shade of
            // both the on and the off track.
            if (hot) fill = fill.lighter(112);
            p.setBrush(fill);
            p.drawRoundedRect(track, 10, 10);
            p.setBrush(QColor(Qt::white));
            // The knob's centre keeps 10 pixels, half the track's height, from the end it rests
            // at. In the last cell the track runs from 134 to 174 and the knob sits at 164.
            p.drawEllipse(QPointF(on ? track.right() - 10 : track.left() + 10, 12), 7.5, 7.5);
        }
    });
    Save(img, "skin/" + t.name + "/Common/kbled_switch.png");
}

// Writes the panel's size, background picture and kPlaces rows as JSON. A QJsonObject keeps its
// keys sorted, so the order of the assignments does not reach the file; the control array does
// keep the table's order.
void PositionFile(const Theme& t, const char* keyboard) {
    QJsonObject info;
    info["containname"] = "ver_kblight";
    info["width"] = kPanelW;
    info["height"] = kPanelH;
    // Given relative to the theme's folder, without the skin and theme parts that PanelPicture
    // puts in front when saving.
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
        // The type is a plain char pointer, so it is wrapped in a QString to compare the text and
        // not the address. Slider rows alone get a thumb image.
        if (QString(c.type) == "slider") e["thumbimage"] = "Common/slider_thumb.png";
        controls.append(e);
    }
    QJsonObject doc;
    doc["Containerinfo"] = info;
    doc["Controlinfo"] = controls;
    const QString path =
        gOut + "/skin/" + t.name + "/KeyboardVorn/" + keyboard + "/Position/KBlight.json";
    // Opening a file for writing does not create missing folders, so the Position folder has to be
    // made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open or a negative write result ends the program with code 1, so later drawing
    // steps do not run on an incomplete skin.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(doc).toJson(QJsonDocument::Indented)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // This file does not go through Save, which takes images, so it is counted here.
    ++gWritten;
}

}  // namespace

// Sheets shared by the keyboards go once into the theme's Common folder; the picture and position
// file are made for each keyboard. The steps do not read each other's output, so their order is
// free, but the theme's name is part of each path and two themes with one name would overwrite
// each other.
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
