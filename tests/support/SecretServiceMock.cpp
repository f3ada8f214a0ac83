/*
 * Serves a small in-memory Secret Service on a private name of the session bus: one "login"
 * collection, its items, one plain session and prompts. The constructor opens its own named
 * connection, starts a thread, moves a QDBusVirtualObject into it and registers it under
 * /org/freedesktop/secrets. It then points SECRET_SERVICE_BUS_NAME at that name and resets the
 * platform's secret service connection. Every D-Bus call is answered on the thread from Shared.
 * The mutex in Shared also guards the setters and readers that the test calls from its own thread.
 * The destructor undoes these steps in reverse.
 */
#include "support/SecretServiceMock.h"

#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <gio/gio.h>

#include <mutex>

namespace vigilex::test::secretmock {

// The (oayays) secret of the transfer: session, parameters, value, content type.
struct MockSecretTransfer
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace vigilex::test::secretmock

// Lets QVariant and qdbus_cast carry the struct; the constructor registers its D-Bus marshalling
// with the operators below.
Q_DECLARE_METATYPE(vigilex::test::secretmock::MockSecretTransfer)

namespace vigilex::test::secretmock {

// Fields go in (oayays) order, and the reader below must take them in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const MockSecretTransfer &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MockSecretTransfer &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using MockAttributes = QMap<QString, QString>;
using MockSecretsByPath = QMap<QDBusObjectPath, MockSecretTransfer>;

// Every path lies under kRoot, where the object is registered with SubPath so that it gets all
// calls below it; calls on the alias path are answered as calls on the collection.
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kCollectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kAliasPath = QStringLiteral("/org/freedesktop/secrets/aliases/default");
// The one session that every OpenSession hands out; secrets are returned with it and with empty
// parameters.
const QString kSessionPath = QStringLiteral("/org/freedesktop/secrets/session/s1");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNoSuchObject = QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject");
const QString kIsLocked = QStringLiteral("org.freedesktop.Secret.Error.IsLocked");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");

QList<QDBusObjectPath> objectPaths(const QStringList &paths)
{
    QList<QDBusObjectPath> result;
    for (const QString &path : paths) {
        result.append(QDBusObjectPath(path));
    }
    return result;
}

} // namespace vigilex::test::secretmock

namespace vigilex::test {

// Shared by the test's thread and the service thread. Fields the service thread touches are read
// and written under lock; the names are set before the thread starts.
struct SecretServiceMock::Shared
{
    struct StoredItem
    {
        secretmock::MockAttributes attributes;
        QString label;
        QByteArray secret;
        QString contentType;
    };

    // What a prompt does when it completes.
    enum class PromptKind { CreateCollection, UnlockCollection };

    mutable std::mutex lock;
    bool running = false;
    bool collectionExists = false;
    bool collectionLocked = false;
    // Copied into refuseNextItem when a create prompt completes, so the first CreateItem after
    // that fails with NoSuchObject.
    bool refuseFirstItemAfterCreation = false;
    bool refuseNextItem = false;
    // For example, 2 lets two CreateItem calls through and refuses the third with Failed; -1 never
    // refuses.
    int storesLeft = -1; // items still taken; negative: no limit
    // Both suffixes are matched against the end of an item's "service" attribute; an empty suffix
    // turns the check off.
    QString refusedSuffix;
    QString unreadableSuffix;
    PromptAnswer answer = PromptAnswer::Complete;
    // Counts Prompt calls on known prompts, whatever the answer.
    int prompts = 0;
    // Set when a LeaveBus prompt got its name back and sent Completed.
    bool cameBack = false;
    // Counters for item and prompt paths. They only grow, so a deleted item's path is never handed
    // out again.
    int nextItem = 1;
    int nextPrompt = 1;
    QMap<QString, StoredItem> items;          // by path
    QMap<QString, PromptKind> pendingPrompts; // by prompt path

    QString busName;
    QByteArray previousBusName; // the name the keychain used before this service took over
    QString connectionName;
    QThread thread;
};

namespace secretmock {

// The objects under /org/freedesktop/secrets. Runs in the mock's thread.
class SecretServiceMockObject : public QDBusVirtualObject
{
public:
    explicit SecretServiceMockObject(SecretServiceMock::Shared &shared) : m_shared(shared) {}

    // Returns no XML, so tools cannot list the interfaces; calls still reach handleMessage.
    QString introspect(const QString &) const override { return {}; }

    // Properties calls are routed first, on any path, so Get and GetAll always end in
    // propertiesOf; Service and Collection calls are matched on their path as well. Returning true
    // tells Qt the message was handled, and each branch has already sent a reply or an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusConnection bus(connection);
        const QString path = message.path();
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == kPropertiesInterface) {
            return answerProperties(message, bus);
        }
        if (path == kRoot && interface == kServiceInterface) {
            return answerService(message, bus);
        }
        if ((path == kCollectionPath || path == kAliasPath) && interface == kCollectionInterface) {
            return answerCollection(message, bus);
        }
        // Item and Prompt calls are taken on any path; their handlers check the path against the
        // stored items and the pending prompts.
        if (interface == kItemInterface) {
            return answerItem(message, bus);
        }
        if (interface == kPromptInterface) {
            return answerPrompt(message, bus);
        }
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
        return true;
    }

private:
    using Lock = std::lock_guard<std::mutex>;
    using Shared = SecretServiceMock::Shared;

    bool answerService(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (member == QLatin1String("OpenSession")) {
            // Only the plain algorithm is accepted: no key is exchanged, so the first output is an
            // empty variant.
            if (args.value(0).toString() != QLatin1String("plain")) {
                bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                  QStringLiteral("only plain transfer")));
                return true;
            }
            bus.send(message.createReply(
                {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(kSessionPath))}));
            return true;
        }
        if (member == QLatin1String("SearchItems")) {
            const auto wanted = qdbus_cast<MockAttributes>(args.value(0));
            QStringList found;
            // A locked collection reports every match as locked and none as unlocked; an unlocked
            // one does the reverse.
            bool locked = false;
            {
                Lock lock(m_shared.lock);
                locked = m_shared.collectionLocked;
                for (auto it = m_shared.items.cbegin(); it != m_shared.items.cend(); ++it) {
                    if (matches(it->attributes, wanted)) {
                        found.append(it.key());
                    }
                }
            }
            // (unlocked, locked)
            const QList<QDBusObjectPath> none;
            bus.send(message.createReply({QVariant::fromValue(locked ? none : objectPaths(found)),
                                          QVariant::fromValue(locked ? objectPaths(found) : none)}));
            return true;
        }
        if (member == QLatin1String("GetSecrets")) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            MockSecretsByPath secrets;
            {
                Lock lock(m_shared.lock);
                // One unreadable item fails the whole call, even after others were collected;
                // while the collection is locked, or for unknown paths, items are silently left
                // out of the map.
                for (const QDBusObjectPath &item : paths) {
                    if (unreadable(item.path())) {
                        bus.send(message.createErrorReply(kFailed, QStringLiteral("The secret could not be read")));
                        return true;
                    }
                    if (!m_shared.collectionLocked && m_shared.items.contains(item.path())) {
                        secrets.insert(item, transferOf(m_shared.items.value(item.path())));
                    }
                }
            }
            bus.send(message.createReply(QVariant::fromValue(secrets)));
            return true;
        }
        if (member == QLatin1String("Unlock")) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            QString prompt;
            {
                Lock lock(m_shared.lock);
                // Only a collection that exists and is locked needs a prompt; otherwise every
                // requested path comes back as unlocked, with "/" for no prompt.
                if (m_shared.collectionExists && m_shared.collectionLocked) {
                    prompt = newPrompt(Shared::PromptKind::UnlockCollection);
                }
            }
            if (prompt.isEmpty()) {
                bus.send(message.createReply(
                    {QVariant::fromValue(paths), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))}));
            } else {
                bus.send(message.createReply(
                    {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QDBusObjectPath(prompt))}));
            }
            return true;
        }
        if (member == QLatin1String("ReadAlias")) {
            Lock lock(m_shared.lock);
            // Only the "default" alias is known, and only once the collection exists; "/" means
            // none.
            const bool known = args.value(0).toString() == QLatin1String("default") && m_shared.collectionExists;
            bus.send(message.createReply(
                QVariant::fromValue(QDBusObjectPath(known ? kCollectionPath : QStringLiteral("/")))));
            return true;
        }
        if (member == QLatin1String("CreateCollection")) {
            QString prompt;
            {
                Lock lock(m_shared.lock);
                // Always prompts, even when the collection already exists; the collection appears
                // only when the prompt completes.
                prompt = newPrompt(Shared::PromptKind::CreateCollection);
            }
            bus.send(message.createReply({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                          QVariant::fromValue(QDBusObjectPath(prompt))}));
            return true;
        }
        bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        return true;
    }

    bool answerCollection(const QDBusMessage &message, QDBusConnection &bus)
    {
        if (message.member() != QLatin1String("CreateItem")) {
            bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
            return true;
        }
        const QList<QVariant> args = message.arguments();
        // The arguments are the properties (a{sv}), the secret transfer and the replace flag.
        const auto properties = qdbus_cast<QVariantMap>(args.value(0));
        const auto transfer = qdbus_cast<MockSecretTransfer>(args.value(1));
        const bool replace = args.value(2).toBool();
        SecretServiceMock::Shared::StoredItem stored;
        stored.label = properties.value(kItemInterface + QStringLiteral(".Label")).toString();
        stored.attributes =
            qdbus_cast<MockAttributes>(properties.value(kItemInterface + QStringLiteral(".Attributes")));
        stored.secret = transfer.value;
        stored.contentType = transfer.contentType;

        QString itemPath;
        {
            Lock lock(m_shared.lock);
            // The checks run in this order: a locked collection wins over a refused suffix, which
            // wins over a missing collection. An item refused by any of them does not use up
            // storesLeft.
            if (m_shared.collectionExists && m_shared.collectionLocked) {
                bus.send(message.createErrorReply(kIsLocked, QStringLiteral("Cannot create an item in a locked "
                                                                            "collection")));
                return true;
            }
            if (!m_shared.refusedSuffix.isEmpty() &&
                stored.attributes.value(QStringLiteral("service")).endsWith(m_shared.refusedSuffix)) {
                bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                  QStringLiteral("The item was refused")));
                return true;
            }
            if (!m_shared.collectionExists || m_shared.refuseNextItem) {
                // Cleared whenever this branch is taken, so an armed refusal rejects one call
                // only.
                m_shared.refuseNextItem = false;
                bus.send(message.createErrorReply(kNoSuchObject, QStringLiteral("The collection does not exist")));
                return true;
            }
            if (m_shared.storesLeft == 0) {
                bus.send(message.createErrorReply(kFailed, QStringLiteral("The item was refused")));
                return true;
            }
            if (m_shared.storesLeft > 0) {
                --m_shared.storesLeft;
            }
            // With replace, an item whose attributes are exactly equal keeps its path and takes
            // the new label and secret. Otherwise, or when no item matches, a new path such as
            // .../collection/login/i3 is made.
            if (replace) {
                for (auto it = m_shared.items.cbegin(); it != m_shared.items.cend(); ++it) {
                    if (it->attributes == stored.attributes) {
                        itemPath = it.key();
                        break;
                    }
                }
            }
            if (itemPath.isEmpty()) {
                itemPath = kCollectionPath + QStringLiteral("/i") + QString::number(m_shared.nextItem++);
            }
            m_shared.items.insert(itemPath, stored);
        }
        bus.send(message.createReply({QVariant::fromValue(QDBusObjectPath(itemPath)),
                                      QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))}));
        return true;
    }

    bool answerItem(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString path = message.path();
        // The whole call runs under the lock; an unknown item is reported before a locked
        // collection.
        Lock lock(m_shared.lock);
        if (!m_shared.items.contains(path)) {
            bus.send(message.createErrorReply(kNoSuchObject, QStringLiteral("No such item")));
            return true;
        }
        if (m_shared.collectionLocked) {
            bus.send(message.createErrorReply(kIsLocked, QStringLiteral("The item is locked")));
            return true;
        }
        if (message.member() == QLatin1String("Delete")) {
            m_shared.items.remove(path);
            // Deletion is done at once; the "/" prompt path says that no prompt follows.
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))));
            return true;
        }
        if (message.member() == QLatin1String("GetSecret")) {
            if (unreadable(path)) {
                bus.send(message.createErrorReply(kFailed, QStringLiteral("The secret could not be read")));
                return true;
            }
            bus.send(message.createReply(QVariant::fromValue(transferOf(m_shared.items.value(path)))));
            return true;
        }
        bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        return true;
    }

    bool answerPrompt(const QDBusMessage &message, QDBusConnection &bus)
    {
        using Answer = SecretServiceMock::PromptAnswer;
        // Reads and clears the pending prompt under the lock, then replies outside it. Only a call
        // to Prompt is counted and applies the configured answer. Any other member on a known
        // prompt still removes it, gets a plain reply and is followed by a dismissed Completed.
        const QString path = message.path();
        auto answer = Answer::Dismiss;
        bool known = false;
        auto kind = Shared::PromptKind::CreateCollection;
        {
            Lock lock(m_shared.lock);
            known = m_shared.pendingPrompts.contains(path);
            // value() falls back to CreateCollection for an unknown path; the call then ends in
            // NoSuchObject anyway.
            kind = m_shared.pendingPrompts.value(path, kind);
            if (known && message.member() == QLatin1String("Prompt")) {
                ++m_shared.prompts;
                answer = m_shared.answer;
                // Complete on a create prompt makes the collection and arms refuseNextItem;
                // Complete on an unlock prompt unlocks it. Every other answer leaves both flags
                // alone.
                if (answer == Answer::Complete && kind == Shared::PromptKind::CreateCollection) {
                    m_shared.collectionExists = true;
                    m_shared.refuseNextItem = m_shared.refuseFirstItemAfterCreation;
                } else if (answer == Answer::Complete) {
                    m_shared.collectionLocked = false;
                }
            }
            // The prompt is removed whether or not it was known and whatever the member, so a
            // second Prompt call on it gets NoSuchObject.
            m_shared.pendingPrompts.remove(path);
        }
        if (!known) {
            bus.send(message.createErrorReply(kNoSuchObject, QStringLiteral("No such prompt")));
            return true;
        }
        if (answer == Answer::Fail) {
            bus.send(message.createErrorReply(kFailed, QString::fromLatin1(SecretServiceMock::kPromptFailure)));
            return true;
        }
        // The reply still goes out below, and the filter closes the caller's connection as that
        // reply arrives; when another connection made the call, the prompt fails instead.
        if (answer == Answer::CloseClientBus && !closeCallerAfterAnswer(message, bus)) {
            bus.send(message.createErrorReply(kFailed, QStringLiteral("The caller is not this process's session bus "
                                                                      "connection")));
            return true;
        }
        bus.send(message.createReply());
        if (answer == Answer::LeaveBus) {
            // The prompt stays shown. Back after a while to complete it, should anyone still wait on it.
            bus.unregisterService(m_shared.busName);
            // The timer belongs to this object's thread. Completed comes back dismissed, with
            // nothing created or unlocked, and only when the name could be taken again.
            QTimer::singleShot(std::chrono::seconds(10), this, [this, bus, path, kind]() mutable {
                if (bus.registerService(m_shared.busName)) {
                    {
                        Lock lock(m_shared.lock);
                        m_shared.cameBack = true;
                    }
                    sendCompleted(bus, path, kind, true);
                }
            });
            return true;
        }
        // Sent after the reply, and dismissed unless the answer was Complete; for example, Dismiss
        // on a create prompt gives (true, "/").
        sendCompleted(bus, path, kind, answer != Answer::Complete);
        return true;
    }

    // Closes the process's shared session bus connection, when it made `call`, as soon as the answer to the call
    // (the next answer this service sends it) has reached it; false when another connection made the call.
    static bool closeCallerAfterAnswer(const QDBusMessage &call, const QDBusConnection &bus)
    {
        // A new reference to the process's shared GLib session connection, dropped at the end; it
        // is the caller only when its unique name equals the call's sender.
        GDBusConnection *client = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!client) {
            return false;
        }
        const bool caller = QString::fromUtf8(g_dbus_connection_get_unique_name(client)) == call.service();
        if (caller) {
            // Run by the connection's worker for each message, before the message is handed on; the close it asks
            // for comes after.
            const GDBusMessageFilterFunction closeOnAnswer = [](GDBusConnection *connection, GDBusMessage *message,
                                                                gboolean incoming, gpointer service) -> GDBusMessage * {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                    *static_cast<QByteArray *>(service) == g_dbus_message_get_sender(message)) {
                    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
                }
                return message;
            };
            // The closed connection is never finalised (the secret service's client keeps it), and so neither is
            // its filter: the service's name lives as long as the process, not on the heap.
            static QByteArray service;
            // Each call overwrites it, so every filter added so far compares against the newest
            // service name.
            service = bus.baseService().toUtf8();
            g_dbus_connection_add_filter(client, closeOnAnswer, &service, nullptr);
        }
        g_object_unref(client);
        return caller;
    }

    static void sendCompleted(QDBusConnection &bus, const QString &path, Shared::PromptKind kind, bool dismissed)
    {
        // The signal goes out from the prompt's own path; for example, a completed unlock sends
        // (false, [collection/login]).
        QDBusMessage completed = QDBusMessage::createSignal(path, kPromptInterface, QStringLiteral("Completed"));
        // As the desktop's daemon answers: the new collection's path, or "/" when none was created; the objects
        // unlocked, none when the unlock was refused.
        QVariant result;
        if (kind == Shared::PromptKind::CreateCollection) {
            result = QVariant::fromValue(
                QDBusVariant(QVariant::fromValue(QDBusObjectPath(dismissed ? QStringLiteral("/") : kCollectionPath))));
        } else {
            result = QVariant::fromValue(QDBusVariant(
                QVariant::fromValue(objectPaths(dismissed ? QStringList{} : QStringList{kCollectionPath}))));
        }
        completed.setArguments({dismissed, result});
        bus.send(completed);
    }

    bool answerProperties(const QDBusMessage &message, QDBusConnection &bus)
    {
        // For both Get and GetAll, args[0] is the interface; for Get, args[1] names the property.
        // GetAll on an unknown path or interface answers an empty map rather than an error, and
        // Set always ends in InvalidArgs.
        const QList<QVariant> args = message.arguments();
        const QVariantMap all = propertiesOf(message.path(), args.value(0).toString());
        if (message.member() == QLatin1String("GetAll")) {
            bus.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (message.member() == QLatin1String("Get") && all.contains(args.value(1).toString())) {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(args.value(1).toString())))));
            return true;
        }
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                          QStringLiteral("no such property")));
        return true;
    }

    QVariantMap propertiesOf(const QString &path, const QString &interface) const
    {
        Lock lock(m_shared.lock);
        if (path == kRoot && interface == kServiceInterface) {
            return {{QStringLiteral("Collections"),
                     QVariant::fromValue(
                         objectPaths(m_shared.collectionExists ? QStringList{kCollectionPath} : QStringList{}))}};
        }
        // The alias path shows the same properties as the collection, and only once it exists.
        // Created and Modified are always 0.
        if ((path == kCollectionPath || path == kAliasPath) && interface == kCollectionInterface &&
            m_shared.collectionExists) {
            return {{QStringLiteral("Items"), QVariant::fromValue(objectPaths(m_shared.items.keys()))},
                    {QStringLiteral("Label"), QStringLiteral("Login")},
                    {QStringLiteral("Locked"), m_shared.collectionLocked},
                    {QStringLiteral("Created"), QVariant::fromValue(qulonglong(0))},
                    {QStringLiteral("Modified"), QVariant::fromValue(qulonglong(0))}};
        }
        if (interface == kItemInterface && m_shared.items.contains(path)) {
            // contains() was checked just above, so operator[] inserts nothing; an item's Locked
            // follows the collection's flag.
            const auto &item = m_shared.items[path];
            return {{QStringLiteral("Attributes"), QVariant::fromValue(item.attributes)},
                    {QStringLiteral("Label"), item.label},
                    {QStringLiteral("Locked"), m_shared.collectionLocked},
                    {QStringLiteral("Created"), QVariant::fromValue(qulonglong(0))},
                    {QStringLiteral("Modified"), QVariant::fromValue(qulonglong(0))}};
        }
        return {};
    }

    // A new prompt's path; with the lock held.
    QString newPrompt(Shared::PromptKind kind)
    {
        // For example, the third prompt made gets /org/freedesktop/secrets/prompt/p3.
        const QString prompt = kRoot + QStringLiteral("/prompt/p") + QString::number(m_shared.nextPrompt++);
        m_shared.pendingPrompts.insert(prompt, kind);
        return prompt;
    }

    // Whether the item at `path` is one whose secret cannot be read; with the lock held.
    bool unreadable(const QString &path) const
    {
        return !m_shared.unreadableSuffix.isEmpty() && m_shared.items.contains(path) &&
               m_shared.items.value(path)
                   .attributes.value(QStringLiteral("service"))
                   .endsWith(m_shared.unreadableSuffix);
    }

    static bool matches(const MockAttributes &attributes, const MockAttributes &wanted)
    {
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            // A wanted key must be present: value() gives an empty string for an absent key, which
            // would otherwise match a wanted empty value. An empty wanted map matches every item.
            if (attributes.value(it.key()) != it.value() || !attributes.contains(it.key())) {
                return false;
            }
        }
        return true;
    }

    static MockSecretTransfer transferOf(const SecretServiceMock::Shared::StoredItem &item)
    {
        return {QDBusObjectPath(kSessionPath), QByteArray(), item.secret, item.contentType};
    }

    SecretServiceMock::Shared &m_shared;
};

} // namespace secretmock

SecretServiceMock::SecretServiceMock() : m_shared(std::make_shared<Shared>())
{
    // Registered before the service thread can marshal anything.
    qDBusRegisterMetaType<secretmock::MockSecretTransfer>();
    qDBusRegisterMetaType<secretmock::MockAttributes>();
    qDBusRegisterMetaType<secretmock::MockSecretsByPath>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();

    // The pid and the address of Shared keep the names apart between processes and between mocks
    // in one process.
    const QString id = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
                       QString::number(reinterpret_cast<quintptr>(m_shared.get()), 16);
    m_shared->busName = QStringLiteral("org.vigilex.test.Secrets.p") + id;
    m_shared->connectionName = QStringLiteral("secret-service-mock-") + id;
    // A separate named connection, so registering and unregistering here leave the process's
    // default session connection alone.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_shared->connectionName);
    if (!bus.isConnected()) {
        return;
    }
    m_shared->thread.start();
    auto *object = new secretmock::SecretServiceMockObject(*m_shared);
    object->moveToThread(&m_shared->thread);
    QObject::connect(&m_shared->thread, &QThread::finished, object, &QObject::deleteLater);
    bool registered = false;
    // Blocking: registration runs on the service thread, which must already be running, and the
    // constructor waits for it, so the references captured by the lambda outlive the call.
    QMetaObject::invokeMethod(
        object,
        [&] {
            registered = bus.registerVirtualObject(secretmock::kRoot, object, QDBusConnection::SubPath) &&
                         bus.registerService(m_shared->busName);
        },
        Qt::BlockingQueuedConnection);
    // On failure, running stays false and the environment is left untouched; the thread keeps
    // running until the destructor stops it.
    if (!registered) {
        return;
    }
    m_shared->running = true;
    // An unset variable and an empty one are both saved as empty, and the destructor then unsets
    // it.
    m_shared->previousBusName = qgetenv("SECRET_SERVICE_BUS_NAME");
    qputenv("SECRET_SERVICE_BUS_NAME", m_shared->busName.toUtf8());
    platform::resetSecretServiceConnection();
}

SecretServiceMock::~SecretServiceMock()
{
    if (m_shared->running) {
        // The environment and the platform connection are restored first; the objects, the name,
        // the connection and the thread follow.
        if (m_shared->previousBusName.isEmpty()) {
            qunsetenv("SECRET_SERVICE_BUS_NAME");
        } else {
            qputenv("SECRET_SERVICE_BUS_NAME", m_shared->previousBusName);
        }
        platform::resetSecretServiceConnection();
    }
    {
        // A handle by name to the mock's own connection; unregistering also runs when setup
        // stopped part way.
        QDBusConnection bus(m_shared->connectionName);
        bus.unregisterObject(secretmock::kRoot, QDBusConnection::UnregisterTree);
        bus.unregisterService(m_shared->busName);
    }
    QDBusConnection::disconnectFromBus(m_shared->connectionName);
    // After quit and wait, no handler runs against Shared any more, and a pending LeaveBus timer
    // never fires.
    m_shared->thread.quit();
    m_shared->thread.wait();
}

bool SecretServiceMock::isRunning() const
{
    return m_shared->running;
}

void SecretServiceMock::setPromptAnswer(PromptAnswer answer)
{
    // Takes effect on the next Prompt call; prompts already answered keep what they got.
    std::lock_guard lock(m_shared->lock);
    m_shared->answer = answer;
}

int SecretServiceMock::promptCount() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->prompts;
}

bool SecretServiceMock::cameBackForAPrompt() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->cameBack;
}

bool SecretServiceMock::hasDefaultCollection() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->collectionExists;
}

void SecretServiceMock::createDefaultCollection()
{
    // Only sets the flag: no prompt, no Completed signal, and refuseNextItem stays as it was.
    std::lock_guard lock(m_shared->lock);
    m_shared->collectionExists = true;
}

void SecretServiceMock::lockDefaultCollection()
{
    std::lock_guard lock(m_shared->lock);
    m_shared->collectionLocked = true;
}

bool SecretServiceMock::isDefaultCollectionLocked() const
{
    std::lock_guard lock(m_shared->lock);
    // A locked collection that does not exist reads as unlocked here, while SearchItems and
    // GetSecrets still treat its items as locked.
    return m_shared->collectionExists && m_shared->collectionLocked;
}

void SecretServiceMock::setRefuseFirstItemAfterCreation(bool refuse)
{
    std::lock_guard lock(m_shared->lock);
    m_shared->refuseFirstItemAfterCreation = refuse;
}

void SecretServiceMock::setRefuseItemsEndingWith(const QString &suffix)
{
    std::lock_guard lock(m_shared->lock);
    m_shared->refusedSuffix = suffix;
}

void SecretServiceMock::setStoresLeft(int count)
{
    std::lock_guard lock(m_shared->lock);
    m_shared->storesLeft = count;
}

void SecretServiceMock::setUnreadableItemsEndingWith(const QString &suffix)
{
    std::lock_guard lock(m_shared->lock);
    m_shared->unreadableSuffix = suffix;
}

QMap<QString, QByteArray> SecretServiceMock::secretsByService() const
{
    std::lock_guard lock(m_shared->lock);
    QMap<QString, QByteArray> result;
    // Keyed by the "service" attribute. Items sharing a service keep only the secret of the last
    // one in path order, which is string order (i10 comes before i2).
    for (const auto &item : m_shared->items) {
        result.insert(item.attributes.value(QStringLiteral("service")), item.secret);
    }
    return result;
}

} // namespace vigilex::test
