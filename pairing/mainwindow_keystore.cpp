// The on-screen word that a password lives for this run only.
#include "mainwindow.h"

#include <QMessageBox>

void MainWindow::showPasswordNotKept()
{
    // One notice at a time: several refused seals in a row say the same.
    if (findChild<QMessageBox *>(QStringLiteral("passwordNotKept"), Qt::FindDirectChildrenOnly))
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("RD Control Panel"),
        tr("The password could not be saved: the system's key store cannot be reached "
           "or refused it. The login will be asked again at the next start."),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("passwordNotKept"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
