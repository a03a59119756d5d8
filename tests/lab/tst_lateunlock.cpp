// The program started against a locked key store: the unit's login page
// reports ready, or a typed-address pairing is committed, while the user is
// still at the unlock prompt, so the stored password cannot be opened yet.
// The program must do the work once the key arrives, and leave the login to
// the user when the unlock is refused.
#include "apprunner.h"
#include "confirmdialog.h"
#include "dataprotection.h"
#include "mainwindow.h"
#include "pagescript.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "webengineviewobj.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTemporaryDir>

namespace {
const QString unitA = QStringLiteral("10.77.0.10");
const QString unitB = QStringLiteral("10.77.0.11");
const QString macB = QStringLiteral("02:52:44:00:00:0b");
const QString account = QStringLiteral("operator");
const QString password = QStringLiteral("late-key-pw");
const QString keystoreTool = QStringLiteral(RDCP_SOURCE_DIR "/tools/lab/keystore");

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// In a child process (this process keeps its own key store connection
// untouched, so its key is still to be fetched when its window starts):
// pairs slot 1 with unitA and stores the login pair sealed.
int sealChild(const QString &path)
{
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QElapsedTimer clock;
    clock.start();
    while (protector->keyState() == DataProtector::KeyState::Fetching && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (protector->keyState() != DataProtector::KeyState::Ready)
        return 1;
    PairedDeviceStore store(path, protector);
    store.saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
    store.setLoginAuth(1, account, password);
    store.setLaunchIndex(1);
    return DataProtector::isSealed(
               QSettings(path, QSettings::IniFormat).value(QStringLiteral("key_pair_device_pwd_1")).toString())
        ? 0
        : 1;
}
} // namespace

class TestLateUnlock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginAfterUnlockPrompt_data();
    void loginAfterUnlockPrompt();
    void macAfterUnlockPrompt();

private:
    bool keystore(const QStringList &args, QString *out = nullptr);
    // Seals the login into the settings at path with the store unlocked,
    // then locks the store again.
    bool sealLocked(const QString &path);

    QTemporaryDir m_storeDir { qEnvironmentVariable("RDCP_LAB_TMP", QDir::tempPath())
                               + QStringLiteral("/keystore-XXXXXX") };
    bool m_storeStarted = false;
};

bool TestLateUnlock::keystore(const QStringList &args, QString *out)
{
    QProcess p;
    p.start(keystoreTool, QStringList { args.first(), m_storeDir.path() } + args.mid(1));
    const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return ok;
}

bool TestLateUnlock::sealLocked(const QString &path)
{
    if (!keystore({ QStringLiteral("start") }))
        return false;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RDCP_SEAL_CHILD"), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    const bool sealed = child.waitForFinished(30000) && child.exitCode() == 0;
    return sealed && keystore({ QStringLiteral("start"), QStringLiteral("--locked") });
}

void TestLateUnlock::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QVERIFY(m_storeDir.isValid());
    // A key store of our own; the programs started later use its bus (their
    // environment is ours).
    QString address;
    QVERIFY(keystore({ QStringLiteral("start") }, &address));
    m_storeStarted = true;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed().toUtf8());
    QSettings(PairedDeviceStore::settingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
}

void TestLateUnlock::cleanupTestCase()
{
    if (m_storeStarted)
        keystore({ QStringLiteral("stop") });
}

void TestLateUnlock::loginAfterUnlockPrompt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("unlocked") << "unlock";
    QTest::newRow("refused") << "dismiss";
}

void TestLateUnlock::loginAfterUnlockPrompt()
{
    QFETCH(QString, answer);
    const bool unlock = answer == QLatin1String("unlock");
    SimClient sim({ SimClient::unit(unitA, { { "account", account }, { "password", password }, { "mac", "02:52:44:00:00:10" } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    QVERIFY(sealLocked(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini")));

    app.start();
    // The page asks while the unlock prompt is still unanswered.
    QVERIFY2(app.waitForLog(QStringLiteral("autoLoginReady()"), 40000), qPrintable(app.log()));
    QTest::qWait(500); // a login that went out anyway would show by now
    QCOMPARE(sim.record(unitA, QStringLiteral("login")).size(), 0);

    QProcess prompts;
    prompts.start(keystoreTool, { QStringLiteral("prompts"), m_storeDir.path(), answer });
    QVERIFY(prompts.waitForStarted());
    const QString promptsFile = m_storeDir.filePath(QStringLiteral("prompts"));
    if (unlock) {
        QVERIFY2(sim.waitForRecord(unitA, QStringLiteral("login"), 1, 20000),
                 qPrintable(app.log() + readFile(promptsFile)));
        const QJsonObject login = sim.record(unitA, QStringLiteral("login")).first().toObject();
        QCOMPARE(login.value(QLatin1String("account")).toString(), account);
        QVERIFY(login.value(QLatin1String("ok")).toBool());
        QVERIFY2(sim.waitForRecord(unitA, QStringLiteral("event"), 1, 20000), qPrintable(app.log()));
    } else {
        QVERIFY2(app.waitForLog(QStringLiteral("No key for the stored login"), 20000),
                 qPrintable(app.log() + readFile(promptsFile)));
        QTest::qWait(500);
        QCOMPARE(sim.record(unitA, QStringLiteral("login")).size(), 0);
        QCOMPARE(app.log().count(QLatin1String("No key for the stored login")), 1);
    }
    prompts.kill();
    prompts.waitForFinished();
    // One prompt for the whole run, however often the page asked.
    QCOMPARE(readFile(promptsFile).split(u'\n', Qt::SkipEmptyParts).size(), 1);
    QVERIFY2(!app.log().contains(password), "the password reached the log");
    app.kill();
}

// Re-pairing the launch slot with a typed address while the key store is
// locked: the new unit's MAC is asked for once, with the login typed on its
// page, and the key comes with the one unlock prompt.
void TestLateUnlock::macAfterUnlockPrompt()
{
    SimClient sim({ SimClient::unit(unitA, { { "account", account }, { "password", password }, { "mac", "02:52:44:00:00:10" } }),
                    SimClient::unit(unitB, { { "account", account }, { "password", password }, { "mac", macB } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QVERIFY(sealLocked(PairedDeviceStore::settingsPath()));
    const auto macRequests = [&] {
        QList<QJsonObject> out;
        for (const QJsonValue &v : sim.record(unitB, QStringLiteral("http")))
            if (v.toObject().value("target").toString() == QLatin1String("/cgi-bin?GetString=net_mac"))
                out << v.toObject();
        return out;
    };

    MainWindow w;
    emit w.deviceBridge()->showPairDevicePage(QStringLiteral("1"), true, true);
    w.tabManualClicked();
    w.form().lineEditInputIp->setText(unitB);
    QTest::mouseClick(w.form().btnPair, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.pairIp(), unitB, 10000);
    QCOMPARE(w.pairStore()->keyState(), PairedDeviceStore::KeyState::Pending);
    // The user logs in on the new unit's page; the slot keeps that login
    // (another unit's stored one would not do) and the live page commits it.
    bool loginPage = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            w.deviceView()->page()->runJavaScript(
                QStringLiteral("typeof autoLogin === 'function'"), [&](const QVariant &v) { loginPage = v.toBool(); });
            return loginPage && w.deviceView()->url().host() == unitB;
        }(),
        15000);
    w.deviceView()->page()->runJavaScript(PageScript::call(QStringLiteral("autoLogin"), { account, password }));
    QTRY_COMPARE_WITH_TIMEOUT(w.pairStore()->deviceIp(1), unitB, 15000);

    QProcess prompts;
    prompts.start(keystoreTool, { QStringLiteral("prompts"), m_storeDir.path(), QStringLiteral("unlock") });
    QVERIFY(prompts.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(w.pairStore()->deviceMac(1), macB, 20000);
    prompts.kill();
    prompts.waitForFinished();
    const QList<QJsonObject> asked = macRequests();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("auth").toObject().value("account").toString(), account);
    QCOMPARE(asked.first().value("auth").toObject().value("password").toString(), password);
    QCOMPARE(readFile(m_storeDir.filePath(QStringLiteral("prompts"))).split(u'\n', Qt::SkipEmptyParts).size(), 1);
    w.confirmDialog()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isDeciding(), 7000);
}

int main(int argc, char **argv)
{
    const QString sealPath = qEnvironmentVariable("RDCP_SEAL_CHILD");
    if (!sealPath.isEmpty()) {
        QCoreApplication app(argc, argv);
        return sealChild(sealPath);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    WebRendering::choose();
    TestLateUnlock tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_lateunlock.moc"
