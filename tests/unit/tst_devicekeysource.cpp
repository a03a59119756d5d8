// The key source on the kernel's input devices: records read from FIFOs
// standing in for keyboards, through the same Hook as the other sources.
#include "devicekeysource.h"
#include "fakeinputdevice.h"
#include "hook.h"
#include "hookreports.h"
#include "logcapture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <linux/input.h>
#include <sys/stat.h>

namespace {

struct Gate : KeyGate
{
    bool open = true;
    bool keysAllowed() const override { return open; }
};

// Answers from a table the test fills; unknown paths are gone.
struct TableProbe : InputDeviceProbe
{
    QMap<QString, Answer> answers;
    Answer probe(const QString &path) const override { return answers.value(path, Answer { ENODEV, {} }); }
};

std::vector<int> keyboardKeys()
{
    std::vector<int> keys;
    for (int code = KEY_ESC; code <= KEY_KPDOT; ++code)
        keys.push_back(code);
    return keys;
}

DeviceKeySource::Options usOptions(std::shared_ptr<Gate> gate)
{
    DeviceKeySource::Options o;
    o.gate = std::move(gate);
    o.layout = [](std::function<void(const DeviceVkTable &)> done) { done(*deviceVkTable({})); };
    return o;
}

// A Hook on a device source that reads the given FIFOs.
struct Fixture
{
    explicit Fixture(int devices = 1)
    {
        for (int i = 0; i < devices; ++i)
            fifos.push_back(std::make_unique<FakeInputDevice>(dir.filePath(QStringLiteral("kbd%1").arg(i))));
        auto options = usOptions(gate);
        for (const auto &f : fifos)
            options.devices << f->path();
        hook = std::make_unique<Hook>(std::make_unique<DeviceKeySource>(options));
        spy = std::make_unique<QSignalSpy>(hook.get(), &Hook::sendKeyValue);
    }
    FakeInputDevice &device(int i = 0) { return *fifos[size_t(i)]; }
    QString reports() const { return hookReports(*spy).join(QLatin1Char(',')); }

    QTemporaryDir dir;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::vector<std::unique_ptr<FakeInputDevice>> fifos;
    std::unique_ptr<Hook> hook;
    std::unique_ptr<QSignalSpy> spy;
};

QByteArray keys(std::initializer_list<std::pair<int, int>> events)
{
    QByteArray out;
    for (const auto &e : events)
        out += FakeInputDevice::key(e.first, e.second);
    return out;
}

} // namespace

class TestDeviceKeySource : public QObject
{
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void recordSplitAcrossReads();
    void deviceGoneMidRead();
    void closedGateForwardsNoPress();
    void uninstallInsideReport();
    void findKeyboards_data();
    void findKeyboards();
    void eventDevicesInNumberOrder();
    void followsDevicesThatAppear();
    void sourceChoice_data();
    void sourceChoice();
};

void TestDeviceKeySource::records_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("press/ctrl+c, released, a")
        << keys({ { KEY_LEFTCTRL, 1 }, { KEY_C, 1 }, { KEY_C, 0 }, { KEY_LEFTCTRL, 0 }, { KEY_A, 1 } })
        << "29 c..,46 c..,30 ...";
    QTest::newRow("press/shift+f5") << keys({ { KEY_LEFTSHIFT, 1 }, { KEY_F5, 1 } }) << "42 .s.,63 .s.";
    QTest::newRow("press/right alt, keypad")
        << keys({ { KEY_RIGHTALT, 1 }, { KEY_KP1, 1 }, { KEY_KPPLUS, 1 } }) << "100 ..a,79 ..a,78 ..a";
    QTest::newRow("repeat/held a") << keys({ { KEY_A, 1 }, { KEY_A, 2 }, { KEY_A, 2 }, { KEY_A, 0 } })
                                   << "30 ...,30 ...,30 ...";
    QTest::newRow("ctrl/both down, right released")
        << keys({ { KEY_LEFTCTRL, 1 }, { KEY_RIGHTCTRL, 1 }, { KEY_RIGHTCTRL, 0 }, { KEY_A, 1 } })
        << "29 c..,97 c..,30 ...";
    QTest::newRow("outside/windows key keeps the flags")
        << keys({ { KEY_LEFTCTRL, 1 }, { KEY_LEFTMETA, 1 }, { KEY_LEFTMETA, 0 }, { KEY_C, 1 } })
        << "29 c..,46 c..";
    QTest::newRow("outside/codes without a key")
        << keys({ { KEY_MUTE, 1 }, { 0x2ff, 1 }, { KEY_ESC, 1 } }) << "1 ...";
    QTest::newRow("outside/values other than up, down, repeat")
        << keys({ { KEY_A, 3 }, { KEY_B, -1 } }) << QString();
    // Scan codes and LEDs come with the keys of a real keyboard.
    QTest::newRow("other/scan codes and leds") << FakeInputDevice::record(EV_MSC, MSC_SCAN, 0x1e)
            + FakeInputDevice::record(EV_LED, LED_CAPSL, 1)
            + keys({ { KEY_A, 1 } }) << "30 ...";
    // Up to the next SYN_REPORT the records are incomplete; a release in
    // them may be lost, so the modifiers count as up.
    QTest::newRow("dropped/modifiers reset, rest of the report skipped") << keys({ { KEY_LEFTCTRL, 1 } })
            + FakeInputDevice::record(EV_SYN, SYN_DROPPED, 0) + FakeInputDevice::record(EV_KEY, KEY_X, 1)
            + FakeInputDevice::record(EV_SYN, SYN_REPORT, 0)
            + keys({ { KEY_C, 1 } }) << "29 c..,46 ...";
}

void TestDeviceKeySource::records()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(f.device().isOpen());
    QVERIFY(f.hook->install());
    // End closes every row, so a missing report cannot hide behind a slow read.
    const QByteArray end = keys({ { KEY_LEFTCTRL, 0 }, { KEY_RIGHTCTRL, 0 }, { KEY_LEFTSHIFT, 0 },
        { KEY_RIGHTSHIFT, 0 }, { KEY_LEFTALT, 0 }, { KEY_RIGHTALT, 0 }, { KEY_END, 1 } });
    QVERIFY(f.device().write(bytes + end));
    const QString all
        = expected.isEmpty() ? QStringLiteral("107 ...") : expected + QStringLiteral(",107 ...");
    QTRY_COMPARE_WITH_TIMEOUT(f.reports(), all, 5000);
}

void TestDeviceKeySource::recordSplitAcrossReads()
{
    Fixture f;
    QVERIFY(f.hook->install());
    const QByteArray bytes = keys({ { KEY_LEFTSHIFT, 1 }, { KEY_Z, 1 } });
    // 7 bytes at a time: every record is cut, some twice.
    for (int at = 0; at < bytes.size(); at += 7) {
        QVERIFY(f.device().write(bytes.mid(at, 7)));
        QTRY_COMPARE_WITH_TIMEOUT(f.device().unread(), 0, 5000);
    }
    QCOMPARE(f.reports(), QStringLiteral("42 .s.,44 .s."));
}

void TestDeviceKeySource::deviceGoneMidRead()
{
    Fixture f(2);
    LogCapture log;
    QVERIFY(f.hook->install());
    QVERIFY(f.device(0).write(
        keys({ { KEY_LEFTCTRL, 1 } }) + FakeInputDevice::record(EV_KEY, KEY_C, 1).left(10)));
    QTRY_COMPARE_WITH_TIMEOUT(f.reports(), QStringLiteral("29 c.."), 5000);
    f.device(0).close();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("is gone")), 5000);
    // The Ctrl of the unplugged keyboard is up now; the other reads on.
    QVERIFY(f.device(1).write(keys({ { KEY_C, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(f.reports(), QStringLiteral("29 c..,46 ..."), 5000);
    QCOMPARE(log.lines().filter(QStringLiteral("is gone")).size(), 1);
}

void TestDeviceKeySource::closedGateForwardsNoPress()
{
    Fixture f;
    QVERIFY(f.hook->install());
    f.gate->open = false;
    QVERIFY(f.device().write(keys({ { KEY_A, 1 }, { KEY_LEFTCTRL, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(f.device().unread(), 0, 5000);
    f.gate->open = true;
    QVERIFY(f.device().write(keys({ { KEY_B, 1 }, { KEY_LEFTCTRL, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(f.reports(), QStringLiteral("48 ...,29 c.."), 5000);
    // A release while closed still lowers the flag.
    f.gate->open = false;
    QVERIFY(f.device().write(keys({ { KEY_LEFTCTRL, 0 } })));
    QTRY_COMPARE_WITH_TIMEOUT(f.device().unread(), 0, 5000);
    f.gate->open = true;
    QVERIFY(f.device().write(keys({ { KEY_C, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(f.reports(), QStringLiteral("48 ...,29 c..,46 ..."), 5000);
}

// Removing the hook from inside a report drops the rest of the batch; the
// next install reads the device again.
void TestDeviceKeySource::uninstallInsideReport()
{
    Fixture f;
    QObject::connect(f.hook.get(), &Hook::sendKeyValue, f.hook.get(), [&f] {
        if (f.spy->count() <= 1)
            f.hook->uninstall();
    });
    QVERIFY(f.hook->install());
    QVERIFY(f.device().write(keys({ { KEY_A, 1 }, { KEY_B, 1 }, { KEY_C, 1 } })));
    QTRY_VERIFY_WITH_TIMEOUT(!f.hook->isInstalled(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.device().unread(), 0, 5000);
    QVERIFY(f.hook->install());
    QVERIFY(f.device().write(keys({ { KEY_D, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(f.reports(), QStringLiteral("30 ...,32 ..."), 5000);
}

Q_DECLARE_METATYPE(InputDeviceProbe::Answer)

void TestDeviceKeySource::findKeyboards_data()
{
    QTest::addColumn<InputDeviceProbe::Answer>("answer");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("denied");

    std::vector<int> noQ = keyboardKeys();
    noQ.erase(std::find(noQ.begin(), noQ.end(), KEY_Q));
    QTest::newRow("keyboard/full") << InputDeviceProbe::Answer { 0, keyboardKeys() } << true << false;
    QTest::newRow("keyboard/letters only") << InputDeviceProbe::Answer { 0,
        { KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_A, KEY_S, KEY_D, KEY_F,
            KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M } }
                                           << true << false;
    QTest::newRow("other/one letter missing") << InputDeviceProbe::Answer { 0, noQ } << false << false;
    QTest::newRow("other/mouse") << InputDeviceProbe::Answer { 0, { BTN_LEFT, BTN_RIGHT, BTN_MIDDLE } }
                                 << false << false;
    QTest::newRow("other/power button") << InputDeviceProbe::Answer { 0, { KEY_POWER } } << false << false;
    QTest::newRow("other/no keys") << InputDeviceProbe::Answer { 0, {} } << false << false;
    QTest::newRow("refused/eacces") << InputDeviceProbe::Answer { EACCES, {} } << false << true;
    QTest::newRow("refused/eperm") << InputDeviceProbe::Answer { EPERM, {} } << false << true;
    QTest::newRow("gone/enodev") << InputDeviceProbe::Answer { ENODEV, {} } << false << false;
}

void TestDeviceKeySource::findKeyboards()
{
    QFETCH(InputDeviceProbe::Answer, answer);
    QFETCH(bool, keyboard);
    QFETCH(bool, denied);
    // Between two keyboards, so its answer cannot leak into theirs.
    TableProbe probe;
    probe.answers[QStringLiteral("/d/event0")] = { 0, keyboardKeys() };
    probe.answers[QStringLiteral("/d/event1")] = answer;
    probe.answers[QStringLiteral("/d/event2")] = { 0, keyboardKeys() };
    const auto found = DeviceKeys::findKeyboards(
        { QStringLiteral("/d/event0"), QStringLiteral("/d/event1"), QStringLiteral("/d/event2") }, probe);
    QStringList expected { QStringLiteral("/d/event0") };
    if (keyboard)
        expected << QStringLiteral("/d/event1");
    expected << QStringLiteral("/d/event2");
    QCOMPARE(found.keyboards, expected);
    QCOMPARE(found.denied, denied ? QStringList { QStringLiteral("/d/event1") } : QStringList());
}

void TestDeviceKeySource::eventDevicesInNumberOrder()
{
    QTemporaryDir dir;
    for (const char *name : { "event10", "event2", "mouse0", "event0" })
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QLatin1String(name))).constData(), 0600) == 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("by-id")));
    QCOMPARE(DeviceKeys::eventDevices(dir.path()),
        QStringList({ dir.filePath("event0"), dir.filePath("event2"), dir.filePath("event10") }));
}

// A keyboard plugged in while the hook runs is read; one that refuses at
// first (udev sets the permissions a moment later) is read after the change.
void TestDeviceKeySource::followsDevicesThatAppear()
{
    QTemporaryDir dir;
    TableProbe probe;
    auto gate = std::make_shared<Gate>();
    auto options = usOptions(gate);
    options.folder = dir.path();
    options.probe = &probe;
    Hook hook(std::make_unique<DeviceKeySource>(options));
    QSignalSpy spy(&hook, &Hook::sendKeyValue);
    QVERIFY(hook.install());

    const QString first = dir.filePath(QStringLiteral("event3"));
    probe.answers[first] = { 0, keyboardKeys() };
    FakeInputDevice plugged(first);
    QVERIFY(plugged.isOpen());
    QVERIFY(plugged.write(keys({ { KEY_A, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy).join(QLatin1Char(',')), QStringLiteral("30 ..."), 5000);

    const QString second = dir.filePath(QStringLiteral("event4"));
    probe.answers[second] = { EACCES, {} };
    FakeInputDevice late(second);
    QVERIFY(late.write(keys({ { KEY_B, 1 } })));
    // The first keyboard's next key comes after the refusal was handled.
    QVERIFY(plugged.write(keys({ { KEY_E, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy).join(QLatin1Char(',')), QStringLiteral("30 ...,18 ..."), 5000);
    QCOMPARE(late.unread(), int(keys({ { KEY_B, 1 } }).size()));
    probe.answers[second] = { 0, keyboardKeys() };
    QVERIFY(::chmod(QFile::encodeName(second).constData(), 0660) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        hookReports(spy).join(QLatin1Char(',')), QStringLiteral("30 ...,18 ...,48 ..."), 5000);

    // Not a keyboard: never read.
    const QString mouse = dir.filePath(QStringLiteral("event5"));
    probe.answers[mouse] = { 0, { BTN_LEFT } };
    FakeInputDevice pointer(mouse);
    QVERIFY(pointer.write(keys({ { KEY_C, 1 } })));
    QVERIFY(::chmod(QFile::encodeName(mouse).constData(), 0660) == 0);
    QVERIFY(plugged.write(keys({ { KEY_D, 1 } })));
    QTRY_COMPARE_WITH_TIMEOUT(
        hookReports(spy).join(QLatin1Char(',')), QStringLiteral("30 ...,18 ...,48 ...,32 ..."), 5000);
    QVERIFY(pointer.unread() > 0);
}

Q_DECLARE_METATYPE(DeviceKeys::Access)

void TestDeviceKeySource::sourceChoice_data()
{
    using A = DeviceKeys::Access;
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<DeviceKeys::Access>("access");
    QTest::addColumn<bool>("justAsked");
    QTest::addColumn<bool>("devices");
    QTest::addColumn<bool>("explain");
    QTest::newRow("x11/chosen, readable") << false << true << A::Readable << true << false << false;
    QTest::newRow("x11/chosen, refused") << false << true << A::Denied << true << false << false;
    QTest::newRow("wayland/not chosen") << true << false << A::Readable << false << false << false;
    QTest::newRow("wayland/readable") << true << true << A::Readable << true << true << false;
    QTest::newRow("wayland/refused when asked") << true << true << A::Denied << true << false << true;
    QTest::newRow("wayland/refused at start") << true << true << A::Denied << false << false << false;
    QTest::newRow("wayland/no keyboard") << true << true << A::NoKeyboard << true << false << false;
}

void TestDeviceKeySource::sourceChoice()
{
    QFETCH(bool, wayland);
    QFETCH(bool, chosen);
    QFETCH(DeviceKeys::Access, access);
    QFETCH(bool, justAsked);
    QFETCH(bool, devices);
    QFETCH(bool, explain);
    const DeviceKeys::Choice choice = DeviceKeys::choose(wayland, chosen, access, justAsked);
    QCOMPARE(choice.devices, devices);
    QCOMPARE(choice.explain, explain);
}

QTEST_GUILESS_MAIN(TestDeviceKeySource)
#include "tst_devicekeysource.moc"
