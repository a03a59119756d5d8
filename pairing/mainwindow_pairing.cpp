// The pairing flow behind "Start Pairing".
#include "mainwindow.h"

void MainWindow::on_btnPair_clicked() {}
bool MainWindow::checkInputIp(const QString &) { return false; }
void MainWindow::commitPendingPairing() {}
