#pragma once

// A small secret service (org.freedesktop.Secret.*) for tests of the keyring's prompt path, which the real
// daemon cannot show without a desktop: one default collection that may not exist yet (then storing an item
// asks, through a Prompt object, to create it; a locked one answers "is locked" until a prompt unlocks it) and
// items with plain transfer. The test decides how each prompt ends and reads back how many were raised.
//
// It answers on the session bus under a name of its own, in a thread of its own (the keychain's calls block
// the calling thread), and while it exists the process's keychain talks to it instead of the desktop's
// secret service.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace vigilex::test {

class SecretServiceMock
{
public:
    // Complete and Dismiss: the prompt completes, unlocking or creating the collection or not. Fail: the Prompt
    // call itself answers with an error (kPromptFailure). LeaveBus: the prompt stays shown, never completing,
    // and the service leaves the bus, as one that exits or restarts meanwhile. Ten seconds later it comes back
    // to complete that prompt as dismissed (cameBackForAPrompt()), letting go a client that still waits on it.
    // CloseClientBus: the prompt stays shown, never completing, and once the client has the Prompt call's answer
    // its session bus connection (the process's shared one, which its secret service client uses) is closed, as
    // when the session ends.
    enum class PromptAnswer { Complete, Dismiss, Fail, LeaveBus, CloseClientBus };
    static constexpr const char *kPromptFailure = "The prompt could not be shown";

    SecretServiceMock();
    ~SecretServiceMock();
    SecretServiceMock(const SecretServiceMock &) = delete;
    SecretServiceMock &operator=(const SecretServiceMock &) = delete;

    // True once the service has its name on the bus.
    bool isRunning() const;

    // How every following prompt ends (Complete unless told).
    void setPromptAnswer(PromptAnswer answer);
    // Prompts raised (Prompt.Prompt calls) so far.
    int promptCount() const;
    // Whether the service came back to the bus to complete a prompt it had left (PromptAnswer::LeaveBus).
    bool cameBackForAPrompt() const;
    // Whether the default collection exists (it starts missing).
    bool hasDefaultCollection() const;
    void createDefaultCollection();
    // Locks the default collection, as a desktop does when the session is locked: its items are listed as
    // locked and their secrets withheld, storing an item is refused as "is locked", and an Unlock call asks
    // through a prompt (which unlocks it when it completes).
    void lockDefaultCollection();
    bool isDefaultCollectionLocked() const;
    // The first item stored right after a prompt created the collection is refused with "no such object",
    // as a desktop keyring daemon was seen to answer while it still sets the new collection up.
    void setRefuseFirstItemAfterCreation(bool refuse);

    // Storing an item whose "service" attribute ends with `suffix` is refused (an empty suffix refuses none).
    void setRefuseItemsEndingWith(const QString &suffix);
    // Only the next `count` items stored are taken; every one after them is refused (a negative count: no limit,
    // as at the start).
    void setStoresLeft(int count);
    // Reading the secret of an item whose "service" attribute ends with `suffix` fails (an empty suffix: none).
    void setUnreadableItemsEndingWith(const QString &suffix);

    // The secrets stored, by their "service" attribute.
    QMap<QString, QByteArray> secretsByService() const;

    // The service's state, shared with its thread.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace vigilex::test
