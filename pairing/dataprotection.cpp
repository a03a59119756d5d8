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

bool DataProtector::seal(const QString &password, QString *stored)
{
    QByteArray sealed;
    QByteArray clear = password.toUtf8();
    const Status status = protect(clear, &sealed);
    clear.fill('\0');
    if (status != Status::Ok) {
        noteUnavailable();
        return false;
    }
    *stored = kMarker + QString::fromLatin1(sealed.toBase64());
    return true;
}

QString DataProtector::open(const QString &stored)
{
    if (!isSealed(stored))
        return stored;
    const QByteArray sealed = QByteArray::fromBase64(
        stored.midRef(kMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray clear;
    const Status status = sealed.isEmpty() ? Status::Failed : unprotect(sealed, &clear);
    if (status == Status::Unavailable) {
        noteUnavailable();
        return {};
    }
    if (status == Status::Failed) {
        qDebug() << "DataProtector::open() a stored password cannot be unprotected, it reads as empty";
        return {};
    }
    const QString password = QString::fromUtf8(clear);
    clear.fill('\0');
    return password;
}

void DataProtector::noteUnavailable()
{
    if (m_unavailableLogged)
        return;
    m_unavailableLogged = true;
    qDebug() << "DataProtector: no key store reachable, passwords are kept for this run only";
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
