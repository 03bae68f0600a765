// Draws the skins' images for the dark and the light theme, and the program icon.
// Usage: talq_drawimages <res folder> [<skin templates folder>]. Writes <res>/skin/<theme>/...
// (images, and the skin templates with the theme's colours) and <res>/icon/...
// Sizes and places here match the skins' XML and "Home/Home.json": change them together.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

struct Theme {
    QString name;
    QColor bg, surface, surface2, raised, border, text, muted, accent, accent2, danger, ok, warn;
    bool dark;
};

const Theme kDark{"dark",
                  QColor("#111318"),
                  QColor("#181B22"),
                  QColor("#20242D"),
                  QColor("#262B36"),
                  QColor("#2F3542"),
                  QColor("#E7E9EF"),
                  QColor("#8C93A5"),
                  QColor("#2DD4BF"),
                  QColor("#38BDF8"),
                  QColor("#EF4444"),
                  QColor("#22C55E"),
                  QColor("#F59E0B"),
                  true};
const Theme kLight{"light",           QColor("#F3F5F9"),
                   QColor("#FFFFFF"), QColor("#EEF1F6"),
                   QColor("#E6EAF1"), QColor("#D6DCE6"),
                   QColor("#1B2130"), QColor("#6A7386"),
                   QColor("#0D9488"), QColor("#0284C7"),
                   QColor("#DC2626"), QColor("#16A34A"),
                   QColor("#D97706"), false};

QString gOut;
int gWritten = 0;

QImage NewImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void Save(const QImage& img, const QString& rel) {
    QString path = gOut + "/" + rel;
    QDir().mkpath(QFileInfo(path).path());
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++gWritten;
}

QColor Alpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

void Paint(QImage& img, const std::function<void(QPainter&)>& fn) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    fn(p);
}

QPen Line(const QColor& c, double w) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---- icons (drawn into a square box) --------------------------------------------------------

using IconFn = std::function<void(QPainter&, const QRectF&, const QColor&)>;

void IconClose(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.6));
    double k = r.width() * 0.28;
    QPointF m = r.center();
    p.drawLine(m + QPointF(-k, -k), m + QPointF(k, k));
    p.drawLine(m + QPointF(-k, k), m + QPointF(k, -k));
}

void IconMin(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Line(c, 1.6));
    double k = r.width() * 0.28;
    QPointF m = r.center();
    p.drawLine(m + QPointF(-k, 0), m + QPointF(k, 0));
}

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
        path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawEllipse(m, r.width() * 0.11, r.width() * 0.11);
}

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
    QPointF z = m + QPointF(R * 0.55, -R * 0.95);
    double s = R * 0.35;
    p.drawLine(z, z + QPointF(s, 0));
    p.drawLine(z + QPointF(s, 0), z + QPointF(0, s));
    p.drawLine(z + QPointF(0, s), z + QPointF(s, s));
}

void IconTheme(QPainter& p, const QRectF& r, const QColor& c) {
    QPointF m = r.center();
    double R = r.width() * 0.26;
    p.setPen(Line(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, R, R);
    QPainterPath half;
    half.moveTo(m + QPointF(0, -R));
    half.arcTo(QRectF(m.x() - R, m.y() - R, 2 * R, 2 * R), 90, -180);
    half.closeSubpath();
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPath(half);
}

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
    p.drawEllipse(m + QPointF(0, -R * 0.45), 1.2, 1.2);
}

void IconKeyboard(QPainter& p, const QRectF& r, const QColor& c) {
    double w = r.width();
    QRectF body(r.left() + w * 0.06, r.top() + w * 0.24, w * 0.88, w * 0.52);
    p.setPen(Line(c, std::max(1.5, w / 24.0)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    double k = w * 0.075, gap = w * 0.035;
    for (int row = 0; row < 3; ++row) {
        int n = row == 2 ? 1 : 7;
        double y = body.top() + w * 0.08 + row * (k + gap);
        if (row == 2) {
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
        p.drawLine(QPointF(r.left() + w * 0.14, y), QPointF(r.left() + w * (0.5 - i * 0.08), y));
    }
    QPainterPath play;
    play.moveTo(r.left() + w * 0.6, r.top() + w * 0.38);
    play.lineTo(r.left() + w * 0.88, r.top() + w * 0.56);
    play.lineTo(r.left() + w * 0.6, r.top() + w * 0.74);
    play.closeSubpath();
    p.setBrush(c);
    p.drawPath(play);
}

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
    p.drawRect(QRectF(w * 0.7 + r.left(), r.top() + w * 0.3, w * 0.12, w * 0.12));
    p.drawEllipse(bottom, w * 0.1, w * 0.1);
}

void IconWireless(QPainter& p, const QRectF& r, const QColor& c, bool linked) {
    double w = r.width();
    QPointF base = r.topLeft() + QPointF(w * 0.5, w * 0.78);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        double R = w * 0.18 * i;
        QColor col = (linked || i == 1) ? c : Alpha(c, 70);
        p.setPen(Line(col, 1.6));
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
    p.setBrush(Alpha(c, 40));
    p.drawPath(tri);
    p.drawLine(P(0.5, 0.4), P(0.5, 0.62));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(P(0.5, 0.74), w * 0.035, w * 0.035);
}

// ---- building blocks --------------------------------------------------------------------------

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

void ButtonSheet(const Theme& t, const QString& rel, bool primary) {
    const int W = 96, H = 36;
    QImage img = NewImage(W * 4, H);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            QRectF cell(i * W + 0.5, 0.5, W - 1, H - 1);
            QColor fill, border;
            if (primary) {
                fill = i == 1 ? t.accent.lighter(112) : i == 2 ? t.accent.darker(115) : t.accent;
                if (i == 3) fill = Alpha(t.muted, 90);
                border = fill;
            } else {
                fill = i == 1 ? t.raised : i == 2 ? t.border : t.surface2;
                border = i == 3 ? Alpha(t.border, 120) : t.border;
                if (i == 3) fill = Alpha(t.surface2, 140);
            }
            QLinearGradient g(cell.topLeft(), cell.bottomLeft());
            g.setColorAt(0, fill.lighter(i == 2 ? 100 : 106));
            g.setColorAt(1, fill);
            p.setBrush(g);
            p.setPen(QPen(border, 1));
            p.drawRoundedRect(cell, 8, 8);
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

// Check box or radio: off, off-hot, on, on-hot.
void ToggleSheet(const Theme& t, const QString& rel, bool radio) {
    const int S = 18;
    QImage img = NewImage(S * 4, S);
    Paint(img, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            QRectF cell(i * S + 1, 1, S - 2, S - 2);
            bool on = i >= 2, hot = i % 2 == 1;
            p.setPen(QPen(on ? t.accent : (hot ? t.accent : t.muted), 1.4));
            p.setBrush(on ? (hot ? t.accent.lighter(110) : t.accent) : t.surface);
            if (radio) {
                p.drawEllipse(cell);
                if (on) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(t.dark ? t.bg : QColor(Qt::white));
                    p.drawEllipse(cell.center(), 3.2, 3.2);
                }
            } else {
                p.drawRoundedRect(cell, 4, 4);
                if (on) {
                    p.setPen(Line(t.dark ? t.bg : QColor(Qt::white), 2));
                    QPointF o = cell.topLeft();
                    p.drawLine(o + QPointF(3.5, 8.5), o + QPointF(6.8, 11.8));
                    p.drawLine(o + QPointF(6.8, 11.8), o + QPointF(12.5, 4.5));
                }
            }
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void Bar(const Theme& t, const QString& rel, int w, int h, const QColor& c) {
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void GradientBar(const Theme& t, const QString& rel, int w, int h) {
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& p) {
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, t.accent2);
        g.setColorAt(1, t.accent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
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
            p.setBrush(Alpha(t.accent, i == 0 ? 0 : 60));
            p.drawEllipse(m, 8.8, 8.8);
            p.setBrush(t.dark ? QColor("#F4F6FA") : QColor(Qt::white));
            p.setPen(QPen(t.accent, i == 2 ? 3 : 2.2));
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
            if (i == 0) continue;
            p.setPen(Qt::NoPen);
            p.setBrush(i == 1 ? t.raised : (t.dark ? t.border : QColor(Qt::white)));
            p.drawRoundedRect(cell, 7, 7);
            if (i == 2) {
                p.setBrush(t.accent);
                p.drawRoundedRect(QRectF(cell.center().x() - 12, cell.bottom() - 3, 24, 3), 1.5,
                                  1.5);
            }
        }
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void Icon(const Theme& t, const QString& rel, int size, const IconFn& fn, const QColor& c,
          double pad = 0) {
    QImage img = NewImage(size, size);
    Paint(img, [&](QPainter& p) { fn(p, QRectF(pad, pad, size - 2 * pad, size - 2 * pad), c); });
    Save(img, "skin/" + t.name + "/" + rel);
}

void Logo(QPainter& p, const QRectF& r, const Theme& t) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, t.accent2);
    g.setColorAt(1, t.accent);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    double rad = r.width() * 0.26;
    p.drawRoundedRect(r, rad, rad);
    // a "T" cut from a key cap: bar, stem and a small dot for the knob
    double w = r.width();
    QColor ink = QColor("#0B0F14");
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(r.left() + w * 0.22, r.top() + w * 0.24, w * 0.56, w * 0.14), w * 0.05,
                      w * 0.05);
    p.drawRoundedRect(QRectF(r.left() + w * 0.43, r.top() + w * 0.24, w * 0.14, w * 0.52), w * 0.05,
                      w * 0.05);
    p.setBrush(Alpha(ink, 200));
    p.drawEllipse(QPointF(r.left() + w * 0.72, r.top() + w * 0.7), w * 0.07, w * 0.07);
}

// ---- panels and pictures ----------------------------------------------------------------------

// The device bar: 220 x 634. Card places must match "Home/Home.json".
const QRectF kCardKb(12, 40, 196, 88);
const QRectF kCardMouse(12, 136, 196, 88);
const QRectF kCardMacro(12, 276, 196, 52);
const QRectF kStatusCard(12, 514, 196, 104);

void Sidebar(const Theme& t) {
    const int W = 220, H = 634;
    QImage bk = NewImage(W, H);
    Paint(bk, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, W, H), t.surface);
        p.fillRect(QRectF(W - 1, 0, 1, H), t.border);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(kStatusCard, 12, 12);
        p.setPen(QPen(Alpha(t.border, 160), 1));
        p.drawLine(QPointF(24, 240), QPointF(W - 24, 240));
    });
    Save(bk, "skin/" + t.name + "/Home/sidebar_bk.png");

    // three sheets of the whole bar: every card in normal, hover and pressed/selected state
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

void KeyboardPicture(const Theme& t) {
    const int W = 660, H = 232;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QRectF body(6, 10, W - 12, H - 20);
        // soft shadow
        for (int i = 0; i < 8; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, t.dark ? 14 : 7));
            p.drawRoundedRect(body.adjusted(-i + 2, -i + 6, i - 2, i + 2), 18 + i, 18 + i);
        }
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, t.dark ? QColor("#2A2F3A") : QColor("#FDFDFE"));
        g.setColorAt(1, t.dark ? QColor("#1C2029") : QColor("#E7EBF2"));
        p.setBrush(g);
        p.setPen(QPen(t.dark ? QColor("#3A4150") : QColor("#C9D0DC"), 1.2));
        p.drawRoundedRect(body, 16, 16);

        QColor cap = t.dark ? QColor("#343A47") : QColor("#FFFFFF");
        QColor capEdge = t.dark ? QColor("#444C5C") : QColor("#D3D9E3");
        QColor legend = t.dark ? QColor("#AEB5C4") : QColor("#5C6578");
        const double u = 27.0, gap = 2.5;
        auto key = [&](double x, double y, double w, double h, bool accent = false) {
            QRectF k(x, y, w * u - gap, h * u - gap);
            p.setPen(QPen(capEdge, 1));
            p.setBrush(accent ? Alpha(t.accent, 200) : cap);
            p.drawRoundedRect(k, 5, 5);
            p.setPen(Qt::NoPen);
            p.setBrush(Alpha(legend, 120));
            p.drawRoundedRect(QRectF(k.left() + 6, k.top() + 6, std::min(10.0, k.width() - 12), 3),
                              1.5, 1.5);
        };
        double ox = 24, oy = 26;
        // function row
        key(ox, oy, 1, 1, true);
        for (int i = 0; i < 12; ++i) key(ox + (2 + i + (i / 4) * 0.5) * u, oy, 1, 1);
        double y = oy + 1.25 * u;
        // main block: widths per row
        const std::vector<std::vector<double>> rows = {
            {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
            {1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5},
            {1.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.25},
            {2.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.75},
            {1.25, 1.25, 1.25, 6.25, 1.25, 1.25, 1.25, 1.25}};
        for (size_t r = 0; r < rows.size(); ++r) {
            double x = ox;
            for (double w : rows[r]) {
                key(x, y + r * u, w, 1);
                x += w * u;
            }
        }
        // navigation cluster
        double nx = ox + 15.25 * u;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) key(nx + c * u, y + r * u, 1, 1);
        key(nx + u, y + 3 * u, 1, 1);
        for (int c = 0; c < 3; ++c) key(nx + c * u, y + 4 * u, 1, 1);
        for (int c = 0; c < 3; ++c) key(nx + c * u, oy, 1, 1);
        // number pad: "+" and Enter are two rows tall, "0" two keys wide
        double px = nx + 3.25 * u;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (r == 4 && c == 1) continue;
                key(px + c * u, y + r * u, (r == 4 && c == 0) ? 2 : 1, 1);
            }
        }
        key(px + 3 * u, y, 1, 1);
        key(px + 3 * u, y + u, 1, 2);
        key(px + 3 * u, y + 3 * u, 1, 2, true);
        // the knob, top right
        QPointF kc(px + 3.5 * u, oy + u / 2.0);
        QRadialGradient rg(kc, 18);
        rg.setColorAt(0, t.dark ? QColor("#596172") : QColor("#F7F8FA"));
        rg.setColorAt(1, t.dark ? QColor("#2A2F3A") : QColor("#C8CFDA"));
        p.setBrush(rg);
        p.setPen(QPen(capEdge, 1));
        p.drawEllipse(kc, 13, 13);
        p.setPen(Line(t.accent, 2));
        p.drawLine(kc, kc + QPointF(0, -8));
        // light strip along the front edge
        QLinearGradient strip(body.left(), 0, body.right(), 0);
        strip.setColorAt(0, Alpha(t.accent2, 180));
        strip.setColorAt(0.5, Alpha(t.accent, 220));
        strip.setColorAt(1, Alpha(QColor("#A78BFA"), 180));
        p.setPen(Qt::NoPen);
        p.setBrush(strip);
        p.drawRoundedRect(QRectF(body.left() + 30, body.bottom() - 5, body.width() - 60, 2.5), 1,
                          1);
    });
    Save(img, "skin/" + t.name + "/Device/TalqK104.png");
}

void MousePicture(const Theme& t) {
    const int W = 200, H = 300;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QPainterPath shell;
        shell.moveTo(100, 18);
        shell.cubicTo(160, 18, 176, 80, 176, 150);
        shell.cubicTo(176, 230, 150, 282, 100, 282);
        shell.cubicTo(50, 282, 24, 230, 24, 150);
        shell.cubicTo(24, 80, 40, 18, 100, 18);
        for (int i = 0; i < 8; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, t.dark ? 14 : 7));
            p.drawPath(shell.translated(0, 3 + i * 0.6));
        }
        QLinearGradient g(0, 18, 0, 282);
        g.setColorAt(0, t.dark ? QColor("#323845") : QColor("#FFFFFF"));
        g.setColorAt(1, t.dark ? QColor("#1B1F28") : QColor("#E3E8EF"));
        p.setBrush(g);
        p.setPen(QPen(t.dark ? QColor("#434B5B") : QColor("#C9D0DC"), 1.2));
        p.drawPath(shell);
        p.setPen(QPen(t.dark ? QColor("#151820") : QColor("#C4CBD7"), 1.5));
        p.drawLine(QPointF(100, 20), QPointF(100, 118));
        p.drawLine(QPointF(28, 120), QPointF(172, 120));
        // wheel
        p.setBrush(t.dark ? QColor("#0F1217") : QColor("#9AA3B2"));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(92, 50, 16, 40), 8, 8);
        p.setBrush(Alpha(t.accent, 230));
        p.drawRoundedRect(QRectF(96, 56, 8, 28), 4, 4);
        // DPI button and side buttons
        p.setBrush(t.dark ? QColor("#3C4352") : QColor("#D8DEE8"));
        p.drawRoundedRect(QRectF(94, 98, 12, 12), 3, 3);
        p.drawRoundedRect(QRectF(26, 140, 8, 30), 4, 4);
        p.drawRoundedRect(QRectF(26, 176, 8, 30), 4, 4);
        // logo light
        QRadialGradient glow(QPointF(100, 220), 26);
        glow.setColorAt(0, Alpha(t.accent, 230));
        glow.setColorAt(1, Alpha(t.accent, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(100, 220), 26, 26);
        QRectF lr(88, 208, 24, 24);
        Logo(p, lr, t);
    });
    Save(img, "skin/" + t.name + "/Device/TalqM8.png");
}

// The empty device page: a keyboard and a mouse waiting at the end of a dashed cable.
void EmptyState(const Theme& t) {
    const int W = 280, H = 180;
    QImage img = NewImage(W, H);
    Paint(img, [&](QPainter& p) {
        QRadialGradient halo(QPointF(W / 2.0, H / 2.0), 130);
        halo.setColorAt(0, Alpha(t.accent, t.dark ? 40 : 28));
        halo.setColorAt(1, Alpha(t.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(W / 2.0, H / 2.0), 130, 86);
        QColor ink = t.dark ? QColor("#596173") : QColor("#AEB6C4");
        IconKeyboard(p, QRectF(34, 30, 130, 130), ink);
        IconMouse(p, QRectF(170, 58, 80, 80), ink);
        QPen dash(t.accent, 2, Qt::DashLine);
        dash.setCapStyle(Qt::RoundCap);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        QPainterPath cable;
        cable.moveTo(210, 62);
        cable.cubicTo(210, 20, 150, 14, 140, 40);
        p.drawPath(cable);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(QPointF(210, 62), 3, 3);
        p.drawEllipse(QPointF(140, 40), 3, 3);
    });
    Save(img, "skin/" + t.name + "/Home/empty_state.png");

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

void ProgramIcon() {
    for (int size : {256, 64, 32}) {
        QImage img = NewImage(size, size);
        Paint(img, [&](QPainter& p) {
            double m = size * 0.06;
            Logo(p, QRectF(m, m, size - 2 * m, size - 2 * m), kDark);
        });
        QString name = "talq" + (size == 256 ? QString() : "_" + QString::number(size));
        QDir().mkpath(gOut + "/icon");
        img.save(gOut + "/icon/" + name + ".png", "PNG");
        ++gWritten;
        // The window and tray icon, found by its resource number.
        if (size == 256) {
            img.save(gOut + "/icon/107.png", "PNG");
            ++gWritten;
        }
    }
}

void Theme1(const Theme& t) {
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

    ButtonSheet(t, "Common/btn_primary.png", true);
    ButtonSheet(t, "Common/btn_secondary.png", false);
    ToggleSheet(t, "Common/check.png", false);
    ToggleSheet(t, "Common/radio.png", true);
    SegmentSheet(t, "Common/segment.png");
    Bar(t, "Common/slider_bk.png", 60, 6, t.border);
    GradientBar(t, "Common/slider_fore.png", 60, 6);
    ThumbSheet(t, "Common/slider_thumb.png");
    Bar(t, "Common/progress_bk.png", 40, 6, t.border);
    GradientBar(t, "Common/progress_fore.png", 40, 6);

    QImage closeSmall = NewImage(28 * 3, 28);
    Paint(closeSmall, [&](QPainter& p) {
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
            IconInfo(p, r.adjusted(4, 4, -4, -4), c);
        },
        t.accent2);
    Icon(t, "Common/icon_warn.png", 40, IconWarn, t.warn, 2);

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
    EmptyState(t);
    Ring(t);
    KeyboardPicture(t);
    MousePicture(t);
}

// The skins' XML and position files are kept once, as templates with @colour@ names, and
// written into each theme's folder.
QString Argb(const QColor& c) {
    return QString("#%1").arg(c.rgba(), 8, 16, QChar('0')).toUpper();
}

void ExpandTemplates(const Theme& t, const QString& templates) {
    const QList<QPair<QString, QColor>> tokens = {
        {"bg", t.bg},
        {"surface", t.surface},
        {"surface2", t.surface2},
        {"raised", t.raised},
        {"border", t.border},
        {"text", t.text},
        {"muted", t.muted},
        {"accent", t.accent},
        {"accent2", t.accent2},
        {"danger", t.danger},
        {"ok", t.ok},
        {"warn", t.warn},
        {"overlay", QColor(0, 0, 0, t.dark ? 0xB3 : 0x8C)},
        {"ontext", t.dark ? QColor("#0B0F14") : QColor(Qt::white)},
    };
    QDirIterator it(templates, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString path = it.next();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            std::exit(1);
        }
        QString text = QString::fromUtf8(in.readAll());
        for (const auto& [name, colour] : tokens) text.replace("@" + name + "@", Argb(colour));
        QRegularExpressionMatch left = QRegularExpression("@[A-Za-z0-9]+@").match(text);
        if (left.hasMatch()) {
            std::fprintf(stderr, "%s: unknown colour %s\n", qPrintable(path),
                         qPrintable(left.captured()));
            std::exit(1);
        }
        QString out = gOut + "/skin/" + t.name + "/" + QDir(templates).relativeFilePath(path);
        QDir().mkpath(QFileInfo(out).path());
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            std::exit(1);
        }
        ++gWritten;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <res folder> [<skin templates folder>]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gOut = QString::fromLocal8Bit(argv[1]);
    QString templates = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(TALQ_SKIN_TEMPLATES);
    for (const Theme* t : {&kDark, &kLight}) {
        Theme1(*t);
        ExpandTemplates(*t, templates);
    }
    ProgramIcon();
    std::printf("%d images written below %s\n", gWritten, qPrintable(gOut));
    return 0;
}
