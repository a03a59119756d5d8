#include "desktopnotice.h"

#ifdef Q_OS_WIN
// Windows brings the window forward for a second start; the tray speaks otherwise.
bool DesktopNotice::show(const QString &title, const QString &text)
{
    Q_UNUSED(title)
    Q_UNUSED(text)
    return false;
}
#endif
