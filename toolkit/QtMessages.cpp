// Qt's own messages (warnings of the platform plugin, of fonts, of widgets) go into the program's
// log under "ui", like every other line of the program: quiet unless asked for. A fatal
// message is written whatever the log says, since Qt ends the program after it.
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string>

#include "platform/Log.h"
#include "toolkit/UIPrivate.h"

namespace {

const char* KindName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return "debug";
        case QtInfoMsg: return "info";
        case QtWarningMsg: return "warning";
        case QtCriticalMsg: return "critical";
        case QtFatalMsg: return "fatal";
    }
    return "message";
}

void ToLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool fatal = type == QtFatalMsg;
    if (!fatal && !LogOn(LogCat::Ui)) return;
    std::string line = "qt ";
    line += KindName(type);
    if (context.category && std::string_view(context.category) != "default") {
        line += " (";
        line += context.category;
        line += ")";
    }
    line += ": ";
    line += text.toStdString();
    LogWrite(LogCat::Ui, line);
}

}  // namespace

namespace dui {

void RouteQtMessagesToLog() {
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) qInstallMessageHandler(ToLog);
}

}  // namespace dui
