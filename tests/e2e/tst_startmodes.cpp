// The three kinds of start, seen from outside: exit codes, windows, notices.
#include "apprunner.h"
#include "localqueuefiller.h"
#include "testmain.h"

#include <QDir>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QUdpSocket>

#include <csignal>

#include <sys/stat.h>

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

// Catches login notices, as another user's running copy would.
struct NoticeCatcher {
    QUdpSocket socket;
    NoticeCatcher() { socket.bind(QHostAddress::Any, 56732, QAbstractSocket::ShareAddress); }
    QList<QByteArray> notices()
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray d(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            socket.readDatagram(d.data(), d.size());
            m_seen << d;
        }
        return m_seen;
    }
    QList<QByteArray> m_seen;
};

ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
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
    void twoUsersStartingOneAfterTheOther();
    void staleServerFileOfAKilledCopy();
    void busyRunningCopyIsNeverDisplaced();
    void craftedSettingsFileIsMovedAside();
    void goodSettingsFileIsLeftAlone();
    void loginEntryOfAnEarlierPackageFollowsTheProgram();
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
    NoticeCatcher catcher;
    AppRunner app;
    app.start();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.notices(), QList<QByteArray> { "ANOTHER_LOGIN" }, 15000);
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
    // 1: the probe reached the running copy, which brings its window forward.
    QCOMPARE(second.process().exitCode(), 1);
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

// A background copy is what a notice leaves behind, so it sends none itself.
void TestStartModes::backgroundStartHasNoWindowAndNoListener()
{
    NoticeCatcher catcher;
    AppRunner app;
    app.start({ QStringLiteral("-another") });
    QVERIFY(app.waitForLog(QStringLiteral("QNetworkSession")));
    QTRY_VERIFY_WITH_TIMEOUT(!app.serverSocket().isEmpty(), 15000); // a normal start's notice follows at once
    QTest::qWait(3000); // past the moment a normal start shows its window
    QCOMPARE(AppRunner::visibleWindows(300), 0);
    QVERIFY(catcher.notices().isEmpty());
    sendNotice("ANOTHER_LOGIN", QHostAddress::LocalHost);
    QTest::qWait(1500);
    QCOMPARE(app.process().state(), QProcess::Running);
    QVERIFY(!app.log().contains(QStringLiteral("QQQ ANOTHER_LOGIN")));
}

// User B's start sends user A's copy into the background; that background copy
// must not send a notice of its own, which would do the same to B.
void TestStartModes::twoUsersStartingOneAfterTheOther()
{
    AppRunner userA;
    userA.actAsOtherUser();
    userA.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000); // its listener is bound by now

    AppRunner userB;
    userB.actAsOtherUser();
    userB.start();
    QVERIFY(userA.waitForExit(30000));
    QCOMPARE(userA.process().exitCode(), 0);
    QVERIFY(userA.log().contains(QStringLiteral("QQQ ANOTHER_LOGIN")));

    // User A's background copy, on A's folders, is up once it holds A's server name.
    QTRY_COMPARE_WITH_TIMEOUT(AppRunner::backgroundCopies().size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!userA.serverSocket().isEmpty(), 20000);
    QTest::qWait(1500); // a notice from it would have reached B by now
    QCOMPARE(userB.process().state(), QProcess::Running);
    QVERIFY(!userB.log().contains(QStringLiteral("ANOTHER_LOGIN")));
    QTRY_COMPARE_WITH_TIMEOUT(AppRunner::visibleWindows(1200), 1, 10000); // B's window stays
    QCOMPARE(AppRunner::backgroundCopies().size(), 1);
}

// A copy killed outright leaves its server's socket file behind; the next start
// must find nobody behind it and take the name.
void TestStartModes::staleServerFileOfAKilledCopy()
{
    AppRunner first;
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    const QString socket = first.serverSocket();
    QVERIFY(!socket.isEmpty());
    first.kill(); // SIGKILL: no destructor closes the server
    QVERIFY(QFileInfo::exists(socket));
    QLocalSocket probe;
    probe.connectToServer(socket);
    QCOMPARE(probe.error(), QLocalSocket::ConnectionRefusedError);

    AppRunner next;
    next.shareFoldersWith(first);
    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QVERIFY(!next.log().contains(QStringLiteral("Unable to start the single instance server")));
    QVERIFY(!next.log().contains(QStringLiteral("Application is alerady opened")));

    AppRunner third; // the name is the new copy's now
    third.shareFoldersWith(first);
    third.start();
    QVERIFY(third.waitForExit(30000));
    QCOMPARE(third.process().exitCode(), 1);
    QCOMPARE(next.process().state(), QProcess::Running);
}

// The running copy's event loop is stalled and its connection queue full when
// a second start probes: that start must neither take the name nor run beside it.
void TestStartModes::busyRunningCopyIsNeverDisplaced()
{
    AppRunner first;
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    const QString socket = first.serverSocket();
    const ino_t before = inode(socket);
    QVERIFY(before != 0);

    const pid_t pid = pid_t(first.process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    LocalQueueFiller queue(socket);
    QVERIFY(queue.fill());

    AppRunner second;
    second.shareFoldersWith(first);
    second.start();
    QVERIFY(second.waitForExit(30000));
    QCOMPARE(second.process().exitCode(), 255); // -1: the busy copy never answered
    QVERIFY(second.log().contains(QStringLiteral("Application is alerady opened ..")));
    QCOMPARE(inode(socket), before);

    ::kill(pid, SIGCONT);
    queue.release();
    // The name still leads to the first copy, which runs on with its window.
    AppRunner third;
    third.shareFoldersWith(first);
    third.start();
    QVERIFY(third.waitForExit(30000));
    QCOMPARE(third.process().exitCode(), 1);
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(inode(socket), before);
    QCOMPARE(AppRunner::visibleWindows(1200), 1);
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
                            // Set already: the first page decision would otherwise choose slot 1.
                            "key_launch_device_index=1\n"
                            "key_launch_device_language=0\n"
                            "key_pair_device_remark_1=@@Variant(not one)\n";
    QVERIFY(writeFile(settingsFile(app), good));
    app.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QCOMPARE(readFile(settingsFile(app)), good);
    // Nothing moved aside; the log file lives beside it.
    QCOMPARE(QDir(QFileInfo(settingsFile(app)).absolutePath()).entryList(QDir::Files),
             (QStringList { QStringLiteral("rdcp.log"), QStringLiteral("settings.ini") }));
    QVERIFY(!app.log().contains(QStringLiteral("checkSettingsFile()")));
}

// An earlier package installed the program under another path; the login
// entry it wrote (our name, so the tray shows the mark) would start nothing.
void TestStartModes::loginEntryOfAnEarlierPackageFollowsTheProgram()
{
    AppRunner app;
    app.actAsOtherUser(); // a config folder of its own
    const QString dir = app.homeDir() + QStringLiteral("/.config/autostart");
    QVERIFY(QDir().mkpath(dir));
    QFile entry(dir + QStringLiteral("/RD Control Panel.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=RD Control Panel\n"
                "Exec=\"/usr/bin/RD Control Panel\" -hide\nTerminal=false\n");
    entry.close();
    app.start();
    QVERIFY2(
        app.waitForLog(QStringLiteral("Login entry starts /usr/bin/RD Control Panel, which is gone"), 15000),
        qPrintable(app.log()));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QVERIFY2(text.contains(QStringLiteral("Exec=\"" RDCP_APP_PATH "\" -hide")), qPrintable(text));
}

RDCP_TEST_MAIN(TestStartModes)
#include "tst_startmodes.moc"
