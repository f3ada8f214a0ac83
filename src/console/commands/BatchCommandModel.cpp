/*
 * Holds the batch command sheet's state and sends its batches. The setters record the chosen
 * serials, command and bundle identifier, and they emit changed() only when a value really
 * differs. request() turns that state into a fixed BatchRequest, and send() hands it to the static
 * coroutine sendBatch, which awaits one fleet request per target in turn. Result lines reach the
 * result list model as the replies arrive, and the sending flag blocks a second batch until the
 * coroutine ends.
 */
#include "console/commands/BatchCommandModel.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <algorithm>
#include <exception>

namespace vigilex {

// Built once on the first call and kept for the life of the program; the sheet creates its command
// rows from it in this order.
const std::vector<BatchCommand> &batchCommands()
{
    static const std::vector<BatchCommand> commands{
        {QStringLiteral("restart"), QStringLiteral("Restart Computer"), QStringLiteral("restart.circle")},
        {QStringLiteral("restart_app"), QStringLiteral("Restart App"), QStringLiteral("arrow.clockwise")},
        {QStringLiteral("quit_app"), QStringLiteral("Quit App"), QStringLiteral("xmark.circle")},
        {QStringLiteral("launch_app"), QStringLiteral("Launch App"), QStringLiteral("play.circle")},
        {QStringLiteral("collect_logs"), QStringLiteral("Collect Logs"), QStringLiteral("doc.text.magnifyingglass")},
    };
    return commands;
}

// A plain substring test on the key: restart_app, quit_app and launch_app match, while restart and
// collect_logs do not.
bool bundleIdRequired(const QString &command)
{
    return command.contains(QLatin1String("app"), Qt::CaseSensitive);
}

bool bundleIdApplies(const QString &command)
{
    // collect_logs takes a bundle identifier when one is given but can go without one.
    return bundleIdRequired(command) || command == QLatin1String("collect_logs");
}

QString sendButtonText(qsizetype count)
{
    // One machine reads "Send to 1 machine"; any other count, zero included, takes the plural, so
    // 3 gives "Send to 3 machines".
    return QStringLiteral("Send to %1 machine%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString restartQuestion(qsizetype count)
{
    return QStringLiteral("Restart %1 machine%2?").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

BatchCommandModel::BatchCommandModel(std::vector<RosterMachine> machines, FleetAPIClient &fleet, QObject *parent)
    : QObject(parent), m_fleet(fleet), m_machines(new BatchMachineListModel(std::move(machines), this)),
      m_results(new BatchResultListModel(this))
{
    // Maps each serial to its row once, so machineName() never scans the list.
    const std::vector<RosterMachine> &list = m_machines->machines();
    m_rowBySerial.reserve(qsizetype(list.size()));
    for (qsizetype row = 0; row < qsizetype(list.size()); ++row) {
        // When serials repeat, the first row keeps the entry: rows A, B, A map A to 0 and B to 1.
        if (!m_rowBySerial.contains(list[size_t(row)].serialNumber)) {
            m_rowBySerial.insert(list[size_t(row)].serialNumber, row);
        }
    }
}

BatchCommandModel::~BatchCommandModel() = default;

void BatchCommandModel::setSelectedSerials(QSet<QString> serials)
{
    // Equal sets return early, so a selection echoed back from the list view does not emit
    // changed() again.
    if (serials == m_selected) {
        return;
    }
    m_selected = std::move(serials);
    Q_EMIT changed();
}

void BatchCommandModel::selectAll()
{
    QSet<QString> all;
    all.reserve(qsizetype(m_machines->machines().size()));
    for (const RosterMachine &machine : m_machines->machines()) {
        all.insert(machine.serialNumber);
    }
    setSelectedSerials(std::move(all));
}

void BatchCommandModel::selectNone()
{
    setSelectedSerials({});
}

void BatchCommandModel::setCommand(const QString &key)
{
    if (key == m_command) {
        return;
    }
    m_command = key;
    Q_EMIT changed();
}

void BatchCommandModel::setBundleId(const QString &bundleId)
{
    if (bundleId == m_bundleId) {
        return;
    }
    m_bundleId = bundleId;
    Q_EMIT changed();
}

bool BatchCommandModel::canSend() const
{
    // The sending flag blocks a second batch until sendBatch clears it.
    if (m_selected.isEmpty() || m_sending) {
        return false;
    }
    // Only keys containing "app" need a bundle identifier, and one made only of spaces counts as
    // empty.
    return !bundleIdRequired(m_command) || !m_bundleId.trimmed().isEmpty();
}

QString BatchCommandModel::machineName(const QString &serial) const
{
    const auto it = m_rowBySerial.constFind(serial);
    // A serial that is not in the list is its own name.
    return it == m_rowBySerial.cend() ? serial : m_machines->machines()[size_t(*it)].shownName();
}

BatchRequest BatchCommandModel::request() const
{
    BatchRequest request;
    request.command = m_command;
    const QString bundleId = m_bundleId.trimmed();
    // An empty bundle identifier is never sent: the agent would refuse it while the sheet read "Queued".
    if (bundleIdApplies(m_command) && !bundleId.isEmpty()) {
        request.params = QMap<QString, QString>{{QStringLiteral("bundle_id"), bundleId}};
    }
    request.targets.reserve(size_t(m_selected.size()));
    QSet<QString> listed;
    // Targets follow the list's order, not the set's, and each serial goes out once even if the
    // list holds it twice.
    for (const RosterMachine &machine : m_machines->machines()) {
        if (m_selected.contains(machine.serialNumber) && !listed.contains(machine.serialNumber)) {
            listed.insert(machine.serialNumber);
            request.targets.emplace_back(machine.serialNumber, machineName(machine.serialNumber));
        }
    }
    // Selected serials with no machine in the list still go out after the listed ones, sorted and
    // named by their serial: a list B, A with the selection A, B, Z gives B, A, Z.
    QStringList unknown;
    for (const QString &serial : m_selected) {
        if (!listed.contains(serial)) {
            unknown << serial;
        }
    }
    unknown.sort();
    for (const QString &serial : std::as_const(unknown)) {
        request.targets.emplace_back(serial, serial);
    }
    return request;
}

void BatchCommandModel::send(BatchRequest request)
{
    // An empty target list, or a batch already under way, leaves everything as it is, results
    // included.
    if (m_sending || request.targets.empty()) {
        return;
    }
    // Clearing before the flag goes up lets the sheet hide the old results as soon as the new
    // batch starts.
    m_results->clear();
    setSending(true);
    // The returned task is not awaited, so send() does not wait for the replies; the coroutine
    // goes on by itself.
    sendBatch(&m_fleet, std::move(request), QPointer<BatchCommandModel>(this));
}

void BatchCommandModel::setSending(bool sending)
{
    if (sending == m_sending) {
        return;
    }
    m_sending = sending;
    Q_EMIT changed();
}

QCoro::Task<> BatchCommandModel::sendBatch(FleetAPIClient *fleet, BatchRequest request,
                                           QPointer<BatchCommandModel> self)
{
    // Everything this task needs is its own: the sheet and this model may close while it runs, and the
    // remaining requests still go out.
    for (const auto &[serial, name] : request.targets) {
        // Each result starts as a failure with no message, so a request that throws keeps success
        // false.
        BatchResult result{name, false, {}};
        try {
            // Requests go out strictly one after another: the next target waits for this reply or
            // failure. The fleet client is used through a raw pointer, so it has to stay alive
            // until the last request.
            const FleetCommandResponse reply = co_await fleet->sendCommand(serial, request.command, request.params);
            result.success = reply.queued;
            result.message = reply.queued ? QStringLiteral("Queued") : QStringLiteral("Not queued");
        } catch (const std::exception &error) {
            // Any std::exception becomes a failed result line carrying the error's text, and the
            // loop goes on with the next machine.
            result.message = errorText(error);
        }
        // The QPointer turns null once the model is destroyed, for example together with its
        // sheet. The request has still been made; only its result line is dropped.
        if (self) {
            self->m_results->append(std::move(result));
        }
    }
    // Clearing the flag emits changed(), so the sheet enables Send again, and then the end of the
    // batch is reported. Neither happens for a destroyed model.
    if (self) {
        self->setSending(false);
        Q_EMIT self->batchFinished();
    }
}

} // namespace vigilex
