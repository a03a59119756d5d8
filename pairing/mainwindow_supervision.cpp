// Which page to show, and watching the link to the unit.
#include "mainwindow.h"

#include <QDebug>
#include <QNetworkConfigurationManager>
#include <QNetworkSession>
#include <QTimer>

void MainWindow::startShowPage()
{
    // Nothing decides on a device yet: the pairing page.
    ui.stackedWidget_2->setCurrentIndex(0);
    QTimer::singleShot(50, this, [this] {
        m_searchMode = -1;
        ui.btnPair->setEnabled(false);
        tabAutoClicked();
    });
}

void MainWindow::on_btnRetryConnect_clicked()
{
    startShowPage();
}

bool MainWindow::isNetworkOnline()
{
    m_networkSession = new QNetworkSession(m_netConfigMgr->defaultConfiguration());
    const QNetworkSession::State state = m_networkSession->state();
    delete m_networkSession;
    m_networkSession = nullptr;
    if (state == QNetworkSession::Connected) {
        qDebug() << "QNetworkSession::Connected";
        return true;
    }
    qDebug() << "QNetworkSession state ->" << int(state);
    return false;
}

void MainWindow::showNoInternetPage()
{
    qDebug() << "showNoInternetPage()" << ui.stackedWidget_2->currentIndex();
    if (m_checkTimer->isActive())
        m_checkTimer->stop();
    ui.stackedWidget_2->setCurrentIndex(3);
}

void MainWindow::onlineStateChanged(bool state)
{
    qDebug() << "onlineStateChanged()" << state;
    if (state)
        QTimer::singleShot(2000, this, SLOT(startShowPage()));
    else
        showNoInternetPage();
}

void MainWindow::handleLoginFail() {}
void MainWindow::handleReconnect() {}
void MainWindow::setReconnectProgressStep() {}
