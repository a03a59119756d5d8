// Keys from the keyboard devices pass only while logind says the session is
// in front and not locked; here logind is a stand-in on a private system bus.
#include "devicekeysource.h"
#include "fakeinputdevice.h"
#include "hook.h"
#include "hookreports.h"
#include "logindstandin.h"
#include "sessionstate.h"

#include <QTemporaryDir>
#include <QtTest>

#include <linux/input.h>

class TestSessionGate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void followsLockAndActive();
    void closedWithoutAnswer_data();
    void closedWithoutAnswer();
    void lockedSessionForwardsNoKey();

private:
    std::unique_ptr<LogindStandIn> m_logind;
};

void TestSessionGate::init()
{
    m_logind = std::make_unique<LogindStandIn>();
    const QString error = m_logind->start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_logind->addSession(QStringLiteral("c1"), true));
}

void TestSessionGate::cleanup()
{
    m_logind.reset();
}

void TestSessionGate::followsLockAndActive()
{
    LogindSessionGate gate(m_logind->bus(), QStringLiteral("c1"));
    QTRY_VERIFY_WITH_TIMEOUT(gate.keysAllowed(), 5000);
    QVERIFY(m_logind->setLocked(QStringLiteral("c1"), true));
    QTRY_VERIFY_WITH_TIMEOUT(!gate.keysAllowed(), 5000);
    QVERIFY(m_logind->setLocked(QStringLiteral("c1"), false));
    QTRY_VERIFY_WITH_TIMEOUT(gate.keysAllowed(), 5000);
    QVERIFY(m_logind->setActive(QStringLiteral("c1"), false)); // another session in front
    QTRY_VERIFY_WITH_TIMEOUT(!gate.keysAllowed(), 5000);
    QVERIFY(m_logind->setActive(QStringLiteral("c1"), true));
    QTRY_VERIFY_WITH_TIMEOUT(gate.keysAllowed(), 5000);
    m_logind->stopLogind();
    QTRY_VERIFY_WITH_TIMEOUT(!gate.keysAllowed(), 5000);
}

void TestSessionGate::closedWithoutAnswer_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("locked");
    QTest::newRow("locked at the start") << "c2" << true << true;
    QTest::newRow("inactive at the start") << "c2" << false << false;
    QTest::newRow("no such session") << "c9" << true << false;
}

// Read alongside a session that opens its gate: by then the other has its
// answer too, and stays closed.
void TestSessionGate::closedWithoutAnswer()
{
    QFETCH(QString, session);
    QFETCH(bool, active);
    QFETCH(bool, locked);
    QVERIFY(m_logind->addSession(QStringLiteral("c2"), active));
    QVERIFY(m_logind->setLocked(QStringLiteral("c2"), locked));
    LogindSessionGate gate(m_logind->bus(), session);
    LogindSessionGate open(m_logind->bus(), QStringLiteral("c1"));
    QTRY_VERIFY_WITH_TIMEOUT(open.keysAllowed(), 5000);
    QVERIFY(!gate.keysAllowed());
}

void TestSessionGate::lockedSessionForwardsNoKey()
{
    QTemporaryDir dir;
    FakeInputDevice keyboard(dir.filePath(QStringLiteral("kbd")));
    auto gate = std::make_shared<LogindSessionGate>(m_logind->bus(), QStringLiteral("c1"));
    DeviceKeySource::Options options;
    options.devices = QStringList { keyboard.path() };
    options.gate = gate;
    options.layout = [](std::function<void(const DeviceVkTable &)> done) { done(*deviceVkTable({})); };
    Hook hook(std::make_unique<DeviceKeySource>(options));
    QSignalSpy spy(&hook, &Hook::sendKeyValue);
    QVERIFY(hook.install());
    QTRY_VERIFY_WITH_TIMEOUT(gate->keysAllowed(), 5000);

    QVERIFY(m_logind->setLocked(QStringLiteral("c1"), true));
    QTRY_VERIFY_WITH_TIMEOUT(!gate->keysAllowed(), 5000);
    QVERIFY(keyboard.write(FakeInputDevice::key(KEY_A, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(keyboard.unread(), 0, 5000);
    QVERIFY(m_logind->setLocked(QStringLiteral("c1"), false));
    QTRY_VERIFY_WITH_TIMEOUT(gate->keysAllowed(), 5000);
    QVERIFY(keyboard.write(FakeInputDevice::key(KEY_B, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy), QStringList { "48 ..." }, 5000);
}

QTEST_GUILESS_MAIN(TestSessionGate)
#include "tst_sessiongate.moc"
