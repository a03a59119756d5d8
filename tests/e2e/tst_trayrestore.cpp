// The window minimized by a real window manager and brought back from the
// tray icon, and the title bar of the confirmation dialog, with the real
// executable on a desktop of its own (openbox and an XEmbed tray on the lab's
// display).
#include "apprunner.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool xdotool(const QStringList &args)
{
    int rc = -1;
    run(QStringLiteral("xdotool"), args, &rc);
    return rc == 0;
}

struct XWindow
{
    QString id;
    QRect geometry; // on the screen
    bool isValid() const { return !id.isEmpty(); }
};

// Mapped windows of the program (its window class), with where they are on the screen.
QList<XWindow> ourWindows()
{
    QList<XWindow> out;
    const QStringList ids = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
            QStringLiteral("^RD Control Panel$") })
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
        auto number = [&info](const char *label) {
            const QRegularExpressionMatch m
                = QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            continue;
        out.append({ id,
            QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                number("Height")) });
    }
    return out;
}

// The largest of our windows between the two widths, or none.
XWindow ourWindow(int minWidth, int maxWidth = 100000)
{
    XWindow best;
    for (const XWindow &w : ourWindows()) {
        if (w.geometry.width() >= minWidth && w.geometry.width() <= maxWidth
            && (!best.isValid() || w.geometry.width() > best.geometry.width()))
            best = w;
    }
    return best;
}

XWindow mainWindow()
{
    return ourWindow(1200);
}

XWindow confirmDialog()
{
    return ourWindow(440, 460);
}

// The icon is a small window of ours embedded in the tray's panel at the bottom.
XWindow trayIcon()
{
    XWindow icon;
    for (const XWindow &w : ourWindows()) {
        if (w.geometry.width() <= 64 && w.geometry.height() <= 64 && w.geometry.y() > 1000)
            icon = w;
    }
    return icon;
}

bool click(const QPoint &at, int button = 1, int repeat = 1)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) })
        && xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
            QStringLiteral("--delay"), QStringLiteral("120"), QString::number(button) });
}

// One property of a window as xprop prints it ("NAME(TYPE) = values"), empty when unset.
QString xprop(const QString &id, const QString &name)
{
    const QString out = run(QStringLiteral("xprop"), { QStringLiteral("-id"), id, name }).trimmed();
    return out.contains(QStringLiteral("not found")) ? QString() : out;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// A window manager and a tray on the lab's display, for as long as it lives.
class Desktop
{
public:
    bool start(QString *error)
    {
        m_wm.start(QStringLiteral("openbox"), QStringList());
        if (!m_wm.waitForStarted()) {
            *error = QStringLiteral("openbox did not start");
            return false;
        }
        m_tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                QStringLiteral("--width"), QStringLiteral("160"), QStringLiteral("--heighttype"),
                QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
                QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--tint"),
                QStringLiteral("0x303030"), QStringLiteral("--transparent"), QStringLiteral("false") });
        if (!m_tray.waitForStarted()) {
            *error = QStringLiteral("trayer did not start");
            return false;
        }
        // The tray is there once it owns the system tray selection.
        for (int i = 0; i < 100; ++i) {
            if (run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") })
                    .contains(QStringLiteral("\"panel\": (\"panel\" \"trayer\")")))
                return true;
            QTest::qWait(50);
        }
        *error = QStringLiteral("trayer showed no panel");
        return false;
    }
    ~Desktop()
    {
        for (QProcess *p : { &m_tray, &m_wm }) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
        }
    }

private:
    QProcess m_wm;
    QProcess m_tray;
};

} // namespace

class TestTrayRestore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void minimizedWindowComesBackFromTheTray_data();
    void minimizedWindowComesBackFromTheTray();
    void confirmDialogHasOnlyTitleAndClose();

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

// The exit question's frame has a title and a close button and nothing to
// minimize or maximize.
void TestTrayRestore::confirmDialogHasOnlyTitleAndClose()
{
    startProgram();
    QVERIFY(click(trayIcon().geometry.center(), 3));
    QTest::qWait(500);
    // Up from the top wraps to the menu's last entry, "Exit".
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
        QStringLiteral("Up"), QStringLiteral("Return") }));
    QVERIFY(waitFor([] { return confirmDialog().isValid(); }, 5000));
    const QString id = confirmDialog().id;
    const QString actions = xprop(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(!actions.isEmpty(), "the window manager lists no actions for the dialog");
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")), qPrintable(actions));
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
    // Its title bar is still there, with the program's name.
    QVERIFY(xprop(id, QStringLiteral("_NET_WM_NAME")).contains(QStringLiteral("\"RD Control Panel\"")));
    const QStringList extents = xprop(id, QStringLiteral("_NET_FRAME_EXTENTS"))
                                    .section(QLatin1Char('='), 1)
                                    .split(QLatin1Char(','));
    QVERIFY(extents.size() == 4 && extents.at(2).trimmed().toInt() > 10); // left, right, top, bottom
    shot(QStringLiteral("exit question"));

    QVERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    QVERIFY(waitFor([] { return !confirmDialog().isValid(); }, 5000));
    QVERIFY(m_app->process().state() == QProcess::Running);
}

void TestTrayRestore::shot(const QString &name)
{
    run(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"),
            shotDir() + QLatin1Char('/') + name + QStringLiteral(".png") });
}

RDCP_TEST_MAIN(TestTrayRestore)
#include "tst_trayrestore.moc"
