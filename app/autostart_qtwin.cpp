// The Qt side of the Windows Run-key entry.
#include "autostart.h"

#ifdef Q_OS_WIN
#include "autostart_win.h"

namespace {
const wchar_t *w(const QString &s)
{
    return reinterpret_cast<const wchar_t *>(s.utf16());
}
}

bool Autostart::isEnabled(const QString &name)
{
    return runKeyHasValueContaining(w(name));
}

void Autostart::enable(const QString &name, const QString &command)
{
    runKeySetValue(w(name), w(command));
}

void Autostart::disable(const QString &name)
{
    runKeyRemoveValue(w(name));
}
#endif
