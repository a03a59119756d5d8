// The three kinds of start, seen from outside: exit codes, windows, notices.
#include "apprunner.h"
#include "testmain.h"

#include <QDir>
#include <QUdpSocket>

namespace {
void sendNotice(const QByteArray &text, const QHostAddress &from)
{
    QUdpSocket socket;
    QVERIFY(socket.bind(from, 0));
    const QHostAddress to = from.isLoopback() ? QHostAddress(QHostAddress::LocalHost) : from;
    QCOMPARE(socket.writeDatagram(text, to, 56732), qint64(text.size()));
}

QString settingsFile(const AppRunner &app)
{
    return app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini");
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

class TestStartModes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void normalStartShowsSplashThenWindow();
    void secondStartBringsFirstForwardAndExits();
    void loginNoticeQuitsAndStartsBackgroundCopy();
    void otherDatagramsChangeNothing_data();
    void otherDatagramsChangeNothing();
    void backgroundStartHasNoWindowAndNoListener();
    void craftedSettingsFileIsMovedAside();
    void goodSettingsFileIsLeftAlone();
};

void TestStartModes::init()
{
    RDCP_REQUIRE_LAB();
    AppRunner::killBackgroundCopies();
}

void TestStartModes::cleanup()
{
    AppRunner::killBackgroundCopies();
}

void TestStartModes::normalStartShowsSplashThenWindow()
{
    AppRunner app;
    app.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(500) >= 1, 15000); // the splash
    QCOMPARE(AppRunner::visibleWindows(1200), 0);
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 15000);
    QVERIFY(app.process().state() == QProcess::Running);
    QVERIFY(!app.log().contains(QStringLiteral("Unable to start the single instance server")));
}

void TestStartModes::secondStartBringsFirstForwardAndExits()
{
    AppRunner first;
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);

    AppRunner second;
    second.shareFoldersWith(first);
    second.start();
    QVERIFY(second.waitForExit(30000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 255); // -1: no window lookup by title on this platform
    QVERIFY(second.log().contains(QStringLiteral("Application is alerady opened ..")));
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(AppRunner::visibleWindows(1200), 1);
}

void TestStartModes::loginNoticeQuitsAndStartsBackgroundCopy()
{
    AppRunner app;
    app.start();
    QVERIFY(app.waitForLog(QStringLiteral("QNetworkSession")));
    QTest::qWait(500); // the listener is bound right after construction

    sendNotice("ANOTHER_LOGIN", QHostAddress::LocalHost);
    QVERIFY(app.waitForExit(15000));
    QCOMPARE(app.process().exitCode(), 0);
    QVERIFY(app.log().contains(QStringLiteral("QQQ ANOTHER_LOGIN")));
    QTRY_COMPARE_WITH_TIMEOUT(AppRunner::backgroundCopies().size(), 1, 10000);
}

void TestStartModes::otherDatagramsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("from");
    QTest::newRow("other text") << QByteArray("HELLO") << "127.0.0.1";
    QTest::newRow("with terminator") << QByteArray("ANOTHER_LOGIN\0", 14) << "127.0.0.1";
    QTest::newRow("lan sender") << QByteArray("ANOTHER_LOGIN") << "10.77.0.1";
}

void TestStartModes::otherDatagramsChangeNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, from);
    AppRunner app;
    app.start();
    QVERIFY(app.waitForLog(QStringLiteral("QNetworkSession")));
    QTest::qWait(500);
    sendNotice(text, QHostAddress(from));
    QTest::qWait(1500); // nothing may happen: give it the time it would take
    QCOMPARE(app.process().state(), QProcess::Running);
    QVERIFY(!app.log().contains(QStringLiteral("ANOTHER_LOGIN")));
    QVERIFY(AppRunner::backgroundCopies().isEmpty());
}

void TestStartModes::backgroundStartHasNoWindowAndNoListener()
{
    AppRunner app;
    app.start({ QStringLiteral("-another") });
    QVERIFY(app.waitForLog(QStringLiteral("QNetworkSession")));
    QTest::qWait(3000); // past the moment a normal start shows its window
    QCOMPARE(AppRunner::visibleWindows(300), 0);
    sendNotice("ANOTHER_LOGIN", QHostAddress::LocalHost);
    QTest::qWait(1500);
    QCOMPARE(app.process().state(), QProcess::Running);
    QVERIFY(!app.log().contains(QStringLiteral("QQQ ANOTHER_LOGIN")));
}

// Lists nested 30000 deep in one value: the settings reader recurses once per
// level and runs out of stack at the first read, on every start.
void TestStartModes::craftedSettingsFileIsMovedAside()
{
    AppRunner app;
    QByteArray value = "@Variant(";
    for (int i = 0; i < 30000; ++i)
        value += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    value += "\\0\\0\\0\\x2\\0\\0\\0\\x5)";
    const QByteArray crafted = "[General]\nkey_launch_device_index=0\nkey_pair_device_remark_1=" + value + "\n";
    QVERIFY(writeFile(settingsFile(app), crafted));

    app.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QCOMPARE(app.process().state(), QProcess::Running);
    const QStringList aside = QDir(QFileInfo(settingsFile(app)).absolutePath())
                                  .entryList({ QStringLiteral("settings.ini.corrupt-*") }, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(QFileInfo(settingsFile(app)).absolutePath() + QLatin1Char('/') + aside.first()), crafted);
    QVERIFY(app.log().contains(QStringLiteral("checkSettingsFile()")));
    // The fresh file is the program's own: it holds the new device id.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(settingsFile(app)).contains("key_device_id="), 5000);
}

void TestStartModes::goodSettingsFileIsLeftAlone()
{
    AppRunner app;
    const QByteArray good = "[General]\n"
                            "enable_hotKey=0\n"
                            "key_device_id={6b1c0f0e-2f8a-4a5e-9d5c-0c1f2e3d4a5b}\n"
                            "key_launch_device_language=0\n"
                            "key_pair_device_remark_1=@@Variant(not one)\n";
    QVERIFY(writeFile(settingsFile(app), good));
    app.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QCOMPARE(readFile(settingsFile(app)), good);
    QCOMPARE(QDir(QFileInfo(settingsFile(app)).absolutePath()).entryList(QDir::Files),
             QStringList { QStringLiteral("settings.ini") });
    QVERIFY(!app.log().contains(QStringLiteral("checkSettingsFile()")));
}

RDCP_TEST_MAIN(TestStartModes)
#include "tst_startmodes.moc"
