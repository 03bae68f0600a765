// Draws the skins' images for the dark and the light theme, and the program icon.
// Usage: talq_drawimages <res folder> [<skin templates folder>]. Writes <res>/skin/<theme>/...
// (images, and the skin templates with the theme's colours) and <res>/icon/...
// Each window or page draws in a file of its own, with the kit of DrawKit.h; sizes and places
// there match the skins' XML and "Home/Home.json": change them together.
#include <QGuiApplication>
#include <cstdio>

#include "DrawKit.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <res folder> [<skin templates folder>]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    draw::gOut = QString::fromLocal8Bit(argv[1]);
    QString templates = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(TALQ_SKIN_TEMPLATES);
    for (const draw::Theme* t : {&draw::kDark, &draw::kLight}) {
        draw::DrawMainWindow(*t);
        draw::DrawCommonControls(*t);
        draw::DrawPopups(*t);
        draw::DrawPreferences(*t);
        draw::DrawDeviceBar(*t);
        draw::DrawNoDevicePage(*t);
        draw::DrawMacroPage(*t);
        draw::DrawKeyboardPage(*t);
        draw::DrawKeyboardLighting(*t);
        draw::DrawKeyboardProfiles(*t);
        draw::DrawMousePage(*t);
        draw::ExpandTemplates(*t, templates);
    }
    draw::DrawProgramIcon();
    draw::DrawLightingAnimations();
    std::printf("%d images written below %s\n", draw::gWritten, qPrintable(draw::gOut));
    return 0;
}
