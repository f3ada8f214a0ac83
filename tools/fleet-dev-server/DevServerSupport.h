#pragma once

// Small pieces every part of the development fleet server uses: the reply type and its
// builders, time stamps, and strict readers for numbers arriving from clients.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <optional>

namespace vigilex::devserver {

constexpr int kOnlineWindowSeconds = 1800; // two heartbeat periods
constexpr int kHeartbeatPeriodSeconds = 900;
constexpr qsizetype kMaxSpeedTestBytes = 64 * 1024 * 1024;
constexpr size_t kMaxPayloadBytes = size_t(1) << 30;

struct Reply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QMap<QString, QString> headers;
    std::chrono::milliseconds delay{0}; // how long the reply waits before it is sent
    // When set, the reply announces all of its body (its Content-Length) but breaks off after this many
    // bytes of it: the connection closes there.
    std::optional<qsizetype> cutAfter{};
};

Reply json(int status, const QJsonObject &object);
// 200 with the object; an empty object becomes {"ok": true}.
Reply ok(QJsonObject object = {});
Reply error(int status, const QString &message);

QString isoText(const QDateTime &time); // empty for an invalid time

// The server's own time stamps (samples, app status, notes, logs, alerts): "yyyy-MM-dd HH:mm:ss"
// in UTC, whole seconds.
QString serverNow();
QString serverTime(const QDateTime &time); // empty for an invalid time

// A path without a leading "/" is taken relative to "/api/".
QString normalisedPath(const QString &path);

QString sha256Hex(const QByteArray &data);

// An array or object as compact JSON text; empty for anything else.
QString compactJson(const QJsonValue &value);

// A strict decimal integer: optional sign, digits only, 64-bit range.
std::optional<qint64> parseInteger(const QString &text);

// A JSON number that is a whole number within the 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace vigilex::devserver
