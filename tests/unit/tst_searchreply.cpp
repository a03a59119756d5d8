#include "searchdeviceinfo.h"
#include "searchreplybuilder.h"

#include <QtTest>

class TestSearchReply : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
};

void TestSearchReply::fields_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("isReply");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("model");

    const QString mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    const QString ip = QStringLiteral("192.168.1.5");
    const QByteArray basic = buildSearchReply(mac, ip, "RD210", "RD210 Tracker");

    QTest::newRow("layout/basic") << basic << true << mac << ip << "RD210"
                                  << "RD210 Tracker";
    QTest::newRow("layout/high octets")
        << buildSearchReply(QStringLiteral("FF:EE:0D:C0:0B:AA"), QStringLiteral("255.0.10.200"), "RD", "M")
        << true << "ff:ee:0d:c0:0b:aa"
        << "255.0.10.200"
        << "RD"
        << "M";

    // Bytes the system does not read may hold anything.
    QByteArray noisy = basic;
    putReplyBytes(noisy, 0, QByteArray(10, '\xff'));
    putReplyBytes(noisy, 20, QByteArray(21, '\xff'));
    putReplyBytes(noisy, 105, QByteArray(148, 'x'));
    QTest::newRow("layout/unread bytes") << noisy << true << mac << ip << "RD210"
                                         << "RD210 Tracker";

    const QByteArray full32(32, 'P');
    QTest::newRow("text/product full width runs into model")
        << buildSearchReply(mac, ip, full32, "M1") << true << mac << ip << QString::fromLatin1(full32 + "M1")
        << "M1";
    QByteArray toEnd = buildSearchReply(mac, ip, "RD210", QByteArray(180, 'm'));
    QTest::newRow("text/model ends with datagram")
        << toEnd << true << mac << ip << "RD210" << QString(180, QLatin1Char('m'));
    QTest::newRow("text/stops at zero")
        << buildSearchReply(mac, ip, QByteArray("RD210\0junk", 10), "M") << true << mac << ip << "RD210"
        << "M";
    QTest::newRow("text/empty") << buildSearchReply(mac, ip, "", "") << true << mac << ip << ""
                                << "";
    QTest::newRow("text/utf8") << buildSearchReply(mac, ip, "RD-\xc3\xbc", "\xe6\x97\xa5") << true << mac
                               << ip << QStringLiteral("RD-\u00fc") << QStringLiteral("\u65e5");
    QTest::newRow("text/line feeds removed")
        << buildSearchReply(mac, ip, "RD210\n", "\nRD\n210\n") << true << mac << ip << "RD210"
        << "RD210";

    QTest::newRow("size/252") << basic.left(252) << false << ""
                              << ""
                              << ""
                              << "";
    QTest::newRow("size/254") << basic + '\0' << false << ""
                              << ""
                              << ""
                              << "";
    QTest::newRow("size/empty") << QByteArray() << false << ""
                                << ""
                                << ""
                                << "";
}

void TestSearchReply::fields()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, isReply);

    std::optional<SearchDeviceInfo> info = SearchDeviceInfo::fromReply(datagram);
    QCOMPARE(info.has_value(), isReply);
    if (!isReply)
        return;
    info->removeLineFeeds();
    QTEST(info->macAddress, "mac");
    QTEST(info->ipAddress, "ip");
    QTEST(info->productName, "product");
    QTEST(info->modelName, "model");
    QCOMPARE(info->age, 1);
}

QTEST_APPLESS_MAIN(TestSearchReply)
#include "tst_searchreply.moc"
