// Tray icon and menu, start with the user's login, and the confirmed exit.
#include "mainwindow.h"

#include "autostart.h"
#include "confirmdialog.h"
#include "supportreportentry.h"
#include "windowmanager.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QMenu>
#include <QTimer>

namespace {
const QString kAppName = QStringLiteral("RD Control Panel");
}

void MainWindow::createTrayMenu()
{
    // The name goes where each language puts it: Japanese puts it first.
    m_openAction = new QAction(tr("Open %1").arg(kAppName), this);
    m_hotkeyAction = new QAction(tr("Enable global hotkeys"), this);
    m_startAction = new QAction(tr("Launch on startup"), this);
    m_exitAction = new QAction(tr("Exit"), this);

    const QIcon check(QStringLiteral(":/resource/select.png"));
    m_hotkeyAction->setIcon(check);
    m_startAction->setIcon(check);
    m_hotkeyAction->setIconVisibleInMenu(m_hotkeyEnabled);
    m_startAction->setIconVisibleInMenu(isAutoStart());

    connect(m_openAction, SIGNAL(triggered(bool)), this, SLOT(showOriginWindow()));
    connect(m_hotkeyAction, SIGNAL(triggered(bool)), this, SLOT(handleHotkeyAction()));
    connect(m_startAction, SIGNAL(triggered(bool)), this, SLOT(handleStartAction()));
    connect(m_exitAction, SIGNAL(triggered(bool)), this, SLOT(showConfirmDialog()));

    m_trayMenu = new QMenu(QApplication::desktop());
    m_trayMenu->addAction(m_openAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_hotkeyAction);
    addDeviceKeysEntry();
    relabelHotkeyEntries();
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_startAction);
    m_trayMenu->addSeparator();
    // "Copy support report"; a background copy runs no search.
    new SupportReportEntry(this, m_trayMenu, [this]() -> std::optional<QList<SearchDeviceInfo>> {
        return m_utilitySearch ? std::optional(engineDeviceList()) : std::nullopt;
    });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_exitAction);
    connect(m_trayMenu, SIGNAL(aboutToShow()), this, SLOT(menuAboutToShow()));
}

void MainWindow::createTrayIcon()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/resource/logo_RD_Control_Panel.png")), this);
        m_trayIcon->setToolTip(kAppName);
        m_trayIcon->setContextMenu(m_trayMenu);
        m_trayIcon->setVisible(true);
        connect(m_trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(iconActive(QSystemTrayIcon::ActivationReason)));
        return;
    }
    // A tray often starts after us at login, and the watch ends once one is
    // there. Where the desktop announces a tray, nothing runs until it does;
    // elsewhere a tray is asked for every 2 s, a single query.
    qDebug() << "No system tray: closing the window asks to exit";
    auto *watch = new QTimer(this);
    m_trayWatch = watch;
    connect(watch, &QTimer::timeout, this, [this] {
        if (!m_trayWatch || !QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_trayWatch->deleteLater();
        m_trayWatch = nullptr;
        qDebug() << "System tray appeared";
        createTrayIcon();
    });
    watch->setInterval(2000);
    if (watchTrayAnnouncements(watch, [watch] { watch->start(0); }))
        watch->setSingleShot(true);
    else
        watch->start();
}

void MainWindow::reportUnitToTray(const QString &unitName, bool reachable)
{
    // Only a change is news; the first word of a unit that was never lost is not.
    const bool change = m_trayUnitReachable >= 0 ? m_trayUnitReachable != int(reachable) : !reachable;
    m_trayUnitReachable = int(reachable);
    if (!m_trayIcon)
        return;
    const QString state
        = reachable ? tr("%1 is connected").arg(unitName) : tr("%1 is not reachable").arg(unitName);
    m_trayIcon->setToolTip(kAppName + QLatin1Char('\n') + state);
    if (change && (isHidden() || isMinimized()))
        m_trayIcon->showMessage(
            kAppName, state, reachable ? QSystemTrayIcon::Information : QSystemTrayIcon::Warning);
}

bool MainWindow::isAutoStart()
{
    return Autostart::isEnabled(*AutostartEntries::platform(), QCoreApplication::applicationName());
}

void MainWindow::setAutoStart(bool on)
{
    const auto entries = AutostartEntries::platform();
    const QString name = QCoreApplication::applicationName();
    if (on)
        entries->write(name, QCoreApplication::applicationFilePath(), { Autostart::loginArgument() });
    else
        entries->remove(name);
}

void MainWindow::iconActive(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        bringToFront();
}

void MainWindow::showOriginWindow()
{
    bringToFront();
}

void MainWindow::menuAboutToShow()
{
    m_startAction->setIconVisibleInMenu(isAutoStart());
}

void MainWindow::handleStartAction()
{
    // The mark is not touched: the next opening of the menu reads the entries again.
    Autostart::toggle(*AutostartEntries::platform(), QCoreApplication::applicationName(),
        QCoreApplication::applicationFilePath());
}

void MainWindow::handleHotkeyAction()
{
    qDebug() << "handleHotkeyAction()";
    if (m_hotkeyEnabled) {
        m_hotkeyAction->setIconVisibleInMenu(false);
        enableSendHotkey(false);
    } else {
        m_hotkeyAction->setIconVisibleInMenu(true);
        enableSendHotkey(true);
    }
}

void MainWindow::showConfirmDialog()
{
    bringToFront();
    m_confirmDialog->setType(ConfirmDialog::TYPE_EXIT);
    m_confirmDialog->show();
}

void MainWindow::closeApplication()
{
    if (m_usedTimeTimer->isActive())
        m_usedTimeTimer->stop();
    notifyGAEvent(1, m_deviceId, m_usedTimeMs / 60000);
    QTimer::singleShot(200, this, SLOT(closeApp()));
}

void MainWindow::closeApp()
{
    QCoreApplication::quit();
}
