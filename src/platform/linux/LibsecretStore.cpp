#include "platform/SecretStore.h"

// The lookup by item paths (secret-paths.h) is marked by libsecret as subject to change; only its search
// and its secret transfer are used.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>
#include <optional>

namespace vigilex::platform {
namespace {

// Items carry one attribute of ours, "service". The schema name is stored with each item as well.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {
        "com.morvane.vigilex.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

struct GErrorFree
{
    void operator()(GError *e) const { g_error_free(e); }
};
struct ObjectUnref
{
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashTableUnref
{
    void operator()(GHashTable *t) const { g_hash_table_unref(t); }
};
struct ValueUnref
{
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};
struct ItemListFree
{
    void operator()(GList *l) const { g_list_free_full(l, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct StrvFree
{
    void operator()(gchar **v) const { g_strfreev(v); }
};
using PathListPtr = std::unique_ptr<gchar *, StrvFree>;

QString describe(const GError *error, const char *fallback)
{
    return error && error->message ? QString::fromUtf8(error->message) : QString::fromUtf8(fallback);
}

void setError(QString *out, const QString &text)
{
    if (out)
        *out = text;
}

// The (cached, per-process) connection to the secret service with an open transfer session.
ServicePtr connectService(QString *errorMessage)
{
    GError *raw = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (!service) {
        setError(errorMessage, describe(error.get(), "secret service not reachable"));
        return {};
    }
    return ServicePtr(service);
}

AttributesPtr attributesFor(const QByteArray &service)
{
    // The table borrows the key and value strings: `service` must outlive it.
    GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char *>("service"), const_cast<char *>(service.constData()));
    return AttributesPtr(table);
}

// Items whose service is exactly `service`; null list when none. Sets `failed` when the service could not be
// searched. Never unlocks (so never prompts); secrets of unlocked items are loaded when `loadSecrets`.
ItemListPtr searchItems(SecretService *connection, const QString &service, bool all, bool loadSecrets, bool *failed,
                        QString *errorMessage)
{
    const QByteArray utf8 = service.toUtf8();
    AttributesPtr attributes = attributesFor(utf8);
    int flags = SECRET_SEARCH_NONE;
    if (all)
        flags |= SECRET_SEARCH_ALL;
    if (loadSecrets)
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    GError *raw = nullptr;
    GList *items = secret_service_search_sync(connection, itemSchema(), attributes.get(),
                                              static_cast<SecretSearchFlags>(flags), nullptr, &raw);
    ErrorPtr error(raw);
    *failed = error != nullptr;
    if (error) {
        if (items)
            g_list_free_full(items, g_object_unref);
        setError(errorMessage, describe(error.get(), "secret search failed"));
        return {};
    }
    return ItemListPtr(items);
}

} // namespace

SecretLookup lookupSecret(const QString &service)
{
    SecretLookup result;
    ServicePtr connection = connectService(&result.errorMessage);
    if (!connection) {
        result.status = SecretLookupStatus::Error;
        return result;
    }
    // By item paths: one search and one secret transfer. (Searching for item objects would also build a
    // proxy per item, with its properties and a signal subscription: three times the messages, and so
    // the wakeups, of every read; the agent reads the fleet secret for each request it sends.)
    const QByteArray utf8 = service.toUtf8();
    AttributesPtr attributes = attributesFor(utf8);
    gchar **unlockedRaw = nullptr;
    gchar **lockedRaw = nullptr;
    GError *raw = nullptr;
    const gboolean searched = secret_service_search_for_dbus_paths_sync(
        connection.get(), itemSchema(), attributes.get(), nullptr, &unlockedRaw, &lockedRaw, &raw);
    const PathListPtr unlocked(unlockedRaw);
    const PathListPtr locked(lockedRaw);
    ErrorPtr error(raw);
    if (!searched || error) {
        result.status = SecretLookupStatus::Error;
        setError(&result.errorMessage, describe(error.get(), "secret search failed"));
        return result;
    }
    // The first unlocked item. A locked one is never unlocked here (that could prompt): it is an error.
    if (!unlocked || !unlocked.get()[0]) {
        if (locked && locked.get()[0]) {
            result.status = SecretLookupStatus::Error;
            result.errorMessage = QStringLiteral("the item is locked");
        } else {
            result.status = SecretLookupStatus::NotFound;
        }
        return result;
    }
    raw = nullptr;
    ValuePtr value(secret_service_get_secret_for_dbus_path_sync(connection.get(), unlocked.get()[0], nullptr, &raw));
    error.reset(raw);
    if (!value) {
        result.status = SecretLookupStatus::Error;
        result.errorMessage = QStringLiteral("the item's secret could not be loaded");
        return result;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    result.status = SecretLookupStatus::Found;
    result.data = QByteArray(bytes ? bytes : "", static_cast<qsizetype>(bytes ? length : 0));
    return result;
}

namespace {

// The object path of the default collection; empty when there is none (or the alias could not be read).
QByteArray defaultCollectionPath(SecretService *connection)
{
    GError *raw = nullptr;
    gchar *pathRaw = secret_service_read_alias_dbus_path_sync(connection, "default", nullptr, &raw);
    ErrorPtr error(raw);
    const std::unique_ptr<gchar, decltype(&g_free)> path(pathRaw, &g_free);
    if (error || !path || g_strcmp0(path.get(), "/") == 0)
        return {};
    return QByteArray(path.get());
}

// The "Locked" property of the collection at `path`; none when it could not be read.
std::optional<bool> collectionLocked(SecretService *connection, const QByteArray &path)
{
    GDBusProxy *proxy = G_DBUS_PROXY(connection);
    GError *raw = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
                                                  path.constData(), "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    ErrorPtr error(raw);
    if (!reply)
        return std::nullopt;
    GVariant *boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    const bool locked = boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed);
    if (boxed)
        g_variant_unref(boxed);
    g_variant_unref(reply);
    return locked;
}

// Whether the default collection exists and is unlocked, i.e. whether storing in it can go without a prompt.
bool defaultKeyringOpen(SecretService *connection)
{
    const QByteArray path = defaultCollectionPath(connection);
    return !path.isEmpty() && collectionLocked(connection, path) == false;
}

// How often the prompt's wait looks whether its bus connection closed.
constexpr guint kClosedCheckMs = 100;

// Shows the secret service's prompt at `prompt` and waits, on a main context of its own so that nothing else
// runs meanwhile, until the prompt completes (whatever the answer), the service's name changes owner (a
// service that ended or was started anew never completes the prompt of the one before) or the bus connection
// closes (the session ends): nothing could complete the prompt then. When the prompt could not be shown or the
// connection closed, `errorMessage` tells why.
void runPrompt(GDBusConnection *bus, const gchar *service, const gchar *prompt, QString *errorMessage)
{
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool ended = false;
    const GDBusSignalCallback end = [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                                       GVariant *, gpointer done) { *static_cast<bool *>(done) = true; };
    const guint completed =
        g_dbus_connection_signal_subscribe(bus, service, "org.freedesktop.Secret.Prompt", "Completed", prompt, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, end, &ended, nullptr);
    // Subscribed before the call, so a change of owner after the service took the call is always seen; one
    // before it makes the call fail.
    const guint ownerChanged = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                                  "NameOwnerChanged", "/org/freedesktop/DBus", service,
                                                                  G_DBUS_SIGNAL_FLAGS_NONE, end, &ended, nullptr);
    GError *raw = nullptr;
    GVariant *reply =
        g_dbus_connection_call_sync(bus, service, prompt, "org.freedesktop.Secret.Prompt", "Prompt",
                                    g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    ErrorPtr error(raw);
    if (reply) {
        g_variant_unref(reply);
        // The connection's "closed" signal is emitted in the context it was made in, which does not run during this
        // wait: the wait wakes now and then to look whether it closed.
        GSource *closedCheck = g_timeout_source_new(kClosedCheckMs);
        g_source_set_callback(
            closedCheck, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(closedCheck, context);
        while (!ended && !g_dbus_connection_is_closed(bus))
            g_main_context_iteration(context, TRUE);
        g_source_destroy(closedCheck);
        g_source_unref(closedCheck);
        if (!ended)
            setError(errorMessage, QStringLiteral("the bus connection closed while the keyring's prompt was shown"));
    } else {
        if (error)
            g_dbus_error_strip_remote_error(error.get());
        setError(errorMessage, describe(error.get(), "the keyring's prompt could not be shown"));
    }
    g_dbus_connection_signal_unsubscribe(bus, ownerChanged);
    g_dbus_connection_signal_unsubscribe(bus, completed);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

bool storeOnce(SecretService *connection, const QString &service, const QByteArray &data, const QString &label,
               QString *errorMessage)
{
    const QByteArray utf8 = service.toUtf8();
    AttributesPtr attributes = attributesFor(utf8);
    ValuePtr value(secret_value_new(data.constData(), data.size(), "text/plain"));
    const QByteArray labelUtf8 = label.toUtf8();
    GError *raw = nullptr;
    // Stores with "replace": an item of the collection with the same attributes gets the new secret in place,
    // so a failure leaves the old secret untouched.
    const gboolean stored =
        secret_service_store_sync(connection, itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  labelUtf8.constData(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored || error) {
        setError(errorMessage, describe(error.get(), "the secret was not stored"));
        return false;
    }
    return true;
}

} // namespace

SecretStoreStatus storeSecret(const QString &service, const QByteArray &data, const QString &label,
                              QString *errorMessage)
{
    ServicePtr connection = connectService(errorMessage);
    if (!connection)
        return SecretStoreStatus::Failed;
    const bool openBefore = defaultKeyringOpen(connection.get());
    if (storeOnce(connection.get(), service, data, label, errorMessage))
        return SecretStoreStatus::Stored;
    if (openBefore)
        return SecretStoreStatus::Failed;
    if (!defaultKeyringOpen(connection.get())) {
        setError(errorMessage, QStringLiteral("the keyring was not created or unlocked"));
        return SecretStoreStatus::KeyringNotOpened;
    }
    // The keyring was created or unlocked in this store's prompt, yet the store itself was refused (the
    // service may still be setting a new keyring up): once more, now without any prompt.
    return storeOnce(connection.get(), service, data, label, errorMessage) ? SecretStoreStatus::Stored
                                                                           : SecretStoreStatus::Failed;
}

bool unlockDefaultKeyring(QString *errorMessage)
{
    ServicePtr connection = connectService(errorMessage);
    if (!connection)
        return true;
    const QByteArray path = defaultCollectionPath(connection.get());
    if (path.isEmpty() || collectionLocked(connection.get(), path) != true)
        return true;
    // The service's Unlock, and its prompt when it asks for one, straight over the bus: libsecret's own unlock
    // leaves its prompt object behind.
    GDBusProxy *proxy = G_DBUS_PROXY(connection.get());
    GDBusConnection *bus = g_dbus_proxy_get_connection(proxy);
    const gchar *name = g_dbus_proxy_get_name(proxy);
    const gchar *paths[] = {path.constData(), nullptr};
    GError *raw = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, name, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Unlock",
        g_variant_new("(^ao)", paths), G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    ErrorPtr error(raw);
    QString promptError;
    if (reply) {
        const gchar *prompt = nullptr;
        g_variant_get(reply, "(@ao&o)", nullptr, &prompt);
        if (prompt && g_strcmp0(prompt, "/") != 0)
            runPrompt(bus, name, prompt, &promptError);
        g_variant_unref(reply);
    }
    if (collectionLocked(connection.get(), path) == false)
        return true;
    setError(errorMessage, promptError.isEmpty() ? describe(error.get(), "the keyring was not unlocked") : promptError);
    return false;
}

bool clearSecret(const QString &service, QString *errorMessage)
{
    ServicePtr connection = connectService(errorMessage);
    if (!connection)
        return false;
    const QByteArray utf8 = service.toUtf8();
    AttributesPtr attributes = attributesFor(utf8);
    GError *raw = nullptr;
    secret_service_clear_sync(connection.get(), itemSchema(), attributes.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        setError(errorMessage, describe(error.get(), "the secret was not removed"));
        return false;
    }
    return true;
}

int secretItemCount(const QString &service)
{
    ServicePtr connection = connectService(nullptr);
    if (!connection)
        return -1;
    bool failed = false;
    ItemListPtr items = searchItems(connection.get(), service, true, false, &failed, nullptr);
    if (failed)
        return -1;
    return static_cast<int>(g_list_length(items.get()));
}

void resetSecretServiceConnection()
{
    secret_service_disconnect();
}

} // namespace vigilex::platform
