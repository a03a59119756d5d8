#pragma once

#include <QObject>
#include <QSize>

class QListWidget;

// Keeps the rows of the device list at the list's own width. The list sits on
// a page that is often not the one showing while its rows are made, and a page
// not showing keeps a stale size; when it is shown the list gets its real
// width, and the rows follow.
class DeviceRowFitter : public QObject
{
    Q_OBJECT
public:
    // Watches the list and is owned by it.
    explicit DeviceRowFitter(QListWidget *list);

    static QSize rowSize(const QListWidget *list);
    static void fitRows(QListWidget *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *m_list = nullptr;
};
