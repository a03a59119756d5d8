#include "dataprotection.h"
#include "paireddevicestore.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

QStringList s_logLines;
QtMessageHandler s_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_logLines << message;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

const QString kPwdKey = QStringLiteral("key_pair_device_pwd_1");

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The case without a key store runs in a child process: the session bus
// connection, once made, is kept for the life of a process.
int runWithoutKeyStore(const QString &path)
{
    s_previousHandler = qInstallMessageHandler(captureMessage);
    auto protector = createPlatformDataProtector(QStringLiteral("lab-no-store"));
    PairedDeviceStore store(path, protector.get());
    PairedDeviceStore other(path, protector.get());
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("run-only-secret-1"));
    store.setLoginAuth(2, QStringLiteral("admin"), QStringLiteral("run-only-secret-2"));
    QTextStream out(stdout);
    out << "slot1 " << (other.devicePassword(1) == QLatin1String("run-only-secret-1") ? "kept" : "lost")
        << '\n';
    out << "slot2 " << (other.devicePassword(2) == QLatin1String("run-only-secret-2") ? "kept" : "lost")
        << '\n';
    for (const QString &line : qAsConst(s_logLines))
        out << "log " << line << '\n';
    return 0;
}

} // namespace

class TstDataProtection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void legacyClearValue();
    void unprotectable_data();
    void unprotectable();
    void noKeyStore();

private:
    QString m_path;
    QString m_keyName;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataProtector> m_protector;
    QStringList m_secrets; // texts that must not reach any log line
};

void TstDataProtection::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab's session bus with an unlocked key store (run inside tools/lab/lab)");
    // A key of its own per run, so an earlier run's key does not matter.
    m_keyName = QStringLiteral("lab-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    s_previousHandler = qInstallMessageHandler(captureMessage);
}

void TstDataProtection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("settings.ini"));
    m_protector = createPlatformDataProtector(m_keyName);
    s_logLines.clear();
    m_secrets.clear();
}

void TstDataProtection::cleanup()
{
    for (const QString &line : qAsConst(s_logLines)) {
        for (const QString &secret : qAsConst(m_secrets))
            QVERIFY2(!line.contains(secret), "a password reached the log");
    }
    m_protector.reset();
}

void TstDataProtection::roundTrip_data()
{
    QTest::addColumn<QString>("password");

    QTest::newRow("ascii") << "Adm1n-pass!";
    QTest::newRow("utf-8") << QStringLiteral("p\u00e4ss\u65e5\u672c");
    QTest::newRow("long") << QString(500, QLatin1Char('x'));
    QTest::newRow("looks protected") << DataProtector::marker() + QStringLiteral("AAAA");
}

void TstDataProtection::roundTrip()
{
    QFETCH(QString, password);
    m_secrets << password;
    {
        PairedDeviceStore store(m_path, m_protector.get());
        store.setLoginAuth(1, QStringLiteral("admin"), password);
        QCOMPARE(store.devicePassword(1), password);
        const QString first = QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString();
        store.setLoginAuth(1, QStringLiteral("admin"), password);
        const QString second = QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString();
        QVERIFY(DataProtector::isSealed(second));
        QVERIFY2(first != second, "each seal takes a fresh nonce");
    }
    const QString text = readFile(m_path);
    QVERIFY(text.contains(QLatin1String("key_pair_device_pwd_1=") + DataProtector::marker()));
    QVERIFY(!text.contains(password));

    // A new run: the key comes back from the key store.
    auto restarted = createPlatformDataProtector(m_keyName);
    PairedDeviceStore store(m_path, restarted.get());
    QCOMPARE(store.devicePassword(1), password);
}

void TstDataProtection::legacyClearValue()
{
    const QString password = QStringLiteral("clear-legacy-pw");
    m_secrets << password;
    QSettings(m_path, QSettings::IniFormat).setValue(kPwdKey, password);

    PairedDeviceStore store(m_path, m_protector.get());
    QCOMPARE(store.devicePassword(1), password);
    store.setLoginAuth(1, QStringLiteral("admin"), password);
    QSettings(m_path, QSettings::IniFormat).sync();
    QVERIFY(!readFile(m_path).contains(password));
    QVERIFY(DataProtector::isSealed(QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString()));
    QCOMPARE(store.devicePassword(1), password);
}

void TstDataProtection::unprotectable_data()
{
    QTest::addColumn<QString>("damage");

    QTest::newRow("other key") << "other key";
    QTest::newRow("flipped byte") << "flip";
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("not base64") << "garble";
}

void TstDataProtection::unprotectable()
{
    QFETCH(QString, damage);
    const QString password = QStringLiteral("sealed-elsewhere-pw");
    m_secrets << password;

    std::unique_ptr<DataProtector> sealer = damage == QLatin1String("other key")
        ? createPlatformDataProtector(m_keyName + QStringLiteral("-other"))
        : createPlatformDataProtector(m_keyName);
    QString stored;
    QVERIFY(sealer->seal(password, &stored));
    const int body = DataProtector::marker().size();
    if (damage == QLatin1String("flip"))
        stored[body + 10] = stored.at(body + 10) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    else if (damage == QLatin1String("truncate"))
        stored.truncate(body + 8);
    else if (damage == QLatin1String("garble"))
        stored = DataProtector::marker() + QStringLiteral("***not base64***");
    QSettings(m_path, QSettings::IniFormat).setValue(kPwdKey, stored);

    PairedDeviceStore store(m_path, m_protector.get());
    s_logLines.clear();
    QCOMPARE(store.devicePassword(1), QString());
    QCOMPARE(s_logLines.size(), 1);
    QVERIFY(s_logLines.first().contains(QLatin1String("cannot be unprotected")));
}

void TstDataProtection::noKeyStore()
{
    m_secrets << QStringLiteral("run-only-secret") << QStringLiteral("old-clear-pw");
    QSettings(m_path, QSettings::IniFormat).setValue(kPwdKey, QStringLiteral("old-clear-pw"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RDCP_DP_CHILD"), m_path);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-bus")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    QVERIFY2(lines.contains(QLatin1String("slot1 kept")), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QLatin1String("slot2 kept")));
    const QStringList logs = lines.filter(QRegularExpression(QStringLiteral("^log ")));
    QCOMPARE(logs.size(), 1);
    QVERIFY(logs.first().contains(QLatin1String("this run only")));
    s_logLines << logs;

    const QString text = readFile(m_path);
    QVERIFY(!text.contains(QLatin1String("run-only-secret")));
    QVERIFY(!text.contains(QLatin1String("old-clear-pw")));
    QVERIFY(!text.contains(QLatin1String("key_pair_device_pwd_")));
    QVERIFY(text.contains(QLatin1String("key_pair_device_account_2=admin")));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString childPath = qEnvironmentVariable("RDCP_DP_CHILD");
    if (!childPath.isEmpty())
        return runWithoutKeyStore(childPath);
    TstDataProtection test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataprotection.moc"
