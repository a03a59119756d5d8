// The program started against a locked key store: the unit's login page
// reports ready while the user is still at the unlock prompt, so the stored
// password cannot be opened yet. The program must log in once the key
// arrives, and leave the login to the user when the unlock is refused.
#include "apprunner.h"
#include "dataprotection.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {
const QString unitA = QStringLiteral("10.77.0.10");
const QString account = QStringLiteral("operator");
const QString password = QStringLiteral("late-key-pw");
const QString keystoreTool = QStringLiteral(RDCP_SOURCE_DIR "/tools/lab/keystore");

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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

private:
    bool keystore(const QStringList &args, QString *out = nullptr);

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

void TestLateUnlock::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QVERIFY(m_storeDir.isValid());
    // A key store of our own, unlocked at first so that this process can
    // make the key and seal the password; the program started later uses
    // the same bus (its environment is ours).
    QString address;
    QVERIFY(keystore({ QStringLiteral("start") }, &address));
    m_storeStarted = true;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed().toUtf8());
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QTRY_COMPARE_WITH_TIMEOUT(protector->keyState(), DataProtector::KeyState::Ready, 20000);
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
    SimClient sim({ SimClient::unit(unitA, { { "account", account }, { "password", password } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    {
        PairedDeviceStore store(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"),
                                DataProtector::platform());
        store.saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
        store.setLoginAuth(1, account, password);
        store.setLaunchIndex(1);
    }
    QVERIFY(keystore({ QStringLiteral("start"), QStringLiteral("--locked") }));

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

RDCP_TEST_MAIN(TestLateUnlock)
#include "tst_lateunlock.moc"
