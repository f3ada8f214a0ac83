#pragma once

#include "console/commands/BatchMachineListModel.h"
#include "console/commands/BatchResultListModel.h"
#include "records/RosterMachine.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace vigilex {

class FleetAPIClient;

// One command the batch sheet offers.
struct BatchCommand
{
    QString key;
    QString label;
    QString symbol;
};

// The commands in the order offered: Restart Computer, Restart App, Quit App, Launch App, Collect Logs.
const std::vector<BatchCommand> &batchCommands();

// Whether the bundle identifier field is shown for `command` (and a bundle id can go with it): a key
// containing "app" or "collect_logs".
bool bundleIdApplies(const QString &command);
// Whether `command` cannot go without a bundle identifier: a key containing "app".
bool bundleIdRequired(const QString &command);

// "Send to <n> machine(s)".
QString sendButtonText(qsizetype count);

// The question asked once before a batch restart of computers: "Restart <n> machine(s)?".
QString restartQuestion(qsizetype count);

// What one press of Send sends, fixed at that moment: the command, its parameters and the machines (serial
// and name) in the order they are sent.
struct BatchRequest
{
    QString command;
    std::optional<QMap<QString, QString>> params;
    std::vector<std::pair<QString, QString>> targets;
};

// The batch command sheet's state: the machines offered, the chosen ones, the command, the bundle
// identifier, whether a batch is being sent, and its results. Each press of Send fixes the batch
// (request()); the batch is sent one machine after the other by a task that outlives the sheet: closing
// the sheet does not stop the requests still to come.
class BatchCommandModel : public QObject
{
    Q_OBJECT
public:
    BatchCommandModel(std::vector<RosterMachine> machines, FleetAPIClient &fleet, QObject *parent = nullptr);
    ~BatchCommandModel() override;

    BatchMachineListModel *machinesModel() const { return m_machines; }
    BatchResultListModel *resultsModel() const { return m_results; }

    const QSet<QString> &selectedSerials() const { return m_selected; }
    void setSelectedSerials(QSet<QString> serials);
    void selectAll();
    void selectNone();

    const QString &command() const { return m_command; }
    void setCommand(const QString &key);
    const QString &bundleId() const { return m_bundleId; }
    void setBundleId(const QString &bundleId);
    bool isSending() const { return m_sending; }

    bool showsBundleIdField() const { return bundleIdApplies(m_command); }
    bool canSend() const;
    QString sendButtonText() const { return vigilex::sendButtonText(m_selected.size()); }

    // The name of a selected serial: the first machine with that serial, else the serial itself.
    QString machineName(const QString &serial) const;

    // The batch as it stands: the command, "bundle_id" (trimmed) only for a command it applies to and
    // only when it is not empty, and the selected machines in the order offered (serials unknown to the
    // list last, sorted).
    BatchRequest request() const;
    // A batch restart of computers is confirmed once before it is sent.
    static bool needsConfirmation(const BatchRequest &request) { return request.command == QLatin1String("restart"); }

    // Sends `request`: empties the results, then one request after the other, a result line for each.
    // Nothing when a batch is already being sent.
    void send(BatchRequest request);

Q_SIGNALS:
    // The selection, the command, the bundle identifier or the sending flag changed.
    void changed();
    // A batch finished (every machine answered or failed).
    void batchFinished();

private:
    static QCoro::Task<> sendBatch(FleetAPIClient *fleet, BatchRequest request, QPointer<BatchCommandModel> self);
    void setSending(bool sending);

    FleetAPIClient &m_fleet;
    BatchMachineListModel *m_machines;
    BatchResultListModel *m_results;
    // The first machine of each serial, for names and order: one lookup per selected machine.
    QHash<QString, qsizetype> m_rowBySerial;
    QSet<QString> m_selected;
    QString m_command = QStringLiteral("restart");
    QString m_bundleId;
    bool m_sending = false;
};

} // namespace vigilex
