#pragma once

#include "records/JsonKit.h"

#include <QMap>

#include <variant>

namespace vigilex {

// One queued remote command, as the fleet server hands it to an agent.
struct FleetCommand
{
    qint64 id = 0;
    QString command;
    // Every value must be text; anything else fails the command (and the poll reply holding it).
    std::optional<QMap<QString, QString>> params;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("command", self.command);
        io("params", self.params);
    }
    VIGILEX_RECORD_CODING(FleetCommand)
};

// The reply to a command poll.
struct FleetPendingCommands
{
    QString serial;
    std::vector<FleetCommand> commands;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io("commands", self.commands);
    }
    VIGILEX_RECORD_CODING(FleetPendingCommands)
};

// The reply to queuing a command for a machine.
struct FleetCommandResponse
{
    bool queued = false;
    qint64 commandId = 0;
    QString serial;
    QString command;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("queued", self.queued);
        io("commandId", self.commandId);
        io("serial", self.serial);
        io("command", self.command);
    }
    VIGILEX_RECORD_CODING(FleetCommandResponse)
};

// One JSON scalar whose kind shows only when it is read. Null, lists and objects are held as the empty text.
struct AnyCodable
{
    std::variant<QString, qint64, double, bool> value = QString();

    // Never fails: text, then a whole number in range, then a finite number, then a Boolean, else "".
    static AnyCodable fromJsonValue(const QJsonValue &value);
    QJsonValue toJsonValue() const;
    // The held value as display text (numbers in plain decimal, "true"/"false").
    QString text() const;

    bool operator==(const AnyCodable &) const = default;
};

template<> struct JsonCodec<AnyCodable>
{
    static AnyCodable decode(const QJsonValue &value, const JsonPlace &) { return AnyCodable::fromJsonValue(value); }
    static QJsonValue encode(const AnyCodable &value, KeyStyle) { return value.toJsonValue(); }
};

// An administrator message the agent shows on screen. Kept in the user defaults (file key style).
struct RemoteMessage
{
    qint64 commandId = 0;
    std::optional<QString> title; // never present but empty when built from a command
    QString message;
    bool dismissable = true;
    QDateTime receivedAt;

    // Builds the message a command's parameters carry: none without a non-blank "message". The message
    // and title are trimmed; "dismissable" is false only when it reads "false" in any letter case.
    static std::optional<RemoteMessage>
    fromCommand(qint64 commandId, const std::optional<QMap<QString, QString>> &params, const QDateTime &receivedAt);

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("commandId", self.commandId);
        io("title", self.title);
        io("message", self.message);
        io("dismissable", self.dismissable);
        io("receivedAt", self.receivedAt);
    }
    VIGILEX_RECORD_CODING(RemoteMessage)
};

// A command the agent has been told to run later. Kept in the user defaults (file key style).
struct ScheduledDeviceAction
{
    QUuid id = QUuid::createUuid();
    QString command;
    std::optional<QString> bundleId;
    QDateTime at;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("command", self.command);
        io("bundleId", self.bundleId);
        io("at", self.at);
    }
    VIGILEX_RECORD_CODING(ScheduledDeviceAction)
};

} // namespace vigilex
