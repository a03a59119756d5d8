#include "hook.h"
#include "hookreports.h"
#include "keysource.h"
#include "typekeys.h"

#include <QtTest>

namespace {

int firstSourceEvents = 0;
int secondSourceEvents = 0;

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

QTEST_GUILESS_MAIN(TestKeySourceX11)
#include "tst_keysource_x11.moc"
