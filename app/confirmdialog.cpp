#include "confirmdialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHoverEvent>

namespace {
const QPoint kOkPos(229, 147);
const QPoint kOkCentredPos(157, 147);
}

void resetHoverState(QWidget *w)
{
    w->setAttribute(Qt::WA_UnderMouse, false);
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(0, 0), Qt::NoModifier);
    QCoreApplication::sendEvent(w, &leave);
}

void setDialogFlags(QDialog *dialog)
{
    Qt::WindowFlags flags = dialog->windowFlags();
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint
               | Qt::WindowStaysOnTopHint);
    flags |= Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint;
    // A dialog of its parent whatever it was made as, with a title and a
    // close button only: window managers then frame it as a dialog.
    flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setModal(true);
}

ConfirmDialog::ConfirmDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("RD Control Panel"));
    setFixedSize(450, 220);
    setDialogFlags(this);
}

void ConfirmDialog::setType(int type)
{
    m_type = type;
    ui.CancelButton->setVisible(true);
    ui.OkButton->move(kOkPos);
    ui.label->setTextFormat(Qt::AutoText);

    switch (type) {
    case TYPE_EXIT:
        ui.label->setText(tr("Are you sure you want to exit?"));
        ui.OkButton->setText(tr("OK"));
        break;
    case TYPE_UNPAIR:
        qDebug() << "TYPE_UNPAIR";
        ui.label->setText(tr("Are you sure you want unbind to the %1?").arg(m_deviceName));
        ui.OkButton->setText(tr("Confirm"));
        break;
    case TYPE_SWITCH:
        qDebug() << "TYPE_SWITCH";
        ui.label->setText(tr("Are you sure you want to switch to List%1").arg(m_switchIndex));
        ui.OkButton->setText(tr("Confirm"));
        break;
    case TYPE_RESET:
        ui.label->setText(tr("All settings will be reset to their default value. Do you want to continue?"));
        ui.OkButton->setText(tr("Confirm"));
        break;
    case TYPE_FIRMWARE_TOO_OLD:
        ui.label->setText(tr("The device firmware version is too old. Please upgrade the device firmware "
                                   "first before reconnecting"));
        ui.OkButton->setText(tr("Confirm"));
        ui.OkButton->move(kOkCentredPos);
        ui.CancelButton->setVisible(false);
        break;
    case TYPE_REPLACE:
        // The name holds the user's remark: shown as typed.
        ui.label->setTextFormat(Qt::PlainText);
        ui.label->setText(tr("List%1 holds %2. Replace it with the new device? Its login and remark will be "
                             "removed.")
                              .arg(m_switchIndex)
                              .arg(m_deviceName));
        ui.OkButton->setText(tr("Replace"));
        break;
    default:
        break;
    }
}

void ConfirmDialog::setDeviceName(const QString &name)
{
    m_deviceName = name;
}

void ConfirmDialog::setSwitchIndex(int index)
{
    m_switchIndex = index;
}

void ConfirmDialog::retranslate()
{
    // The form's title is not translatable, so this leaves the title alone.
    ui.retranslateUi(this);
}

// Escape, the title bar's close button and Cancel all end here.
void ConfirmDialog::reject()
{
    const bool wasOpen = isVisible();
    QDialog::reject();
    if (wasOpen && (m_type == TYPE_UNPAIR || m_type == TYPE_SWITCH))
        emit restoreSelectedIdx();
}

void ConfirmDialog::on_OkButton_clicked()
{
    resetHoverState(ui.OkButton);
    accept();
    switch (m_type) {
    case TYPE_EXIT:
        emit closeSystemAndResetState();
        break;
    case TYPE_UNPAIR:
        emit executeUnpair();
        break;
    case TYPE_SWITCH:
        emit executeSwitch();
        break;
    case TYPE_RESET:
        emit executeReset();
        break;
    case TYPE_REPLACE:
        emit executeReplace();
        break;
    default:
        break;
    }
}

void ConfirmDialog::on_CancelButton_clicked()
{
    resetHoverState(ui.CancelButton);
    reject();
}
