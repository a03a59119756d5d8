#include "devicelistitem.h"

#include <QDebug>

DeviceListItem::DeviceListItem(
    const QString &modelName, const QString &ipAddress, const QString &macAddress, QWidget *parent)
    : QWidget(parent)
    , m_mac(macAddress)
{
    setupUi(this);
    qDebug() << "setModelName:" << modelName;
    lbModel->setText(modelName);
    qDebug() << "setIpAddress:" << ipAddress;
    lbIp->setText(ipAddress);
}

void DeviceListItem::setSelected(bool selected)
{
    widget->setStyleSheet(selected
            ? QStringLiteral("QWidget#widget {background-color:transparent; border: 3px "
                             "solid #009bef;border-radius: 3px; font:14pt;}")
            : QStringLiteral("QWidget#widget {background-color:transparent; "
                             "border-bottom:1px solid #565656; font:14pt;}"));
}

void DeviceListItem::setWidgetSize(QSize size)
{
    widget->setFixedSize(size);
}

void DeviceListItem::setListItem(QListWidgetItem *item)
{
    m_listItem = item;
}

QString DeviceListItem::getModelName() const
{
    return lbModel->text();
}

QString DeviceListItem::getIpAddress() const
{
    return lbIp->text();
}

QString DeviceListItem::getMacAddress() const
{
    return m_mac;
}
