/*
 * Runs the Fleet Pairing actions against the context's secret manager and keeps the state the
 * pairing section draws. Each action reads the account fresh from the user defaults and marks the
 * model busy while a manager call is awaited. It then ends in refreshPairingStatus, whose
 * changed() signal makes the view redraw.
 */
#include "console/settings/FleetPairingModel.h"

#include "agent/AgentContext.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"

#include <QPointer>

namespace vigilex {
namespace {

// Empty context values fall back to fixed text, so the pair and re-check calls never pass an empty
// identifier or version.
QString bundleIdOf(const AgentContext &context)
{
    return context.bundleId.isEmpty() ? QStringLiteral("com.morvane.QuavVigilex") : context.bundleId;
}

QString versionOf(const AgentContext &context)
{
    return context.appVersion.isEmpty() ? QStringLiteral("1.0") : context.appVersion;
}

} // namespace

FleetPairingModel::FleetPairingModel(const AgentContext &context, QObject *parent) : QObject(parent), m_context(context)
{
}

std::optional<QString> FleetPairingModel::account() const
{
    std::optional<QString> stored = m_context.defaults().stringValue(FleetSettingsStore::photographerKey);
    // An empty stored string counts as no account, so every action treats it like an absent key.
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    return stored;
}

void FleetPairingModel::setSecretField(const QString &text)
{
    // Emitting only on a real change stops the view's own text updates from echoing back as
    // another changed().
    if (text != m_secretField) {
        m_secretField = text;
        Q_EMIT changed();
    }
}

void FleetPairingModel::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

void FleetPairingModel::refreshPairingStatus()
{
    const std::optional<QString> current = account();
    const FleetSecretManager::PairingStatus status =
        current ? m_context.secrets->status(*current)
                : FleetSecretManager::PairingStatus::of(FleetSecretManager::PairingStatus::Kind::NotPaired);
    if (!(status == m_status)) {
        m_status = status;
    }
    // changed() is emitted even when the status is unchanged, so busy and outcome updates made
    // just before still reach the view.
    Q_EMIT changed();
}

QCoro::Task<> FleetPairingModel::pair()
{
    const std::optional<QString> current = account();
    if (!current || m_busy) {
        co_return;
    }
    m_outcome.reset();
    setBusy(true);
    QPointer self(this);
    FleetSecretManager *secrets = m_context.secrets;
    // The manager pointer is taken before the await, and the secret is passed as typed, without
    // trimming.
    const FleetSecretManager::PairResult result =
        co_await secrets->pair(m_secretField, *current, bundleIdOf(m_context), versionOf(m_context));
    if (!self) {
        co_return;
    }
    // Busy is cleared directly rather than through setBusy, because refreshPairingStatus below
    // emits one changed() for all of it.
    m_busy = false;
    m_outcome = result.message;
    m_outcomeIsError = !result.success;
    if (result.success) {
        // The field is cleared only on success, so a rejected secret stays in place for editing.
        m_secretField.clear();
    }
    refreshPairingStatus();
}

QCoro::Task<> FleetPairingModel::checkAgain()
{
    const std::optional<QString> current = account();
    if (!current || m_busy) {
        co_return;
    }
    setBusy(true);
    QPointer self(this);
    co_await m_context.secrets->refreshStatus(*current, bundleIdOf(m_context), versionOf(m_context));
    if (!self) {
        co_return;
    }
    m_busy = false;
    refreshPairingStatus();
}

void FleetPairingModel::unpair()
{
    if (const std::optional<QString> current = account()) {
        m_context.secrets->deleteSecret(*current);
        m_context.secrets->clearFlags();
    }
    m_outcome.reset();
    refreshPairingStatus();
}

} // namespace vigilex
