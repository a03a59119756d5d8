// The program's command line as a script uses it: the real executable, its
// outputs and exit codes, a listing run beside a running copy that disturbs
// nothing, and a start that leaves Qt's and the web engine's options to them.
#include "apprunner.h"
#include "simclient.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString MacA = QStringLiteral("02:52:44:00:00:0a");
const QString IpB = QStringLiteral("10.78.0.12"); // only on the second network
const QString MacB = QStringLiteral("02:52:44:00:00:0c");
const QString IpOther = QStringLiteral("10.77.0.11"); // another product

struct Run
{
    int exitCode = -100;
    QString out;
    QString err;
};

// The executable with the given folders (XDG data, config, cache under base).
Run runApp(const QStringList &args, const QString &base, int timeoutMs = 20000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), base + QStringLiteral("/cache"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RDCP_APP_PATH), args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// A port nothing listens on now.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The web engine's remote debugging server's own description, when it answers.
QByteArray devToolsVersion(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(500))
        return {};
    // It keeps the connection open and leaves HTTP/1.0 unanswered.
    socket.write("GET /json/version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (!reply.contains('}') && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return reply;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

class TestScriptOptions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answersAndExitCodes_data();
    void answersAndExitCodes();
    void listsUnitsBesideARunningCopy();
    void startLeavesQtAndWebEngineOptions();
};

void TestScriptOptions::init()
{
    RDCP_REQUIRE_LAB();
    AppRunner::killBackgroundCopies();
}

void TestScriptOptions::cleanup()
{
    AppRunner::killBackgroundCopies();
}

void TestScriptOptions::answersAndExitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // expected in stdout ("" = stdout empty)
    QTest::addColumn<QString>("err"); // expected in stderr ("" = stderr empty)

    QTest::newRow("help") << QStringList { "--help" } << 0 << "--list-units [--json] [--wait MS]"
                          << "";
    QTest::newRow("version") << QStringList { "--version" } << 0 << "RD Control Panel 1.0.0\n"
                             << "";
    // Alone, "--frobnicate" is left to the web engine; beside a script option it is a slip.
    QTest::newRow("unknown option") << QStringList { "--list-units", "--frobnicate" } << 2 << ""
                                    << "unknown option \"--frobnicate\"";
    QTest::newRow("another in capitals") << QStringList { "-Another" } << 2 << ""
                                         << "Usage:";
    QTest::newRow("wait not a number") << QStringList { "--list-units", "--wait", "soon" } << 2 << ""
                                       << "--wait needs a time in milliseconds";
    QTest::newRow("json alone") << QStringList { "--json" } << 2 << ""
                                << "--json goes with --list-units";
}

void TestScriptOptions::answersAndExitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir base;
    const Run r = runApp(args, base.path());
    QCOMPARE(r.exitCode, exitCode);
    if (out.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
    if (err.isEmpty()) {
        QCOMPARE(r.err, QString());
    } else {
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("Usage:"))); // misuse always shows the usage
    }
    // No window, no setting, no log, no instance server: nothing written at all.
    QCOMPARE(filesUnder(base.path()), QStringList());
    QCOMPARE(AppRunner::visibleWindows(300), 0);
}

void TestScriptOptions::listsUnitsBesideARunningCopy()
{
    SimClient sim({ SimClient::unit(IpA, { { "mac", MacA }, { "model", "RD210 Pro" } }),
        SimClient::unit(IpB, { { "mac", MacB } }), SimClient::unit(IpOther, { { "product", "CAM100" } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    // The running copy, started as the login start starts it ("-hide" is a normal start).
    AppRunner app;
    app.start({ QStringLiteral("-hide") });
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    const QString settings = app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settings), 5000);
    const QByteArray settingsBefore = digest(settings);
    const QStringList filesBefore = filesUnder(app.dataDir());

    // Same user, same folders as the running copy.
    const QString base = QFileInfo(app.dataDir()).absolutePath();
    const Run lines = runApp({ QStringLiteral("--list-units") }, base);
    QCOMPARE(lines.exitCode, 0);
    QCOMPARE(lines.out,
        IpA + QStringLiteral("\t") + MacA + QStringLiteral("\tRD210\tRD210 Pro\n") + IpB
            + QStringLiteral("\t") + MacB + QStringLiteral("\tRD210\tRD210\n"));

    const Run json = runApp({ QStringLiteral("--list-units"), QStringLiteral("--json"),
                                QStringLiteral("--wait"), QStringLiteral("1500") },
        base);
    QCOMPARE(json.exitCode, 0);
    const QJsonArray units = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(units.size(), 2);
    QCOMPARE(units.at(0).toObject().value("ip").toString(), IpA);
    QCOMPARE(units.at(0).toObject().value("mac").toString(), MacA);
    QCOMPARE(units.at(0).toObject().value("product").toString(), QStringLiteral("RD210"));
    QCOMPARE(units.at(0).toObject().value("model").toString(), QStringLiteral("RD210 Pro"));
    QCOMPARE(units.at(1).toObject().value("ip").toString(), IpB);

    // The running copy went on untouched: not a second start, no setting, one window.
    for (const Run &r : { lines, json })
        QVERIFY2(!QString(r.out + r.err).contains(QStringLiteral("alerady opened")), qPrintable(r.err));
    QCOMPARE(app.process().state(), QProcess::Running);
    QCOMPARE(AppRunner::visibleWindows(1200), 1);
    QCOMPARE(digest(settings), settingsBefore);
    QCOMPARE(filesUnder(app.dataDir()), filesBefore);
}

void TestScriptOptions::startLeavesQtAndWebEngineOptions()
{
    // With its variable set the web engine reads its options there instead of argv.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool flagsSet = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const quint16 port = freePort();
    QVERIFY(port != 0);

    AppRunner app;
    app.start({ QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
        QStringLiteral("-name"), QStringLiteral("rdcp-named"),
        QStringLiteral("--remote-debugging-port=%1").arg(port) });
    if (flagsSet)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);

    // A normal start: the window comes, under the instance name Qt was given.
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") });
    QVERIFY(xwininfo.waitForFinished(5000));
    QVERIFY(QString::fromUtf8(xwininfo.readAllStandardOutput())
                .contains(QStringLiteral("\"RD Control Panel\": (\"rdcp-named\" ")));
    // The web engine took its option: its debugging server answers on the port.
    QTRY_VERIFY_WITH_TIMEOUT(devToolsVersion(port).contains("\"Browser\""), 10000);
    QCOMPARE(app.process().state(), QProcess::Running);
}

RDCP_TEST_MAIN(TestScriptOptions)
#include "tst_scriptoptions.moc"
