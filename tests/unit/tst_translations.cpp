// The translation files against the texts the code passes through tr(): each
// language has every one of them, and keeps what the code relies on in a
// translation (the %1 of a message, the rich-text wrapper, a trailing blank).
#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct SourceText
{
    QString context;
    QString source;
};

// lupdate over the program's sources: every text the code can ask for.
QList<SourceText> sourceTexts(QString *error)
{
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("all.ts"));
    const QString lupdate = QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/lupdate");
    QStringList args { QStringLiteral("-silent") };
    for (const char *folder : { "app", "discovery", "pairing", "web", "hotkeys" })
        args << QStringLiteral(RDCP_SOURCE_DIR "/") + QLatin1String(folder);
    args << QStringLiteral("-ts") << ts;
    QProcess p;
    p.start(lupdate, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("lupdate wrote no file");
        return {};
    }
    QList<SourceText> texts;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            texts.append({ context, xml.readElementText() });
    }
    return texts;
}

QString qmPath(const QString &file)
{
    return QStringLiteral(RDCP_BINARY_DIR "/Language/") + file;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTextTranslated_data();
    void everyTextTranslated();
    void languagesDiffer();

private:
    QList<SourceText> m_texts;
};

void TestTranslations::initTestCase()
{
    QString error;
    m_texts = sourceTexts(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A broken lupdate run would make every check below pass on nothing.
    QVERIFY(m_texts.size() >= 25);
}

void TestTranslations::everyTextTranslated_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("english") << "RDControlPanel_en.qm";
    QTest::newRow("traditional chinese") << "RDControlPanel_zh.qm";
    QTest::newRow("japanese") << "RDControlPanel_ja.qm";
    QTest::newRow("default") << "RDControlPanel.qm";
}

void TestTranslations::everyTextTranslated()
{
    QFETCH(QString, file);
    QTranslator translator;
    QVERIFY2(translator.load(qmPath(file)), qPrintable(qmPath(file)));
    QStringList missing;
    QStringList broken;
    for (const SourceText &t : qAsConst(m_texts)) {
        const QString out = translator.translate(qPrintable(t.context), qPrintable(t.source));
        const QString where = t.context + QStringLiteral(": ") + t.source;
        if (out.isEmpty()) {
            missing << where;
            continue;
        }
        if (t.source.contains(QStringLiteral("%1")) != out.contains(QStringLiteral("%1")))
            broken << where + QStringLiteral(" (placeholder)");
        if (t.source.startsWith(QStringLiteral("<html>")) && !out.startsWith(QStringLiteral("<html>")))
            broken << where + QStringLiteral(" (rich text)");
        if (t.source.endsWith(QLatin1Char(' ')) != out.endsWith(QLatin1Char(' ')))
            broken << where + QStringLiteral(" (trailing blank)");
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("untranslated:\n") + missing.join(QLatin1Char('\n'))));
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
}

// Chinese and Japanese are real translations, not copies of the English.
void TestTranslations::languagesDiffer()
{
    // Texts that read the same in every language.
    const QStringList same { QStringLiteral("OK"), QStringLiteral("TextLabel") };
    for (const char *file : { "RDControlPanel_zh.qm", "RDControlPanel_ja.qm" }) {
        QTranslator translator;
        QVERIFY(translator.load(qmPath(QLatin1String(file))));
        for (const SourceText &t : qAsConst(m_texts)) {
            if (same.contains(t.source))
                continue;
            const QString out = translator.translate(qPrintable(t.context), qPrintable(t.source));
            QVERIFY2(out != t.source, qPrintable(QLatin1String(file) + QStringLiteral(": ") + t.source));
        }
    }
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
