#include "autostart.h"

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
