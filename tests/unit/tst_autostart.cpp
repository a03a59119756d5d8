// "Launch on startup": which entries show the mark and what choosing the
// entry leaves behind, on the XDG desktop files and on a stand-in for the Run
// key (the Windows store uses the same rules); and the commands each writes.
#include "autostart.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kName = QStringLiteral("RD Control Panel");

// The Run key's values as the registry keeps them: a name, its data.
class FakeRunKey : public AutostartEntries
{
public:
    QStringList names() const override { return m_values.keys(); }
    void write(const QString &name, const QString &program, const QStringList &arguments) override
    {
        m_values[name] = Autostart::runValueData(program, arguments);
    }
    void remove(const QString &name) override { m_values.remove(name); }
    QMap<QString, QString> m_values;
};

// Makes an entry the way another program would: not through our writer.
void makeForeign(AutostartEntries &entries, const QString &name)
{
    if (auto *key = dynamic_cast<FakeRunKey *>(&entries)) {
        key->m_values[name] = QStringLiteral("\"C:\\elsewhere.exe\"");
        return;
    }
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QStringLiteral("/autostart");
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=elsewhere\nExec=/bin/true\n");
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void toggle_data();
    void toggle();
    void desktopEntryFile();
    void desktopExec_data();
    void desktopExec();
    void repairOurEntry_data();
    void repairOurEntry();
    void runValueData();

private:
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestAutostart::init()
{
    // A fresh XDG config home for every row: nothing of the user's is touched.
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestAutostart::toggle_data()
{
    QTest::addColumn<bool>("runKey");
    QTest::addColumn<QStringList>("before"); // entries made elsewhere
    QTest::addColumn<int>("toggles");
    QTest::addColumn<bool>("markBefore");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("markAfter");

    struct Row
    {
        const char *name;
        QStringList before;
        int toggles;
        bool markBefore;
        QStringList after;
        bool markAfter;
    };
    const QList<Row> rows {
        { "none: written", {}, 1, false, { kName }, true },
        { "none: twice leaves nothing", {}, 2, false, {}, false },
        { "ours: removed", { kName }, 1, true, {}, false },
        { "longer name elsewhere: kept, still marked", { QStringLiteral("Old RD Control Panel copy") }, 1, true,
          { QStringLiteral("Old RD Control Panel copy") }, true },
        { "ours and a copy: only ours goes", { kName, QStringLiteral("RD Control Panel (2)") }, 1, true,
          { QStringLiteral("RD Control Panel (2)") }, true },
        { "other program: ours added", { QStringLiteral("Other Tool") }, 1, false,
          { QStringLiteral("Other Tool"), kName }, true },
        { "part of our name: no mark", { QStringLiteral("RD Control") }, 1, false,
          { QStringLiteral("RD Control"), kName }, true },
        { "other case: no mark", { QStringLiteral("rd control panel (old)") }, 1, false,
          { kName, QStringLiteral("rd control panel (old)") }, true },
    };
    for (const bool runKey : { false, true }) {
        for (const Row &r : rows) {
            QTest::addRow("%s: %s", runKey ? "run key" : "xdg", r.name)
                << runKey << r.before << r.toggles << r.markBefore << r.after << r.markAfter;
        }
    }
}

void TestAutostart::toggle()
{
    QFETCH(bool, runKey);
    QFETCH(QStringList, before);
    QFETCH(int, toggles);
    QFETCH(bool, markBefore);
    QFETCH(QStringList, after);
    QFETCH(bool, markAfter);

    std::unique_ptr<AutostartEntries> entries;
    if (runKey)
        entries = std::make_unique<FakeRunKey>();
    else
        entries = AutostartEntries::platform();
    for (const QString &name : qAsConst(before)) {
        makeForeign(*entries, name);
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(Autostart::isEnabled(*entries, kName), markBefore);
    for (int i = 0; i < toggles; ++i)
        Autostart::toggle(*entries, kName, QStringLiteral("/opt/rd/RD Control Panel"));
    QStringList names = entries->names();
    names.sort();
    after.sort();
    QCOMPARE(names, after);
    QCOMPARE(Autostart::isEnabled(*entries, kName), markAfter);
}

void TestAutostart::desktopEntryFile()
{
    const auto entries = AutostartEntries::platform();
    const QString dir = m_config->path() + QStringLiteral("/autostart");
    // Only desktop files are entries.
    QDir().mkpath(dir);
    QFile note(dir + QStringLiteral("/RD Control Panel.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();
    QVERIFY(!Autostart::isEnabled(*entries, kName));

    Autostart::toggle(*entries, kName, QStringLiteral("/opt/rd/RD Control Panel"));
    const QString text = readFile(dir + QStringLiteral("/RD Control Panel.desktop"));
    QCOMPARE(text.split(QLatin1Char('\n')),
             QStringList({ "[Desktop Entry]", "Type=Application", "Name=RD Control Panel",
                           "Exec=\"/opt/rd/RD Control Panel\" -hide", "Terminal=false", "" }));
    Autostart::toggle(*entries, kName, QStringLiteral("/opt/rd/RD Control Panel"));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/RD Control Panel.desktop")));
    QVERIFY(QFile::exists(note.fileName()));
}

void TestAutostart::desktopExec_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    // The second column is the file's text: its backslashes are escaped once more.
    QTest::newRow("blank") << "/opt/RD Control Panel" << R"("/opt/RD Control Panel" -hide)";
    QTest::newRow("dollar and backtick") << "/opt/$HOME`x`" << R"("/opt/\\$HOME\\`x\\`" -hide)";
    QTest::newRow("quote") << R"(/opt/a"b)" << R"("/opt/a\\"b" -hide)";
    QTest::newRow("backslash") << R"(/opt/a\b)" << R"("/opt/a\\\\b" -hide)";
    QTest::newRow("percent: no field code") << "/opt/100%f" << R"("/opt/100%%f" -hide)";
    QTest::newRow("plain") << "/usr/bin/rdcp" << R"("/usr/bin/rdcp" -hide)";
}

void TestAutostart::desktopExec()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(Autostart::desktopExec(program, { Autostart::loginArgument() }), exec);
    // What the start reads back to see whether the program is still there.
    QCOMPARE(Autostart::desktopExecProgram(exec), program);
}

void TestAutostart::repairOurEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exec"); // as the entry's file has it
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("ours, program gone") << kName << R"("/usr/bin/RD Control Panel" -hide)" << true;
    QTest::newRow("ours, program gone, unquoted") << kName << "/opt/old/rdcp -hide" << true;
    QTest::newRow("ours, program there") << kName << "/bin/true -hide" << false;
    QTest::newRow("ours, found in PATH") << kName << "rd-control-panel -hide" << false;
    QTest::newRow("ours, no command") << kName << QString() << false;
    QTest::newRow("longer name: not ours")
        << QStringLiteral("RD Control Panel (old)") << R"("/usr/bin/RD Control Panel" -hide)" << false;
}

void TestAutostart::repairOurEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, exec);
    QFETCH(bool, rewritten);
    const QString dir = m_config->path() + QStringLiteral("/autostart");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".desktop");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
        + (exec.isEmpty() ? QByteArray() : "\nExec=" + exec.toUtf8()) + "\n");
    file.close();
    const QString before = readFile(path);

    const auto entries = AutostartEntries::platform();
    const QString running = QStringLiteral("/usr/bin/rd-control-panel");
    QCOMPARE(Autostart::repairOurEntry(*entries, kName, running), rewritten);
    if (rewritten)
        QCOMPARE(entries->program(kName), running);
    else
        QCOMPARE(readFile(path), before);
    // Either way the tray's mark reads as before.
    QVERIFY(Autostart::isEnabled(*entries, kName));
    // The stand-in for the Run key tells no program: nothing to repair there.
    FakeRunKey key;
    key.write(kName, QStringLiteral("C:\\gone\\RD Control Panel.exe"), { Autostart::loginArgument() });
    QVERIFY(!Autostart::repairOurEntry(key, kName, running));
}

void TestAutostart::runValueData()
{
    QCOMPARE(Autostart::runValueData(QStringLiteral("C:\\Program Files\\RD\\RD Control Panel.exe"),
                                     { Autostart::loginArgument() }),
             QStringLiteral("\"C:\\Program Files\\RD\\RD Control Panel.exe\" -hide"));
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
