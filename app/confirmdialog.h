#pragma once

#include "ui_confirmdialog.h"

#include <QDialog>

// Drops a hover look that a button kept when its dialog closed under the mouse.
void resetHoverState(QWidget *w);
// Fixed-size, modal, without minimize/maximize/help/stay-on-top.
void setDialogFlags(QDialog *dialog);

// The program's one question box, reused for every kind of question.
class ConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    enum Type {
        TYPE_EXIT = 0,
        TYPE_UNPAIR = 1,
        TYPE_SWITCH = 2,
        TYPE_RESET = 3,
        TYPE_FIRMWARE_TOO_OLD = 4,
        TYPE_REPLACE = 5, // a new unit would take a slot that holds another (setDeviceName, setSwitchIndex)
    };

    explicit ConfirmDialog(QWidget *parent = nullptr);

    void setType(int type);
    void setDeviceName(const QString &name);
    void setSwitchIndex(int index);
    void retranslate();

    int type() const { return m_type; }
    Ui::ConfirmDialog &form() { return ui; }

signals:
    void closeSystemAndResetState();
    void executeUnpair();
    void executeSwitch();
    void executeReset();
    void executeReplace();
    void restoreSelectedIdx();

public slots:
    // Any close but OK is a Cancel.
    void reject() override;

private slots:
    void on_CancelButton_clicked();
    void on_OkButton_clicked();

private:
    Ui::ConfirmDialog ui;
    int m_type = -1;
    QString m_deviceName;
    int m_switchIndex = -1;
};
