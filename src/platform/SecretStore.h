#pragma once

#include <QByteArray>
#include <QString>

// Generic secret items in the system's secret service, identified by one attribute "service".
// Linux backend: libsecret, synchronous calls (no nested Qt event loop), default collection.
namespace vigilex::platform {

enum class SecretLookupStatus { Found, NotFound, Error };

struct SecretLookup
{
    SecretLookupStatus status = SecretLookupStatus::NotFound;
    QByteArray data;      // the secret when Found
    QString errorMessage; // a description when Error (never holds the secret)
};

// The secret of the item whose service is exactly `service`. Never prompts: a locked item is an Error.
SecretLookup lookupSecret(const QString &service);
enum class SecretStoreStatus {
    Stored,
    // The default keyring does not exist or is locked, and the user did not let it be created or unlocked
    // (the secret service's prompt was cancelled or refused).
    KeyringNotOpened,
    Failed,
};

// Stores `data` for `service`, replacing an existing item's secret in place. A missing or locked default
// keyring makes the secret service ask the user once to create or unlock it; a store refused right after
// the keyring was created or unlocked in that prompt is tried once more. Anything but Stored (with a
// description in `errorMessage`) means it was not stored; an existing item then keeps its old secret.
SecretStoreStatus storeSecret(const QString &service, const QByteArray &data, const QString &label,
                              QString *errorMessage = nullptr);
// When the default keyring exists and is locked, asks the user once (the secret service's prompt) to unlock it.
// False only when it is still locked afterwards: the prompt was cancelled or refused, the service left the bus
// or the bus connection closed while it was shown (both count as cancelled), or it could not be shown
// (`errorMessage` then holds the service's error). True when it is open, when there is none (storing creates it, asking
// then) and when the service could not be asked (storing then fails on its own).
bool unlockDefaultKeyring(QString *errorMessage = nullptr);
// Removes every item whose service is exactly `service`. False when the service could not be asked.
bool clearSecret(const QString &service, QString *errorMessage = nullptr);
// How many items (in any collection, locked or not) have exactly this service; -1 when the service could
// not be asked. For checks and tests.
int secretItemCount(const QString &service);
// Forgets the process's connection to the secret service: the next call connects anew (and so finds the
// service under the name then set in SECRET_SERVICE_BUS_NAME, where tests put a service of their own).
void resetSecretServiceConnection();

} // namespace vigilex::platform
