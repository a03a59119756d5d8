#include "startup.h"

#include "autostart.h"
#include "briselsplashscreen.h"
#include "commandline.h"
#include "displayscaling.h"
#include "instancelock.h"
#include "logfile.h"
#include "loginnotice.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "settingsfilecheck.h"
#include "webrendering.h"
#include "windowmanager.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#ifdef Q_OS_WIN
#include "bringtofront_win.h"

#include <QEvent>
#endif

Startup::InstanceAnswer Startup::probeInstance(const QString &serverName, int waitMs)
{
    // A local connect completes at once while the server's queue has room;
    // only a full queue (a copy that has not accepted for a while) leaves the
    // socket connecting. Then try again now and then until a place frees up
    // or the wait is over (waiting in the socket itself would spin a core).
    QElapsedTimer waited;
    waited.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName, QIODevice::ReadWrite);
        if (socket.state() != QLocalSocket::ConnectingState)
            break;
        if (waited.elapsed() >= waitMs)
            return InstanceAnswer::Busy;
        socket.abort();
        QThread::msleep(5);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return InstanceAnswer::Absent;
    socket.disconnectFromServer();
    return InstanceAnswer::Answered;
}

void Startup::setDisplayScaling()
{
    // Qt 5 draws at 100 % without the attribute where the desktop sets no
    // scale variables of its own (GNOME and Xfce set only Xft.dpi), and its
    // default rounding draws 150 % at 200 %.
    if (DisplayScaling::desktopSetsScale())
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

namespace {

// Longer than a running copy holds the lock (its probe and its server), short
// enough that a copy that hangs while holding it delays a start only this much.
constexpr int kInstanceLockWaitMs = 3000;

#ifdef Q_OS_WIN
// Marks the main window's native window for the second start's lookup, again
// whenever Qt makes a new one, and unmarks it when the running copy ends.
class MainWindowMark : public QObject
{
public:
    explicit MainWindowMark(QWidget &window)
        : m_window(window)
    {
        m_window.installEventFilter(this);
        markMainWindow(reinterpret_cast<void *>(m_window.internalWinId()));
    }
    ~MainWindowMark() override
    {
        m_window.removeEventFilter(this);
        markMainWindow(reinterpret_cast<void *>(m_window.internalWinId()), false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::WinIdChange)
            markMainWindow(reinterpret_cast<void *>(m_window.internalWinId()));
        return false;
    }

private:
    QWidget &m_window;
};
#endif

// Brings the running copy's window forward by its title; false when none.
bool bringRunningWindowForward(const QString &title, bool answered)
{
#ifdef Q_OS_WIN
    Q_UNUSED(answered)
    return bringWindowToFront(reinterpret_cast<const wchar_t *>(title.utf16()));
#else
    // No window lookup by title here: the running copy brings itself forward
    // when the probe reaches its local server, and that is what counts.
    Q_UNUSED(title)
    return answered;
#endif
}

void listenForLoginNotice()
{
    auto *listener = new QUdpSocket;
    listener->bind(QHostAddress::Any, LoginNotice::kPort, QAbstractSocket::ShareAddress);
    QObject::connect(
        listener, &QUdpSocket::readyRead, listener,
        [listener] {
            while (listener->hasPendingDatagrams()) {
                QByteArray datagram(int(qMax<qint64>(listener->pendingDatagramSize(), 0)), Qt::Uninitialized);
                QHostAddress sender;
                const qint64 n = listener->readDatagram(datagram.data(), datagram.size(), &sender);
                if (n < 0)
                    continue;
                datagram.truncate(int(n));
                if (!LoginNotice::accepts(sender, datagram))
                    continue;
                qDebug() << "QQQ ANOTHER_LOGIN";
                QCoreApplication::quit();
                QProcess::startDetached(QCoreApplication::applicationFilePath(), { QStringLiteral("-another") });
            }
        },
        Qt::DirectConnection);
}

// A widget never shown has its layout done and gets its resize events only
// when it is shown; the web views behind the splash would lay their pages out
// at 0 x 0 until then, and again when the window appears. Done here, parents
// first, so that each layout and the window's resize handler size the
// children below them.
void layOutHidden(QWidget *widget)
{
    if (QLayout *layout = widget->layout())
        layout->activate();
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent event(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &event);
    }
    const QObjectList children = widget->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow())
            layOutHidden(w);
    }
}

// A maximized window gets the screen's free area less its frame. Sized so
// before it is shown, its pages need no new layout when it appears, where the
// window manager tells the frame it will give; elsewhere the window keeps the
// form's size until the window manager gives it its own.
void sizeAsMaximized(QWidget &window)
{
    if (!(window.windowState() & Qt::WindowMaximized) || !windowManagerTellsFrameBeforeMap())
        return;
    int frame[4] = {}; // left, right, top, bottom
    if (!maximizedFrameBeforeMap(window.winId(), frame))
        return;
    const qreal ratio = window.devicePixelRatioF();
    const QRect area = window.screen()->availableGeometry();
    window.resize(area.width() - qRound((frame[0] + frame[1]) / ratio),
        area.height() - qRound((frame[2] + frame[3]) / ratio));
}

// Until the window is first shown it is kept laid out as it will be shown:
// the pages that the first decision loads behind the splash (a web view's
// page gets its own widget once it loads) are at the window's size when it
// appears.
class HiddenLayout : public QObject
{
public:
    explicit HiddenLayout(QWidget &window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
        layOut();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            qApp->removeEventFilter(this);
        } else if (event->type() == QEvent::LayoutRequest && !m_due) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && m_window.isAncestorOf(widget)) {
                m_due = true;
                QTimer::singleShot(0, this, [this] {
                    m_due = false;
                    layOut();
                });
            }
        }
        return false;
    }

private:
    void layOut()
    {
        if (m_window.isVisible())
            return;
        layOutHidden(&m_window);
        // The window's resize handler sizes the device view from parts of the
        // form that had no size before the first pass.
        QResizeEvent again(m_window.size(), m_window.size());
        QCoreApplication::sendEvent(&m_window, &again);
        layOutHidden(&m_window);
    }

    QWidget &m_window;
    bool m_due = false;
};

// The running copy: server, login notice, listener, splash, discovery, and
// the event loop. The instance lock is held on entry, if it could be taken.
int runAsRunningCopy(QApplication &app, MainWindow &window, InstanceLock &lock)
{
#ifdef Q_OS_WIN
    const MainWindowMark mark(window);
#endif
    window.startInstanceServer();
    lock.release();
    // An upgrade may have moved the program: the login entry follows it.
    Autostart::repairOurEntry(*AutostartEntries::platform(), QCoreApplication::applicationName(),
        QCoreApplication::applicationFilePath());

    // A background copy is what a notice leaves behind; a notice of its own
    // would knock out the copy whose notice started it, and so on, until no
    // user has a window.
    if (Startup::isBackgroundStart(QCoreApplication::arguments())) {
        QCoreApplication::processEvents();
        return app.exec();
    }

    // Sent before our own listener is bound, so a copy never hears itself.
    QUdpSocket notice;
    notice.writeDatagram(LoginNotice::text(), QHostAddress(QHostAddress::LocalHost), LoginNotice::kPort);

    listenForLoginNotice();

    // Gone once closed: its pixmap and window would otherwise stay for the whole
    // run. Read past the pixmap cache, which would keep the image after it.
    // The "@2x" image on a screen over 100 %; its reader gives it its ratio.
    const QString splashImage
        = qt_findAtNxFile(QStringLiteral(":/resource/bg_splash_page.png"), qApp->devicePixelRatio());
    QPointer<BriselSplashScreen> splash = new BriselSplashScreen(QPixmap::fromImage(QImage(splashImage)));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();

    PairedDeviceStore::prefetchKey();
    // The first decision asks the unit now, while the splash shows, so that
    // the window appears on a page already loaded; it still appears with the
    // splash's end.
    window.setShownLater(true);
    sizeAsMaximized(window);
    HiddenLayout hiddenLayout(window);
    window.initUtilitySearch(0);
    QTimer::singleShot(2000, splash, &QWidget::close);
    QTimer::singleShot(2000, &window, &QWidget::show);
    const int exitCode = app.exec();
    delete splash;
    return exitCode;
}

} // namespace

int runApplication(int argc, char *argv[])
{
    // Script options end here, before any window, setting or instance check.
    if (const std::optional<int> scriptExit = CommandLine::run(argc, argv))
        return *scriptExit;
    // Every log line also goes to the log file beside settings.ini.
    LogFile logFile(LogFile::defaultPath());
    logFile.install();

    // The web views share GL contexts with the widgets; must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Startup::setDisplayScaling();
    // Installed as rd-control-panel: the window title, the window class and the
    // login entry keep the program's name rather than the executable's.
    QCoreApplication::setApplicationName(QStringLiteral("RD Control Panel"));
    QApplication app(argc, argv);
    qputenv("QT_MAC_WANTS_LAYER", "1");
    WebRendering::choose();
#ifndef Q_OS_WIN
    // Windows takes the icon from the executable's resource; elsewhere the window needs it set.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resource/logo_RD_Control_Panel.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("rd-control-panel"));
#endif

    // Before anything reads the settings: a file the reader cannot survive
    // would otherwise end every start.
    SettingsFileCheck::moveAsideIfForeign(PairedDeviceStore::settingsPath());

    int exitCode = 0;
    {
        MainWindow window;
        InstanceLock lock;
        if (!lock.acquire(kInstanceLockWaitMs))
            qDebug() << "Instance lock not taken, checking for a running copy without it";

        if (window.checkInstanceRunning()) {
            lock.release();
            qDebug() << "Application is alerady opened ..";
            exitCode
                = bringRunningWindowForward(QStringLiteral("RD Control Panel"), window.instanceAnswered())
                ? 1
                : -1;
        } else {
            exitCode = runAsRunningCopy(app, window, lock);
        }
    }
    // The window hands its web views and page to deleteLater(); with the event
    // loop gone they would outlive the web engine profile. Delete them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
