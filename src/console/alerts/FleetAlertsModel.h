#pragma once

#include "console/base/ViewRules.h"
#include "platform/CancelToken.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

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
// Actions report through the feedback banner (feedbackText(), cleared four seconds later unless replaced);
// an action's button is busy while it runs (isBusy()). Main thread only; every wait is guarded, so the page
// may go away at any moment.
class FleetAlertsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int fetchLimit = 50;
    static constexpr int periodSeconds = 15;
    static constexpr int feedbackSeconds = 4;

    FleetAlertsModel(FleetAPIClient &fleet, Clock &clock, MachineRosterProvider &roster, QString thisSerial,
                     QObject *parent = nullptr);
    ~FleetAlertsModel() override;

    // Starts the loop unless it runs: a load now, then one 15 s after each pause. stop() ends it and drops
    // the replies of loads still on their way.
    void start();
    void stop();
    bool isRunning() const { return m_loop.has_value(); }

    // One load (the refresh button, and after an acknowledgement). Never fails.
    QCoro::Task<> load();
    // Starts load() without waiting.
    void refresh();

    // The alerts last loaded, roster machines only, in the server's order.
    const QList<QJsonObject> &alerts() const { return m_alerts; }
    // Those still needing attention on another machine (the Active tab).
    QList<QJsonObject> activeAlerts() const;
    // A load is under way.
    bool isLoading() const { return m_loading; }
    // A load has ended with a list at least once.
    bool hasLoaded() const { return m_hasLoaded; }
    // The failure of the newest load, empty after a success.
    const QString &lastError() const { return m_lastError; }

    // Acknowledges an alert on the server and reloads; an id of 0 or less sends nothing.
    QCoro::Task<> acknowledge(qint64 id);
    // Queues "restart_app" for the bundle identifier on the machine.
    QCoro::Task<> restartApp(QString serial, QString bundleId, QString appName);

    static QString acknowledgeKey(qint64 id);
    static QString restartKey(const QString &serial, const QString &bundleId);
    bool isBusy(const QString &key) const { return m_busy.contains(key); }

    const QString &feedbackText() const { return m_feedback; }
    bool feedbackIsError() const { return m_feedbackIsError; }
    // Shows the banner text; four seconds later it is cleared unless another text replaced it.
    void showFeedback(const QString &text, bool isError);

Q_SIGNALS:
    void alertsChanged();
    void loadingChanged();
    void lastErrorChanged();
    void busyChanged();
    void feedbackChanged();
    // A load begins (the page reads its muted locations again).
    void loadStarted();

private:
    static QCoro::Task<> runLoop(QPointer<FleetAlertsModel> self, CancelToken token);
    static QCoro::Task<> clearFeedbackLater(QPointer<FleetAlertsModel> self, QString text);
    void setLoading(bool loading);
    void setBusy(const QString &key, bool busy);

    FleetAPIClient &m_fleet;
    Clock &m_clock;
    MachineRosterProvider &m_roster;
    QString m_thisSerial;
    std::optional<CancelToken> m_loop;
    view::RequestGeneration m_loads;
    QList<QJsonObject> m_alerts;
    bool m_loading = false;
    bool m_hasLoaded = false;
    QString m_lastError;
    QSet<QString> m_busy;
    QString m_feedback;
    bool m_feedbackIsError = false;
};

} // namespace alerts
} // namespace vigilex
