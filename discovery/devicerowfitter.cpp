#include "devicerowfitter.h"

#include "devicelistitem.h"

#include <QEvent>
#include <QListWidget>

DeviceRowFitter::DeviceRowFitter(QListWidget *list)
    : QObject(list)
    , m_list(list)
{
    list->installEventFilter(this);
    // Every row has the one size; the list need not ask each of hundreds.
    list->setUniformItemSizes(true);
}

QSize DeviceRowFitter::rowSize(const QListWidget *list)
{
    return QSize(list->width() - 10, 62);
}

void DeviceRowFitter::fitRows(QListWidget *list)
{
    const QSize size = rowSize(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        auto *row = qobject_cast<DeviceListItem *>(list->itemWidget(item));
        if (!row || (item->sizeHint() == size && row->size() == size))
            continue;
        item->setSizeHint(size);
        row->setWidgetSize(size);
        row->setFixedSize(size);
    }
}

bool DeviceRowFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        fitRows(m_list);
    return QObject::eventFilter(watched, event);
}
