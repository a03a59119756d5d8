#include "addresschangesource.h"

#ifdef Q_OS_WIN
#include "addresschangesource_win.h"

namespace {

class IpHelperChangeSource : public AddressChangeSource
{
public:
    explicit IpHelperChangeSource(QObject *parent)
        : AddressChangeSource(parent)
    { }

    ~IpHelperChangeSource() override { rdwin::stopWatchingAddressChanges(m_watch); }

    bool start()
    {
        m_watch = rdwin::watchAddressChanges(&IpHelperChangeSource::notify, this);
        return m_watch != nullptr;
    }

private:
    // On a pool thread: handed to this object's thread. A call still queued
    // when the object goes is dropped with it.
    static void notify(void *context)
    {
        auto *self = static_cast<IpHelperChangeSource *>(context);
        QMetaObject::invokeMethod(
            self, [self] { emit self->mayHaveChanged(); }, Qt::QueuedConnection);
    }

    rdwin::AddressWatch *m_watch = nullptr;
};

} // namespace

AddressChangeSource *AddressChangeSource::createSystemSource(QObject *parent)
{
    auto *source = new IpHelperChangeSource(parent);
    if (source->start())
        return source;
    delete source;
    return nullptr;
}
#endif
