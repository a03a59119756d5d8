#include "fakekeysource.h"
#include "hook.h"
#include "hookreports.h"

#include <QtTest>

namespace {

struct Event
{
    int code;
    int message;
    int vk;
};
using Events = QVector<Event>;

constexpr int LShift = 0xA0, RShift = 0xA1, LCtrl = 0xA2, RCtrl = 0xA3, LAlt = 0xA4;
constexpr int WmChar = 0x0102;

Event down(int vk)
{
    return { KeySource::Action, KeySource::KeyDown, vk };
}
Event up(int vk)
{
    return { KeySource::Action, KeySource::KeyUp, vk };
}
Event sysDown(int vk)
{
    return { KeySource::Action, KeySource::SysKeyDown, vk };
}
Event sysUp(int vk)
{
    return { KeySource::Action, KeySource::SysKeyUp, vk };
}

// A Hook on a fake source, with a spy on its reports.
struct Fixture
{
    FakeKeySource::Counters counters;
    FakeKeySource *source = new FakeKeySource(&counters);
    Hook hook { std::unique_ptr<KeySource>(source) };
    QSignalSpy spy { &hook, &Hook::sendKeyValue };
};

} // namespace

Q_DECLARE_METATYPE(Events)

class TestHook : public QObject
{
    Q_OBJECT
private slots:
    void modifierRules_data();
    void modifierRules();
    void installTwiceKeepsOneHook();
    void heldModifierCountsAsUpAfterReinstall();
    void refusedSourceRunsWithoutHotkeys();
    void secondHookIsRefused();
    void noDisplayRunsWithoutHotkeys();
};

void TestHook::modifierRules_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ctrl/left ctrl+c then release") << Events { down(LCtrl), down('C'), up('C'), up(LCtrl),
        down('A') } << QStringList { "29 c..", "46 c..", "30 ..." };
    QTest::newRow("ctrl/both down, right released") << Events { down(LCtrl), down(RCtrl), up(RCtrl),
        down('A') } << QStringList { "29 c..", "97 c..", "30 ..." };
    QTest::newRow("ctrl/other pair's release keeps it")
        << Events { down(LCtrl), up(LShift), up(LAlt), down('C') } << QStringList { "29 c..", "46 c.." };
    QTest::newRow("shift/shift+f5") << Events { down(LShift), down(0x74) }
                                    << QStringList { "42 .s.", "63 .s." };
    QTest::newRow("shift/right shift") << Events { down(RShift), down('Z'), up(RShift), down('Z') }
                                       << QStringList { "54 .s.", "44 .s.", "44 ..." };
    QTest::newRow("alt/sys messages") << Events { sysDown(LAlt), sysDown(0x09), sysUp(0x09), sysUp(LAlt),
        down('A') } << QStringList { "56 ..a", "15 ..a", "30 ..." };
    QTest::newRow("alt/right alt") << Events { sysDown(0xA5), down(0xDD) }
                                   << QStringList { "100 ..a", "27 ..a" };
    QTest::newRow("mods/all three") << Events { down(LCtrl), down(LShift), down(LAlt), down(0x2E) }
                                    << QStringList { "29 c..", "42 cs.", "56 csa", "111 csa" };
    QTest::newRow("keys/escape, right bracket")
        << Events { down(0x1B), down(0xDD) } << QStringList { "1 ...", "27 ..." };
    QTest::newRow("repeat/held A") << Events { down('A'), down('A'), down('A'), up('A') }
                                   << QStringList { "30 ...", "30 ...", "30 ..." };
    QTest::newRow("repeat/held ctrl")
        << Events { down(LCtrl), down(LCtrl) } << QStringList { "29 c..", "29 c.." };
    QTest::newRow("ignored/key-up never reported")
        << Events { up('A'), up(LCtrl), up(0x1B) } << QStringList {};
    QTest::newRow("ignored/windows key")
        << Events { down(LCtrl), down(0x5B), up(0x5B), down('C') } << QStringList { "29 c..", "46 c.." };
    QTest::newRow("ignored/generic codes set nothing")
        << Events { down(0x10), down(0x11), down(0x12), down('C') } << QStringList { "46 ..." };
    QTest::newRow("ignored/generic codes clear nothing") << Events { down(LCtrl), up(0x10), up(0x11),
        up(0x12), down('C') } << QStringList { "29 c..", "46 c.." };
    QTest::newRow("ignored/outside table")
        << Events { down(0x6C), down(0x7C), down(0xFF), down(0x1FF) } << QStringList {};
    QTest::newRow("ignored/not HC_ACTION") << Events { { 3, KeySource::KeyDown, LCtrl },
        { -1, KeySource::KeyDown, 'C' }, down('C'), down(LShift), { 3, KeySource::KeyUp, LShift }, down('C') }
                                           << QStringList { "46 ...", "42 .s.", "46 .s." };
    QTest::newRow("ignored/other messages")
        << Events { { 0, WmChar, 'C' }, { 0, 0x0200, LCtrl }, down('C') } << QStringList { "46 ..." };
}

void TestHook::modifierRules()
{
    QFETCH(Events, events);
    QFETCH(QStringList, expected);
    Fixture f;
    QVERIFY(f.hook.install());
    for (const Event &e : events)
        f.source->send(e.code, e.message, e.vk);
    QCOMPARE(hookReports(f.spy), expected);
}

void TestHook::installTwiceKeepsOneHook()
{
    Fixture f;
    QVERIFY(!f.hook.isInstalled());
    QVERIFY(f.hook.install());
    QVERIFY(f.hook.install());
    QCOMPARE(f.counters.starts, 1);
    QVERIFY(f.hook.isInstalled());

    f.hook.uninstall();
    QCOMPARE(f.counters.stops, 1);
    QVERIFY(!f.counters.running);
    QVERIFY(!f.hook.isInstalled());

    // A late event after removal reports nothing and sets no flag.
    f.source->press(LCtrl);
    QVERIFY(f.spy.isEmpty());
    f.hook.uninstall();
    QCOMPARE(f.counters.stops, 1);
    QVERIFY(f.hook.install());
    f.source->press('C');
    QCOMPARE(hookReports(f.spy), QStringList { "46 ..." });
}

void TestHook::heldModifierCountsAsUpAfterReinstall()
{
    Fixture f;
    QVERIFY(f.hook.install());
    f.source->press(LShift);
    f.source->press(LCtrl);
    f.hook.uninstall();
    QVERIFY(f.hook.install());
    f.source->press('A');
    f.source->press(RShift);
    f.source->press('A');
    QCOMPARE(hookReports(f.spy), (QStringList { "42 .s.", "29 cs.", "30 ...", "54 .s.", "30 .s." }));
}

void TestHook::refusedSourceRunsWithoutHotkeys()
{
    Fixture f;
    f.counters.refuse = true;
    QVERIFY(!f.hook.install());
    QVERIFY(!f.hook.isInstalled());
    f.source->press('A');
    f.hook.uninstall();
    QCOMPARE(f.counters.stops, 0);
    QVERIFY(f.spy.isEmpty());

    f.counters.refuse = false;
    QVERIFY(f.hook.install());
    f.source->press('A');
    QCOMPARE(f.spy.count(), 1);
}

void TestHook::secondHookIsRefused()
{
    auto first = std::make_unique<Fixture>();
    Fixture second;
    QVERIFY(first->hook.install());
    QVERIFY(!second.hook.install());
    QCOMPARE(second.counters.starts, 0);
    first->source->press(LCtrl);
    QCOMPARE(hookReports(first->spy), QStringList { "29 c.." });
    QVERIFY(second.spy.isEmpty());

    // Uninstalling the hook that is not installed leaves the installed one alone.
    second.hook.uninstall();
    QVERIFY(first->hook.isInstalled());

    // Destroying the installed hook removes it.
    first.reset();
    QVERIFY(second.hook.install());
    second.source->press('C');
    QCOMPARE(hookReports(second.spy), QStringList { "46 ..." });
}

void TestHook::noDisplayRunsWithoutHotkeys()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows hook needs no display");
#else
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    Hook hook;
    QTest::ignoreMessage(QtDebugMsg, "Hook: no global key source (no X display), running without hotkeys");
    QVERIFY(!hook.install());
    QVERIFY(!hook.isInstalled());
    hook.uninstall();
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
#endif
}

QTEST_GUILESS_MAIN(TestHook)
#include "tst_hook.moc"
