// The program from outside, against a simulated unit it has paired with: it
// starts, opens the unit's page, logs in by itself with a login pair that
// holds quotes, a backslash and line breaks, and reaches the unit's live page.
#include "apprunner.h"
#include "dataprotection.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"

#include <QProcess>
#include <QSettings>

namespace {
const QString unitA = QStringLiteral("10.77.0.10");
const QString account = QStringLiteral("op\"er'ator");
const QString password = QStringLiteral("it's \"a\" \\path\\\nnext\rline");
} // namespace

class TestDevicePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startsAndLogsInByItself();
};

void TestDevicePage::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestDevicePage::startsAndLogsInByItself()
{
    SimClient sim({ SimClient::unit(unitA, { { "account", account }, { "password", password }, { "mac", "02:52:44:00:00:10" } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    // The password is stored sealed, so the key must be at hand first.
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QTRY_COMPARE_WITH_TIMEOUT(protector->keyState(), DataProtector::KeyState::Ready, 10000);
    {
        PairedDeviceStore store(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"),
                                DataProtector::platform());
        store.saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
        store.setLoginAuth(1, account, password);
        store.setLaunchIndex(1);
        QVERIFY(DataProtector::isSealed(QSettings(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"),
                                                  QSettings::IniFormat)
                                            .value(QStringLiteral("key_pair_device_pwd_1"))
                                            .toString()));
    }

    app.start();
    QVERIFY2(sim.waitForRecord(unitA, QStringLiteral("login"), 1, 40000), qPrintable(app.log()));
    const QJsonObject login = sim.record(unitA, QStringLiteral("login")).first().toObject();
    QCOMPARE(login.value(QLatin1String("account")).toString(), account);
    QVERIFY(login.value(QLatin1String("ok")).toBool());
    // The live page reached: its usage event and the hotkey link.
    QVERIFY2(sim.waitForRecord(unitA, QStringLiteral("event"), 1, 20000), qPrintable(app.log()));
    QVERIFY(sim.waitForRecord(unitA, QStringLiteral("wsOpen"), 1, 10000));
    bool livePage = false;
    for (const QJsonValue &v : sim.record(unitA, QStringLiteral("http")))
        livePage = livePage || v.toObject().value(QLatin1String("path")).toString() == QLatin1String("/res/html/live.html");
    QVERIFY(livePage);
    QVERIFY(app.waitForLog(QStringLiteral("autoLoginReady()")));
    QVERIFY2(!app.log().contains(QLatin1String("it's")) && !app.log().contains(QLatin1String("er'ator")),
             "the login pair reached the log");

    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(2500);
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                                      dir + QStringLiteral("/program_device_page.png") });
    }
    app.kill();
}

RDCP_TEST_MAIN(TestDevicePage)
#include "tst_devicepage.moc"
