#pragma once

#include "ui_devicelistitem.h"

#include <QString>
#include <QWidget>

class QListWidgetItem;

// One row of the device list: the unit's model name above its address.
class DeviceListItem : public QWidget, public Ui::DeviceListItem
{
    Q_OBJECT
public:
    DeviceListItem(const QString &modelName, const QString &ipAddress, const QString &macAddress,
        QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setWidgetSize(QSize size);
    void setListItem(QListWidgetItem *item);

    QString getModelName() const;
    QString getIpAddress() const;
    QString getMacAddress() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the model name in the room its label has, shortened with an
    // ellipsis when it does not fit; the row's tool tip then holds it whole.
    void fitModelName();

    QString m_modelName;
    QString m_mac;
    QListWidgetItem *m_listItem = nullptr;
};
