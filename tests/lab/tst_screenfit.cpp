// The window on the screens people have: 1280x720 and 1366x768 laptops and a
// 1920x1080 screen scaled to 150 %, in the three languages. Each screen is an
// X server of its own with a window manager and a panel; this program runs
// itself there once per screen and opens every page of the window, checking
// that nothing lies off the screen and that nothing that must be whole is cut.
// RDCP_SCREENSHOT_DIR=... keeps a screenshot of each page for a person to
// look at.
#include "devicelistitem.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "pages.h"
#include "paireddevicestore.h"
#include "searchreplybuilder.h"
#include "testmain.h"
#include "utilitysearch.h"
#include "xdesktop.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const char ScreenTagVar[] = "RDCP_SCREENFIT_SCREEN";

// Hands replies to the shared engine as its sockets would.
struct Feed : UtilitySearch
{
    static void reply(const QByteArray &datagram)
    {
        (UtilitySearch::getInstance()->*(&Feed::handleSearchReply))(datagram);
    }
};

// Text elements of the page and of its frame that are cut or lie off the
// view: wider than their box (unless a title shows the whole text on hover),
// buttons whose text is taller than the button, and anything outside the
// view, below it too when no scrolling box holds it.
const char PageCutsJs[] = R"JS(
(function () {
    var out = [];
    function norm(s) { return (s || '').replace(/\s+/g, ' ').trim(); }
    function scrolls(el, win) {
        for (var p = el.parentElement; p; p = p.parentElement) {
            var oy = win.getComputedStyle(p).overflowY;
            if ((oy === 'auto' || oy === 'scroll') && p.scrollHeight > p.clientHeight)
                return true;
        }
        return false;
    }
    function name(el) {
        return el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
            (el.className && typeof el.className === 'string' ? '.' + el.className.split(' ').join('.') : '');
    }
    function check(doc, where) {
        var win = doc.defaultView;
        var all = doc.body.querySelectorAll('*');
        for (var i = 0; i < all.length; ++i) {
            var el = all[i];
            if (/^(SCRIPT|STYLE|TEMPLATE|IFRAME)$/.test(el.tagName))
                continue;
            var cs = win.getComputedStyle(el);
            var r = el.getBoundingClientRect();
            if (cs.visibility === 'hidden' || r.width === 0 || r.height === 0)
                continue;
            var text = norm(el.innerText);
            if (!text)
                continue;
            var what = where + ' ' + name(el) + ' "' + text.substr(0, 40) + '"';
            if (cs.display !== 'inline' && el.scrollWidth > el.clientWidth + 1) {
                var titled = el.closest('[title]');
                if (!titled || norm(titled.getAttribute('title')) !== norm(el.textContent))
                    out.push(what + ' cut: ' + el.scrollWidth + ' > ' + el.clientWidth);
            }
            if (el.tagName === 'BUTTON' && el.scrollHeight > el.clientHeight + 1)
                out.push(what + ' cut in height: ' + el.scrollHeight + ' > ' + el.clientHeight);
            if (r.left < -1 || r.right > win.innerWidth + 1)
                out.push(what + ' off the view: ' + Math.round(r.left) + '..' + Math.round(r.right) + ' of ' + win.innerWidth);
            if (r.bottom > win.innerHeight + 1 && !scrolls(el, win))
                out.push(what + ' below the view: ' + Math.round(r.bottom) + ' > ' + win.innerHeight);
        }
    }
    check(document, 'page');
    var frame = document.getElementById('iframe_page');
    if (frame && frame.contentDocument && frame.getBoundingClientRect().width > 0)
        check(frame.contentDocument, 'frame');
    return out.join('\n');
})())JS";

QString str(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString str(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

bool insideScrolledView(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()))
            if (area->viewport() == p)
                return true;
    return false;
}

// Widgets of the window that lie off its screen or outside their parent, and
// labels and buttons too small for their text.
QStringList cutWidgets(QWidget *window)
{
    QStringList out;
    const QRect screen = window->windowHandle()->screen()->geometry();
    if (!screen.contains(window->frameGeometry()))
        out << QStringLiteral("window frame %1 off the screen %2")
                   .arg(str(window->frameGeometry()), str(screen));
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window || insideScrolledView(w))
            continue;
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!screen.contains(global))
            out << describe(w) + QStringLiteral(" off the screen: ") + str(global);
        // A box may reach past its parent where it holds nothing; what it
        // shows must lie inside every widget that holds it.
        const QList<QWidget *> children = w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        const bool shows
            = std::none_of(children.cbegin(), children.cend(), [](QWidget *c) { return c->isVisible(); });
        for (QWidget *p = w->parentWidget(); shows && p && p != window; p = p->parentWidget()) {
            const QRect inP(w->mapTo(p, QPoint(0, 0)), w->size());
            if (!p->rect().contains(inP)) {
                out << describe(w)
                        + QStringLiteral(" cut by %1: %2 in %3").arg(describe(p), str(inP), str(p->size()));
                break;
            }
        }
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    out << describe(w)
                            + QStringLiteral(" text needs %1 px of height, has %2")
                                  .arg(needed)
                                  .arg(label->height());
            } else if (label->sizeHint().width() > label->width()) {
                out << describe(w)
                        + QStringLiteral(" text needs %1 px of width, has %2")
                              .arg(label->sizeHint().width())
                              .arg(label->width());
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            const QSize hint = button->sizeHint();
            if (hint.width() > button->width() || button->fontMetrics().height() > button->height())
                out << describe(w)
                        + QStringLiteral(" text needs %1, has %2").arg(str(hint), str(button->size()));
        }
    }
    return out;
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screens_data();
    void screens();
    void pages_data();
    void pages();

private:
    QString m_screenTag;
    std::unique_ptr<XDesktop::Desktop> m_desktop;
};

void TestScreenFit::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_screenTag = qEnvironmentVariable(ScreenTagVar);
    if (!m_screenTag.isEmpty()) {
        m_desktop = std::make_unique<XDesktop::Desktop>();
        QString error;
        QVERIFY2(m_desktop->start(&error), qPrintable(error));
    }
}

void TestScreenFit::screens_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("scale");
    QTest::newRow("1280x720") << QSize(1280, 720) << QString();
    QTest::newRow("1366x768") << QSize(1366, 768) << QString();
    QTest::newRow("1920x1080 at 150%") << QSize(1920, 1080) << QStringLiteral("1.5");
    // The size the window was laid out for, to compare with.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QString();
}

void TestScreenFit::screens()
{
    if (!m_screenTag.isEmpty())
        QSKIP("runs the screens, not on one");
    QFETCH(QSize, size);
    QFETCH(QString, scale);

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp") });
    QVERIFY(xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() != QProcess::Running, 10000);
    const QString display = QString::fromLatin1(xvfb.readLine()).trimmed();
    QVERIFY2(!display.isEmpty(), xvfb.readAllStandardError().constData());

    const QString tag = QStringLiteral("%1x%2%3")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(scale.isEmpty() ? QString() : QStringLiteral("@") + scale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    env.insert(QString::fromLatin1(ScreenTagVar), tag);
    if (scale.isEmpty())
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    else
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("pages") });
    const bool ended = child.waitForFinished(400000);
    const QByteArray output = child.readAll();
    if (!ended)
        child.kill();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    for (const QByteArray &line : output.split('\n'))
        if ((!line.startsWith("QDEBUG") && !line.startsWith("QWARN") && !line.startsWith("QINFO")
                && !line.startsWith("PASS"))
            || line.contains(") CUT "))
            qInfo("%s", line.constData());
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
        "the pages did not fit (above)");
}

void TestScreenFit::pages_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << 0;
    QTest::newRow("zh") << 1;
    QTest::newRow("ja") << 2;
}

void TestScreenFit::pages()
{
    if (m_screenTag.isEmpty())
        QSKIP("runs on a screen of its own, started by screens()");
    QFETCH(int, language);
    const QString lang = QString::fromLatin1(QTest::currentDataTag());

    PairedDeviceStore store;
    for (int slot = 1; slot <= 3; ++slot)
        store.removeDevice(slot);
    // Nothing paired: the first decision opens the pairing page.
    store.resetLaunchIndex();
    store.setLanguage(language);

    MainWindow window;
    Ui::MainWindow &ui = window.form();
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window manager maximizes the window into the room its panel leaves.
    const QRect available = window.windowHandle()->screen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry().height() >= available.height() - 2
            && window.frameGeometry().width() >= available.width() - 2,
        10000);
    window.initUtilitySearch();

    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    QStringList problems;
    auto look = [&](const QString &page, bool local = false) {
        QTest::qWait(local ? 1500 : 600);
        QStringList cuts = cutWidgets(&window);
        if (local) {
            const QString pageCuts
                = runJs(window.localView()->page(), QString::fromUtf8(PageCutsJs)).toString();
            if (!pageCuts.isEmpty())
                cuts << pageCuts.split(QLatin1Char('\n'));
        }
        for (const QString &c : qAsConst(cuts))
            problems << page + QStringLiteral(": ") + c;
        if (!dir.isEmpty())
            QProcess::execute(QStringLiteral("import"),
                { QStringLiteral("-window"), QStringLiteral("root"),
                    QStringLiteral("%1/%2_%3_%4.png").arg(dir, m_screenTag, lang, page) });
    };

    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget_2->currentIndex(), pageIndex(Page::Home), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 2, 5000);
    look(QStringLiteral("home_scanning"));
    // Units the list shows: none of them paired, one with a long model name.
    Feed::reply(buildSearchReply(
        QStringLiteral("02:52:44:00:00:14"), QStringLiteral("10.77.0.20"), "RD210", "RD210"));
    Feed::reply(buildSearchReply(QStringLiteral("02:52:44:00:00:15"), QStringLiteral("10.77.0.21"), "RD210",
        "RD210 Tracker Studio Edition"));
    window.on_btnRefresh_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(window.deviceRows().size(), 2, 4000);
    window.onListItemClicked(ui.listWidget->item(1));
    look(QStringLiteral("home_list"));
    // A list that shows one row and a sliver of the next reads as cut.
    if (ui.listWidget->viewport()->height() < 2 * 62)
        problems << QStringLiteral("home_list: the list shows less than two rows: %1 px")
                        .arg(ui.listWidget->viewport()->height());
    ui.stackedWidget_3->setCurrentIndex(1);
    look(QStringLiteral("home_nodevice"));
    window.tabManualClicked();
    ui.lineEditInputIp->setText(QStringLiteral("10.77.0.300"));
    window.on_btnPair_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(ui.lbErrorMsg->isVisible(), 5000);
    look(QStringLiteral("home_ip_error"));

    window.showNoInternetPage();
    look(QStringLiteral("nointernet"));
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Reconnect));
    look(QStringLiteral("reconnect"));

    QWebEnginePage *page = window.localView()->page();
    // Two units paired, one with a name too long for its line; the third slot free.
    store.saveDevice(1, QStringLiteral("RD210"), QStringLiteral("10.77.0.10"), QString());
    store.setRemark(1, QStringLiteral("Main stage"));
    store.saveDevice(2, QStringLiteral("RD210 Pro at the back of the main hall, second floor balcony"),
        QStringLiteral("10.77.0.11"), QString());
    store.setLaunchIndex(1);
    window.showSettingPage();
    QTRY_VERIFY_WITH_TIMEOUT(
        runJs(page,
            QStringLiteral("(function () { var f = document.getElementById('iframe_page');"
                           " var d = f && f.contentDocument; var b = d && d.getElementById('btnPair_1');"
                           " return !!b && b.getAttribute('data-role') === 'unpair'; })()"))
            .toBool(),
        15000);
    look(QStringLiteral("settings"), true);
    window.showLocalLivePage();
    QTRY_VERIFY_WITH_TIMEOUT(
        runJs(page,
            QStringLiteral("typeof setIP === 'function' && document.getElementById('hint_string')"
                           ".textContent.length > 0"))
            .toBool(),
        15000);
    runJs(page, QStringLiteral("setIP('10.77.0.10')"));
    look(QStringLiteral("offline"), true);
    runJs(page, QStringLiteral("setErrorMsg()"));
    look(QStringLiteral("notrd210"), true);

    // The smallest window the form was drawn for, on the large screen: to
    // compare with how it looked before the window followed its screen.
    if (m_screenTag == QLatin1String("1920x1080")) {
        window.showNormal();
        window.resize(1200, 900);
        window.move(100, 50);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(1200, 900), 5000);
        look(QStringLiteral("old_minimum_offline"), true);
        window.showSettingPage();
        look(QStringLiteral("old_minimum_settings"), true);
        ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Home));
        look(QStringLiteral("old_minimum_home"));
    }

    window.hide();
    for (const QString &p : qAsConst(problems))
        qWarning("CUT %s: %s", qPrintable(m_screenTag), qPrintable(p));
    QVERIFY2(problems.isEmpty(),
        qPrintable(
            QStringLiteral("%1 things cut or off the screen on %2").arg(problems.size()).arg(m_screenTag)));
}

RDCP_TEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
