// Where a download's save dialog starts: the download folder when there is
// one, else the home folder, and only the last part of the server's name.
#include "downloadplace.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestDownloadPlace : public QObject
{
    Q_OBJECT
private slots:
    void startPath_data();
    void startPath();
    void systemFolderMissing();
};

void TestDownloadPlace::startPath_data()
{
    QTest::addColumn<bool>("downloadsExist");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // relative to the test folder

    QTest::newRow("download folder") << true << "RD210_Tool.bin" << "Downloads/RD210_Tool.bin";
    QTest::newRow("no download folder: home") << false << "RD210_Tool.bin" << "home/RD210_Tool.bin";
    QTest::newRow("name with a path") << true << "../../etc/RD210_Tool.bin" << "Downloads/RD210_Tool.bin";
    QTest::newRow("name with backslashes") << true << "..\\..\\RD210_Tool.bin" << "Downloads/RD210_Tool.bin";
    QTest::newRow("no name") << true << "" << "Downloads";
    QTest::newRow("name is a parent") << false << ".." << "home";
}

void TestDownloadPlace::startPath()
{
    QFETCH(bool, downloadsExist);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("home")));
    if (downloadsExist)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Downloads")));
    QCOMPARE(DownloadPlace::startPath(name, dir.filePath(QStringLiteral("Downloads")), dir.filePath(QStringLiteral("home"))),
        dir.filePath(expected));
}

// The system's folders: with ~/Downloads missing, the dialog starts at home,
// not in the working folder.
void TestDownloadPlace::systemFolderMissing()
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_DOWNLOAD_DIR");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    QCOMPARE(DownloadPlace::startPath(QStringLiteral("RD210_Tool.bin")), home.filePath(QStringLiteral("RD210_Tool.bin")));
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    QCOMPARE(DownloadPlace::startPath(QStringLiteral("RD210_Tool.bin")),
        home.filePath(QStringLiteral("Downloads/RD210_Tool.bin")));
}

QTEST_APPLESS_MAIN(TestDownloadPlace)
#include "tst_downloadplace.moc"
