// The lighting effects of the mouse page, as looping animations of the M8's light (GIF, which
// the page's animation control plays): one file per effect in res/MouseVorn/mouseled, named
// as the device's feature file names them. They carry their own dark backdrop, so they suit
// both skins.
#include <gif_lib.h>

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DrawKit.h"

namespace draw {
namespace {

// Each effect repeats over kFrames: its phase comes from f / kFrames or from a period that divides
// 24 (12 in Reactive, 6 in Flash), so the last frame runs into the first without a jump. A new
// frame count has to keep this.
constexpr int kW = 200, kH = 120, kFrames = 24;
constexpr double kPi = 3.14159265358979;

// The colour of the light at position x (0..1 along the strip) in frame f.
using LightFn = QColor (*)(double x, int f);

// Adding 1 before fmod wraps hues from -1 upwards into 0..1, since fmod keeps the sign of its
// first argument: -0.25 becomes 0.75. A hue below -1 would stay negative.
QColor Hue(double h, double v = 1.0) {
    return QColor::fromHsvF(std::fmod(h + 1.0, 1.0), 0.85, std::clamp(v, 0.0, 1.0));
}

const QColor kTeal("#2DD4BF");
const QColor kPalette[] = {QColor("#FF3B3B"), QColor("#FF9F1C"), QColor("#FFE14D"),
                           QColor("#3BFF6B"), QColor("#2DD4BF"), QColor("#3B7BFF"),
                           QColor("#B03BFF")};

QColor Steady(double, int) { return kTeal; }
// One cosine period per loop: brightness is 0.15 at frame 0, 1.0 at frame 12, then falls back, so
// the light dims but does not go out.
QColor Breathing(double, int f) {
    const double v = 0.15 + 0.85 * (0.5 - 0.5 * std::cos(2 * kPi * f / kFrames));
    return Hue(0.47, v);
}
QColor Neon(double, int f) { return Hue(static_cast<double>(f) / kFrames); }
// Subtracting the frame's share moves a given hue towards larger x as f grows, one whole strip
// length per loop.
QColor Wave(double x, int f) { return Hue(x - static_cast<double>(f) / kFrames); }
QColor Reactive(double x, int f) {
    // a click lights the middle; the light runs out to the ends and fades
    const double t = static_cast<double>(f % 12) / 12;
    // The lit zone grows from the middle while t dims it. At f = 6, t is 0.5 and reach 0.35: the
    // middle has brightness 0.5, a point 0.35 away 0.325, and points further out the 0.08 rest
    // glow. The ends light up from f = 9, where reach is 0.525.
    const double reach = t * 0.7, d = std::fabs(x - 0.5);
    const double v = d <= reach ? (1 - t) * (1 - d) : 0.08;
    return Hue(0.02, v);
}
QColor Flash(double, int f) { return (f / 3) % 2 ? QColor(40, 44, 52) : kPalette[5]; }
QColor ColourCycle(double, int f) {
    // Integer division spreads 7 colours over 24 frames, so each holds for three or four: frames 0
    // to 3 give step 0, frame 4 gives 28 / 24 = 1, frame 23 gives step 6.
    const int n = 7, step = f * n / kFrames;
    return kPalette[step % n];
}
QColor Off(double, int) { return QColor(48, 52, 60); }

struct Effect {
    const char* file;
    LightFn light;
};
const Effect kEffects[] = {{"steady.gif", Steady},       {"breathing.gif", Breathing},
                           {"neon.gif", Neon},           {"wave.gif", Wave},
                           {"reactive.gif", Reactive},   {"flash.gif", Flash},
                           {"colourcycle.gif", ColourCycle}, {"off.gif", Off}};

QImage Frame(LightFn light, int f) {
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor("#14171D"));
    Paint(img, [&](QPainter& p) {
        // the mouse from above, its light strip round the palm and the logo
        PaintShell(p, MouseShell({100, 10, 64, 112, 46, 40, 96, 32, 28}), QColor("#343B49"),
                   QColor("#1C2029"), QPen(QColor("#485163"), 1));
        p.setPen(QPen(QColor("#12151C"), 1.5));
        p.drawLine(QPointF(100, 12), QPointF(100, 44));
        const int segments = 28;
        for (int i = 0; i < segments; ++i) {
            const double x = (i + 0.5) / segments;
            // The strip is an arc from 0.15 pi to 0.85 pi, cut into short chords. The minus before
            // the cosine makes x run left to right, and y grows downwards, so the arc sags from
            // about (64, 92) through (100, 104).
            const double a0 = kPi * (0.15 + 0.7 * i / segments);
            const double a1 = kPi * (0.15 + 0.7 * (i + 1) / segments);
            const QColor c = light(x, f);
            QPointF p0(100 - 40 * std::cos(a0), 82 + 22 * std::sin(a0));
            QPointF p1(100 - 40 * std::cos(a1), 82 + 22 * std::sin(a1));
            QColor glow = c;
            glow.setAlpha(70);
            // The wide translucent stroke goes first so that this segment's narrow core stays
            // bright on top of it.
            p.setPen(QPen(glow, 9, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(p0, p1);
            p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(p0, p1);
        }
        // The logo samples the middle of the strip, so in Reactive it lights at the very start of
        // the click.
        const QColor logo = light(0.5, f);
        QRadialGradient halo(QPointF(100, 62), 20);
        halo.setColorAt(0, Alpha(logo, 170));
        halo.setColorAt(1, Alpha(logo, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(100, 62), 20, 20);
        p.setBrush(logo);
        p.drawRoundedRect(QRectF(93, 55, 14, 14), 4, 4);
    });
    return img;
}

// The 256 commonest colours of a frame (counted at 5 bits a channel), for a palette that
// keeps the backdrop and the light true.
QVector<QRgb> FramePalette(const QImage& frame) {
    // The key drops the low three bits of each channel and the alpha, so near shades share one
    // count: 0x14171D falls under 0x101018. The rows are read as QRgb, so the frame must have a
    // 32-bit format.
    std::map<QRgb, std::pair<int, QRgb>> counts;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb key = row[x] & 0xF8F8F8u;
            auto& entry = counts[key];
            // The first pixel met stands for its group, with its full 8-bit colour rather than the
            // masked key.
            if (entry.first++ == 0) entry.second = row[x] | 0xFF000000u;
        }
    }
    std::vector<std::pair<int, QRgb>> byCount;
    for (const auto& [key, entry] : counts) byCount.push_back(entry);
    std::sort(byCount.begin(), byCount.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    QVector<QRgb> table;
    for (size_t i = 0; i < byCount.size() && i < 256; ++i) table.push_back(byCount[i].second);
    return table;
}

void WriteGif(const QString& path, LightFn light) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.toUtf8().constData(), false, &err);
    if (!gif) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // The version goes out with the screen descriptor, so it is set before it; the extension
    // blocks below need GIF89a.
    EGifSetGifVersion(gif, true);
    // There is no global colour table, because each frame brings its own.
    EGifPutScreenDesc(gif, kW, kH, 8, 0, nullptr);
    // loop for ever
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // Sub-block id 1, then a 16-bit repeat count, low byte first; 0 means endless.
    const unsigned char loop[3] = {1, 0, 0};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    for (int f = 0; f < kFrames; ++f) {
        const QImage frame = Frame(light, f).convertToFormat(QImage::Format_RGB32);
        // Nearest-colour matching without dithering avoids speckle in the soft glows.
        const QImage indexed = frame.convertToFormat(QImage::Format_Indexed8, FramePalette(frame),
                                                     Qt::ThresholdDither | Qt::AvoidDither);
        GraphicsControlBlock gcb{};
        // Each frame is opaque and covers the whole canvas, so the previous one needs no clearing.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        // At 70 ms a frame, the 24 frames last 1.68 s.
        gcb.DelayTime = 7;  // hundredths of a second
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        // A graphics control extension applies to the image that follows, so it must precede the
        // image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        // GifMakeMapObject accepts only a power of two as its size, so a shorter palette is padded
        // to 256 with black.
        std::vector<GifColorType> colours(256);
        const QVector<QRgb> table = indexed.colorTable();
        for (int i = 0; i < table.size() && i < 256; ++i)
            colours[i] = {static_cast<GifByteType>(qRed(table[i])),
                          static_cast<GifByteType>(qGreen(table[i])),
                          static_cast<GifByteType>(qBlue(table[i]))};
        ColorMapObject* map = GifMakeMapObject(256, colours.data());
        EGifPutImageDesc(gif, 0, 0, kW, kH, false, map);
        for (int y = 0; y < kH; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), kW);
        GifFreeMapObject(map);
    }
    if (EGifCloseFile(gif, &err) != GIF_OK) {
        std::fprintf(stderr, "cannot finish %s\n", qPrintable(path));
        std::exit(1);
    }
    // giflib makes the file for its owner alone; it is an ordinary resource.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
    // Reached only once the file has closed without error; both failure paths above end the
    // program.
    ++gWritten;
}

}  // namespace

void DrawLightingAnimations() {
    const QString dir = gOut + "/MouseVorn/mouseled/";
    // The GIF writer creates the file but not its folders, so the path must exist first.
    QDir().mkpath(dir);
    for (const Effect& e : kEffects) WriteGif(dir + e.file, e.light);
}

}  // namespace draw
