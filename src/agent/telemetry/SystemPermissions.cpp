/*
 * Keeps the status of the two access grants, their detail texts and the signature problem, and
 * signals changed only when a stored value really differs. apply is the one path that writes this
 * state. check feeds it the values already stored and then logs a summary.
 */
#include "agent/telemetry/SystemPermissions.h"

#include "core/AppLog.h"

namespace vigilex {

SystemPermissions::SystemPermissions(const AgentContext &context, QObject *parent) : QObject(parent), m_context(context) {}

QString SystemPermissions::statusText(Status status)
{
    switch (status) {
    case Status::granted:
        return QStringLiteral("granted");
    case Status::denied:
        return QStringLiteral("denied");
    case Status::unknown:
        break;
    }
    // Status::unknown, and any value cast from outside the three enumerators, falls through to
    // this text.
    return QStringLiteral("unknown");
}

void SystemPermissions::check()
{
    // The access probes come with the permission checks; until then both grants stay as they are.
    apply(m_appManagement, m_fullDiskAccess, m_appManagementDetail, m_fullDiskAccessDetail, m_signatureProblem);
    // apply received the stored values, so it returned without notifying; this log line is still
    // written on every check.
    logInfo(QStringLiteral("Permission check: App Management %1, Full Disk Access %2")
                .arg(statusText(m_appManagement), statusText(m_fullDiskAccess)),
            QStringLiteral("permissions"));
}

void SystemPermissions::apply(Status appManagement, Status fullDiskAccess, std::optional<QString> appManagementDetail,
                              std::optional<QString> fullDiskAccessDetail, std::optional<QString> signatureProblem)
{
    // A duplicate outcome touches nothing and emits nothing, so listeners hear of real differences
    // only. Two absent optionals compare equal here.
    if (appManagement == m_appManagement && fullDiskAccess == m_fullDiskAccess &&
        appManagementDetail == m_appManagementDetail && fullDiskAccessDetail == m_fullDiskAccessDetail &&
        signatureProblem == m_signatureProblem) {
        return;
    }
    m_appManagement = appManagement;
    m_fullDiskAccess = fullDiskAccess;
    m_appManagementDetail = std::move(appManagementDetail);
    m_fullDiskAccessDetail = std::move(fullDiskAccessDetail);
    m_signatureProblem = std::move(signatureProblem);
    // The signal follows all five assignments, so a handler reads a consistent set of values.
    Q_EMIT changed();
}

} // namespace vigilex
