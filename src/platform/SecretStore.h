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
// Stores `data` for `service`, replacing an existing item's secret in place. False (with a description in
// `errorMessage`) when it was not stored; an existing item then keeps its old secret.
bool storeSecret(const QString &service, const QByteArray &data, const QString &label, QString *errorMessage = nullptr);
// Removes every item whose service is exactly `service`. False when the service could not be asked.
bool clearSecret(const QString &service, QString *errorMessage = nullptr);
// How many items (in any collection, locked or not) have exactly this service; -1 when the service could
// not be asked. For checks and tests.
int secretItemCount(const QString &service);

} // namespace vigilex::platform
