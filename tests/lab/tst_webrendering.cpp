// How the web views reach the window: drawn on the CPU where the only OpenGL
// runs there (the lab's display has no GPU), and still right on screen.
#include "testmain.h"
#include "webrendering.h"

#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>

class TestWebRendering : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void softwareRenderers_data();
    void softwareRenderers();
    void userBackendDecides();
    void softwareHereOnTheLabDisplay();
    void transparentPageOverWindow();
    void noOpenGLContext();
};

void TestWebRendering::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestWebRendering::softwareRenderers_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("mesa llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("mesa softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("mesa classic") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("swiftshader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("angle on warp")
        << QByteArray("ANGLE (Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0)") << true;
    QTest::newRow("windows gl 1.1") << QByteArray("GDI Generic") << true;
    // A GPU driver built on LLVM names LLVM as well.
    QTest::newRow("radeonsi")
        << QByteArray("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)") << false;
    QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
    QTest::newRow("angle on a gpu")
        << QByteArray("ANGLE (Intel(R) HD Graphics 4600 Direct3D11 vs_5_0 ps_5_0)") << false;
}

void TestWebRendering::softwareRenderers()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(WebRendering::isSoftwareRenderer(renderer), software);
}

void TestWebRendering::userBackendDecides()
{
    // No Qt Quick window exists yet, so the backend may still be chosen again.
    const QString chosen = QQuickWindow::sceneGraphBackend();
    QQuickWindow::setSceneGraphBackend(QString());
    qputenv("QT_QUICK_BACKEND", "");
    WebRendering::choose();
    qunsetenv("QT_QUICK_BACKEND");
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QString());
    QQuickWindow::setSceneGraphBackend(chosen);
}

void TestWebRendering::softwareHereOnTheLabDisplay()
{
    // The test's main chose as the program does; the lab's X server has only Mesa's CPU rasterizer.
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

void TestWebRendering::transparentPageOverWindow()
{
    // The program's pages are transparent over the window's background.
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0, 192, 0));
    window.setPalette(palette);
    window.resize(400, 300);
    QWebEngineView view(&window);
    view.page()->setBackgroundColor(Qt::transparent);
    view.setGeometry(0, 0, 400, 300);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<body style='margin:0;background:transparent'>"
                                "<div style='width:100px;height:100px;background:#0000ff'></div></body>"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(loaded.wait(10000));
    auto onScreen = [&window](int x, int y) {
        return window.screen()->grabWindow(window.winId()).toImage().pixelColor(x, y).name();
    };
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(50, 50), QStringLiteral("#0000ff"), 5000);
    QCOMPARE(onScreen(300, 200), QStringLiteral("#00c000"));
}

// A display where no OpenGL context can be made at all (Qt's xcb OpenGL
// turned off): the pages are drawn in software, and they show.
void TestWebRendering::noOpenGLContext()
{
    if (qEnvironmentVariableIsSet("RDCP_WEBRENDERING_CHILD"))
        QSKIP("runs the copy without OpenGL, not in it");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    env.insert(QStringLiteral("RDCP_WEBRENDERING_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("softwareHereOnTheLabDisplay"), QStringLiteral("transparentPageOverWindow") });
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("No OpenGL context available, web pages are drawn in software")),
        qPrintable(output));
}

RDCP_TEST_MAIN(TestWebRendering)
#include "tst_webrendering.moc"
