/*
 * Builds the server's replies and formats and reads the values that pass between server and
 * clients. json() serialises an object compactly into a Reply with the JSON content type, and ok()
 * and error() wrap it for success and failure bodies. Time stamps come in two UTC forms, ISO 8601
 * and the server's own space-separated one, and both are empty for an invalid time. The integer
 * readers accept only exact whole numbers and give an empty optional for anything else.
 */
#include "DevServerSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vigilex::devserver {

Reply json(int status, const QJsonObject &object)
{
    return Reply{status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

Reply ok(QJsonObject object)
{
    if (object.isEmpty())
        object.insert(QStringLiteral("ok"), true);
    return json(200, object);
}

Reply error(int status, const QString &message)
{
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

QString isoText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QString serverNow()
{
    return serverTime(QDateTime::currentDateTimeUtc());
}

QString serverTime(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString normalisedPath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("/api/") + path;
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString compactJson(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

std::optional<qint64> parseInteger(const QString &text)
{
    // The pattern turns away any text but an optional sign and digits, such as "1.0", " 12" or
    // "12a"; toLongLong then turns away digit strings past the 64-bit range, such as
    // 9223372036854775808.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // d != d holds only for NaN; the bounds keep the cast defined; the round trip turns away
    // fractions, e.g. 2.5 casts to 2, which compares unequal to 2.5.
    if (d != d || d < -9.2e18 || d > 9.2e18 || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace vigilex::devserver
