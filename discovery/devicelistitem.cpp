#include "devicelistitem.h"

DeviceListItem::DeviceListItem(const QString &model, const QString &ip, const QString &mac)
    : m_model(model), m_ip(ip), m_mac(mac)
{
}
void DeviceListItem::setSelected(bool) {}
void DeviceListItem::setWidgetSize(const QSize &) {}
void DeviceListItem::setListItem(QListWidgetItem *item) { m_listItem = item; }
QString DeviceListItem::getModelName() const { return m_model; }
QString DeviceListItem::getIpAddress() const { return m_ip; }
QString DeviceListItem::getMacAddress() const { return m_mac; }
