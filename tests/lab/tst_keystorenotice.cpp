// How soon the user hears that a password cannot be kept, on session buses
// without a working key store: none at all is known at once; one the bus can
// start but that never comes up is given a few seconds, not the bus's own
// wait of 25 s. Each bus runs one copy of this program (the key store is
// asked once per run, on the first bus the process connects to).
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
const char ChildVar[] = "RDCP_KEYSTORE_NOTICE_CHILD";
}

class TestKeyStoreNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void delay_data();
    void delay();
    void noticeOnThisBus();
};

void TestKeyStoreNotice::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestKeyStoreNotice::delay_data()
{
    QTest::addColumn<QString>("serviceExec"); // the announced key store's program; empty: none announced
    QTest::addColumn<int>("limitMs");
    QTest::newRow("no key store on the bus") << QString() << 3000;
    QTest::newRow("announced, never starts") << QStringLiteral("/bin/sleep 120") << 15000;
}

void TestKeyStoreNotice::delay()
{
    if (qEnvironmentVariableIsSet(ChildVar))
        QSKIP("runs the buses, not on one");
    QFETCH(QString, serviceExec);
    QFETCH(int, limitMs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString services = dir.filePath(QStringLiteral("services"));
    QVERIFY(QDir().mkpath(services));
    if (!serviceExec.isEmpty()) {
        QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + serviceExec.toUtf8() + '\n');
    }
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(dir.path(), services)
            .toUtf8());
    config.close();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address") });
    QVERIFY(bus.waitForStarted());
    QVERIFY(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    QVERIFY(!address.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QString::fromLatin1(ChildVar), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("noticeOnThisBus") });
    const bool ended = child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!ended)
        child.kill();
    bus.kill();
    bus.waitForFinished();
    QVERIFY2(ended && child.exitCode() == 0, qPrintable(output));
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("notice after (\\d+) ms")).match(output);
    QVERIFY2(m.hasMatch(), qPrintable(output));
    const int delayMs = m.captured(1).toInt();
    qInfo("%s: the notice came %d ms after the password", QTest::currentDataTag(), delayMs);
    QVERIFY2(delayMs < limitMs, qPrintable(QStringLiteral("%1 ms, more than %2").arg(delayMs).arg(limitMs)));
}

// The user logs in on a unit's page when the program has just started: the
// password is kept for the run, and the notice says it is not kept for later.
void TestKeyStoreNotice::noticeOnThisBus()
{
    if (!qEnvironmentVariableIsSet(ChildVar))
        QSKIP("runs on a bus of its own, started by delay()");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QElapsedTimer since;
    since.start();
    PairedDeviceStore store;
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("secret-1"));
    QCOMPARE(store.devicePassword(1), QStringLiteral("secret-1"));
    QTRY_VERIFY_WITH_TIMEOUT(
        window.findChild<QMessageBox *>(QStringLiteral("passwordNotKept")) != nullptr, 60000);
    qInfo("notice after %lld ms", since.elapsed());
    QCOMPARE(store.devicePassword(1), QStringLiteral("secret-1"));
}

RDCP_TEST_MAIN(TestKeyStoreNotice)
#include "tst_keystorenotice.moc"
