// The three kinds of start, seen from outside: exit codes, windows, notices.
#include "apprunner.h"
#include "testmain.h"

#include <QUdpSocket>

namespace {
void sendNotice(const QByteArray &text, const QHostAddress &from)
{
    QUdpSocket socket;
    QVERIFY(socket.bind(from, 0));
    const QHostAddress to = from.isLoopback() ? QHostAddress(QHostAddress::LocalHost) : from;
    QCOMPARE(socket.writeDatagram(text, to, 56732), qint64(text.size()));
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

RDCP_TEST_MAIN(TestStartModes)
#include "tst_startmodes.moc"
