// A 1920x1080 screen at 200 % and 150 % as GNOME and Xfce set them: only
// Xft.dpi on the display, no scale variables. Each screen is an X server of
// its own with a window manager and a tray; this program runs itself there
// once per screen, started as the program starts (the scaling set before the
// application object), and looks at the window, the unit's page and the
// pairing page in the three languages, and at the program's own splash.
// RDCP_SCREENSHOT_DIR=... keeps a screenshot of each for a person to look at.
#include "apprunner.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "pages.h"
#include "paireddevicestore.h"
#include "startup.h"
#include "testmain.h"
#include "webrendering.h"
#include "xdesktop.h"

#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryFile>
#include <QToolButton>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

const char RatioVar[] = "RDCP_HIDPI_RATIO";

// The smallest gap kept between the pairing page's columns and the window's
// edges: at 100 % on 1280 px the left one is 187 px.
constexpr int kMinEdgeGap = 16;

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screens_data();
    void screens();
    void splash();
    void pages_data();
    void pages();

private:
    qreal m_ratio = 0;
    std::unique_ptr<XDesktop::Desktop> m_desktop;
};

void TestHiDpi::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_ratio = qEnvironmentVariable(RatioVar).toDouble();
    if (m_ratio > 0) {
        m_desktop = std::make_unique<XDesktop::Desktop>();
        QString error;
        QVERIFY2(m_desktop->start(&error), qPrintable(error));
    }
}

void TestHiDpi::screens_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("ratio");
    QTest::newRow("200%") << 192 << "2";
    QTest::newRow("150%") << 144 << "1.5";
}

void TestHiDpi::screens()
{
    if (m_ratio > 0)
        QSKIP("runs the screens, not on one");
    QFETCH(int, dpi);
    QFETCH(QString, ratio);

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            // The resources stay when the last client goes, as on a desktop.
            QStringLiteral("-noreset") });
    QVERIFY(xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() != QProcess::Running, 10000);
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
    QVERIFY2(display.size() > 1, xvfb.readAllStandardError().constData());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    for (const char *var : { "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI" })
        env.remove(QLatin1String(var));
    // As the desktop's settings daemon sets it: the display's resources.
    QTemporaryFile resources;
    QVERIFY(resources.open());
    resources.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    resources.close();
    QProcess xrdb;
    xrdb.setProcessEnvironment(env);
    xrdb.start(
        QStringLiteral("xrdb"), { QStringLiteral("-nocpp"), QStringLiteral("-load"), resources.fileName() });
    QVERIFY2(xrdb.waitForFinished(10000) && xrdb.exitCode() == 0, xrdb.readAllStandardError().constData());

    env.insert(QString::fromLatin1(RatioVar), ratio);
    env.insert(QStringLiteral("RDCP_HIDPI_TAG"),
        QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char('%')));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("splash"), QStringLiteral("pages") });
    const bool ended = child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    if (!ended)
        child.kill();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("FAIL") || line.startsWith("   Loc") || line.startsWith("Totals")
            || line.startsWith("QWARN"))
            qInfo("%s", line.constData());
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
        "the window on the scaled screen failed (above)");
}

// The program itself, started as a user starts it: its scaling is set before
// its application object exists, and its splash image is drawn for the screen.
void TestHiDpi::splash()
{
    if (m_ratio <= 0)
        QSKIP("runs on a screen of its own, started by screens()");
    AppRunner app;
    app.start();
    XDesktop::XWindow splash;
    QVERIFY(XDesktop::waitFor(
        [&splash] {
            splash = XDesktop::ourWindow(300, 1300);
            return splash.isValid();
        },
        10000));
    // Its 524 x 326 pixels at the screen's ratio, within a pixel of rounding.
    const QSize expected = (QSizeF(524, 326) * m_ratio).toSize();
    QVERIFY2(qAbs(splash.geometry.width() - expected.width()) <= 1
            && qAbs(splash.geometry.height() - expected.height()) <= 1,
        qPrintable(QStringLiteral("the splash is %1x%2, not %3x%4")
                       .arg(splash.geometry.width())
                       .arg(splash.geometry.height())
                       .arg(expected.width())
                       .arg(expected.height())));
    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        XDesktop::screenshot(
            QStringLiteral("%1/hidpi_%2_splash.png").arg(dir, qEnvironmentVariable("RDCP_HIDPI_TAG")));
    app.kill();
}

void TestHiDpi::pages_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << 0;
    QTest::newRow("zh") << 1;
    QTest::newRow("ja") << 2;
}

void TestHiDpi::pages()
{
    if (m_ratio <= 0)
        QSKIP("runs on a screen of its own, started by screens()");
    QFETCH(int, language);

    PairedDeviceStore store;
    for (int slot = 1; slot <= 3; ++slot)
        store.removeDevice(slot);
    store.resetLaunchIndex();
    store.setLanguage(language);

    MainWindow window;
    Ui::MainWindow &ui = window.form();
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatioF(), m_ratio);
    const QRect available = window.windowHandle()->screen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry().width() >= available.width() - 2, 10000);

    // The unit's page draws at the screen's ratio too.
    QVERIFY(loadAndWait(window.deviceView()->page(),
        QUrl(QStringLiteral("data:text/html,<html><body><p>unit</p></body></html>"))));
    QCOMPARE(
        runJs(window.deviceView()->page(), QStringLiteral("window.devicePixelRatio")).toDouble(), m_ratio);

    // The pairing page with its columns whole: a gap on both sides.
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Home));
    QTest::qWait(600);
    const int left = ui.label->mapTo(&window, QPoint(0, 0)).x();
    const QWidget *picture = ui.widget;
    const int right = window.width() - (picture->mapTo(&window, QPoint(0, 0)).x() + picture->width());
    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        XDesktop::screenshot(QStringLiteral("%1/hidpi_%2_%3_home.png")
                                 .arg(dir, qEnvironmentVariable("RDCP_HIDPI_TAG"),
                                     QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY2(left >= kMinEdgeGap,
        qPrintable(QStringLiteral("the left column is %1 px from the window's edge (%2 px wide)")
                       .arg(left)
                       .arg(window.width())));
    QVERIFY2(right >= 0, qPrintable(QStringLiteral("the picture is cut by %1 px at the right").arg(-right)));
    QVERIFY2(
        ui.btnPair->mapTo(&window, QPoint(0, 0)).x() >= kMinEdgeGap, "the pairing button touches the edge");
    window.hide();
}

// As the program starts: the scaling before the application object.
int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Startup::setDisplayScaling();
    QApplication app(argc, argv);
    WebRendering::choose();
    TestHiDpi tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_hidpi.moc"
