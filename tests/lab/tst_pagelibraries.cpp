// The local pages with each set of page libraries a build may bundle: this
// build's own (npm's jQuery 3.6.0 and Bootstrap 5.2.2 unless it was made with
// RDCP_SYSTEM_WEBLIBS) and Debian's libjs-jquery 3.6.1 and libjs-bootstrap5
// 5.2.3, whose "bundle" leaves Popper out. Each page must come up with its
// texts, the library versions meant and Bootstrap's style, and stay free of
// script errors when every button is pressed.
#include "pagejs.h"
#include "testmain.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

class ConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList errors;

protected:
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source) override
    {
        if (level == ErrorMessageLevel)
            errors << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

// Where the pages load each library (as in the resources) = Debian's file.
const QList<QPair<QString, QString>> debianFiles = {
    { QStringLiteral("js/jquery-3.6.0.min.js"),
        QStringLiteral("/usr/share/javascript/jquery/jquery.min.js") },
    { QStringLiteral("lib/bootstrap/5.2.2/css/bootstrap.min.css"),
        QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.min.css") },
    { QStringLiteral("lib/bootstrap/5.2.2/js/bootstrap.bundle.min.js"),
        QStringLiteral("/usr/share/javascript/bootstrap5/js/bootstrap.bundle.min.js") },
};

// The resources' pages copied into dir (dir/assets/...).
bool copyAssets(const QString &dir)
{
    QDirIterator it(QStringLiteral(":/assets"), QDir::Files, QDirIterator::Subdirectories);
    int copied = 0;
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = dir + from.mid(1);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return false;
        ++copied;
    }
    return copied > 0;
}

} // namespace

class TestPageLibraries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesWork_data();
    void pagesWork();
};

void TestPageLibraries::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestPageLibraries::pagesWork_data()
{
    QTest::addColumn<bool>("debian");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("versions"); // jQuery|Bootstrap; empty: the build's own, 3.6.x|5.2.x

    const QString live = QStringLiteral("document.getElementById('hint_string').textContent.length > 0"
                                        " ? document.getElementById('btnRetry').textContent : ''");
    const QString settings = QStringLiteral(
        "document.getElementById('navPairSetting').textContent + '|' + document.getElementById('iframe_page')"
        ".contentDocument.getElementById('btnPair_1').textContent");
    for (const bool debian : { false, true }) {
        const QString versions = debian ? QStringLiteral("3.6.1|5.2.3") : QString();
        const char *tag = debian ? "Debian's" : "the build's";
        QTest::addRow("%s: live", tag) << debian << "live.html" << live << "Retry connection" << versions;
        QTest::addRow("%s: settings", tag)
            << debian << "setting.html" << settings << "Pair setting|Pair" << versions;
    }
}

void TestPageLibraries::pagesWork()
{
    QFETCH(bool, debian);
    QFETCH(QString, page);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QFETCH(QString, versions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copyAssets(dir.path()));
    if (debian) {
        for (const auto &file : debianFiles) {
            if (!QFileInfo::exists(file.second))
                QSKIP("Debian's libjs-jquery and libjs-bootstrap5 are not installed (./rdcp deps --test)");
            const QString target = dir.filePath(QStringLiteral("assets/") + file.first);
            QVERIFY(QFile::remove(target));
            QVERIFY2(QFile::copy(file.second, target), qPrintable(file.second));
        }
    }

    QWebEngineView view;
    auto *consolePage = new ConsolePage(&view);
    view.setPage(consolePage);
    QVERIFY(
        loadAndWait(consolePage, QUrl::fromLocalFile(dir.filePath(QStringLiteral("assets/html/") + page))));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(consolePage, check), QVariant(expected), 5000);

    const QString loaded = runJs(consolePage,
        QStringLiteral("(typeof jQuery === 'function' ? jQuery.fn.jquery : 'none') + '|' +"
                       " (typeof bootstrap === 'object' ? bootstrap.Alert.VERSION : 'none')"))
                               .toString();
    if (versions.isEmpty())
        QVERIFY2(QRegularExpression(QStringLiteral("^3\\.6\\.\\d+\\|5\\.2\\.\\d+$")).match(loaded).hasMatch(),
            qPrintable(loaded));
    else
        QCOMPARE(loaded, versions);
    // Bootstrap's style sheet took effect: its variables are on the root.
    QVERIFY(!runJs(consolePage,
        QStringLiteral(
            "getComputedStyle(document.documentElement).getPropertyValue('--bs-body-font-family')"))
                 .toString()
                 .trimmed()
                 .isEmpty());

    runJs(consolePage,
        QStringLiteral(
            "Array.prototype.forEach.call(document.querySelectorAll('button'), function (b) { b.click(); });"
            "var f = document.getElementById('iframe_page');"
            "if (f) Array.prototype.forEach.call(f.contentDocument.querySelectorAll('button'),"
            " function (b) { b.click(); });"));
    QTest::qWait(300);
    QVERIFY2(consolePage->errors.isEmpty(), qPrintable(consolePage->errors.join(QLatin1Char('\n'))));
}

RDCP_TEST_MAIN(TestPageLibraries)
#include "tst_pagelibraries.moc"
