#pragma once

#include "console/base/RequestGeneration.h"
#include "console/machine/NetworkEvents.h"
#include "console/machine/TrendSeries.h"
#include "fleet/FleetRecords.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vigilex {

class MachineDetailModel;

// A telemetry history ready to be put in place: the samples as the server sent them and the network events
// derived from them once, and the trend charts' lines. Made on a worker (prepareHistory), applied on the main
// thread.
struct PreparedHistory
{
    std::vector<DeviceTelemetrySnapshot> samples;
    std::vector<NetworkEvent> events;
    trends::TrendSeries trends;
};

// The machine's telemetry history over the chosen range, over the page model: what the trend charts and the
// network log show. The page model's first pass loads it and every fourth pass after; a new range loads it at
// once. A stopped page drops the replies still on their way (dropStaleReplies).
class MachineHistoryModel : public QObject
{
    Q_OBJECT
public:
    explicit MachineHistoryModel(MachineDetailModel &page);

    const std::vector<DeviceTelemetrySnapshot> &telemetryHistory() const { return m_history; }
    // deriveNetworkEvents over telemetryHistory, worked out once per arrival.
    const std::vector<NetworkEvent> &networkEvents() const { return m_events; }
    // The trend charts' lines of telemetryHistory, built once per arrival.
    const trends::TrendSeries &trendSeries() const { return m_trends; }
    // Counts the histories put in place, so that views redraw only for a new one.
    quint64 historyVersion() const { return m_historyVersion; }
    // Whether a history load has ended (with a history, an empty one or a failure).
    bool hasLoadedHistory() const { return m_historyLoaded; }
    int chartHours() const { return m_chartHours; }
    // Sets the chart range and reloads the history; a history that arrives afterwards is put in place only
    // when it was asked for this range.
    void setChartHours(int hours);

    // Never throws; applies only the newest reply, and only for the range shown.
    QCoro::Task<> loadTelemetryHistory();
    // The worker half of a load: reads a "device_telemetry" body, derives its network events and builds the
    // trend lines.
    static PreparedHistory prepareHistory(const QByteArray &body);
    // The main-thread half: puts a prepared history in place (the benchmark measures this).
    void applyHistory(PreparedHistory history);

    // Replies still on their way are not applied.
    void dropStaleReplies() { m_requests.invalidate(); }

Q_SIGNALS:
    void changed();

private:
    MachineDetailModel &m_page;
    std::vector<DeviceTelemetrySnapshot> m_history;
    std::vector<NetworkEvent> m_events;
    trends::TrendSeries m_trends;
    quint64 m_historyVersion = 0;
    bool m_historyLoaded = false;
    int m_chartHours = 24;
    view::RequestGeneration m_requests;
};

} // namespace vigilex
