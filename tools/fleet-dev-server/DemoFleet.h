#pragma once

// A simulated fleet for the development server: machines in several locations that check in,
// report telemetry and their apps, and carry out the commands queued for them.
//
// Every figure is worked out from the seed, the machine and the moment alone, so a week of
// telemetry history costs nothing until a client asks for it, and ten thousand machines take a
// few megabytes. What commands change (running apps, restarts, reports sent after a command) is
// kept per machine as a short list of dated changes.
//
// One machine has been silent for hours (it carries out nothing), one changed its Wi-Fi network a
// few hours before the start, one has a nearly full disk; the fleet starts with two alerts.
//
// Not thread-safe: the server calls it under its state's mutex.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <map>
#include <vector>

namespace vigilex::devserver {

struct ServerState;

class DemoFleet
{
public:
    static constexpr qint64 kTelemetryPeriod = 60;         // seconds between two samples of a machine
    static constexpr qint64 kCheckInPeriod = 60;           // seconds between two check-ins
    static constexpr qint64 kAppReportPeriod = 360;        // seconds between two installed-app reports
    static constexpr qint64 kHistorySeconds = 168 * 3600;  // telemetry kept before the start
    static constexpr qint64 kSilentSeconds = 5 * 3600;     // how long the silent machine has been quiet
    static constexpr qint64 kWifiChangeSeconds = 3 * 3600; // how long before the start the Wi-Fi changed

    struct Location
    {
        QString code;
        QString name; // may be empty
    };

    // `locations` 0 spreads the machines over one location per 40 of them (at least 3, at most the machines);
    // otherwise over that many (at most the machines).
    DemoFleet(int machines, quint64 seed, std::chrono::milliseconds commandDelay, const QDateTime &start,
              int locations = 0);

    // Puts the machines into the server's roster and adds the opening alerts and notes.
    void populate(ServerState &server) const;

    bool contains(const QString &serial) const;
    std::vector<QString> serials() const;
    int locationCount() const;
    QString silentSerial() const;
    QString wifiChangeSerial() const;

    // The machine's last check-in at `now`.
    QDateTime lastCheckIn(const QString &serial, const QDateTime &now) const;
    // The reply to a telemetry request: {"telemetry": [...]} with the samples taken from `since` up to
    // `now`, newest first, in the form the server stores. Written as text directly: a week of samples
    // is ten thousand of them.
    QByteArray telemetryBody(const QString &serial, const QDateTime &since, const QDateTime &now) const;
    // The latest installed-app report as the server stores it.
    QJsonArray installedApps(const QString &serial, const QDateTime &now) const;
    // The "apps" list of the machine's device status.
    QJsonArray appStatus(const QString &serial, const QDateTime &now) const;

    // Carries out the commands queued for demo machines whose delay has passed (every one when
    // `all`), as an agent does: result, effect, and a telemetry and app report afterwards.
    // Returns how many were carried out.
    int runCommands(ServerState &server, const QDateTime &now, bool all);

private:
    struct RunningChange
    {
        qint64 at = 0;
        quint32 running = 0; // bit i: catalogue app i runs
    };

    struct Machine
    {
        QString serial;
        QString displayName;
        int index = 0;
        int location = 0;
        quint64 seed = 0;
        qint64 phase = 0; // seconds after the minute at which it reports
        bool wifi = false;
        bool laptop = false;
        quint32 installed = 0;
        quint32 running = 0; // before the first change
        std::vector<RunningChange> changes;
        std::vector<qint64> reports; // reports sent after commands, oldest first
        std::vector<qint64> boots;   // start-ups, oldest first (the first one before the history)
        qint64 silentSince = 0;      // 0: reporting
        qint64 wifiChangeAt = 0;     // 0: no change
        QString ipAddress;           // the current one
        QString earlierIpAddress;    // before the Wi-Fi change
        double diskTotalGb = 0;
        double diskFraction = 0;
        double ramTotalGb = 0;
        int cpuCores = 0;
        int modelIndex = 0;
    };

    // The JSON texts that every sample of one machine shares, made once per reply.
    struct SampleTexts
    {
        QByteArray serial;
        QByteArray osVersion;
        QByteArray model;
        QString interfaceName;
        QByteArray network;      // the Wi-Fi network's name
        QByteArray laterNetwork; // after the change
        std::vector<QByteArray> appNames;
        std::vector<QByteArray> appIds;
        std::map<quint32, QByteArray> running;    // by running-apps mask
        std::map<QString, QByteArray> interfaces; // by address
    };

    const Machine *find(const QString &serial) const;
    quint32 runningAt(const Machine &m, qint64 t) const;
    qint64 bootAt(const Machine &m, qint64 t) const;
    qint64 lastCheckInSecs(const Machine &m, qint64 now) const;
    void appendSample(QByteArray &out, const Machine &m, qint64 t, SampleTexts &texts) const;
    // Carries out one command; returns (success, result text).
    std::pair<bool, QString> carryOut(ServerState &server, Machine &m, const QString &command, const QString &bundleId,
                                      bool hasBundleId, qint64 now);

    quint64 m_seed;
    qint64 m_start;
    std::chrono::milliseconds m_commandDelay;
    std::vector<Location> m_locations;
    std::vector<Machine> m_machines;
    QHash<QString, int> m_bySerial;
    std::map<qint64, qint64> m_firstSeen; // command id -> when the ticker first saw it
    int m_silentIndex = -1;
    int m_wifiIndex = -1;
};

} // namespace vigilex::devserver
