#include "typedaddress.h"

#include <QUrl>
#include <QtTest>

class TestTypedAddress : public QObject
{
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void canonicalFormIsWhatUrlsReach();
};

void TestTypedAddress::format_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // "" = refused

    QTest::newRow("plain") << "192.168.1.20" << "192.168.1.20";
    QTest::newRow("bounds") << "0.0.0.255" << "0.0.0.255";
    QTest::newRow("leading zeros") << "192.168.001.010" << "192.168.1.10";
    QTest::newRow("all zeros written long") << "000.00.0.0000" << "0.0.0.0";
    QTest::newRow("long zero run, small value") << "10.77.0.0000000010" << "10.77.0.10";

    QTest::newRow("parts: three") << "192.168.1" << "";
    QTest::newRow("parts: five") << "192.168.1.1.1" << "";
    QTest::newRow("parts: empty inside") << "192.168..1" << "";
    QTest::newRow("parts: trailing dot") << "192.168.1.1." << "";
    QTest::newRow("parts: leading dot") << ".192.168.1" << "";
    QTest::newRow("empty text") << "" << "";

    QTest::newRow("value: 256") << "192.168.1.256" << "";
    QTest::newRow("value: huge") << "192.168.1.99999999999999999999" << "";
    QTest::newRow("value: negative") << "192.168.1.-1" << "";
    QTest::newRow("value: plus sign") << "192.168.1.+1" << "";

    QTest::newRow("chars: letter") << "192.168.1.a" << "";
    QTest::newRow("chars: hex") << "0x7f.0.0.1" << "";
    QTest::newRow("chars: space after") << "192.168.1.1 " << "";
    QTest::newRow("chars: space inside") << "192.168. 1.1" << "";
    QTest::newRow("chars: other script digits") << QString::fromUtf8("192.168.1.\u0661") << "";
    QTest::newRow("chars: full-width digits") << QString::fromUtf8("192.168.1.\uFF11") << "";
    QTest::newRow("chars: host name") << "rd210.local" << "";
}

void TestTypedAddress::format()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QCOMPARE(TypedAddress::isWellFormed(text), !canonical.isEmpty());
    QCOMPARE(TypedAddress::canonical(text), canonical);
}

// URL parsing takes a part with a leading zero for octal: the typed
// 192.168.001.010 would reach 192.168.1.8. The canonical form reaches the
// address the user meant.
void TestTypedAddress::canonicalFormIsWhatUrlsReach()
{
    const QString typed = QStringLiteral("192.168.001.010");
    QCOMPARE(QUrl(QStringLiteral("http://") + typed).host(), QStringLiteral("192.168.1.8"));
    QCOMPARE(QUrl(QStringLiteral("http://") + TypedAddress::canonical(typed)).host(), QStringLiteral("192.168.1.10"));
}

QTEST_APPLESS_MAIN(TestTypedAddress)
#include "tst_typedaddress.moc"
