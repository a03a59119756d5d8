#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// The simulated unit's page scripts must at least parse; the lab page test runs them.
class TestRd210SimScripts : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
};

void TestRd210SimScripts::parses_data()
{
    QTest::addColumn<QString>("file");
    const QString root = QStringLiteral(RDCP_SOURCE_DIR "/tools/rd210-sim/");
    for (const QString &dir : { QStringLiteral("www/res/js"), QStringLiteral("old") }) {
        const QStringList files = QDir(root + dir).entryList({ QStringLiteral("*.js") }, QDir::Files);
        for (const QString &f : files)
            QTest::newRow(qPrintable(dir + QLatin1Char('/') + f)) << root + dir + QLatin1Char('/') + f;
    }
}

void TestRd210SimScripts::parses()
{
    QFETCH(QString, file);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed (./rdcp deps installs it)");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(node, { QStringLiteral("--check"), file });
    QVERIFY(p.waitForFinished(20000));
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());
}

QTEST_GUILESS_MAIN(TestRd210SimScripts)
#include "tst_rd210simscripts.moc"
