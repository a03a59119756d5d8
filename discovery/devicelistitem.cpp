#include "devicelistitem.h"

#include <QDebug>
#include <QEvent>

DeviceListItem::DeviceListItem(
    const QString &modelName, const QString &ipAddress, const QString &macAddress, QWidget *parent)
    : QWidget(parent)
    , m_modelName(modelName)
    , m_mac(macAddress)
{
    setupUi(this);
    qDebug() << "setModelName:" << modelName;
    // The label takes the width the row's layout gives it, never its text's:
    // a long name would otherwise push past the row's margins.
    QSizePolicy policy = lbModel->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    lbModel->setSizePolicy(policy);
    lbModel->installEventFilter(this);
    fitModelName();
    qDebug() << "setIpAddress:" << ipAddress;
    lbIp->setText(ipAddress);
}

bool DeviceListItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lbModel && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fitModelName();
    return QWidget::eventFilter(watched, event);
}

void DeviceListItem::fitModelName()
{
    const QString shown
        = lbModel->fontMetrics().elidedText(m_modelName, Qt::ElideRight, lbModel->contentsRect().width());
    if (lbModel->text() != shown)
        lbModel->setText(shown);
    setToolTip(shown == m_modelName ? QString() : m_modelName);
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
    return m_modelName;
}

QString DeviceListItem::getIpAddress() const
{
    return lbIp->text();
}

QString DeviceListItem::getMacAddress() const
{
    return m_mac;
}
