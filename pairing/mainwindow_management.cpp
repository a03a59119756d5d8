// Unpair, switch, re-pair and reboot requests from the pages.
#include "mainwindow.h"

void MainWindow::showPairDevicePage(QString, bool, bool) {}
void MainWindow::showPairDevicePage(QString, bool) {}
void MainWindow::showOfflinePairDevicePage(QString, bool) {}
void MainWindow::handleUnpairDevice(QString, QString, bool) {}
void MainWindow::handleSwitchPairDevice(QString) {}
void MainWindow::doUnpair() {}
void MainWindow::doSwitch() {}
void MainWindow::doReset() {}
void MainWindow::restoreSelectedIdx() {}
void MainWindow::prepareUnpair() {}
void MainWindow::btnCloseClicked() {}
void MainWindow::backToPairPage() {}
void MainWindow::handleReboot() {}
