#include "loginnotice.h"
#include "startup.h"

#include <QtTest>

class TestStartupRules : public QObject
{
    Q_OBJECT
private slots:
    void backgroundArgument_data();
    void backgroundArgument();
    void loginNotice_data();
    void loginNotice();
};

void TestStartupRules::backgroundArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("background");
    const QString app = QStringLiteral("/opt/rd/RD Control Panel");
    QTest::newRow("none") << QStringList { app } << false;
    QTest::newRow("exact") << QStringList { app, "-another" } << true;
    QTest::newRow("after others") << QStringList { app, "-x", "-another" } << true;
    QTest::newRow("upper case") << QStringList { app, "-ANOTHER" } << false;
    QTest::newRow("mixed case") << QStringList { app, "-Another" } << false;
    QTest::newRow("no hyphen") << QStringList { app, "another" } << false;
    QTest::newRow("double hyphen") << QStringList { app, "--another" } << false;
    QTest::newRow("autostart hide") << QStringList { app, "-hide" } << false;
}

void TestStartupRules::backgroundArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, background);
    QCOMPARE(Startup::isBackgroundStart(arguments), background);
}

void TestStartupRules::loginNotice_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("loopback notice") << "127.0.0.1" << QByteArray("ANOTHER_LOGIN") << true;
    QTest::newRow("other loopback") << "127.0.0.5" << QByteArray("ANOTHER_LOGIN") << true;
    QTest::newRow("ipv6 loopback") << "::1" << QByteArray("ANOTHER_LOGIN") << true;
    QTest::newRow("lan sender") << "10.77.0.1" << QByteArray("ANOTHER_LOGIN") << false;
    QTest::newRow("terminated") << "127.0.0.1" << QByteArray("ANOTHER_LOGIN\0", 14) << false;
    QTest::newRow("lower case") << "127.0.0.1" << QByteArray("another_login") << false;
    QTest::newRow("prefix") << "127.0.0.1" << QByteArray("ANOTHER_LOG") << false;
    QTest::newRow("empty") << "127.0.0.1" << QByteArray() << false;
}

void TestStartupRules::loginNotice()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, datagram);
    QFETCH(bool, accepted);
    QCOMPARE(LoginNotice::accepts(QHostAddress(sender), datagram), accepted);
}

QTEST_APPLESS_MAIN(TestStartupRules)
#include "tst_startuprules.moc"
