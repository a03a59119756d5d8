// Login entries as XDG autostart desktop files: one "<name>.desktop" each in
// $XDG_CONFIG_HOME/autostart.
#include "autostart.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kSuffix = QStringLiteral(".desktop");

class XdgAutostartEntries : public AutostartEntries
{
public:
    QStringList names() const override
    {
        QStringList names;
        const QStringList files = QDir(dir()).entryList({ QLatin1Char('*') + kSuffix }, QDir::Files);
        for (const QString &file : files)
            names << file.chopped(kSuffix.size());
        return names;
    }

    void write(const QString &name, const QString &program, const QStringList &arguments) override
    {
        QDir().mkpath(dir());
        QSaveFile file(path(name));
        if (!file.open(QIODevice::WriteOnly))
            return;
        QString displayName = name;
        displayName.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + displayName
                             + QStringLiteral("\nExec=") + Autostart::desktopExec(program, arguments)
                             + QStringLiteral("\nTerminal=false\n");
        file.write(text.toUtf8());
        file.commit();
    }

    void remove(const QString &name) override { QFile::remove(path(name)); }

    QString program(const QString &name) const override
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        bool inEntry = false;
        // Bounded: a desktop entry is a few lines.
        for (int lines = 0; lines < 1000 && !file.atEnd(); ++lines) {
            const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inEntry = line == QLatin1String("[Desktop Entry]");
            else if (inEntry && line.startsWith(QLatin1String("Exec=")))
                return Autostart::desktopExecProgram(line.mid(5));
        }
        return QString();
    }

private:
    static QString dir()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    }
    static QString path(const QString &name) { return dir() + QLatin1Char('/') + name + kSuffix; }
};

} // namespace

std::unique_ptr<AutostartEntries> AutostartEntries::platform()
{
    return std::make_unique<XdgAutostartEntries>();
}
