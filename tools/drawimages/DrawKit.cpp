// The drawing kit: themes, image files, pens and the small shared pieces.
#include "DrawKit.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace draw {

// The values are matched to the fields of Theme by position. Two swapped colours would still
// compile, so both themes have to follow the field order exactly.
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

// Save puts this in front of every path, so it has to be set before the first picture is drawn.
QString gOut;
int gWritten = 0;

QImage NewImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, areas that no shape covers would show
    // garbage instead of being transparent.
    img.fill(Qt::transparent);
    return img;
}

void Save(const QImage& img, const QString& rel) {
    QString path = gOut + "/" + rel;
    // Creates missing parent folders. If that fails, the save below fails too and reports it.
    QDir().mkpath(QFileInfo(path).path());
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        // A picture that cannot be written ends the whole program, so callers need no error check
        // and gWritten counts only finished files.
        std::exit(1);
    }
    ++gWritten;
}

// Takes the colour by value, so a theme colour passed in keeps its own alpha.
QColor Alpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

void Paint(QImage& img, const std::function<void(QPainter&)>& fn) {
    // The painter lives only as long as this call. It is closed on return, so the caller can save
    // the image straight away.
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

void StateSheet(const QString& rel, int w, int h, int count, const CellFn& fn) {
    QImage img = NewImage(w * count, h);
    Paint(img, [&](QPainter& p) {
        // The half pixel inset puts a 1 pixel pen exactly on whole pixels and keeps it sharp. With
        // w 96, cell 1 runs from 96.5 to 191.5 and its outline fills pixels 96 to 191, without
        // touching the next cell.
        for (int i = 0; i < count; ++i) fn(p, QRectF(i * w + 0.5, 0.5, w - 1, h - 1), i);
    });
    Save(img, rel);
}

QPainterPath MouseShell(const MouseOutline& o) {
    const double l = o.cx - o.halfWidth, r = o.cx + o.halfWidth;
    QPainterPath shell;
    shell.moveTo(o.cx, o.top);
    // Four curves run clockwise from the top centre, the left pair mirroring the right. Control
    // points share the x of the side points and the y of the top and bottom, so the curves join
    // without a corner. With cx 50, halfWidth 20 and noseDx 8, the sides lie at 30 and 70 and the
    // nose controls at 42 and 58.
    shell.cubicTo(o.cx + o.noseDx, o.top, r, o.upperCtl, r, o.mid);
    shell.cubicTo(r, o.lowerCtl, o.cx + o.tailDx, o.bottom, o.cx, o.bottom);
    shell.cubicTo(o.cx - o.tailDx, o.bottom, l, o.lowerCtl, l, o.mid);
    shell.cubicTo(l, o.upperCtl, o.cx - o.noseDx, o.top, o.cx, o.top);
    return shell;
}

void PaintShell(QPainter& p, const QPainterPath& shell, const QColor& top, const QColor& bottom,
                const QPen& edge, int shadows, double start, double step, int shadowAlpha) {
    // Shadows go first so the shell covers them. Each copy is lower by step when that is positive:
    // start 4 and step 3 give offsets 4, 7 and 10, and overlapping copies add up to a darker tone.
    // A count of 0 draws none.
    for (int i = 0; i < shadows; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, shadowAlpha));
        p.drawPath(shell.translated(0, start + i * step));
    }
    const QRectF box = shell.boundingRect();
    QLinearGradient g(0, box.top(), 0, box.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(edge);
    p.drawPath(shell);
}

void Icon(const Theme& t, const QString& rel, int size, const IconFn& fn, const QColor& c,
          double pad) {
    QImage img = NewImage(size, size);
    // The drawing function gets a square inside the padding: size 48 with pad 2 gives 44 by 44 at
    // (2, 2).
    Paint(img, [&](QPainter& p) { fn(p, QRectF(pad, pad, size - 2 * pad, size - 2 * pad), c); });
    Save(img, "skin/" + t.name + "/" + rel);
}

void Logo(QPainter& p, const QRectF& r, const Theme& t) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, t.accent2);
    g.setColorAt(1, t.accent);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Measures are fractions of the width, vertical ones included, so the mark scales freely but
    // expects a square. At width 100 the bar spans x 22 to 78 and the stem y 24 to 76.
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

void KeyCap(QPainter& p, const QRectF& k, const QColor& fill, const QColor& edge,
            const QColor& legend) {
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(k, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(Alpha(legend, 120));
    // The mark is 10 wide at most and shrinks to keep 6 pixels on both sides: a key 18 wide gets
    // 6. A key needs more than 12 pixels for any mark to remain.
    p.drawRoundedRect(QRectF(k.left() + 6, k.top() + 6, std::min(10.0, k.width() - 12), 3), 1.5,
                      1.5);
}

void Bar(const Theme& t, const QString& rel, int w, int h, const QColor& c) {
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // A radius of half the height turns the ends into half circles, 3 pixels for a bar 6 high.
        // With no pen the shape can use the full image without an inset.
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

void GradientBar(const Theme& t, const QString& rel, int w, int h) {
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& p) {
        // The gradient spans the image width, so its colours are fixed to the picture and not to
        // any value shown with it.
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, t.accent2);
        g.setColorAt(1, t.accent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    });
    Save(img, "skin/" + t.name + "/" + rel);
}

}  // namespace draw
