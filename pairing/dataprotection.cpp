#include "dataprotection.h"

#include <QDebug>

#ifdef Q_OS_WIN
#include "dataprotection_win.h"
#endif

namespace {
const QString kMarker = QStringLiteral("protected:v1:");
}

DataProtector::~DataProtector() = default;

QString DataProtector::marker()
{
    return kMarker;
}

bool DataProtector::isSealed(const QString &stored)
{
    return stored.startsWith(kMarker);
}

void DataProtector::fetchKey()
{
    if (m_keyState != KeyState::NotFetched)
        return;
    m_keyState = KeyState::Fetching;
    startKeyFetch();
}

void DataProtector::finishKeyFetch(bool ready, const QString &why)
{
    if (m_keyState == KeyState::Ready || m_keyState == KeyState::Unavailable)
        return;
    m_keyState = ready ? KeyState::Ready : KeyState::Unavailable;
    if (!ready)
        noteUnavailable(why);
    const bool notKept = !ready && m_sealWaiting;
    m_sealWaiting = false;
    emit keyStateChanged(m_keyState);
    if (notKept)
        emit secretNotKept();
}

bool DataProtector::seal(const QString &password, QString *stored)
{
    fetchKey();
    if (m_keyState == KeyState::Fetching) {
        // Kept once the key comes; said only if it does not.
        m_sealWaiting = true;
        return false;
    }
    if (m_keyState != KeyState::Ready) {
        emit secretNotKept();
        return false;
    }
    QByteArray sealed;
    QByteArray clear = password.toUtf8();
    const Status status = protect(clear, &sealed);
    clear.fill('\0');
    if (status != Status::Ok) {
        emit secretNotKept();
        return false;
    }
    *stored = kMarker + QString::fromLatin1(sealed.toBase64());
    return true;
}

QString DataProtector::open(const QString &stored, Status *status)
{
    Status result = Status::Ok;
    if (!isSealed(stored)) {
        if (status)
            *status = result;
        return stored;
    }
    const QByteArray sealed = QByteArray::fromBase64(
        stored.midRef(kMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray clear;
    if (sealed.isEmpty()) {
        result = Status::Failed;
    } else {
        fetchKey();
        result = m_keyState == KeyState::Ready ? unprotect(sealed, &clear) : Status::Unavailable;
    }
    if (status)
        *status = result;
    if (result == Status::Unavailable)
        return {};
    if (result == Status::Failed) {
        qDebug() << "DataProtector::open() a stored password cannot be unprotected, it reads as empty";
        return {};
    }
    const QString password = QString::fromUtf8(clear);
    clear.fill('\0');
    return password;
}

void DataProtector::noteUnavailable(const QString &why)
{
    if (m_unavailableLogged)
        return;
    m_unavailableLogged = true;
    // Sealed values stay as stored; only what is given now lives in memory.
    qDebug().noquote() << QStringLiteral("DataProtector: %1, new passwords are kept for this run only")
                              .arg(why.isEmpty() ? QStringLiteral("no key store reachable") : why);
}

DataProtector *DataProtector::platform()
{
    static const std::unique_ptr<DataProtector> instance = createPlatformDataProtector();
    return instance.get();
}

#ifdef Q_OS_WIN
namespace {

class DpapiProtector : public DataProtector
{
protected:
    // The data protection service needs no key of ours.
    void startKeyFetch() override { finishKeyFetch(true); }
    Status protect(const QByteArray &clear, QByteArray *sealed) override
    {
        std::vector<unsigned char> in(clear.begin(), clear.end());
        std::vector<unsigned char> out;
        const bool ok = rdwin::protectForUser(in, out);
        rdwin::wipe(in);
        if (!ok)
            return Status::Unavailable;
        *sealed = QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
        return Status::Ok;
    }
    Status unprotect(const QByteArray &sealed, QByteArray *clear) override
    {
        const std::vector<unsigned char> in(sealed.begin(), sealed.end());
        std::vector<unsigned char> out;
        if (!rdwin::unprotectForUser(in, out))
            return Status::Failed;
        *clear = QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
        rdwin::wipe(out);
        return Status::Ok;
    }
};

} // namespace

QString defaultDataProtectionKeyName()
{
    return {};
}

std::unique_ptr<DataProtector> createPlatformDataProtector(const QString &)
{
    return std::make_unique<DpapiProtector>();
}
#endif
