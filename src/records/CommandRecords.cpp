/*
 * Converts single JSON values to and from AnyCodable, and builds a RemoteMessage from a command's
 * text parameters.
 */
#include "records/CommandRecords.h"

#include <QLocale>

namespace vigilex {

AnyCodable AnyCodable::fromJsonValue(const QJsonValue &value)
{
    if (value.isString()) {
        return {value.toString()};
    }
    // Whole numbers are tried before finite numbers, so a value wholeNumber accepts is held as
    // qint64 and never as double.
    if (const auto whole = wholeNumber(value)) {
        return {*whole};
    }
    if (const auto number = finiteNumber(value)) {
        return {*number};
    }
    if (value.isBool()) {
        return {value.toBool()};
    }
    // Null, arrays, objects and anything that passed none of the tests above end here as empty
    // text.
    return {QString()};
}

QJsonValue AnyCodable::toJsonValue() const
{
    return std::visit([](const auto &held) { return QJsonValue(held); }, value);
}

QString AnyCodable::text() const
{
    struct Describe
    {
        QString operator()(const QString &s) const { return s; }
        QString operator()(qint64 n) const { return QString::number(n); }
        // Uses the shortest text that reads back as the same double, so 0.1 shows as "0.1".
        QString operator()(double d) const { return QString::number(d, 'g', QLocale::FloatingPointShortest); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
    };
    return std::visit(Describe{}, value);
}

std::optional<RemoteMessage> RemoteMessage::fromCommand(qint64 commandId,
                                                        const std::optional<QMap<QString, QString>> &params,
                                                        const QDateTime &receivedAt)
{
    if (!params || params->isEmpty()) {
        return std::nullopt;
    }
    const auto messageIt = params->constFind(QStringLiteral("message"));
    if (messageIt == params->constEnd()) {
        return std::nullopt;
    }
    // A "message" that is present but only whitespace gives no message.
    const QString message = messageIt->trimmed();
    if (message.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> title;
    const auto titleIt = params->constFind(QStringLiteral("title"));
    if (titleIt != params->constEnd() && !titleIt->trimmed().isEmpty()) {
        title = titleIt->trimmed();
    }
    // A missing key reads as "true"; any text other than "false", including an empty one, keeps
    // the message dismissable.
    const QString dismissable = params->value(QStringLiteral("dismissable"), QStringLiteral("true")).toLower();

    RemoteMessage result;
    result.commandId = commandId;
    result.title = title;
    result.message = message;
    result.dismissable = dismissable != QLatin1String("false");
    result.receivedAt = receivedAt;
    return result;
}

} // namespace vigilex
