// A settings.ini that the framework's reader cannot survive is moved aside
// before the first read; a file the program wrote is left alone.
#include "settingsfilecheck.h"

#include "logcapture.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A value of lists nested depth deep around one int, as the reader's
// serialised-variant form spells it (type 9 = list of one, type 2 = int).
QByteArray nestedVariant(int depth)
{
    QByteArray v = "@Variant(";
    for (int i = 0; i < depth; ++i)
        v += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    return v + "\\0\\0\\0\\x2\\0\\0\\0\\x5)";
}

const QByteArray kGoodFile = "[General]\n"
                             "enable_hotKey=1\n"
                             "key_device_id={6b1c0f0e-2f8a-4a5e-9d5c-0c1f2e3d4a5b}\n"
                             "key_launch_device_index=1\n"
                             "key_pair_device_ip_1=10.77.0.10\n"
                             "key_pair_device_remark_1=\"Studio, left\"\n";

QByteArray write(const QString &path, const QByteArray &contents)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
        return {};
    return contents;
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettingsFileCheck : public QObject
{
    Q_OBJECT
private slots:
    void contents_data();
    void contents();
    void foreignFileIsMovedAside_data();
    void foreignFileIsMovedAside();
    void goodOrMissingFileIsLeftAlone();
    void earlierCopyAsideIsKept();
};

void TestSettingsFileCheck::contents_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("accepted");
    // Every row is also read by the real reader below: accepted exactly when
    // it decodes no serialised variant.
    QTest::newRow("written/plain text") << QByteArray("10.77.0.10") << true;
    QTest::newRow("written/text starting with the marker") << QByteArray("@@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << true;
    QTest::newRow("written/escapes") << QByteArray("\"x\\\"y\\\\z;q=1\\n\"") << true;
    QTest::newRow("harmless/byte array") << QByteArray("@ByteArray(abc)") << true;
    QTest::newRow("variant/int") << nestedVariant(0) << false;
    QTest::newRow("variant/nested") << nestedVariant(3) << false;
    QTest::newRow("variant/list element") << QByteArray("x, ") + nestedVariant(0) << false;
    QTest::newRow("variant/quoted") << QByteArray("\"") + nestedVariant(0) + "\"" << false;
    QTest::newRow("variant/quote inside marker") << QByteArray("\"@\"") + nestedVariant(0).mid(1) << false;
    QTest::newRow("variant/hex escaped at") << QByteArray("\\x40") + nestedVariant(0).mid(1) << false;
    QTest::newRow("variant/wrapped hex escape") << QByteArray("\\x10040") + nestedVariant(0).mid(1) << false;
    QTest::newRow("variant/octal escaped at") << QByteArray("\\100") + nestedVariant(0).mid(1) << false;
    QTest::newRow("variant/dropped escape inside") << QByteArray("@\\q") + nestedVariant(0).mid(1) << false;
    QTest::newRow("variant/continued line") << QByteArray("@\\\n") + nestedVariant(0).mid(1) << false;
    QTest::newRow("variant/continued crlf line") << QByteArray("@\\\r\n") + nestedVariant(0).mid(1) << false;
}

void TestSettingsFileCheck::contents()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, accepted);
    const QByteArray file = "[General]\nkey_launch_device_index=0\nvalue=" + value + "\n[other]\nkey=1\n";
    QCOMPARE(SettingsFileCheck::hasNoVariantValue(file), accepted);

    // The real reader agrees (the rows are shallow enough for it to survive).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(!write(path, file).isEmpty());
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant read = settings.value(QStringLiteral("value"));
    const bool decodedNothing = read.userType() == QMetaType::QString || read.userType() == QMetaType::QByteArray
        || (read.userType() == QMetaType::QStringList);
    QCOMPARE(decodedNothing, accepted);
}

void TestSettingsFileCheck::foreignFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("30000 nested lists")
        << QByteArray("[General]\nkey_launch_device_index=1\nkey_pair_device_remark_1=") + nestedVariant(30000) + "\n";
    QTest::newRow("larger than 1 MiB")
        << QByteArray("[General]\nkey_pair_device_remark_1=") + QByteArray(1024 * 1024, 'a') + "\n";
}

void TestSettingsFileCheck::foreignFileIsMovedAside()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(!write(path, contents).isEmpty());

    LogCapture log;
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString aside = SettingsFileCheck::moveAsideIfForeign(path, when);
    QCOMPARE(aside, path + QStringLiteral(".corrupt-20260304-050607"));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(read(aside), contents); // nothing is lost
    QCOMPARE(log.lines().filter(QStringLiteral("checkSettingsFile()")).size(), 1);
    QVERIFY(log.lines().filter(QStringLiteral("checkSettingsFile()")).first().contains(aside));

    // The fresh file the program then starts with is an ordinary one.
    {
        QSettings fresh(path, QSettings::IniFormat);
        fresh.setValue(QStringLiteral("enable_hotKey"), 1);
    }
    QVERIFY(SettingsFileCheck::moveAsideIfForeign(path, when).isEmpty());
    QVERIFY(QFile::exists(path));
}

void TestSettingsFileCheck::goodOrMissingFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    LogCapture log;
    QVERIFY(SettingsFileCheck::moveAsideIfForeign(path).isEmpty());
    QVERIFY(!QFile::exists(path));

    QVERIFY(!write(path, kGoodFile).isEmpty());
    QVERIFY(SettingsFileCheck::moveAsideIfForeign(path).isEmpty());
    QCOMPARE(read(path), kGoodFile);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("settings.ini") });
    QVERIFY(log.lines().filter(QStringLiteral("checkSettingsFile()")).isEmpty());
}

// A second bad file in the same second does not replace the first one kept aside.
void TestSettingsFileCheck::earlierCopyAsideIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QByteArray first = "a=" + nestedVariant(1) + "\n";
    const QByteArray second = "b=" + nestedVariant(2) + "\n";
    QVERIFY(!write(path, first).isEmpty());
    const QString firstAside = SettingsFileCheck::moveAsideIfForeign(path, when);
    QVERIFY(!write(path, second).isEmpty());
    const QString secondAside = SettingsFileCheck::moveAsideIfForeign(path, when);
    QVERIFY(!secondAside.isEmpty() && secondAside != firstAside);
    QCOMPARE(read(firstAside), first);
    QCOMPARE(read(secondAside), second);
}

QTEST_APPLESS_MAIN(TestSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
