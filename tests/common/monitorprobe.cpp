#include "monitorprobe.h"

#include "networkinterfacemonitor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

QStringList listedAddresses(const NetworkInterfaceMonitor &monitor)
{
    QList<QHostAddress> list;
    monitor.getAddressList(list);
    QStringList out;
    for (const QHostAddress &a : list)
        out << a.toString();
    return out;
}

int timerEventsWhile(int ms)
{
    struct Counter : QObject
    {
        QObject *ignore = nullptr;
        int count = 0;
        bool eventFilter(QObject *receiver, QEvent *event) override
        {
            if (event->type() == QEvent::Timer && receiver != ignore)
                ++count;
            return false;
        }
    } counter;
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    counter.ignore = &end;
    QCoreApplication::instance()->installEventFilter(&counter);
    end.start(ms);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&counter);
    return counter.count;
}
