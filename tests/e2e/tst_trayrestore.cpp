// The window minimized by a real window manager and brought back from the
// tray icon, and the title bar of the confirmation dialog, with the real
// executable on a desktop of its own (openbox and an XEmbed tray on the lab's
// display).
#include "apprunner.h"
#include "testmain.h"
#include "xdesktop.h"

#include <QDir>

using namespace XDesktop;

class TestTrayRestore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void minimizedWindowComesBackFromTheTray_data();
    void minimizedWindowComesBackFromTheTray();
    void confirmDialogAsksForTitleAndCloseOnly();

private:
    void startProgram();
    // Screenshots of each check land in <build>/trayrestore-shots/.
    static QString shotDir() { return QStringLiteral(RDCP_BINARY_DIR "/trayrestore-shots"); }
    void shot(const QString &name);

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<AppRunner> m_app;
};

void TestTrayRestore::initTestCase()
{
    RDCP_REQUIRE_LAB();
    for (const char *tool : { "openbox", "trayer", "xdotool", "xwininfo", "xprop", "import" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
            qPrintable(QLatin1String(tool) + QStringLiteral(" is not installed (./rdcp deps)")));
    QDir(shotDir()).removeRecursively();
    QDir().mkpath(shotDir());
}

void TestTrayRestore::init()
{
    m_desktop = std::make_unique<Desktop>();
    QString error;
    QVERIFY2(m_desktop->start(&error), qPrintable(error));
    m_app = std::make_unique<AppRunner>();
}

void TestTrayRestore::cleanup()
{
    if (QTest::currentTestFailed()) {
        shot(QStringLiteral("failed"));
        qDebug().noquote() << "the program's last lines:" << m_app->log().right(2000);
    }
    m_app.reset();
    m_desktop.reset();
}

void TestTrayRestore::startProgram()
{
    m_app->start();
    QVERIFY(waitFor([] { return mainWindow().isValid(); }, 30000));
    QVERIFY(waitFor([] { return trayIcon().isValid(); }, 10000));
    // The first page decision has run and the window has settled.
    QTest::qWait(1000);
}

void TestTrayRestore::minimizedWindowComesBackFromTheTray_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("maximized") << true;
    QTest::newRow("normal") << false;
}

// Minimizing only hides the window; a double click on the tray icon brings it
// back in the state it had, every time.
void TestTrayRestore::minimizedWindowComesBackFromTheTray()
{
    QFETCH(bool, maximized);
    startProgram();
    if (!maximized) {
        // A double click on the title bar takes the maximized window back to its normal size.
        const QRect w = mainWindow().geometry;
        QVERIFY(click(QPoint(w.center().x(), w.top() - 8), 1, 2));
        QVERIFY(waitFor(
            [] {
                return !xprop(mainWindow().id, QStringLiteral("_NET_WM_STATE"))
                            .contains(QStringLiteral("MAXIMIZED"));
            },
            5000));
    }
    const QString id = mainWindow().id;
    // A round: minimized by the window manager, back by a double click, as
    // quickly as a user does it.
    for (int round = 1; round <= 6; ++round) {
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(xdotool({ QStringLiteral("windowminimize"), id }), qPrintable(where));
        QVERIFY2(waitFor([] { return !mainWindow().isValid(); }, 5000),
            qPrintable(where + QStringLiteral(": still shown")));
        QVERIFY2(m_app->process().state() == QProcess::Running, qPrintable(where));

        const XWindow icon = trayIcon();
        QVERIFY2(icon.isValid(), qPrintable(where));
        QVERIFY2(click(icon.geometry.center(), 1, 2), qPrintable(where));
        QVERIFY2(waitFor([] { return mainWindow().isValid(); }, 5000),
            qPrintable(where + QStringLiteral(": not back after the double click")));
        // In the state it had; the window manager may take a moment to maximize it.
        const auto inItsState = [&id, maximized] {
            return xprop(id, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("MAXIMIZED_HORZ"))
                == maximized;
        };
        QVERIFY2(waitFor(inItsState, 3000), qPrintable(where + QStringLiteral(": state changed")));
        // The window manager has it as the active window again.
        const auto active = [&id] {
            return run(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }).trimmed() == id;
        };
        QVERIFY2(waitFor(active, 5000), qPrintable(where + QStringLiteral(": not active")));
    }
    // Hidden, not only minimized: the window manager lets go of it (no WM_STATE).
    QVERIFY(xdotool({ QStringLiteral("windowminimize"), id }));
    QVERIFY(waitFor([&id] { return xprop(id, QStringLiteral("WM_STATE")).isEmpty(); }, 5000));
    QVERIFY(click(trayIcon().geometry.center(), 1, 2));
    QVERIFY(waitFor([] { return mainWindow().isValid(); }, 5000));
    shot(QStringLiteral("restored %1").arg(QLatin1String(QTest::currentDataTag())));
}

// The exit question asks for a fixed size with a title and a close button,
// and for no minimize or maximize: the Motif hints hold that, and the window
// manager offers no maximize. (Openbox offers minimize for every window and
// draws its button whatever a window asks; that is its way, left to it.)
void TestTrayRestore::confirmDialogAsksForTitleAndCloseOnly()
{
    startProgram();
    QVERIFY(click(trayIcon().geometry.center(), 3));
    QTest::qWait(500);
    // Up from the top wraps to the menu's last entry, "Exit".
    QVERIFY(keys(QStringLiteral("Up Return")));
    QVERIFY(waitFor([] { return confirmDialog().isValid(); }, 5000));
    const QString id = confirmDialog().id;
    const QString actions = xprop(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(!actions.isEmpty(), "the window manager lists no actions for the dialog");
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
    // Motif hints: flags, functions, decorations. Functions: no minimize (8) or
    // maximize (16); decorations: a title (8), no minimize (32) or maximize (64) button.
    const QString motif = xprop(id, QStringLiteral("_MOTIF_WM_HINTS"));
    const QStringList fields = motif.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    QVERIFY2(fields.size() == 5, qPrintable(motif));
    bool ok = false;
    const uint functions = fields.at(1).trimmed().toUInt(&ok, 16);
    QVERIFY(ok);
    const uint decorations = fields.at(2).trimmed().toUInt(&ok, 16);
    QVERIFY(ok);
    QVERIFY2(!(functions & (8 | 16)), qPrintable(motif));
    QVERIFY2((decorations & 8) && !(decorations & (32 | 64)), qPrintable(motif));
    QVERIFY(xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")));
    // Its title bar is still there, with the program's name.
    QVERIFY(xprop(id, QStringLiteral("_NET_WM_NAME")).contains(QStringLiteral("\"RD Control Panel\"")));
    const QStringList extents = xprop(id, QStringLiteral("_NET_FRAME_EXTENTS"))
                                    .section(QLatin1Char('='), 1)
                                    .split(QLatin1Char(','));
    QVERIFY(extents.size() == 4 && extents.at(2).trimmed().toInt() > 10); // left, right, top, bottom
    shot(QStringLiteral("exit question"));

    QVERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));
    QVERIFY(keys(QStringLiteral("Escape")));
    QVERIFY(waitFor([] { return !confirmDialog().isValid(); }, 5000));
    QVERIFY(m_app->process().state() == QProcess::Running);
}

void TestTrayRestore::shot(const QString &name)
{
    screenshot(shotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

RDCP_TEST_MAIN(TestTrayRestore)
#include "tst_trayrestore.moc"
