#pragma once

#include "console/base/PageModel.h"
#include "console/base/TransientText.h"
#include "records/AlertReport.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vigilex {

class Clock;
class FleetAPIClient;
class MachineRosterProvider;

namespace alerts {

// The fleet's alerts as the alerts page shows them, and the page's actions on them.
//
// While the page is on screen (start() .. stop()) it loads the latest 50 fleet alerts at once and then every
// 15 seconds, keeping the alerts of machines in the roster, in the server's order. Loads are numbered: only
// the newest load started applies its reply, so a slow reply never brings back an alert that a later load
// (after an acknowledgement) no longer lists. A failed load keeps the last list and sets lastError().
// changed() says that the list, the loading state, the error or a busy action changed. Actions report
// through the feedback banner (feedback(), cleared four seconds later unless replaced); an action's button
// is busy while it runs (isBusy()). An action runs to its end even when the page goes away meanwhile: its
// failure is logged all the same. Main thread only; every wait is guarded.
class FleetAlertsModel : public view::PageModel
{
    Q_OBJECT
public:
    static constexpr int fetchLimit = 50;
    static constexpr int periodSeconds = 15;
    static constexpr int feedbackSeconds = 4;

    FleetAlertsModel(FleetAPIClient &fleet, Clock &clock, MachineRosterProvider &roster, QString thisSerial,
                     QObject *parent = nullptr);
    ~FleetAlertsModel() override;

    // One load (the refresh button, and after an acknowledgement). Never fails.
    QCoro::Task<> load();
    // Starts load() without waiting.
    void refresh();

    // The alerts last loaded, roster machines only, in the server's order.
    const std::vector<FleetAlert> &alerts() const { return m_alerts; }
    // Those still needing attention on another machine (the Active tab).
    std::vector<FleetAlert> activeAlerts() const;
    // A load is under way.
    bool isLoading() const { return m_loading; }
    // A load has ended with a list at least once.
    bool hasLoaded() const { return m_hasLoaded; }
    // The failure of the newest load, empty after a success.
    const QString &lastError() const { return m_lastError; }
    // Whether the newest load failed because this computer is not paired with the fleet server.
    bool lastErrorIsNotPaired() const { return m_lastErrorNotPaired; }

    // Acknowledges an alert on the server and reloads; an id of 0 or less sends nothing.
    QCoro::Task<> acknowledge(qint64 id);
    // Queues "restart_app" for the bundle identifier on the machine.
    QCoro::Task<> restartApp(QString serial, QString bundleId, QString appName);

    static QString acknowledgeKey(qint64 id);
    static QString restartKey(const QString &serial, const QString &bundleId);
    bool isBusy(const QString &key) const { return m_busy.contains(key); }

    // The banner: the outcome of the last action, cleared four seconds later unless replaced.
    view::TransientText &feedback() { return m_feedback; }
    const view::TransientText &feedback() const { return m_feedback; }

Q_SIGNALS:
    // A load begins (the page reads its muted locations again).
    void loadStarted();

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;
    void stopped() override;

private:
    void setLoading(bool loading);
    void setBusy(const QString &key, bool busy);

    FleetAPIClient &m_fleet;
    MachineRosterProvider &m_roster;
    QString m_thisSerial;
    std::vector<FleetAlert> m_alerts;
    bool m_loading = false;
    bool m_hasLoaded = false;
    QString m_lastError;
    bool m_lastErrorNotPaired = false;
    QSet<QString> m_busy;
    view::TransientText m_feedback;
};

} // namespace alerts
} // namespace vigilex
