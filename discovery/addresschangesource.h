#pragma once

#include <QObject>

// Tells when the computer's own addresses may have changed, so that they are
// read again only then. The platform file delivers the system's own
// notifications (Linux: rtnetlink address and link events; Windows: the IP
// helper's address and interface change callbacks); a test gives its own.
class AddressChangeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The system's notifications, already listening when this returns; null
    // where they cannot be had, and then the caller has to poll.
    static AddressChangeSource *createSystemSource(QObject *parent = nullptr);

signals:
    // Something that the address list depends on may have changed. Several
    // may come in a burst for one change; the receiver reads once for them.
    void mayHaveChanged();
    // The notifications have ended for good (the system closed them): from
    // now on the receiver must poll.
    void stopped();
};
