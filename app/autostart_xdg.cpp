#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
QString autostartDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}
}

bool Autostart::isEnabled(const QString &name)
{
    const QStringList entries = QDir(autostartDir()).entryList({ QStringLiteral("*.desktop") }, QDir::Files);
    for (const QString &entry : entries) {
        if (entry.chopped(8).contains(name, Qt::CaseSensitive))
            return true;
    }
    return false;
}

void Autostart::enable(const QString &name, const QString &command)
{
    QDir().mkpath(autostartDir());
    QFile file(autostartDir() + QLatin1Char('/') + name + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name
                         + QStringLiteral("\nExec=") + command + QStringLiteral("\nTerminal=false\n");
    file.write(text.toUtf8());
}

void Autostart::disable(const QString &name)
{
    QFile::remove(autostartDir() + QLatin1Char('/') + name + QStringLiteral(".desktop"));
}
