// The keyboard page of the TalqK104: the keyboard picture in its three states (normal, hover,
// pressed) and the two looks of a changed key (blank caps: the button writes the key's new
// function on them), the key buttons of the skin and "Position/KBKey.json", all from the key table of
// KeyGeometry.h; and the tool bar above the picture (slots, layer switch, more) with
// "Position/KBMain.json".
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DrawKit.h"
#include "KeyGeometry.h"

namespace draw {
namespace {

using namespace keygeom;

// Changed: a key whose function differs from its factory one; ChangedDown: such a key clicked.
// Both draw the caps without legends.
enum class State { Normal, Hot, Down, Changed, ChangedDown };

bool IsChanged(State s) {
    return s == State::Changed || s == State::ChangedDown;
}

// The changed look: a warm fill that no other state of a key uses, the same in both skins, so
// that the dark ink of the button's text reads on it.
const QColor kChangedTop("#FFC24D"), kChangedFill("#F59E0B"), kChangedEdge("#B45309");

const QString kDevice = "KeyboardVorn/TalqK104";

void WriteText(const QString& rel, const QString& text) {
    const QString path = gOut + "/" + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++gWritten;
}

QRectF CapRect(const Key& k, const Layout& l) {
    const PixelRect r = KeyRect(k, l);
    return QRectF(r.x, r.y, r.w, r.h);
}

QFont LegendFont(double px, bool bold) {
    QFont f("DejaVu Sans");
    f.setPixelSize(std::max(1, static_cast<int>(px)));
    if (px != static_cast<int>(px)) f.setPointSizeF(px * 0.75);
    f.setBold(bold);
    return f;
}

struct Palette {
    QColor cap, capTop, edge, legend, sub, plate, plateEdge;
};

Palette PaletteOf(const Theme& t) {
    if (t.dark)
        return {QColor("#2B303B"), QColor("#363C49"), QColor("#161920"), QColor("#DCE0E8"),
                QColor("#8A93A5"), QColor("#1A1D24"), QColor("#323846")};
    return {QColor("#FFFFFF"), QColor("#FFFFFF"), QColor("#C7CEDA"), QColor("#2A3142"),
            QColor("#8891A3"), QColor("#E4E8EF"), QColor("#CDD3DE")};
}

// The case and the plate under the keys, the same in all three sheets. The soft keyboard of
// the panel has a flat case without the brand mark and the light strip.
void DrawBody(QPainter& p, const Theme& t, const Palette& c, const Layout& l, int width,
              int height, bool picture) {
    const QRectF body(3, picture ? 6 : 3, width - 6, height - (picture ? 10 : 6));
    for (int i = 0; i < 6; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, t.dark ? 16 : 6));
        p.drawRoundedRect(body.adjusted(-i + 2, -i + 5, i - 2, i + 1), 16 + i, 16 + i);
    }
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, t.dark ? QColor("#2A2F3A") : QColor("#FBFCFD"));
    g.setColorAt(1, t.dark ? QColor("#1B1F27") : QColor("#E9EDF3"));
    p.setBrush(g);
    p.setPen(QPen(c.plateEdge, 1.2));
    p.drawRoundedRect(body, 14, 14);
    // The plate: a recess around the key area with a faint underglow in the accent colours.
    const QRectF plate(l.originX - 6, l.originY - 8, 22.5 * l.unit + 9, 6.25 * l.unit + 14);
    p.setBrush(c.plate);
    p.setPen(QPen(t.dark ? QColor("#0F1116") : QColor("#D5DBE5"), 1));
    p.drawRoundedRect(plate, 9, 9);
    QLinearGradient glow(plate.left(), 0, plate.right(), 0);
    glow.setColorAt(0, Alpha(t.accent2, t.dark ? 46 : 26));
    glow.setColorAt(0.5, Alpha(t.accent, t.dark ? 38 : 20));
    glow.setColorAt(1, Alpha(QColor("#A78BFA"), t.dark ? 46 : 26));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(plate.adjusted(1, 1, -1, -1), 8, 8);
    if (!picture) return;
    // Brand mark and the light strip along the front edge.
    p.setPen(c.sub);
    p.setFont(LegendFont(8, true));
    p.drawText(QRectF(l.originX + 1, body.bottom() - 17, 120, 12), Qt::AlignLeft | Qt::AlignVCenter,
               "TALQ  K104");
    QLinearGradient strip(body.left(), 0, body.right(), 0);
    strip.setColorAt(0, Alpha(t.accent2, 170));
    strip.setColorAt(0.5, Alpha(t.accent, 220));
    strip.setColorAt(1, Alpha(QColor("#A78BFA"), 170));
    p.setPen(Qt::NoPen);
    p.setBrush(strip);
    p.drawRoundedRect(QRectF(body.center().x() - 150, body.bottom() - 4.5, 300, 2.5), 1.2, 1.2);
}

void DrawLegends(QPainter& p, const Key& k, const QRectF& r, const QColor& main,
                 const QColor& sub, double scale) {
    const QString legend = QString::fromUtf8(k.legend);
    const QString second = QString::fromUtf8(k.sub);
    if (legend.isEmpty() && second.isEmpty()) return;
    const bool single = legend.size() == 1 || (legend.size() == 2 && legend.at(0).isDigit());
    const QRectF text = r.adjusted(4, 2.5, -3, -4.5);
    p.setPen(main);
    if (single) {
        p.setFont(LegendFont(10 * scale, true));
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, legend);
    } else {
        // Words: the largest size up to 7.5 px at which the word fits the whole cap top.
        const QRectF word = r.adjusted(2.5, 2.5, -1.5, -4.5);
        double px = 7.5 * scale;
        while (px > 5 && QFontMetricsF(LegendFont(px, true)).horizontalAdvance(legend) >
                             word.width())
            px -= 0.25;
        p.setFont(LegendFont(px, true));
        p.drawText(word, Qt::AlignLeft | Qt::AlignTop, legend);
    }
    if (!second.isEmpty()) {
        p.setPen(sub);
        p.setFont(LegendFont((second.size() == 1 ? 8.5 : 6.5) * scale, false));
        p.drawText(text, Qt::AlignRight | Qt::AlignBottom, second);
    }
}

void DrawCap(QPainter& p, const Theme& t, const Palette& c, const Key& k, State s,
             const Layout& l) {
    const QRectF r = CapRect(k, l);
    const double scale = l.unit / kPicture.unit;
    if (k.shape == Shape::Knob) {
        const QPointF centre = r.center();
        const double rad = r.width() / 2.0;
        // knurled ring, then the cap
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, t.dark ? 90 : 40));
        p.drawEllipse(centre + QPointF(0, 1.5), rad, rad);
        QRadialGradient ring(centre - QPointF(rad * 0.3, rad * 0.4), rad * 1.4);
        ring.setColorAt(0, t.dark ? QColor("#6A7386") : QColor("#FFFFFF"));
        ring.setColorAt(1, t.dark ? QColor("#2A2F3A") : QColor("#BCC4D1"));
        p.setBrush(ring);
        p.setPen(QPen(s == State::Normal ? c.edge : t.accent, s == State::Normal ? 1 : 2));
        if (IsChanged(s)) p.setPen(QPen(s == State::Changed ? kChangedEdge : t.accent, 2.6));
        p.drawEllipse(centre, rad - 0.5, rad - 0.5);
        p.setPen(QPen(Alpha(t.dark ? QColor("#000000") : QColor("#7C8698"), 60), 0.8));
        for (int i = 0; i < 24; ++i) {
            const double a = i * 3.14159265 * 2 / 24;
            const QPointF d(std::cos(a), std::sin(a));
            p.drawLine(centre + d * (rad - 4.5), centre + d * (rad - 2));
        }
        QRadialGradient top(centre - QPointF(2, 3), rad * 0.8);
        top.setColorAt(0, t.dark ? QColor("#4A5262") : QColor("#FFFFFF"));
        top.setColorAt(1, t.dark ? QColor("#2E333E") : QColor("#DDE2EA"));
        p.setPen(Qt::NoPen);
        p.setBrush(s == State::Down ? Alpha(t.accent, 230) : QBrush(top));
        if (IsChanged(s)) p.setBrush(kChangedFill);
        p.drawEllipse(centre, rad - 5.5, rad - 5.5);
        if (IsChanged(s)) return;
        // the mute mark on its face
        const QColor ink = s == State::Down ? (t.dark ? QColor("#0B0F14") : QColor(Qt::white))
                                            : c.legend;
        p.setPen(Line(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        const QPointF o = centre + QPointF(-3.5, 0);
        QPainterPath speaker;
        speaker.moveTo(o + QPointF(-2.5, -1.6));
        speaker.lineTo(o + QPointF(-0.5, -1.6));
        speaker.lineTo(o + QPointF(2, -4));
        speaker.lineTo(o + QPointF(2, 4));
        speaker.lineTo(o + QPointF(-0.5, 1.6));
        speaker.lineTo(o + QPointF(-2.5, 1.6));
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.drawLine(o + QPointF(4.5, -2), o + QPointF(8, 2));
        p.drawLine(o + QPointF(4.5, 2), o + QPointF(8, -2));
        return;
    }
    const double radius = k.shape == Shape::KnobTurn ? r.height() / 2.0 : 4.0;
    // skirt (the cap's side, darker, a little lower), then the top
    p.setPen(Qt::NoPen);
    p.setBrush(c.edge);
    p.drawRoundedRect(r, radius, radius);
    QRectF top = r.adjusted(1.2, 0.8, -1.2, -2.6);
    QLinearGradient g(top.topLeft(), top.bottomLeft());
    QColor main = c.legend, sub = c.sub;
    switch (s) {
        case State::Normal:
            g.setColorAt(0, c.capTop);
            g.setColorAt(1, c.cap);
            break;
        case State::Hot:
            g.setColorAt(0, t.dark ? QColor("#424A5A") : QColor("#F4FBFA"));
            g.setColorAt(1, t.dark ? QColor("#363D4B") : QColor("#E6F4F2"));
            main = t.dark ? QColor("#FFFFFF") : QColor("#0F172A");
            break;
        case State::Down:
            g.setColorAt(0, t.accent.lighter(112));
            g.setColorAt(1, t.accent);
            main = t.dark ? QColor("#0B0F14") : QColor(Qt::white);
            sub = Alpha(main, 170);
            break;
        case State::Changed:
        case State::ChangedDown:
            g.setColorAt(0, kChangedTop);
            g.setColorAt(1, kChangedFill);
            break;
    }
    p.setBrush(g);
    p.drawRoundedRect(top, std::max(1.0, radius - 1), std::max(1.0, radius - 1));
    if (IsChanged(s)) {
        // A firm edge; the clicked one a ring in the accent colour, as a pressed key has.
        p.setBrush(Qt::NoBrush);
        const bool down = s == State::ChangedDown;
        p.setPen(QPen(down ? t.accent : kChangedEdge, down ? 2.4 : 1.6));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
        return;
    }
    if (s != State::Normal) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s == State::Hot ? t.accent : t.accent.darker(125), 1.4));
        p.drawRoundedRect(r.adjusted(0.7, 0.7, -0.7, -0.7), radius, radius);
    }
    if (k.shape == Shape::KnobTurn) {
        p.setPen(main);
        p.setFont(LegendFont(13 * scale, true));
        p.drawText(top, Qt::AlignCenter, QString::fromUtf8(k.legend));
        return;
    }
    DrawLegends(p, k, top, main, sub, scale);
}

QImage KeyboardSheet(const Theme& t, State s, bool picture) {
    const Layout& l = picture ? kPicture : kSoft;
    const int w = picture ? kPictureWidth : kSoftWidth, h = picture ? kPictureHeight : kSoftHeight;
    QImage img = NewImage(w, h);
    const Palette c = PaletteOf(t);
    Paint(img, [&](QPainter& p) {
        DrawBody(p, t, c, l, w, h, picture);
        for (const Key& k : kKeys)
            if (picture || (k.shape != Shape::KnobTurn && k.shape != Shape::Knob))
                DrawCap(p, t, c, k, s, l);
    });
    return img;
}

QString Rect4(int x, int y, int w, int h) {
    return QString("[%1, %2, %3, %4]").arg(x).arg(y).arg(w).arg(h);
}

// changed, changedDown: the sheets of a changed key and of a changed key clicked, for the
// key buttons' file only.
QString PositionFile(const QString& container, int w, int h, const QString& bk,
                     const QString& normal, const QString& over, const QString& down,
                     const QStringList& entries, const QString& changed = QString(),
                     const QString& changedDown = QString()) {
    QString s = "{\n    \"Containerinfo\": {\n";
    s += QString("        \"containname\": \"%1\",\n").arg(container);
    s += QString("        \"width\": %1,\n        \"height\": %2,\n").arg(w).arg(h);
    s += QString("        \"bkimage\": \"%1\",\n").arg(bk);
    s += QString("        \"normalimage\": \"%1\",\n").arg(normal);
    s += QString("        \"overimage\": \"%1\",\n").arg(over);
    if (changed.isEmpty()) {
        s += QString("        \"downimage\": \"%1\"\n    },\n").arg(down);
    } else {
        s += QString("        \"downimage\": \"%1\",\n").arg(down);
        s += QString("        \"changedimage\": \"%1\",\n").arg(changed);
        s += QString("        \"changeddownimage\": \"%1\"\n    },\n").arg(changedDown);
    }
    s += "    \"Controlinfo\": [\n        " + entries.join(",\n        ") + "\n    ]\n}\n";
    return s;
}

// Key buttons: float options over their caps; the position file gives them their images.
void WriteKeyButtons(const Theme& t) {
    QString xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- Made by talq_drawimages from the key table: one button per key of the TalqK104. "
        "-->\n<Window>\n";
    QStringList entries;
    for (const Key& k : kKeys) {
        const PixelRect r = KeyRect(k, kPicture);
        // A changed key writes its function on its blank cap (the page gives the text), in the
        // smaller type 6 where type 4 does not hold it.
        xml += QString("  <Option name=\"%1\" float=\"true\" pos=\"%2,%3,%4,%5\" font=\"4\" "
                       "fitfont=\"6\" align=\"center\" valign=\"center\" textpadding=\"2,0,2,2\" "
                       "endellipsis=\"true\" selectedtextcolor=\"#FF1A1205\"/>\n")
                   .arg(k.control)
                   .arg(r.x)
                   .arg(r.y)
                   .arg(r.x + r.w)
                   .arg(r.y + r.h);
        entries << QString("{ \"type\": \"option\", \"ctrlname\": \"%1\", \"pos\": %2 }")
                       .arg(k.control, Rect4(r.x, r.y, r.w, r.h));
    }
    xml += "</Window>\n";
    WriteText("skin/" + t.name + "/KBKeyButtons.xml", xml);
    const QString dir = kDevice + "/";
    WriteText("skin/" + t.name + "/" + dir + "Position/KBKey.json",
              PositionFile("ver_kbkeys", kPictureWidth, kPictureHeight, dir + "kb_normal.png",
                           dir + "kb_normal.png", dir + "kb_hot.png", dir + "kb_down.png",
                           entries, dir + "kb_changed.png", dir + "kb_changed_down.png"));
}

// ---- the tool bar: two slots, the layer switch and the menu button

struct ToolItem {
    const char* control;
    int x, w;
    int group;  // segments of one group share a track
};
constexpr int kToolWidth = 660;
constexpr int kToolHeight = 40;
constexpr int kToolItemTop = 4;
constexpr int kToolItemHeight = 32;
const ToolItem kToolItems[] = {
    {"DefaultProfile0", 4, 128, 0},
    {"DefaultProfile1", 134, 128, 0},
    {"btn_FnEn0", 418, 96, 1},
    {"btn_FnEn1", 516, 96, 1},
    {"btn_KB_More", 624, 36, 2},
};

QImage ToolSheet(const Theme& t, State s) {
    QImage img = NewImage(kToolWidth, kToolHeight);
    Paint(img, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        // a track behind each segment group
        p.drawRoundedRect(QRectF(0, 0, 266, kToolHeight), 11, 11);
        p.drawRoundedRect(QRectF(414, 0, 202, kToolHeight), 11, 11);
        for (const ToolItem& it : kToolItems) {
            const QRectF r(it.x, kToolItemTop, it.w, kToolItemHeight);
            if (it.group == 2) {
                p.setBrush(s == State::Normal ? t.surface2 : (s == State::Hot ? t.raised : t.border));
                p.setPen(Qt::NoPen);
                p.drawRoundedRect(r.adjusted(0, -4, 0, 4), 11, 11);
                p.setBrush(s == State::Normal ? t.muted : t.text);
                for (int i = -1; i <= 1; ++i) p.drawEllipse(r.center() + QPointF(i * 6, 0), 1.8, 1.8);
                continue;
            }
            if (s == State::Hot) {
                p.setBrush(t.raised);
                p.drawRoundedRect(r, 8, 8);
            } else if (s == State::Down) {
                QLinearGradient g(r.topLeft(), r.topRight());
                g.setColorAt(0, t.accent2);
                g.setColorAt(1, t.accent);
                p.setBrush(g);
                p.drawRoundedRect(r, 8, 8);
            }
            // slot number or layer mark at the left of the segment
            p.setPen(Qt::NoPen);
            const QColor mark = s == State::Down ? (t.dark ? QColor("#0B0F14") : QColor(Qt::white))
                                                 : t.muted;
            p.setBrush(Alpha(mark, s == State::Down ? 200 : 150));
            p.drawEllipse(QPointF(r.left() + 14, r.center().y()), 3, 3);
        }
    });
    return img;
}

void WriteToolBar(const Theme& t) {
    const QString dir = kDevice + "/";
    Save(ToolSheet(t, State::Normal), "skin/" + t.name + "/" + dir + "kb_tools_normal.png");
    Save(ToolSheet(t, State::Hot), "skin/" + t.name + "/" + dir + "kb_tools_hot.png");
    Save(ToolSheet(t, State::Down), "skin/" + t.name + "/" + dir + "kb_tools_down.png");
    QStringList entries;
    for (const ToolItem& it : kToolItems)
        entries << QString("{ \"type\": \"%1\", \"ctrlname\": \"%2\", \"pos\": %3 }")
                       .arg(it.group == 2 ? "button" : "option", it.control,
                            Rect4(it.x, kToolItemTop, it.w, kToolItemHeight));
    WriteText("skin/" + t.name + "/" + dir + "Position/KBMain.json",
              PositionFile("hor_kbtools", kToolWidth, kToolHeight, dir + "kb_tools_normal.png",
                           dir + "kb_tools_normal.png", dir + "kb_tools_hot.png",
                           dir + "kb_tools_down.png", entries));
}


// ---- the key-assignment panel's soft keyboard and small keys, shared by the skin

QString ItemName(int code, const QString& name) {
    // "%02X" of the code, as the key-name table writes it
    return QString("ItemValue0x%1_%2")
        .arg(QString::number(code, 16).toUpper().rightJustified(2, '0'), name);
}

QString OptionXml(const QString& name, int x, int y, int w, int h) {
    return QString("  <Option name=\"%1\" float=\"true\" pos=\"%2,%3,%4,%5\"/>\n")
        .arg(name)
        .arg(x)
        .arg(y)
        .arg(x + w)
        .arg(y + h);
}

const QString kXmlHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- Made by talq_drawimages from the key table. -->\n<Window>\n";

void WriteSoftKeyboard(const Theme& t) {
    const QString rel = "KeyboardVorn/";
    Save(KeyboardSheet(t, State::Normal, false), "skin/" + t.name + "/" + rel + "softkb_normal.png");
    Save(KeyboardSheet(t, State::Hot, false), "skin/" + t.name + "/" + rel + "softkb_hot.png");
    Save(KeyboardSheet(t, State::Down, false), "skin/" + t.name + "/" + rel + "softkb_down.png");
    QString xml = kXmlHead;
    QStringList entries;
    for (const Key& k : kKeys) {
        // The knob is no key of the soft keyboard: its functions are the panel's knob row and
        // the media row (mute).
        if (k.shape == Shape::KnobTurn || k.shape == Shape::Knob) continue;
        const QString name = ItemName(k.code, QString(k.control).mid(10));
        const PixelRect r = KeyRect(k, kSoft);
        xml += OptionXml(name, r.x, r.y, r.w, r.h);
        entries << QString("{ \"type\": \"option\", \"ctrlname\": \"%1\", \"pos\": %2 }")
                       .arg(name, Rect4(r.x, r.y, r.w, r.h));
    }
    WriteText("skin/" + t.name + "/KBSoftKeyButtons.xml", xml + "</Window>\n");
    WriteText("skin/" + t.name + "/" + rel + "KBKeySel.json",
              PositionFile("ver_KBSet_SoftKb", kSoftWidth, kSoftHeight, rel + "softkb_normal.png",
                           rel + "softkb_normal.png", rel + "softkb_hot.png",
                           rel + "softkb_down.png", entries));
}

// A media key's symbol in a square box: transport marks, a speaker, a note, an envelope, a
// calculator, a screen and a globe.
void MediaSymbol(QPainter& p, int code, const QRectF& box, const QColor& ink) {
    const double u = box.width() / 16.0;  // the symbols are drawn on a 16 by 16 grid
    auto at = [&](double x, double y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    auto triangle = [&](double x0, double x1, double top, double bottom) {
        QPainterPath t;
        t.moveTo(at(x0, top));
        t.lineTo(at(x1, (top + bottom) / 2));
        t.lineTo(at(x0, bottom));
        t.closeSubpath();
        return t;
    };
    auto speaker = [&]() {
        QPainterPath s;
        s.moveTo(at(1.5, 6));
        s.lineTo(at(4, 6));
        s.lineTo(at(7.5, 3));
        s.lineTo(at(7.5, 13));
        s.lineTo(at(4, 10));
        s.lineTo(at(1.5, 10));
        s.closeSubpath();
        return s;
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen = Line(ink, 1.4 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (code) {
        case 0xCD:  // play / pause
            p.drawPath(triangle(2, 8.5, 3.5, 12.5));
            p.drawRect(QRectF(at(10, 3.5), at(11.6, 12.5)));
            p.drawRect(QRectF(at(12.9, 3.5), at(14.5, 12.5)));
            break;
        case 0xB6:  // previous: a bar, then two marks pointing back
            p.drawRect(QRectF(at(2, 4), at(3.6, 12)));
            p.drawPath(triangle(9, 3.6, 4, 12));
            p.drawPath(triangle(14.5, 9, 4, 12));
            break;
        case 0xB5:  // next: two marks pointing on, then a bar
            p.drawPath(triangle(1.5, 7, 4, 12));
            p.drawPath(triangle(7, 12.4, 4, 12));
            p.drawRect(QRectF(at(12.4, 4), at(14, 12)));
            break;
        case 0xB7:  // stop
            p.drawRoundedRect(QRectF(at(3.5, 3.5), at(12.5, 12.5)), u, u);
            break;
        case 0x12F:  // mute: the speaker and a cross
        case 0xE9:   // louder: the speaker and a plus
        case 0xEA:   // softer: the speaker and a minus
            p.drawPath(speaker());
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (code == 0x12F) {
                p.drawLine(at(10, 5.5), at(14.5, 10.5));
                p.drawLine(at(10, 10.5), at(14.5, 5.5));
            } else {
                p.drawLine(at(9.5, 8), at(14.5, 8));
                if (code == 0xE9) p.drawLine(at(12, 5.5), at(12, 10.5));
            }
            break;
        case 0x183: {  // media player: a note
            p.drawEllipse(QRectF(at(2.5, 10), at(7, 13.8)));
            p.drawRect(QRectF(at(5.8, 2.5), at(7, 12)));
            QPainterPath flag;
            flag.moveTo(at(5.8, 2.5));
            flag.lineTo(at(12.5, 1.5));
            flag.lineTo(at(12.5, 4.8));
            flag.lineTo(at(5.8, 5.8));
            flag.closeSubpath();
            p.drawPath(flag);
            p.drawRect(QRectF(at(11.3, 1.5), at(12.5, 10.8)));
            p.drawEllipse(QRectF(at(8, 9), at(12.5, 12.8)));
            break;
        }
        case 0x18A:  // mail: an envelope
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(at(1.5, 3.5), at(14.5, 12.5)), u, u);
            p.drawPolyline(QPolygonF({at(2, 4.5), at(8, 9), at(14, 4.5)}));
            break;
        case 0x192:  // calculator: its display and keys
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(at(3.5, 1.5), at(12.5, 14.5)), u, u);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRect(QRectF(at(5.5, 3.5), at(10.5, 6)));
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    p.drawRect(QRectF(at(5.3 + col * 2, 7.5 + row * 2), at(6.5 + col * 2, 8.7 + row * 2)));
            break;
        case 0x194:  // my computer: a screen on its stand
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(at(1.5, 2.5), at(14.5, 11)), u, u);
            p.drawLine(at(8, 11), at(8, 13.5));
            p.drawLine(at(5, 13.5), at(11, 13.5));
            break;
        case 0x223:  // web browser: a globe
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(at(2, 2), at(14, 14)));
            p.drawEllipse(QRectF(at(5.5, 2), at(10.5, 14)));
            p.drawLine(at(2, 8), at(14, 8));
            p.drawLine(at(3, 5), at(13, 5));
            p.drawLine(at(3, 11), at(13, 11));
            break;
        default:
            break;
    }
    p.restore();
}

QImage SmallKeySheet(const Theme& t, State s) {
    QImage img = NewImage(kSmallWidth, kSmallHeight);
    const Palette c = PaletteOf(t);
    // The symbol's ink, as a legend's in the same state.
    const QColor ink = s == State::Hot    ? (t.dark ? QColor("#FFFFFF") : QColor("#0F172A"))
                       : s == State::Down ? (t.dark ? QColor("#0B0F14") : QColor(Qt::white))
                                          : c.legend;
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < kSmallKeyCount; ++i) {
            const Key k{"", kSmallKeys[i].code, i * kSmallKeyPitch / kSoft.unit, 0,
                        (kSmallKeySize + kSoft.gap) / kSoft.unit,
                        (kSmallKeySize + kSoft.gap) / kSoft.unit, "", "", Shape::Key};
            DrawCap(p, t, c, k, s, Layout{kSoft.unit, 0, 0, kSoft.gap});
            // Centred over the cap's top face, which sits a little above the cap's middle.
            const double size = 18;
            const double x = i * kSmallKeyPitch + (kSmallKeySize - size) / 2.0;
            const double y = (kSmallKeySize - size) / 2.0 - 1;
            MediaSymbol(p, kSmallKeys[i].code, QRectF(x, y, size, size), ink);
        }
    });
    return img;
}

void WriteSmallKeys(const Theme& t) {
    const QString rel = "KeyboardVorn/";
    Save(SmallKeySheet(t, State::Normal), "skin/" + t.name + "/" + rel + "smallkey_normal.png");
    Save(SmallKeySheet(t, State::Hot), "skin/" + t.name + "/" + rel + "smallkey_hot.png");
    Save(SmallKeySheet(t, State::Down), "skin/" + t.name + "/" + rel + "smallkey_down.png");
    QString xml = kXmlHead;
    QStringList entries;
    for (int i = 0; i < kSmallKeyCount; ++i) {
        const QString name = ItemName(kSmallKeys[i].code, kSmallKeys[i].name);
        xml += OptionXml(name, i * kSmallKeyPitch, 0, kSmallKeySize, kSmallKeySize);
        entries << QString("{ \"type\": \"option\", \"ctrlname\": \"%1\", \"pos\": %2 }")
                       .arg(name, Rect4(i * kSmallKeyPitch, 0, kSmallKeySize, kSmallKeySize));
    }
    WriteText("skin/" + t.name + "/KBSmallKeyButtons.xml", xml + "</Window>\n");
    WriteText("skin/" + t.name + "/" + rel + "KBSmallKey.json",
              PositionFile("hor_KBSet_SmallKey", kSmallWidth, kSmallHeight,
                           rel + "smallkey_normal.png", rel + "smallkey_normal.png",
                           rel + "smallkey_hot.png", rel + "smallkey_down.png", entries));
}

}  // namespace

void DrawKeyboardPage(const Theme& t) {
    const QString dir = "skin/" + t.name + "/" + kDevice + "/";
    Save(KeyboardSheet(t, State::Normal, true), dir + "kb_normal.png");
    Save(KeyboardSheet(t, State::Hot, true), dir + "kb_hot.png");
    Save(KeyboardSheet(t, State::Down, true), dir + "kb_down.png");
    Save(KeyboardSheet(t, State::Changed, true), dir + "kb_changed.png");
    Save(KeyboardSheet(t, State::ChangedDown, true), dir + "kb_changed_down.png");
    WriteKeyButtons(t);
    WriteToolBar(t);
    WriteSoftKeyboard(t);
    WriteSmallKeys(t);
}

}  // namespace draw
