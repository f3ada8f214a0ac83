#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vigilex {

class UserDefaults;

// The environment variable that overrides the fleet server setting (FleetSettingsStore::fleetServerURLKey).
inline constexpr const char *kFleetServerURLEnv = "VIGILEX_FLEET_URL";

// The fleet server's base URL: VIGILEX_FLEET_URL when set and not empty, else the setting, without
// trailing slashes. Empty when neither is configured (every request then fails as "Invalid URL").
QString fleetServerBaseURL(const UserDefaults &defaults);

// Whether the fleet road may talk to `url`: https to any host, or http to a loopback host only
// (127.0.0.0/8, ::1, "localhost"). Anything else is refused before a byte is sent.
bool isAllowedFleetURL(const QUrl &url);

// HTTP methods of the fleet road. (Named constants: a string literal inside a co_await expression trips
// g++ 12.)
namespace HttpMethod {
inline const QByteArray Get = QByteArrayLiteral("GET");
inline const QByteArray Head = QByteArrayLiteral("HEAD");
inline const QByteArray Post = QByteArrayLiteral("POST");
inline const QByteArray Put = QByteArrayLiteral("PUT");
inline const QByteArray Delete = QByteArrayLiteral("DELETE");
} // namespace HttpMethod

// One request of the fleet road, built by the client and sent by FleetTransport.
struct FleetRequest
{
    QUrl url;
    QByteArray method = "GET";
    // Headers in the order they were set; setHeader replaces an earlier value of the same name.
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;

    void setHeader(const QByteArray &name, const QByteArray &value);
    std::optional<QByteArray> header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
};

// Idle and total limits of one exchange: an exchange that receives nothing for `idle` or runs longer
// than `total` is abandoned and reported as a transport failure ("The request timed out.").
struct TransferLimits
{
    Millis idle;
    Millis total;
};

// The JSON session: 15 s without progress, 60 s for the whole request.
inline constexpr TransferLimits kFleetSessionLimits{Millis(15'000), Millis(60'000)};
// The transfer session: 60 s without progress, an hour for the whole transfer.
inline constexpr TransferLimits kFleetTransferLimits{Millis(60'000), Millis(3'600'000)};

// What came back from one exchange.
struct HttpExchange
{
    // True when no HTTP response arrived (no connection, time-out, TLS failure, refused redirect...).
    bool transportFailed = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    // The HTTP status; 0 when the answer carried none.
    int status = 0;
    QByteArray body;
    // Response headers by lower-cased name.
    QHash<QByteArray, QByteArray> headers;
    // A failure of the download sink (the file the body was written to); the exchange was abandoned.
    std::optional<QString> sinkError;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

// The one HTTP stack of the fleet road: a QNetworkAccessManager without cookies or cache, redirects
// limited to the same origin, idle limits through setTransferTimeout and total limits on the injected
// clock. An answer shorter than its announced length is a transport failure ("Connection closed"), whatever
// its status. Lives on the main thread.
class FleetTransport : public QObject
{
    Q_OBJECT
public:
    // Sends through `manager` when given (taken over; for tests, one that scripts its answers), else through
    // a network manager of its own.
    explicit FleetTransport(Clock &clock, QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr);

    // Receives the body in pieces as it arrives; returns an error text to abandon the exchange.
    using Sink = std::function<std::optional<QString>(const QByteArray &chunk)>;

    // Sends `request` and waits for the whole answer. The body comes from `uploadSource` when given
    // (open for reading and streamed from there), else from request.body. The source goes with the reply:
    // the network layer may still read from it after the answer, until the reply itself is deleted. With a `sink` the
    // reply body goes there instead of HttpExchange::body. The URL must pass isAllowedFleetURL; the
    // caller checks it first.
    QCoro::Task<HttpExchange> perform(FleetRequest request, TransferLimits limits,
                                      std::unique_ptr<QIODevice> uploadSource = nullptr, Sink sink = {});

    // Abandons every exchange still running; their perform() calls end as transport failures. Done when
    // the transport goes: owners keep it as a child, so their own QPointers already read null then.
    ~FleetTransport() override;
    void abortAll();

    QNetworkAccessManager &manager() { return *m_manager; }
    Clock &clock() { return m_clock; }

private:
    Clock &m_clock;
    QNetworkAccessManager *m_manager;
    struct InFlight
    {
        QPointer<QNetworkReply> reply;
        std::shared_ptr<OneAnswer> finished;
    };
    QList<InFlight> m_inFlight;
    bool m_abandoned = false;
};

} // namespace vigilex
