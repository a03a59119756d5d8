#pragma once

#include <QWidget>

class QListWidgetItem;

// One row of the found-device list.
class DeviceListItem : public QWidget
{
    Q_OBJECT
public:
    DeviceListItem(const QString &model, const QString &ip, const QString &mac);
    void setSelected(bool selected);
    void setWidgetSize(const QSize &size);
    void setListItem(QListWidgetItem *item);
    QString getModelName() const;
    QString getIpAddress() const;
    QString getMacAddress() const;

private:
    QString m_model, m_ip, m_mac;
    QListWidgetItem *m_listItem = nullptr;
};
