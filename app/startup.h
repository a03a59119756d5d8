#pragma once

#include <QStringList>

namespace Startup {
// What knocking on a local server name found.
enum class InstanceAnswer {
    Answered, // a server accepted the connection, at once or within the wait
    Busy, // a server listens, but its queue stayed full for the whole wait
    Absent, // no socket file, or a file nobody listens on (left by a copy that died)
};
// Connects to the local server name, waiting up to waitMs while the server's
// queue is full. The connection itself is the knock the server answers.
InstanceAnswer probeInstance(const QString &serverName, int waitMs);

// Scaling by the desktop's setting (Xft.dpi on X11, the screen's scale on
// Windows), at the exact factor (1.5 stays 1.5), with the images drawn for
// it where they exist. Before the application object exists.
void setDisplayScaling();

// The background-mode argument, matched exactly.
inline bool isBackgroundStart(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("-another"), Qt::CaseSensitive);
}
}

// The whole start-up sequence: single instance, login notice, splash, event loop.
int runApplication(int argc, char *argv[]);
