#include "xdesktop.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace XDesktop {

QString run(const QString &program, const QStringList &args, int *exitCode)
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

XWindow ourWindow(int minWidth, int maxWidth)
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

XWindow trayIcon()
{
    XWindow icon;
    for (const XWindow &w : ourWindows()) {
        if (w.geometry.width() <= 64 && w.geometry.height() <= 64 && w.geometry.y() > 1000)
            icon = w;
    }
    return icon;
}

bool click(const QPoint &at, int button, int repeat)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) })
        && xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
            QStringLiteral("--delay"), QStringLiteral("120"), QString::number(button) });
}

bool closeWindow(const QString &id)
{
    if (!xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }))
        return false;
    for (int i = 0; i < 50; ++i) {
        if (run(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }).trimmed() == id)
            break;
        QTest::qWait(50);
    }
    return xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") });
}

bool typeText(const QString &text)
{
    return xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text });
}

bool keys(const QString &sequence)
{
    return xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80") }
        + sequence.split(QLatin1Char(' ')));
}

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

void screenshot(const QString &file)
{
    run(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), file });
}

bool Desktop::start(QString *error, bool withTray)
{
    m_wm.start(QStringLiteral("openbox"), QStringList());
    if (!m_wm.waitForStarted()) {
        *error = QStringLiteral("openbox did not start");
        return false;
    }
    return !withTray || startTray(error);
}

bool Desktop::startTray(QString *error)
{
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
    // The tray is there once it shows its panel.
    for (int i = 0; i < 100; ++i) {
        if (run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") })
                .contains(QStringLiteral("\"panel\": (\"panel\" \"trayer\")")))
            return true;
        QTest::qWait(50);
    }
    *error = QStringLiteral("trayer showed no panel");
    return false;
}

Desktop::~Desktop()
{
    for (QProcess *p : { &m_tray, &m_wm }) {
        p->terminate();
        if (!p->waitForFinished(3000))
            p->kill();
    }
}

} // namespace XDesktop
