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

private:
    QString m_mac;
    QListWidgetItem *m_listItem = nullptr;
};
