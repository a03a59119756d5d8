#include "desktopnotice.h"

// Windows brings the window forward for a second start; the tray speaks otherwise.
bool DesktopNotice::show(const QString &title, const QString &text)
{
    (void)title;
    (void)text;
    return false;
}
