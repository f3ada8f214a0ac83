#pragma once

#include "agent/AgentContext.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vigilex {

// The two access grants the agent needs (App Management and Full Disk Access) and their checks.
class SystemPermissions : public QObject
{
    Q_OBJECT
public:
    enum class Status { granted, denied, unknown };
    Q_ENUM(Status)

    // Both statuses unknown, no detail texts, no signature problem, the launch question not yet completed,
    // no grant watch.
    explicit SystemPermissions(const AgentContext &context, QObject *parent = nullptr);

    Status appManagement() const { return m_appManagement; }
    Status fullDiskAccess() const { return m_fullDiskAccess; }
    const std::optional<QString> &appManagementDetail() const { return m_appManagementDetail; }
    const std::optional<QString> &fullDiskAccessDetail() const { return m_fullDiskAccessDetail; }
    const std::optional<QString> &signatureProblem() const { return m_signatureProblem; }
    bool launchQuestionCompleted() const { return m_launchQuestionCompleted; }
    bool isWatchingForGrant() const { return m_watchingForGrant; }

    // Refreshes both statuses, their detail texts and the signature problem, and logs a summary in
    // category "permissions".
    void check();

    static QString statusText(Status status);

Q_SIGNALS:
    // Any status, detail or the signature problem changed.
    void changed();

protected:
    // Stores a check's outcome; notifies only on a real change.
    void apply(Status appManagement, Status fullDiskAccess, std::optional<QString> appManagementDetail,
               std::optional<QString> fullDiskAccessDetail, std::optional<QString> signatureProblem);

private:
    const AgentContext &m_context;
    Status m_appManagement = Status::unknown;
    Status m_fullDiskAccess = Status::unknown;
    std::optional<QString> m_appManagementDetail;
    std::optional<QString> m_fullDiskAccessDetail;
    std::optional<QString> m_signatureProblem;
    bool m_launchQuestionCompleted = false;
    bool m_watchingForGrant = false;
};

} // namespace vigilex
