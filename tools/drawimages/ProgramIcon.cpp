// The program icon: the logo in three sizes, and the window and tray icon.
#include <QDir>

#include "DrawKit.h"

namespace draw {

void DrawProgramIcon() {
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
        // The window and tray icon, found by its resource number: window lists and trays show
        // it at 64 pixels at most, and the window keeps it decoded for its whole life.
        if (size == 64) {
            img.save(gOut + "/icon/107.png", "PNG");
            ++gWritten;
        }
    }
}

}  // namespace draw
