/*
 * Holds the fleet's payload list and whether it could be fetched, and sends the two payload
 * commands. loadPayloads applies only the reply for the current request token and emits changed()
 * only when the list or the unavailable flag differs. Deploy and restore both go through the
 * page's queuePageCommand, which receives the command name, its parameters and the opening of the
 * feedback text.
 */
#include "console/machine/MachinePayloadsModel.h"

#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineDetailModel.h"
#include "fleet/FleetAPIClient.h"

#include <QPointer>

#include <exception>

namespace vigilex {

MachinePayloadsModel::MachinePayloadsModel(MachineDetailModel &page) : QObject(&page), m_page(page) {}

QCoro::Task<> MachinePayloadsModel::loadPayloads()
{
    QPointer<MachinePayloadsModel> self(this);
    const quint64 mine = m_requests.next();
    std::vector<RemotePayload> payloads;
    bool failed = false;
    try {
        payloads = co_await m_page.fleet().fetchPayloads();
    } catch (const std::exception &) {
        failed = true; // no payloads are offered; the menu says the list is unavailable
    }
    if (!self || !m_requests.isCurrent(mine)) {
        co_return;
    }
    // An unchanged outcome emits nothing; for example, a second failure in a row when the list is
    // already empty and marked unavailable.
    if (m_payloadsUnavailable == failed && m_payloads == payloads) {
        co_return;
    }
    // The flag and the list are always set together, so a failure both empties the list and marks
    // it unavailable.
    m_payloadsUnavailable = failed;
    m_payloads = std::move(payloads);
    Q_EMIT changed();
}

QCoro::Task<> MachinePayloadsModel::queuePayloadDeploy(RemotePayload payload)
{
    // The payload id is sent as a decimal string, and the payload's name is put in double quotes
    // in the text passed as the third argument.
    return m_page.commands().queuePageCommand(
        QStringLiteral("deploy_payload"), {{QStringLiteral("payload_id"), QString::number(payload.id)}},
        QLatin1Char('"') + payload.name + QStringLiteral("\" deploy queued (ID: "));
}

QCoro::Task<> MachinePayloadsModel::queuePayloadRestore(QString targetPath)
{
    // The target path is sent exactly as the payload listed it, with no trimming of slashes.
    return m_page.commands().queuePageCommand(QStringLiteral("restore_payload_backup"),
                                              {{QStringLiteral("target_path"), targetPath}},
                                              QStringLiteral("Restore queued (ID: "));
}

} // namespace vigilex
