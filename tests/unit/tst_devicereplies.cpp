#include "devicereplies.h"

#include <QSysInfo>
#include <QtTest>

using namespace DeviceReplies;
Q_DECLARE_METATYPE(DeviceReplies::ModelVerdict)

class TstDeviceReplies : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void verdict_data();
    void verdict();
    void authorization_data();
    void authorization();
    void productName();
};

void TstDeviceReplies::parse_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("netMac");
    QTest::addColumn<QString>("sysName");

    QTest::newRow("model: plain") << R"(var sys_name="RD210";)"
                                  << ""
                                  << "RD210";
    QTest::newRow("model: in script") << "x=1;\nsys_name=\"RD210 Pro\";\nsys_ver=\"2.1\";"
                                      << ""
                                      << "RD210 Pro";
    QTest::newRow("mac: plain") << R"(net_mac="00:11:22:33:44:55")"
                                << "00:11:22:33:44:55"
                                << "";
    QTest::newRow("mac: word without value") << "mac unknown"
                                             << ""
                                             << "";
    QTest::newRow("both in one body") << R"(sys_name="RD210" net_mac="AA:BB")"
                                      << "AA:BB"
                                      << "RD210";
    QTest::newRow("first match wins") << R"(sys_name="A" sys_name="B")"
                                      << ""
                                      << "A";
    QTest::newRow("bad: empty value") << R"(sys_name="" net_mac="")"
                                      << ""
                                      << "";
    QTest::newRow("bad: upper-case key") << R"(SYS_NAME="RD210" NET_MAC="00:11")"
                                         << ""
                                         << "";
    QTest::newRow("bad: unterminated") << R"(sys_name="RD210)"
                                       << ""
                                       << "";
    QTest::newRow("bad: spaces round =") << R"(sys_name = "RD210")"
                                         << ""
                                         << "";
    QTest::newRow("bad: single quotes") << "sys_name='RD210'"
                                        << ""
                                        << "";
    QTest::newRow("bad: empty body") << ""
                                     << ""
                                     << "";
}

void TstDeviceReplies::parse()
{
    QFETCH(QString, body);
    QFETCH(QString, netMac);
    QCOMPARE(parseNetMac(body), netMac);
    QFETCH(QString, sysName);
    QCOMPARE(parseSysName(body), sysName);
}

void TstDeviceReplies::verdict_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ModelVerdict>("verdict");

    QTest::newRow("none: empty") << "" << ModelVerdict::NoAnswer;
    QTest::newRow("match: RD210") << "RD210" << ModelVerdict::Match;
    QTest::newRow("match: lower case") << "rd210" << ModelVerdict::Match;
    QTest::newRow("match: mixed inside") << "Cam-rD5" << ModelVerdict::Match;
    QTest::newRow("other: XY100") << "XY100" << ModelVerdict::Mismatch;
    QTest::newRow("other: split letters") << "R D210" << ModelVerdict::Mismatch;
    QTest::newRow("other: blank") << " " << ModelVerdict::Mismatch;
}

void TstDeviceReplies::verdict()
{
    QFETCH(QString, name);
    QFETCH(ModelVerdict, verdict);
    QCOMPARE(judgeModelName(name), verdict);
}

void TstDeviceReplies::authorization_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("header");

    QTest::newRow("plain") << "admin"
                           << "admin" << QByteArray("Basic YWRtaW46YWRtaW4=");
    QTest::newRow("empty pair") << ""
                                << "" << QByteArray("Basic Og==");
    QTest::newRow("utf-8") << QStringLiteral("\u00fc") << "p" << QByteArray("Basic w7w6cA==");
    QTest::newRow("placeholder in name") << "%2"
                                         << "x" << QByteArray("Basic JTI6eA==");
    QTest::newRow("colon in password") << "a"
                                       << "b:c" << QByteArray("Basic YTpiOmM=");
}

void TstDeviceReplies::authorization()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QByteArray, header);
    QCOMPARE(basicAuthorization(username, password), header);
}

void TstDeviceReplies::productName()
{
    const QString name = osProductName();
    QVERIFY(name.startsWith(QSysInfo::prettyProductName()));
    QCOMPARE(name.endsWith(QLatin1String(" 64-bits")),
        QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")));
}

QTEST_APPLESS_MAIN(TstDeviceReplies)
#include "tst_devicereplies.moc"
