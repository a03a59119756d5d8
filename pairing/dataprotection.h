#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Seals secrets with the platform's per-user data protection. The stored form
// is a marker followed by the Base64 of the protected bytes, so a clear value
// from an older file can still be told apart and read.
//
// The key behind the protection is fetched once per run and never on a wait:
// fetchKey() starts the fetch and returns at once, keyStateChanged() reports
// its end. Until then, and for the whole run when the key store is locked,
// its unlock prompt is dismissed or it cannot be reached, seal() and open()
// report the key as not available; stored values are left as they are.
class DataProtector : public QObject
{
    Q_OBJECT

public:
    enum class Status {
        Ok,
        Unavailable, // the key is not in memory (yet, or in this run)
        Failed, // the bytes are not ours: other user, lost key, damage
    };
    enum class KeyState {
        NotFetched, // nobody asked for the key yet
        Fetching, // the key store has not answered yet
        Ready, // the key is in memory: seal and open work
        Unavailable, // not available in this run: locked, refused or unreachable
    };
    Q_ENUM(KeyState)

    ~DataProtector() override;

    // Starts fetching the key unless that was done already. Never waits.
    void fetchKey();
    KeyState keyState() const { return m_keyState; }

    // The text to store for a password. False while the key is not ready
    // (the fetch is started then); the caller must keep the password in
    // memory and may seal it once keyStateChanged() reports Ready.
    bool seal(const QString &password, QString *stored);
    // The clear password of a stored text. A text without the marker is taken
    // as clear; a protected text reads as "" while the key is not ready (the
    // fetch is started then, status Unavailable) and when it cannot be opened
    // with the key (status Failed).
    QString open(const QString &stored, Status *status = nullptr);

    static bool isSealed(const QString &stored);
    static QString marker();

    // The process-wide protector of the platform, made on first use (on the
    // GUI thread: it reports there).
    static DataProtector *platform();

signals:
    // The fetch has ended: the key is Ready or Unavailable.
    void keyStateChanged(DataProtector::KeyState state);
    // A secret given to seal() cannot be stored protected in this run: the key
    // store refused or cannot be reached. Once per refused seal, when known.
    void secretNotKept();

protected:
    DataProtector() = default;

    // Starts the platform's fetch; it must return at once and report with
    // finishKeyFetch() later on this object's thread.
    virtual void startKeyFetch() = 0;
    // why: what made the key unavailable, for the one log line (no secrets).
    void finishKeyFetch(bool ready, const QString &why = QString());

    virtual Status protect(const QByteArray &clear, QByteArray *sealed) = 0;
    virtual Status unprotect(const QByteArray &sealed, QByteArray *clear) = 0;

private:
    void noteUnavailable(const QString &why);

    KeyState m_keyState = KeyState::NotFetched;
    bool m_unavailableLogged = false;
    bool m_sealWaiting = false; // a seal came while the key was being fetched
};

// Name of the key-store entry that holds the per-user key (not used on Windows).
QString defaultDataProtectionKeyName();
// A new protector of the platform; keyName picks the key-store entry.
std::unique_ptr<DataProtector> createPlatformDataProtector(
    const QString &keyName = defaultDataProtectionKeyName());
