// A session bus whose key store is announced but never comes up: the password
// is kept for the run, the window stays usable through the bus's wait, and
// the notice comes once the wait is over.
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

class TestKeyStoreNotStarting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noticeAfterTheBusGivesUp();

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
};

void TestKeyStoreNotStarting::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QVERIFY(m_dir.isValid());
    // A bus of our own whose only service is a key store that never registers.
    const QString services = m_dir.filePath(QStringLiteral("services"));
    QVERIFY(QDir().mkpath(services));
    QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 120\n");
    service.close();
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<servicedir>%2</servicedir>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(m_dir.path(), services)
                     .toUtf8());
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address") });
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(m_bus.waitForReadyRead(10000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before the key is first asked for.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void TestKeyStoreNotStarting::cleanupTestCase()
{
    m_bus.kill();
    m_bus.waitForFinished();
}

void TestKeyStoreNotStarting::noticeAfterTheBusGivesUp()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window's thread keeps turning while the store waits on the bus.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    tick.start(50);

    PairedDeviceStore store;
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("secret-1"));
    QCOMPARE(store.devicePassword(1), QStringLiteral("secret-1")); // for this run, at once
    QTRY_VERIFY_WITH_TIMEOUT(
        window.findChild<QMessageBox *>(QStringLiteral("passwordNotKept")) != nullptr, 60000);
    tick.stop();
    QVERIFY(window.findChild<QMessageBox *>(QStringLiteral("passwordNotKept"))->isVisible());
    qInfo("longest pause of the window's thread during the wait: %lld ms", longestGap);
    // Far above a frame, far below the bus's wait: the wait did not block it.
    QVERIFY2(longestGap < 5000, qPrintable(QString::number(longestGap)));
    QCOMPARE(store.devicePassword(1), QStringLiteral("secret-1"));
}

RDCP_TEST_MAIN(TestKeyStoreNotStarting)
#include "tst_keystorenotstarting.moc"
