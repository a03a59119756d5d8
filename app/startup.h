#pragma once

#include <QStringList>

namespace Startup {
// The background-mode argument, matched exactly.
inline bool isBackgroundStart(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("-another"), Qt::CaseSensitive);
}
}

// The whole start-up sequence: single instance, login notice, splash, event loop.
int runApplication(int argc, char *argv[]);
