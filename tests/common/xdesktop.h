#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// The lab's X display as an end-to-end test sees it: the program's windows
// found by their class, clicks and keys sent as a user's (xdotool), window
// properties, screenshots, and a window manager with a tray to run them under.
namespace XDesktop {

// A tool's standard output; its exit code (-1 when it crashed) if asked for.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr);
bool xdotool(const QStringList &args);

struct XWindow
{
    QString id;
    QRect geometry; // on the screen
    bool isValid() const { return !id.isEmpty(); }
};

// Mapped windows of the program (its window class), with where they are on the screen.
QList<XWindow> ourWindows();
// The largest of our windows between the two widths, or none.
XWindow ourWindow(int minWidth, int maxWidth = 100000);
XWindow mainWindow();
XWindow confirmDialog();
// The icon: a small window of ours embedded in the tray's panel at the bottom.
XWindow trayIcon();

bool click(const QPoint &at, int button = 1, int repeat = 1);
// Closes a window the way a user does: focus it, then Alt+F4 to the window manager.
bool closeWindow(const QString &id);
bool typeText(const QString &text);
// Key names separated by blanks, as xdotool takes them ("ctrl+c Escape").
bool keys(const QString &sequence);
// One property of a window as xprop prints it ("NAME(TYPE) = values"), empty when unset.
QString xprop(const QString &id, const QString &name);
bool waitFor(const std::function<bool()> &condition, int timeoutMs);
void screenshot(const QString &file);

// A window manager (openbox) and an XEmbed tray (trayer) on the lab's display,
// for as long as it lives.
class Desktop
{
public:
    bool start(QString *error, bool withTray = true);
    // The tray alone, for a desktop whose tray comes later.
    bool startTray(QString *error);
    ~Desktop();

private:
    QProcess m_wm;
    QProcess m_tray;
};

} // namespace XDesktop
