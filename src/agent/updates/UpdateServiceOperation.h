#pragma once

// What the update service's source files share about one running operation.

#include "agent/updates/UpdateService.h"

#include <QPointer>
#include <QString>

namespace vigilex {

// Marks one bundle identifier busy for as long as it lives.
class UpdateService::OperationGuard
{
public:
    OperationGuard(UpdateService *service, QString bundleId) : m_service(service), m_bundleId(std::move(bundleId))
    {
        m_service->m_operations.insert(m_bundleId);
    }
    ~OperationGuard()
    {
        if (m_service) {
            m_service->m_operations.remove(m_bundleId);
            // An install or revert may have added or used a backup.
            m_service->refreshBackupCount();
        }
    }
    OperationGuard(const OperationGuard &) = delete;
    OperationGuard &operator=(const OperationGuard &) = delete;

private:
    QPointer<UpdateService> m_service;
    QString m_bundleId;
};

} // namespace vigilex
