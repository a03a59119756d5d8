// The display language at the first start: the desktop's locale, stored once.
#include "desktoplanguage.h"
#include "testmain.h"

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

class TestDesktopLanguage : public QObject
{
    Q_OBJECT
private slots:
    void forLocale_data();
    void forLocale();
    void storedOnce();
};

void TestDesktopLanguage::forLocale_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("ja: Japan") << "ja_JP" << 2;
    QTest::newRow("ja: language only") << "ja" << 2;
    QTest::newRow("ja: dashed") << "ja-JP" << 2;
    QTest::newRow("zh: Taiwan") << "zh_TW" << 1;
    QTest::newRow("zh: Hong Kong") << "zh_HK" << 1;
    QTest::newRow("zh: dashed Hong Kong") << "zh-HK" << 1;
    QTest::newRow("zh: mainland") << "zh_CN" << 0;
    QTest::newRow("zh: Singapore") << "zh_SG" << 0;
    QTest::newRow("other: English") << "en_US" << 0;
    QTest::newRow("other: German") << "de_DE" << 0;
    QTest::newRow("other: C") << "C" << 0;
    QTest::newRow("other: empty") << "" << 0;
}

void TestDesktopLanguage::forLocale()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(languageIndexForLocale(name), index);
}

void TestDesktopLanguage::storedOnce()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const int desktop = languageIndexForLocale(QLocale::system().uiLanguages().value(0));
    QCOMPARE(launchLanguage(settings), desktop);
    QCOMPARE(settings.value(QStringLiteral("key_launch_device_language")).toInt(), desktop);

    // A stored choice wins over the desktop's.
    settings.setValue(
        QStringLiteral("key_launch_device_language"), QStringLiteral("%1").arg((desktop + 1) % 3));
    QCOMPARE(launchLanguage(settings), (desktop + 1) % 3);
}

RDCP_TEST_MAIN(TestDesktopLanguage)
#include "tst_desktoplanguage.moc"
