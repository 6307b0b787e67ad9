#include "Platform/SecretStore.h"

#include <libsecret/secret.h>

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Every item carries the service name and the key; nothing else identifies it.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {
        "fm.orvane.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

struct GErrorFree
{
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct HashTableUnref
{
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};

struct SecretValueUnref
{
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};

// Cancels the call's GCancellable when the time-out passes first. libsecret's
// synchronous calls run a main context of their own, so the time-out is kept
// by a thread of its own.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds timeout)
        : m_cancellable(g_cancellable_new())
    {
        m_watch = std::thread([this, timeout] {
            std::unique_lock lock(m_mutex);
            if (!m_finished.wait_for(lock, timeout, [this] { return m_done; })) {
                m_expired = true;
                g_cancellable_cancel(m_cancellable.get());
            }
        });
    }
    ~Deadline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_all();
        m_watch.join();
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    GCancellable *cancellable() const { return m_cancellable.get(); }
    bool expired()
    {
        const std::lock_guard lock(m_mutex);
        return m_expired;
    }

private:
    std::unique_ptr<GCancellable, GObjectUnref> m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_expired = false;
    std::thread m_watch;
};

bool meansNoService(const GError &error)
{
    if (error.domain == G_DBUS_ERROR) {
        switch (error.code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_DISCONNECTED:
            return true;
        default:
            return false;
        }
    }
    return error.domain == G_IO_ERROR && error.code == G_IO_ERROR_CLOSED;
}

[[noreturn]] void fail(Deadline &deadline, const GError *error, int fallback)
{
    const QString detail = error ? QString::fromUtf8(error->message) : QStringLiteral("no item was written");
    if (deadline.expired())
        throw SecretStoreError(SecretStore::timedOut, detail);
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        throw SecretStoreError(SecretStore::locked, detail);
    // A prompt the listener dismissed ends the call as cancelled.
    if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        throw SecretStoreError(SecretStore::locked, detail);
    if (error && meansNoService(*error))
        throw SecretStoreError(SecretStore::unavailable, detail);
    throw SecretStoreError(fallback, detail);
}

// GLib looks for the session bus anew on every call: in the environment, in
// the runtime folder, and then by asking X11's `dbus-launch`, a fork of this
// whole process each time. Where the environment names no bus, the first
// search's failure is the answer for the life of the process: later calls
// fail at once with its reason instead of searching again.
class SessionBusSearch
{
public:
    // The reason no session bus can be found; nothing when one may be.
    std::optional<QString> missing(Deadline &deadline)
    {
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            return std::nullopt;
        const std::lock_guard lock(m_mutex);
        if (!m_searched) {
            GError *raw = nullptr;
            gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &raw);
            const ErrorPointer error(raw);
            g_free(address);
            // A search cut short by the time-out settles nothing.
            if (deadline.expired())
                return std::nullopt;
            m_searched = true;
            if (error)
                m_missing = QString::fromUtf8(error->message);
        }
        return m_missing;
    }

private:
    std::mutex m_mutex;
    bool m_searched = false;
    std::optional<QString> m_missing;
};

// The service with an open session; unavailable when there is no bus or no
// Secret Service on it.
std::unique_ptr<SecretService, GObjectUnref> connect(Deadline &deadline)
{
    static SessionBusSearch sessionBus;
    if (const std::optional<QString> reason = sessionBus.missing(deadline))
        throw SecretStoreError(SecretStore::unavailable, *reason);
    GError *raw = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &raw);
    const ErrorPointer error(raw);
    if (!service)
        fail(deadline, error.get(), SecretStore::unavailable);
    return std::unique_ptr<SecretService, GObjectUnref>(service);
}

std::unique_ptr<GHashTable, HashTableUnref> attributes(const QString &service, const QString &account)
{
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return std::unique_ptr<GHashTable, HashTableUnref>(table);
}

} // namespace

SecretStoreError::SecretStoreError(int status, QString detail)
    : m_status(status)
    , m_detail(std::move(detail))
{
}

QString SecretStoreError::description() const
{
    return QStringLiteral("Secret Service failure (%1): %2").arg(m_status).arg(m_detail);
}

SecretStore::SecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{
}

std::optional<QByteArray> SecretStore::read(const QString &account) const
{
    Deadline deadline(m_timeout);
    const auto service = connect(deadline);
    const auto query = attributes(m_service, account);
    GError *raw = nullptr;
    // Locked matches are unlocked first (the service may prompt).
    GList *items = secret_service_search_sync(service.get(), itemSchema(), query.get(),
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                              deadline.cancellable(), &raw);
    const ErrorPointer error(raw);
    if (error)
        fail(deadline, error.get(), failed);
    if (!items)
        return std::nullopt;
    const std::unique_ptr<GList, void (*)(GList *)> found(items, [](GList *list) { g_list_free_full(list, g_object_unref); });
    auto *item = static_cast<SecretItem *>(items->data);
    if (secret_item_get_locked(item))
        throw SecretStoreError(locked, QStringLiteral("the item stays locked"));
    const std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
    if (!value)
        throw SecretStoreError(failed, QStringLiteral("the item's secret could not be loaded"));
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, static_cast<qsizetype>(length));
}

void SecretStore::write(const QString &account, const QByteArray &secret) const
{
    Deadline deadline(m_timeout);
    const auto service = connect(deadline);
    const auto query = attributes(m_service, account);
    const std::unique_ptr<SecretValue, SecretValueUnref> value(
        secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
    const QByteArray label = (m_service + QLatin1Char(' ') + account).toUtf8();
    GError *raw = nullptr;
    const gboolean stored = secret_service_store_sync(service.get(), itemSchema(), query.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.constData(), value.get(), deadline.cancellable(), &raw);
    const ErrorPointer error(raw);
    // Without an error a store that did not happen was refused at its
    // unlock prompt.
    if (!stored)
        fail(deadline, error.get(), error ? failed : locked);
}

void SecretStore::remove(const QString &account) const
{
    Deadline deadline(m_timeout);
    const auto service = connect(deadline);
    const auto query = attributes(m_service, account);
    GError *raw = nullptr;
    // False without an error: nothing matched, which is no failure.
    secret_service_clear_sync(service.get(), itemSchema(), query.get(), deadline.cancellable(), &raw);
    const ErrorPointer error(raw);
    if (error)
        fail(deadline, error.get(), failed);
}
