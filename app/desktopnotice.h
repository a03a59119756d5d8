#pragma once

#include <QString>

// A word to the user from the desktop's own notifications, for where the
// program has neither a tray nor a way to bring its window forward.
namespace DesktopNotice {
// True when the desktop took the notice.
bool show(const QString &title, const QString &text);
}
