#include "webchannelidle.h"

#include <QEvent>
#include <QWebChannel>

namespace {

class IdleTimerStop : public QObject
{
public:
    IdleTimerStop(QWebChannel *channel, QObject *publisher) : QObject(channel), m_channel(channel)
    {
        publisher->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Blocking stops the timer; unblocking sends whatever is pending at once.
        if (event->type() == QEvent::Timer && !m_channel->blockUpdates()) {
            m_channel->setBlockUpdates(true);
            m_channel->setBlockUpdates(false);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWebChannel *m_channel;
};

} // namespace

void stopIdlePropertyPolling(QWebChannel *channel)
{
    if (!channel)
        return;
    for (QObject *child : channel->children()) {
        if (qstrcmp(child->metaObject()->className(), "QMetaObjectPublisher") == 0) {
            new IdleTimerStop(channel, child);
            return;
        }
    }
}
