#pragma once

#include "fleet/FleetSecretManager.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

struct AgentContext;

// The Fleet Pairing section's state and actions: the status shown, the secret typed, whether a pairing or
// re-check runs, and the last pairing message. The account is read from the user defaults at the moment
// an action needs it; an absent or empty account makes the action do nothing.
class FleetPairingModel : public QObject
{
    Q_OBJECT
public:
    explicit FleetPairingModel(const AgentContext &context, QObject *parent = nullptr);

    const FleetSecretManager::PairingStatus &status() const { return m_status; }
    const QString &secretField() const { return m_secretField; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &outcome() const { return m_outcome; }
    bool outcomeIsError() const { return m_outcomeIsError; }

    // The text typed into the secure field (held here only, passed to the manager unchanged).
    void setSecretField(const QString &text);

    // Reads the status of the stored account from the secret manager (not paired without an account).
    void refreshPairingStatus();
    // Pairs with the typed secret. Ignored while a pairing or re-check runs, so the field's Return key
    // cannot start a second one.
    QCoro::Task<> pair();
    // Re-checks the registration or the stored secret; the outcome line stays as it was.
    QCoro::Task<> checkAgain();
    // Forgets the account's stored secret and the four status flags, clears the outcome line.
    void unpair();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> account() const;
    void setBusy(bool busy);

    const AgentContext &m_context;
    FleetSecretManager::PairingStatus m_status =
        FleetSecretManager::PairingStatus::of(FleetSecretManager::PairingStatus::Kind::NotPaired);
    QString m_secretField;
    bool m_busy = false;
    std::optional<QString> m_outcome;
    bool m_outcomeIsError = false;
};

} // namespace vigilex
