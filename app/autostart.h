#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Start with the user's login: named entries, each one command run at login.
// Windows keeps them as values of the per-user Run key, other systems as XDG
// autostart desktop entries. The rules of the tray entry live in Autostart
// below, the same for every platform.
class AutostartEntries
{
public:
    virtual ~AutostartEntries() = default;
    virtual QStringList names() const = 0;
    // Writes (or replaces) the entry `name` that starts `program` with `arguments`.
    virtual void write(const QString &name, const QString &program, const QStringList &arguments) = 0;
    // Removes the entry named exactly `name`, if there is one.
    virtual void remove(const QString &name) = 0;
    // The program the entry named exactly `name` starts; empty when there is
    // no such entry or its command cannot be read.
    virtual QString program(const QString &name) const
    {
        Q_UNUSED(name)
        return QString();
    }

    // This platform's entries of the current user.
    static std::unique_ptr<AutostartEntries> platform();
};

namespace Autostart {
// On when any entry's name contains `name` (case-sensitive): an entry that an
// installer or an older copy made under a longer name counts too.
bool isEnabled(const AutostartEntries &entries, const QString &name);
// "Launch on startup": when on, removes only the entry named `name`, so an
// entry made elsewhere stays (and keeps the mark); when off, writes ours.
void toggle(AutostartEntries &entries, const QString &name, const QString &program);
// Our entry (named exactly `name`) that starts a program by a path that no
// longer exists, as one left by an earlier package that installed the
// program elsewhere, is written anew for `program`. True when it was.
bool repairOurEntry(AutostartEntries &entries, const QString &name, const QString &program);
// The program of a desktop entry's Exec value (the inverse of desktopExec).
QString desktopExecProgram(const QString &exec);
// The argument our login entry passes.
inline QString loginArgument() { return QStringLiteral("-hide"); }
// A Run value's data: the program's path in double quotes, then the arguments.
QString runValueData(const QString &nativeProgram, const QStringList &arguments);
// An Exec value of a desktop entry that runs `program` with `arguments`.
QString desktopExec(const QString &program, const QStringList &arguments);
}
