#include "hotkeymessage.h"

namespace {
const QLatin1String command("ACTION_SET_LOCAL_KEYPRESS");
const QLatin1String separator("/p");
const QLatin1String keyTemplate(R"({"keycode":%1,"ctrl":%2,"shift":%3,"alt":%4})");
} // namespace

QString HotkeyMessage::keyPress(int keycode, bool ctrl, bool shift, bool alt)
{
    QString text;
    text.reserve(72);
    text.append(command).append(separator);
    text.append(QString(keyTemplate).arg(keycode).arg(int(ctrl)).arg(int(shift)).arg(int(alt)));
    return text;
}

QUrl HotkeyMessage::endpoint(const QString &ip)
{
    QString url = QStringLiteral("ws://");
    url.append(ip).append(QLatin1Char('/')).append(QLatin1String("PTZWebSocketServer"));
    return QUrl(url);
}
