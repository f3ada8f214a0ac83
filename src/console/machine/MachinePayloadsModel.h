#pragma once

#include "console/base/RequestGeneration.h"
#include "fleet/FleetRecords.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vigilex {

class MachineDetailModel;

// The payload menu's state over the page model: the fleet's payloads, whether their list could not be
// fetched, and the two payload commands (sent as page commands: their outcome on the page's feedback line).
class MachinePayloadsModel : public QObject
{
    Q_OBJECT
public:
    explicit MachinePayloadsModel(MachineDetailModel &page);

    const std::vector<RemotePayload> &availablePayloads() const { return m_payloads; }
    // The payload list could not be fetched (the menu says so rather than "none").
    bool payloadsUnavailable() const { return m_payloadsUnavailable; }

    // Never throws; applies only the newest reply.
    QCoro::Task<> loadPayloads();
    // Queues "deploy_payload" with the payload's id; the outcome goes to the page feedback.
    QCoro::Task<> queuePayloadDeploy(RemotePayload payload);
    // Queues "restore_payload_backup" for a payload's target folder, the path sent as listed.
    QCoro::Task<> queuePayloadRestore(QString targetPath);

    // Replies still on their way are not applied.
    void dropStaleReplies() { m_requests.invalidate(); }

Q_SIGNALS:
    void changed();

private:
    MachineDetailModel &m_page;
    std::vector<RemotePayload> m_payloads;
    bool m_payloadsUnavailable = false;
    view::RequestGeneration m_requests;
};

} // namespace vigilex
