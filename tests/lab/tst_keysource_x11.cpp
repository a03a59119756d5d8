#include "hook.h"
#include "hookreports.h"
#include "keysource.h"
#include "logcapture.h"
#include "typekeys.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

int firstSourceEvents = 0;
int secondSourceEvents = 0;

// An X server of the test's own, which it can take away at will.
class PrivateXServer
{
public:
    bool start()
    {
        m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        m_xvfb.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!m_xvfb.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!m_xvfb.canReadLine() && t.elapsed() < 10000)
            m_xvfb.waitForReadyRead(200);
        const QByteArray number = m_xvfb.readLine().trimmed();
        m_display = number.isEmpty() ? QByteArray() : ":" + number;
        return !m_display.isEmpty();
    }
    void kill()
    {
        m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
    ~PrivateXServer() { kill(); }
    QByteArray display() const { return m_display; }

private:
    QProcess m_xvfb;
    QByteArray m_display;
};

} // namespace

class TestKeySourceX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typedKeys_data();
    void typedKeys();
    void stoppedSourceDeliversNothing();
    void uninstallInsideReport();
    void lostConnectionLeavesTheProgramRunning();
    void waylandSessionIsNamedOnce();
};

void TestKeySourceX11::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab's Xvfb display (run inside tools/lab/lab)");
    QVERIFY2(
        !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
}

void TestKeySourceX11::typedKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("expected");

    // Each row ends with a plain "a", which shows that the releases cleared the modifiers.
    QTest::newRow("ctrl/ctrl+c") << QString("key ctrl+c a") << QStringList { "29 c..", "46 c..", "30 ..." };
    QTest::newRow("ctrl/right ctrl") << QString("keydown #Control_R key Delete keyup #Control_R key a")
                                     << QStringList { "97 c..", "111 c..", "30 ..." };
    QTest::newRow("shift/shift+f5") << QString("key shift+F5 a")
                                    << QStringList { "42 .s.", "63 .s.", "30 ..." };
    QTest::newRow("shift/right shift") << QString("keydown #Shift_R key z keyup #Shift_R key a")
                                       << QStringList { "54 .s.", "44 .s.", "30 ..." };
    QTest::newRow("alt/right alt") << QString("keydown #Alt_R key 1 keyup #Alt_R key a")
                                   << QStringList { "100 ..a", "2 ..a", "30 ..." };
    QTest::newRow("keypad/add, multiply, enter")
        << QString("key KP_Add KP_Multiply KP_Enter") << QStringList { "78 ...", "55 ...", "28 ..." };
    QTest::newRow("keypad/digit key without num lock")
        << QString("key KP_End KP_Insert") << QStringList { "79 ...", "82 ..." };
    QTest::newRow("punct/brackets, semicolon, apostrophe")
        << QString("key bracketleft bracketright semicolon apostrophe grave backslash")
        << QStringList { "26 ...", "27 ...", "39 ...", "40 ...", "41 ...", "43 ..." };
    QTest::newRow("ignored/windows key") << QString("key Super_L Escape") << QStringList { "1 ..." };
}

void TestKeySourceX11::typedKeys()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, expected);
    Hook hook;
    QSignalSpy spy(&hook, &Hook::sendKeyValue);
    QVERIFY2(hook.install(), "no RECORD key source on the lab display");
    QVERIFY(typeKeys(keys));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy).join(QLatin1Char(',')), expected.join(QLatin1Char(',')), 5000);
}

void TestKeySourceX11::stoppedSourceDeliversNothing()
{
    auto first = KeySource::createPlatformSource();
    auto second = KeySource::createPlatformSource();
    QVERIFY(first->start([](int, int, int) { ++firstSourceEvents; }));
    QVERIFY(typeKeys(QStringLiteral("key a")));
    QTRY_COMPARE_WITH_TIMEOUT(firstSourceEvents, 2, 5000);
    first->stop();

    QVERIFY(second->start([](int, int, int) { ++secondSourceEvents; }));
    QVERIFY(typeKeys(QStringLiteral("key a")));
    QTRY_COMPARE_WITH_TIMEOUT(secondSourceEvents, 2, 5000);
    QCOMPARE(firstSourceEvents, 2);
}

// The report arrives while the record connection is being read; removing the
// hook there must drop the rest of that batch and close the connection after.
void TestKeySourceX11::uninstallInsideReport()
{
    Hook hook;
    QSignalSpy spy(&hook, &Hook::sendKeyValue);
    QObject::connect(&hook, &Hook::sendKeyValue, &hook, [&hook, &spy] {
        if (spy.count() <= 1)
            hook.uninstall();
    });
    QVERIFY(hook.install());
    QVERIFY(typeKeys(QStringLiteral("key a b c")));
    QTRY_VERIFY_WITH_TIMEOUT(!hook.isInstalled(), 5000);
    QVERIFY(hook.install());
    QVERIFY(typeKeys(QStringLiteral("key d")));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy).join(QLatin1Char(',')), QStringLiteral("30 ...,32 ..."), 5000);
}

// The X server goes away while the hook is installed: one log line, the
// program runs on without hotkeys, and hotkeys can come back later.
void TestKeySourceX11::lostConnectionLeavesTheProgramRunning()
{
    PrivateXServer server;
    QVERIFY2(server.start(), "Xvfb did not start");
    const QByteArray labDisplay = qgetenv("DISPLAY");
    auto restore = qScopeGuard([&] { qputenv("DISPLAY", labDisplay); });
    qputenv("DISPLAY", server.display());

    LogCapture log;
    Hook hook;
    QVERIFY(hook.install());
    server.kill();
    const QString lost = QStringLiteral("the X connection was lost");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(lost), 5000);
    QTest::qWait(200); // the dead connection must not be read again and again
    QCOMPARE(log.lines().filter(lost).size(), 1);
    hook.uninstall();
    QVERIFY(!hook.install()); // nothing to connect to now
    hook.uninstall();

    qputenv("DISPLAY", labDisplay);
    QSignalSpy spy(&hook, &Hook::sendKeyValue);
    QVERIFY(hook.install());
    QVERIFY(typeKeys(QStringLiteral("key a")));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy).join(QLatin1Char(',')), QStringLiteral("30 ..."), 5000);
    hook.uninstall();
}

void TestKeySourceX11::waylandSessionIsNamedOnce()
{
    const QString wayland = QStringLiteral("only keys typed into X programs");
    auto restore = qScopeGuard([] {
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
    });
    LogCapture log;
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    auto source = KeySource::createPlatformSource();
    QVERIFY(source->start([](int, int, int) { }));
    source->stop();
    QVERIFY(!log.contains(wayland));

    qputenv("XDG_SESSION_TYPE", "wayland");
    QVERIFY(source->start([](int, int, int) { }));
    source->stop();
    QCOMPARE(log.lines().filter(wayland).size(), 1);

    qputenv("WAYLAND_DISPLAY", "wayland-0");
    QVERIFY(source->start([](int, int, int) { }));
    source->stop();
    QCOMPARE(log.lines().filter(wayland).size(), 1);
}

QTEST_GUILESS_MAIN(TestKeySourceX11)
#include "tst_keysource_x11.moc"
