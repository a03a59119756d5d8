// GLib headers go before Qt's: Qt's "signals" keyword breaks them.
#include <libsecret/secret.h>
#include <sodium.h>

#include "dataprotection.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The whole fetch, an unlock prompt the user may answer included, gets this
// long; then it is cancelled, which dismisses an open prompt.
constexpr guint kFetchLimitMs = 60000;
// A store that the session bus would start but that is not running yet gets
// this long to come up. The bus itself waits 25 s for one that never does,
// and the user would hear of a password that is not kept only then.
constexpr int kStoreStartLimitMs = 8000;
// A store that dies while its prompt is open never answers the cancel; the
// GUI side then gives up on its own, and the worker is left to itself.
constexpr int kGiveUpMs = int(kFetchLimitMs) + 2000;

using Key = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

const SecretSchema *keySchema()
{
    static const SecretSchema schema = { "org.rdcontrolpanel.DataProtection", SECRET_SCHEMA_NONE,
        { { "key", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } }, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &schema;
}

// The same entry without its schema name: a locked collection hides that
// name from a search, so only this finds an entry there.
const SecretSchema *lockedKeySchema()
{
    static const SecretSchema schema = { "org.rdcontrolpanel.DataProtection", SECRET_SCHEMA_DONT_MATCH_NAME,
        { { "key", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } }, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &schema;
}

// What a fetch found; the keys are wiped when it goes.
struct FetchResult
{
    ~FetchResult()
    {
        for (Key &key : keys)
            sodium_memzero(key.data(), key.size());
    }
    std::vector<Key> keys; // oldest entry first
    QString why;
};

// Runs asynchronous libsecret calls one after the other on a main context of
// the worker thread, all under one cancellable that the limit cancels.
class FetchCalls
{
public:
    explicit FetchCalls(GCancellable *cancellable)
        : m_cancellable(G_CANCELLABLE(g_object_ref(cancellable)))
    {
        g_main_context_push_thread_default(m_context);
        m_limit = g_timeout_source_new(kFetchLimitMs);
        g_source_set_callback(m_limit, &FetchCalls::onLimit, m_cancellable, nullptr);
        g_source_attach(m_limit, m_context);
    }
    ~FetchCalls()
    {
        g_source_destroy(m_limit);
        g_source_unref(m_limit);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
        g_object_unref(m_cancellable);
    }
    FetchCalls(const FetchCalls &) = delete;
    FetchCalls &operator=(const FetchCalls &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }
    GAsyncReadyCallback done() const { return &FetchCalls::onDone; }
    // The result of the call just started; the caller unrefs it.
    GAsyncResult *wait()
    {
        while (!m_result)
            g_main_context_iteration(m_context, TRUE);
        GAsyncResult *result = m_result;
        m_result = nullptr;
        return result;
    }

private:
    static void onDone(GObject *, GAsyncResult *result, gpointer self)
    {
        static_cast<FetchCalls *>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }
    static gboolean onLimit(gpointer cancellable)
    {
        g_cancellable_cancel(G_CANCELLABLE(cancellable));
        return G_SOURCE_REMOVE;
    }

    GMainContext *m_context = g_main_context_new();
    GCancellable *m_cancellable;
    GSource *m_limit = nullptr;
    GAsyncResult *m_result = nullptr;
};

QString reasonOf(GCancellable *cancellable)
{
    return g_cancellable_is_cancelled(cancellable) ? QStringLiteral("the key store did not answer in time")
                                                   : QStringLiteral("no key store reachable");
}

// Whether a key store runs on the session bus, or starts within the limit;
// why says what is missing when none does. No store on the bus is known at
// once, without any wait.
bool keyStoreRuns(GCancellable *cancellable, QString *why)
{
    static const char service[] = "org.freedesktop.secrets";
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) {
        g_clear_error(&error);
        *why = QStringLiteral("no session bus");
        return false;
    }
    auto busCall = [&](const char *method, GVariant *args, const char *type, int timeoutMs) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
            cancellable, &error);
    };
    bool runs = false;
    bool announced = false;
    if (GVariant *owned = busCall("NameHasOwner", g_variant_new("(s)", service), "(b)", 5000)) {
        g_variant_get(owned, "(b)", &runs);
        g_variant_unref(owned);
    }
    g_clear_error(&error);
    if (!runs) {
        if (GVariant *names = busCall("ListActivatableNames", nullptr, "(as)", 5000)) {
            GVariantIter *iter = nullptr;
            const gchar *name = nullptr;
            g_variant_get(names, "(as)", &iter);
            while (!announced && g_variant_iter_next(iter, "&s", &name))
                announced = g_strcmp0(name, service) == 0;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
        g_clear_error(&error);
        if (announced) {
            if (GVariant *started = busCall(
                    "StartServiceByName", g_variant_new("(su)", service, 0u), "(u)", kStoreStartLimitMs)) {
                runs = true;
                g_variant_unref(started);
            }
            g_clear_error(&error);
        }
    }
    g_object_unref(bus);
    if (!runs)
        *why = g_cancellable_is_cancelled(cancellable) ? reasonOf(cancellable)
            : announced                                ? QStringLiteral("the key store did not start")
                                                       : QStringLiteral("no key store on the session bus");
    return runs;
}

bool decodeKey(SecretValue *value, Key *key)
{
    const gchar *text = secret_value_get_text(value);
    size_t length = 0;
    return text
        && sodium_base642bin(key->data(), key->size(), text, strlen(text), nullptr, &length, nullptr,
               sodium_base64_VARIANT_ORIGINAL)
        == 0
        && length == key->size();
}

// Keys of the items that are open now, oldest first.
std::vector<Key> openKeys(GList *items)
{
    std::vector<std::pair<guint64, Key>> found;
    for (GList *l = items; l; l = l->next) {
        auto *item = SECRET_ITEM(l->data);
        SecretValue *value = secret_item_get_secret(item);
        Key key {};
        if (value && decodeKey(value, &key))
            found.emplace_back(secret_item_get_created(item), key);
        if (value)
            secret_value_unref(value);
        sodium_memzero(key.data(), key.size());
    }
    std::stable_sort(
        found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Key> keys;
    for (auto &entry : found) {
        keys.push_back(entry.second);
        sodium_memzero(entry.second.data(), entry.second.size());
    }
    return keys;
}

void freeItems(GList *items)
{
    g_list_free_full(items, g_object_unref);
}

GList *searchItems(SecretService *service, const SecretSchema *schema, GHashTable *attributes,
    FetchCalls &calls, GError **error)
{
    // No unlock flag: a search never shows a prompt.
    secret_service_search(service, schema, attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), calls.cancellable(), calls.done(),
        &calls);
    GAsyncResult *result = calls.wait();
    GList *items = secret_service_search_finish(service, result, error);
    g_object_unref(result);
    return items;
}

bool storeNewKey(SecretService *service, GHashTable *attributes, FetchCalls &calls, Key *key)
{
    crypto_aead_xchacha20poly1305_ietf_keygen(key->data());
    std::array<char, sodium_base64_ENCODED_LEN(std::tuple_size<Key>::value, sodium_base64_VARIANT_ORIGINAL)>
        text {};
    sodium_bin2base64(text.data(), text.size(), key->data(), key->size(), sodium_base64_VARIANT_ORIGINAL);
    SecretValue *value = secret_value_new(text.data(), -1, "text/plain");
    sodium_memzero(text.data(), text.size());
    secret_service_store(service, keySchema(), attributes, SECRET_COLLECTION_DEFAULT,
        "RD Control Panel device password key", value, calls.cancellable(), calls.done(), &calls);
    secret_value_unref(value);
    GAsyncResult *result = calls.wait();
    GError *error = nullptr;
    const bool stored = secret_service_store_finish(service, result, &error);
    g_object_unref(result);
    if (error)
        g_error_free(error);
    if (!stored)
        sodium_memzero(key->data(), key->size());
    return stored;
}

// On the worker thread. A key is made only when a search that unlocks nothing
// shows that no entry exists; a locked entry is unlocked (the store may ask
// the user), and when that is refused the key is not available in this run.
void fetchKeys(const QByteArray &keyName, GCancellable *cancellable, FetchResult *out)
{
    if (sodium_init() < 0) {
        out->why = QStringLiteral("no cipher library");
        return;
    }
    if (!keyStoreRuns(cancellable, &out->why))
        return;
    FetchCalls calls(cancellable);
    GError *error = nullptr;
    secret_service_open(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, calls.cancellable(), calls.done(), &calls);
    GAsyncResult *result = calls.wait();
    SecretService *service = secret_service_open_finish(result, &error);
    g_object_unref(result);
    if (!service) {
        out->why = reasonOf(cancellable);
        g_clear_error(&error);
        return;
    }
    GHashTable *attributes = secret_attributes_build(keySchema(), "key", keyName.constData(), nullptr);

    GList *items = searchItems(service, keySchema(), attributes, calls, &error);
    GList *locked = nullptr;
    if (!error) {
        out->keys = openKeys(items);
        if (out->keys.empty()) {
            GList *hidden = searchItems(service, lockedKeySchema(), attributes, calls, &error);
            for (GList *l = hidden; l; l = l->next) {
                if (secret_item_get_locked(SECRET_ITEM(l->data)))
                    locked = g_list_append(locked, g_object_ref(l->data));
            }
            freeItems(hidden);
        }
    }
    if (error) {
        out->why = reasonOf(cancellable);
        g_clear_error(&error);
    } else if (!items && !locked) {
        Key key {};
        if (storeNewKey(service, attributes, calls, &key))
            out->keys.push_back(key);
        else
            out->why = g_cancellable_is_cancelled(cancellable)
                ? reasonOf(cancellable)
                : QStringLiteral("the key store refused a new key");
        sodium_memzero(key.data(), key.size());
    } else if (out->keys.empty()) {
        if (locked) {
            secret_service_unlock(service, locked, calls.cancellable(), calls.done(), &calls);
            GAsyncResult *unlockResult = calls.wait();
            const gint unlocked = secret_service_unlock_finish(service, unlockResult, nullptr, &error);
            g_object_unref(unlockResult);
            g_clear_error(&error);
            if (unlocked > 0) {
                GList *again = searchItems(service, keySchema(), attributes, calls, &error);
                g_clear_error(&error);
                out->keys = openKeys(again);
                freeItems(again);
            }
        }
        if (out->keys.empty()) {
            if (g_cancellable_is_cancelled(cancellable))
                out->why = reasonOf(cancellable);
            else if (locked)
                out->why = QStringLiteral("the key store stays locked");
            else
                out->why = QStringLiteral("the key in the key store is damaged");
        }
    }
    freeItems(locked);
    freeItems(items);
    g_hash_table_unref(attributes);
    g_object_unref(service);
}

// libsecret talks over GLib's shared session bus connection, and GLib ends the
// process (SIGTERM) when the bus of that connection goes away, a call in flight
// or not. A key store or bus that stops must cost the program its key at most.
void fetchKeysKeepingProcess(const QByteArray &keyName, GCancellable *cancellable, FetchResult *out)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
    if (!bus) {
        out->why = reasonOf(cancellable);
        return;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    fetchKeys(keyName, cancellable, out);
    g_object_unref(bus);
}

// What the worker shares with the protector; the protector may go first.
struct FetchShared
{
    ~FetchShared() { g_object_unref(cancellable); }
    std::mutex mutex;
    QObject *receiver = nullptr;
    GCancellable *cancellable = g_cancellable_new();
};

// A random per-user key lives in the Secret Service; passwords are sealed with
// it by XChaCha20-Poly1305 under a random nonce (nonce + ciphertext + tag).
class SecretServiceProtector : public DataProtector
{
public:
    explicit SecretServiceProtector(const QString &keyName)
        : m_keyName(keyName.toUtf8())
    { }
    ~SecretServiceProtector() override
    {
        if (m_shared) {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->receiver = nullptr;
            g_cancellable_cancel(m_shared->cancellable);
        }
        for (Key &key : m_keys)
            sodium_memzero(key.data(), key.size());
    }

protected:
    void startKeyFetch() override
    {
        m_shared = std::make_shared<FetchShared>();
        m_shared->receiver = this;
        // The thread only touches what it shares; it may outlive us.
        std::thread([shared = m_shared, keyName = m_keyName] {
            auto result = std::make_shared<FetchResult>();
            fetchKeysKeepingProcess(keyName, shared->cancellable, result.get());
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (!shared->receiver)
                return;
            auto *self = static_cast<SecretServiceProtector *>(shared->receiver);
            QMetaObject::invokeMethod(
                shared->receiver, [self, result] { self->takeKeys(*result); }, Qt::QueuedConnection);
        }).detach();
        QTimer::singleShot(kGiveUpMs, this,
            [this] { finishKeyFetch(false, QStringLiteral("the key store did not answer in time")); });
    }

    Status protect(const QByteArray &clear, QByteArray *sealed) override
    {
        if (m_keys.empty())
            return Status::Unavailable;
        constexpr int nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
        QByteArray out(nonceSize + clear.size() + int(crypto_aead_xchacha20poly1305_ietf_ABYTES), '\0');
        auto *bytes = reinterpret_cast<unsigned char *>(out.data());
        randombytes_buf(bytes, nonceSize);
        unsigned long long length = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(bytes + nonceSize, &length,
            reinterpret_cast<const unsigned char *>(clear.constData()), clear.size(), nullptr, 0, nullptr,
            bytes, m_keys.front().data());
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
        if (m_keys.empty())
            return Status::Unavailable;
        const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
        QByteArray out(sealed.size() - nonceSize - tagSize, '\0');
        // Every entry found is tried: an older run may have left a second one.
        for (const Key &key : m_keys) {
            unsigned long long length = 0;
            if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()),
                    &length, nullptr, bytes + nonceSize, sealed.size() - nonceSize, nullptr, 0, bytes,
                    key.data())
                == 0) {
                out.resize(int(length));
                *clear = out;
                return Status::Ok;
            }
        }
        return Status::Failed;
    }

private:
    void takeKeys(const FetchResult &result)
    {
        if (keyState() != KeyState::Fetching)
            return;
        m_keys = result.keys;
        finishKeyFetch(!m_keys.empty(), result.why);
    }

    const QByteArray m_keyName;
    std::shared_ptr<FetchShared> m_shared;
    std::vector<Key> m_keys;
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
