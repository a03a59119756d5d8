#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Seals secrets with the platform's per-user data protection. The stored form
// is a marker followed by the Base64 of the protected bytes, so a clear value
// from an older file can still be told apart and read.
class DataProtector
{
public:
    enum class Status {
        Ok,
        Unavailable, // no key store reachable in this run
        Failed, // the bytes are not ours: other user, lost key, damage
    };

    virtual ~DataProtector();

    // The text to store for a password. False when nothing can be protected
    // in this run; the caller must then keep the password in memory only.
    bool seal(const QString &password, QString *stored);
    // The clear password of a stored text. A text without the marker is taken
    // as clear; a protected text that cannot be opened reads as "".
    QString open(const QString &stored);

    static bool isSealed(const QString &stored);
    static QString marker();

    // The process-wide protector of the platform, made on first use.
    static DataProtector *platform();

protected:
    virtual Status protect(const QByteArray &clear, QByteArray *sealed) = 0;
    virtual Status unprotect(const QByteArray &sealed, QByteArray *clear) = 0;

private:
    void noteUnavailable();

    bool m_unavailableLogged = false;
};

// Name of the key-store entry that holds the per-user key (not used on Windows).
QString defaultDataProtectionKeyName();
// A new protector of the platform; keyName picks the key-store entry.
std::unique_ptr<DataProtector> createPlatformDataProtector(
    const QString &keyName = defaultDataProtectionKeyName());
