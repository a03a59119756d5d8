// Login entries as values of the per-user Run key.
#include "autostart.h"

#ifdef Q_OS_WIN
#include "autostart_win.h"

#include <QDir>

namespace {

const wchar_t *w(const QString &s)
{
    return reinterpret_cast<const wchar_t *>(s.utf16());
}

class RunKeyEntries : public AutostartEntries
{
public:
    QStringList names() const override
    {
        QStringList names;
        for (const std::wstring &name : runKeyValueNames())
            names << QString::fromStdWString(name);
        return names;
    }
    void write(const QString &name, const QString &program, const QStringList &arguments) override
    {
        runKeySetValue(w(name), w(Autostart::runValueData(QDir::toNativeSeparators(program), arguments)));
    }
    void remove(const QString &name) override { runKeyRemoveValue(w(name)); }
};

} // namespace

std::unique_ptr<AutostartEntries> AutostartEntries::platform()
{
    return std::make_unique<RunKeyEntries>();
}
#endif
