#include "typekeys.h"

#include <QProcess>
#include <QStringList>

#include <X11/Xlib.h>

bool typeKeys(const QString &commands)
{
    QStringList args = commands.split(QLatin1Char(' '));
    if (commands.contains(QLatin1Char('#'))) {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        for (QString &arg : args) {
            if (arg.startsWith(QLatin1Char('#')))
                arg = QString::number(
                    XKeysymToKeycode(display, XStringToKeysym(arg.mid(1).toLatin1().constData())));
        }
        XCloseDisplay(display);
    }
    // xdotool gives up when the server refuses its connection for a moment;
    // then it has typed nothing and can run again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), args);
        if (xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit
            && xdotool.exitCode() == 0)
            return true;
    }
    return false;
}
