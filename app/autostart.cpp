#include "autostart.h"

#include <QDebug>
#include <QFileInfo>

bool Autostart::isEnabled(const AutostartEntries &entries, const QString &name)
{
    const QStringList names = entries.names();
    for (const QString &entry : names) {
        if (entry.contains(name, Qt::CaseSensitive))
            return true;
    }
    return false;
}

void Autostart::toggle(AutostartEntries &entries, const QString &name, const QString &program)
{
    if (isEnabled(entries, name))
        entries.remove(name);
    else
        entries.write(name, program, { loginArgument() });
}

QString Autostart::runValueData(const QString &nativeProgram, const QStringList &arguments)
{
    QString data = QLatin1Char('"') + nativeProgram + QLatin1Char('"');
    for (const QString &arg : arguments)
        data += QLatin1Char(' ') + arg;
    return data;
}

QString Autostart::desktopExec(const QString &program, const QStringList &arguments)
{
    // The program, and any argument with a reserved character, goes in double
    // quotes (as in a Run value), where '"',
    // '`', '$' and '\\' take a backslash; '%' starts a field code and is
    // doubled. Then the escapes of a desktop entry's string value, where a
    // backslash itself is written twice.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList quoted;
    for (const QString &arg : QStringList(program) + arguments) {
        QString q;
        bool needsQuotes = arg.isEmpty() || quoted.isEmpty();
        for (const QChar c : arg) {
            needsQuotes = needsQuotes || reserved.contains(c);
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                q += QLatin1Char('\\');
            else if (c == QLatin1Char('%'))
                q += QLatin1Char('%');
            q += c;
        }
        quoted << (needsQuotes ? QLatin1Char('"') + q + QLatin1Char('"') : q);
    }
    QString exec = quoted.join(QLatin1Char(' '));
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    exec.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return exec;
}

bool Autostart::repairOurEntry(AutostartEntries &entries, const QString &name, const QString &program)
{
    const QString started = entries.program(name);
    // A bare name is looked up in PATH at login: not ours to judge.
    if (started.isEmpty() || !QFileInfo(started).isAbsolute() || QFileInfo::exists(started)
        || started == program)
        return false;
    qDebug().noquote()
        << QStringLiteral("Login entry starts %1, which is gone: now %2").arg(started, program);
    entries.write(name, program, { loginArgument() });
    return true;
}

QString Autostart::desktopExecProgram(const QString &exec)
{
    // The value's own escapes first, then the quoting of the command line.
    QString line;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c != QLatin1Char('\\') || i + 1 == exec.size()) {
            line += c;
            continue;
        }
        const QChar next = exec.at(++i);
        line += next == QLatin1Char('s') ? QChar(QLatin1Char(' '))
            : next == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
            : next == QLatin1Char('t')   ? QChar(QLatin1Char('\t'))
            : next == QLatin1Char('r')   ? QChar(QLatin1Char('\r'))
                                         : next;
    }
    line = line.trimmed();
    QString program;
    if (line.startsWith(QLatin1Char('"'))) {
        for (int i = 1; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                program += line.at(++i);
            else
                program += c;
        }
    } else {
        program = line.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}
