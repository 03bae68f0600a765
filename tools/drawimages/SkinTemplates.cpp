// The skins' XML and position files are kept once, as templates with @colour@ names, and
// written into each theme's folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>

#include "DrawKit.h"

namespace draw {
namespace {

// Alpha comes first, as rgba() packs it in the top byte, and zero padding keeps all eight digits:
// the dark theme's overlay gives "#B3000000".
QString Argb(const QColor& c) {
    return QString("#%1").arg(c.rgba(), 8, 16, QChar('0')).toUpper();
}

}  // namespace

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
        // The name is matched with both its @ signs, so "@surface@" cannot hit the start of
        // "@surface2@" and the order of the list does not matter.
        for (const auto& [name, colour] : tokens) text.replace("@" + name + "@", Argb(colour));
        // Whatever still looks like @name@ after the replacements is a name missing from the list.
        // The run ends before this file is written, but files expanded earlier stay on disk.
        QRegularExpressionMatch left = QRegularExpression("@[A-Za-z0-9]+@").match(text);
        if (left.hasMatch()) {
            std::fprintf(stderr, "%s: unknown colour %s\n", qPrintable(path),
                         qPrintable(left.captured()));
            std::exit(1);
        }
        // The path relative to the templates folder is kept, so subfolders reappear under the
        // theme; they are created first because opening a QFile does not create folders.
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


}  // namespace draw
