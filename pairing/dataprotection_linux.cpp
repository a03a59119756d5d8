#include "dataprotection.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <array>
#include <cstring>

namespace {

// A key-store call gets this long, then it is cancelled: a locked store may
// show an unlock prompt nobody answers.
constexpr guint kKeyStoreLimitMs = 5000;

const SecretSchema *keySchema()
{
    static const SecretSchema schema = { "org.rdcontrolpanel.DataProtection", SECRET_SCHEMA_NONE,
        { { "key", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } }, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &schema;
}

// Runs one asynchronous libsecret call on a private main context until it
// finishes or the limit cancels it.
class BoundedCall
{
public:
    BoundedCall() { g_main_context_push_thread_default(m_context); }
    ~BoundedCall()
    {
        g_main_context_pop_thread_default(m_context);
        g_object_unref(m_cancellable);
        g_main_context_unref(m_context);
    }
    BoundedCall(const BoundedCall &) = delete;
    BoundedCall &operator=(const BoundedCall &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }
    GAsyncResult *wait()
    {
        GSource *limit = g_timeout_source_new(kKeyStoreLimitMs);
        g_source_set_callback(limit, &BoundedCall::onLimit, m_cancellable, nullptr);
        g_source_attach(limit, m_context);
        while (!m_result)
            g_main_context_iteration(m_context, TRUE);
        g_source_destroy(limit);
        g_source_unref(limit);
        return m_result;
    }
    static void onDone(GObject *, GAsyncResult *result, gpointer self)
    {
        static_cast<BoundedCall *>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }
    void release()
    {
        if (m_result)
            g_object_unref(m_result);
        m_result = nullptr;
    }

private:
    static gboolean onLimit(gpointer cancellable)
    {
        g_cancellable_cancel(G_CANCELLABLE(cancellable));
        return G_SOURCE_REMOVE;
    }

    GMainContext *m_context = g_main_context_new();
    GCancellable *m_cancellable = g_cancellable_new();
    GAsyncResult *m_result = nullptr;
};

// A random per-user key lives in the Secret Service; passwords are sealed with
// it by XChaCha20-Poly1305 under a random nonce (nonce + ciphertext + tag).
class SecretServiceProtector : public DataProtector
{
public:
    explicit SecretServiceProtector(const QString &keyName)
        : m_keyName(keyName.toUtf8())
    { }
    ~SecretServiceProtector() override { sodium_memzero(m_key.data(), m_key.size()); }

protected:
    Status protect(const QByteArray &clear, QByteArray *sealed) override
    {
        if (!loadKey())
            return Status::Unavailable;
        constexpr int nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
        QByteArray out(nonceSize + clear.size() + int(crypto_aead_xchacha20poly1305_ietf_ABYTES), '\0');
        auto *bytes = reinterpret_cast<unsigned char *>(out.data());
        randombytes_buf(bytes, nonceSize);
        unsigned long long length = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(bytes + nonceSize, &length,
            reinterpret_cast<const unsigned char *>(clear.constData()), clear.size(), nullptr, 0, nullptr,
            bytes, m_key.data());
        out.resize(nonceSize + int(length));
        *sealed = out;
        return Status::Ok;
    }

    Status unprotect(const QByteArray &sealed, QByteArray *clear) override
    {
        constexpr int nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
        constexpr int tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
        if (sealed.size() < nonceSize + tagSize)
            return Status::Failed;
        if (!loadKey())
            return Status::Unavailable;
        const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
        QByteArray out(sealed.size() - nonceSize - tagSize, '\0');
        unsigned long long length = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()), &length,
                nullptr, bytes + nonceSize, sealed.size() - nonceSize, nullptr, 0, bytes, m_key.data())
            != 0)
            return Status::Failed;
        out.resize(int(length));
        *clear = out;
        return Status::Ok;
    }

private:
    enum class KeyState { Unknown, Ready, Unavailable };

    // The key is fetched (or made) once per run; so is the verdict that the
    // key store cannot be reached.
    bool loadKey()
    {
        if (m_state == KeyState::Unknown)
            m_state = fetchKey() ? KeyState::Ready : KeyState::Unavailable;
        return m_state == KeyState::Ready;
    }

    bool fetchKey()
    {
        if (sodium_init() < 0)
            return false;
        gchar *secret = nullptr;
        GError *error = nullptr;
        {
            BoundedCall call;
            secret_password_lookup(keySchema(), call.cancellable(), &BoundedCall::onDone, &call, "key",
                m_keyName.constData(), nullptr);
            secret = secret_password_lookup_finish(call.wait(), &error);
            call.release();
        }
        if (error) {
            g_error_free(error);
            return false;
        }
        if (secret) {
            const bool ok = decodeKey(secret);
            secret_password_free(secret);
            return ok;
        }
        return storeNewKey();
    }

    bool decodeKey(const gchar *secret)
    {
        size_t length = 0;
        return sodium_base642bin(m_key.data(), m_key.size(), secret, strlen(secret), nullptr, &length,
                   nullptr, sodium_base64_VARIANT_ORIGINAL)
            == 0
            && length == m_key.size();
    }

    bool storeNewKey()
    {
        crypto_aead_xchacha20poly1305_ietf_keygen(m_key.data());
        std::array<char,
            sodium_base64_ENCODED_LEN(
                crypto_aead_xchacha20poly1305_ietf_KEYBYTES, sodium_base64_VARIANT_ORIGINAL)>
            text {};
        sodium_bin2base64(
            text.data(), text.size(), m_key.data(), m_key.size(), sodium_base64_VARIANT_ORIGINAL);
        GError *error = nullptr;
        gboolean stored = FALSE;
        {
            BoundedCall call;
            secret_password_store(keySchema(), SECRET_COLLECTION_DEFAULT,
                "RD Control Panel device password key", text.data(), call.cancellable(), &BoundedCall::onDone,
                &call, "key", m_keyName.constData(), nullptr);
            stored = secret_password_store_finish(call.wait(), &error);
            call.release();
        }
        sodium_memzero(text.data(), text.size());
        if (error)
            g_error_free(error);
        if (!stored)
            sodium_memzero(m_key.data(), m_key.size());
        return stored;
    }

    const QByteArray m_keyName;
    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> m_key {};
    KeyState m_state = KeyState::Unknown;
};

} // namespace

QString defaultDataProtectionKeyName()
{
    return QStringLiteral("device-password-key");
}

std::unique_ptr<DataProtector> createPlatformDataProtector(const QString &keyName)
{
    return std::make_unique<SecretServiceProtector>(keyName);
}
