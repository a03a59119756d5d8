// A settings.ini that the framework's reader cannot survive is moved aside
// before the first read; a file the program wrote is left alone.
#include "settingsfilecheck.h"

#include "logcapture.h"

#include <QDate>
#include <QDir>
#include <QPoint>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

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

// Whether the reader took a value through the binary stream: every stream of
// the rows holds an int (or nothing), the reader's other forms give text.
bool streamed(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return false;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::any_of(list.begin(), list.end(), streamed);
    }
    default:
        return true;
    }
}

// A file the program could have written, of the given size in bytes.
QByteArray ofSize(qint64 size)
{
    QByteArray file = "[General]\nkey_pair_device_remark_1=";
    return file + QByteArray(int(size) - file.size() - 1, 'a') + '\n';
}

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
    void writtenValues_data();
    void writtenValues();
    void foreignFileIsMovedAside_data();
    void foreignFileIsMovedAside();
    void goodOrMissingFileIsLeftAlone();
    void earlierCopyAsideIsKept();
};

void TestSettingsFileCheck::contents_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("accepted");
    const QByteArray v = nestedVariant(0);
    const QByteArray body = v.mid(1); // without the "@"
    // Every row is also read by the real reader below: accepted exactly when
    // it decodes no serialised variant.
    QTest::newRow("written/plain text") << QByteArray("10.77.0.10") << true;
    QTest::newRow("written/text starting with the marker")
        << QByteArray("@@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << true;
    QTest::newRow("written/escapes") << QByteArray("\"x\\\"y\\\\z;q=1\\n\"") << true;
    QTest::newRow("harmless/byte array") << QByteArray("@ByteArray(abc)") << true;
    QTest::newRow("text/marker inside") << QByteArray("My cam @Variant(1)") << true;
    QTest::newRow("text/closed marker inside") << QByteArray("My cam ") + v << true;
    QTest::newRow("text/not closed") << v.chopped(1) << true;
    QTest::newRow("text/lower-case marker") << QByteArray("@variant") + v.mid(8) << true;
    QTest::newRow("text/quoted blank before") << QByteArray("\" ") + v + "\"" << true;
    QTest::newRow("text/escaped blank after") << v + "\\t" << true;
    QTest::newRow("text/backslash at the end") << v + " \\" << true;
    QTest::newRow("text/escape drops the at") << QByteArray("\\") + v << true;
    QTest::newRow("text/behind a comment") << QByteArray("x ;") + v << true;
    QTest::newRow("text/list of doubled markers") << QByteArray("b, @") + v << true;
    QTest::newRow("text/quoted over lines") << QByteArray("\"\nb=") + v + "\"" << true;
    QTest::newRow("text/inside a quoted header") << QByteArray("1\n[Gen\"eral]\nb=") + v + "\n\"]" << true;
    QTest::newRow("text/a key") << QByteArray("1\n") + v + "=1" << true;
    QTest::newRow("text/a section name") << QByteArray("1\n[") + v + "]\nb=1" << true;
    QTest::newRow("text/byte order mark first") << QByteArray("\xef\xbb\xbf") + v << true;
    QTest::newRow("variant/int") << v << false;
    QTest::newRow("variant/nested") << nestedVariant(3) << false;
    QTest::newRow("variant/date-time form") << QByteArray("@DateTime") + v.mid(8) << false;
    QTest::newRow("variant/empty stream") << QByteArray("@Variant()") << false;
    QTest::newRow("variant/list element") << QByteArray("x, ") + v << false;
    QTest::newRow("variant/first list element") << v + " , b" << false;
    QTest::newRow("variant/quoted") << QByteArray("\"") + v + "\"" << false;
    QTest::newRow("variant/empty quotes after") << v + "\"\"" << false;
    QTest::newRow("variant/blanks after") << v + " \t" << false;
    QTest::newRow("variant/blank after a dropped escape") << v + "\\q " << false;
    QTest::newRow("variant/quote inside marker") << QByteArray("\"@\"") + body << false;
    QTest::newRow("variant/hex escaped at") << QByteArray("\\x40") + body << false;
    QTest::newRow("variant/wrapped hex escape") << QByteArray("\\x10040") + body << false;
    QTest::newRow("variant/octal escaped at") << QByteArray("\\100") + body << false;
    QTest::newRow("variant/escaped closing") << v.chopped(1) + "\\x29" << false;
    QTest::newRow("variant/dropped escape inside") << QByteArray("@\\q") + body << false;
    QTest::newRow("variant/continued line") << QByteArray("@\\\n") + body << false;
    QTest::newRow("variant/continued crlf line") << QByteArray("@\\\r\n") + body << false;
    QTest::newRow("variant/after a comment line") << QByteArray("1\n;c\\\nb=") + v << false;
    QTest::newRow("variant/after a cr-ended comment") << QByteArray("x\r;c\rb=") + v << false;
    QTest::newRow("variant/after a joined line") << QByteArray("x\\\r\rb=") + v << false;
    QTest::newRow("variant/header without bracket") << QByteArray("1\n[x\nb=") + v << false;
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
    bool decodedNothing = true;
    for (const QString &key : settings.allKeys())
        decodedNothing = decodedNothing && !streamed(settings.value(key));
    QCOMPARE(decodedNothing, accepted);
}

void TestSettingsFileCheck::writtenValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("kept");
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("text/marker inside") << QVariant(QStringLiteral("My cam @Variant(1)")) << true;
    QTest::newRow("text/marker first") << QVariant(QStringLiteral("@Variant(\\0\\0\\0\\x2)")) << true;
    QTest::newRow("text/at") << QVariant(QStringLiteral("@")) << true;
    QTest::newRow("text/doubled at") << QVariant(QStringLiteral("@@Variant(")) << true;
    QTest::newRow("text/quotes, backslashes")
        << QVariant(QStringLiteral("\"a\\b\" \\x40Variant(\\\", c=d; e)")) << true;
    QTest::newRow("text/non-ascii") << QVariant(QStringLiteral("Kamera S\u00fcd \u65e5\u672c ") + emoji)
                                    << true;
    QTest::newRow("text/blanks") << QVariant(QStringLiteral(" \t@Variant() ")) << true;
    QTest::newRow("text/1.1 MB") << QVariant(QStringLiteral("@Variant(") + QString(1100 * 1000, u'r') + u')')
                                 << true;
    QTest::newRow("number") << QVariant(2) << true;
    QTest::newRow("point, read without the stream") << QVariant(QPoint(1, 2)) << true;
    QTest::newRow("bytes, read without the stream") << QVariant(QByteArray("@Variant(\0)", 11)) << true;
    QTest::newRow("stream/date") << QVariant(QDate(2026, 3, 4)) << false;
    QTest::newRow("stream/list of one") << QVariant(QVariantList { 1 }) << false;
    QTest::newRow("stream/map") << QVariant(QVariantMap { { QStringLiteral("a"), 1 } }) << false;
    QTest::newRow("stream/date-time") << QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6))) << false;
}

// What the reader writes: any text and number is kept, a value it writes
// through the binary stream is refused.
void TestSettingsFileCheck::writtenValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), 1);
        settings.setValue(QStringLiteral("key_pair_device_remark_1"), value);
    }
    QCOMPARE(SettingsFileCheck::hasNoVariantValue(read(path)), kept);
    QCOMPARE(SettingsFileCheck::moveAsideIfForeign(path).isEmpty(), kept);
    if (kept) {
        // From the disk, not from this process's cache of the file.
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        QVERIFY(QFile::copy(path, copy));
        const QSettings settings(copy, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("key_pair_device_remark_1")), value);
    }
}

void TestSettingsFileCheck::foreignFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("30000 nested lists")
        << QByteArray("[General]\nkey_launch_device_index=1\nkey_pair_device_remark_1=")
            + nestedVariant(30000) + "\n";
    QTest::newRow("larger than the limit") << ofSize(SettingsFileCheck::kMaxSize + 1);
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

    for (const QByteArray &good : { kGoodFile, ofSize(SettingsFileCheck::kMaxSize) }) {
        QVERIFY(!write(path, good).isEmpty());
        QVERIFY(SettingsFileCheck::moveAsideIfForeign(path).isEmpty());
        QCOMPARE(read(path), good);
    }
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
