#pragma once

#include "records/JsonKit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vigilex {

// One alert: about this machine's telemetry, a silent machine of the fleet, or what another service
// raised (an unavailable network share). Never stored; its wire form is the fleet report
// (AlertService::alertPayload).
struct VigilexAlert
{
    enum class Severity { info, warning, critical };
    enum class Category { disk, memory, cpu, thermal, appHung, uptime, battery, offline, network };

    // A new random id for every alert created; also the identifier of its local notification.
    QUuid id = QUuid::createUuid();
    // When the alert was created.
    QDateTime timestamp;
    Severity severity = Severity::info;
    Category category = Category::disk;
    QString title;
    QString message;
    // The machine the alert concerns.
    QString serial;

    bool operator==(const VigilexAlert &) const = default;

    // Raw values: "info", "warning", "critical".
    static QString rawValue(Severity severity);
    static std::optional<Severity> severityFromRawValue(const QString &raw);
    // Raw values, in this order: "disk", "memory", "cpu", "thermal", "app_hung", "uptime", "battery",
    // "offline", "network".
    static QString rawValue(Category category);
    static std::optional<Category> categoryFromRawValue(const QString &raw);
    static QList<Category> allCategories();
};

inline std::span<const RawValue<VigilexAlert::Severity>> rawValues(VigilexAlert::Severity)
{
    using S = VigilexAlert::Severity;
    static constexpr RawValue<S> table[] = {
        {S::info, "info"},
        {S::warning, "warning"},
        {S::critical, "critical"},
    };
    return table;
}

inline std::span<const RawValue<VigilexAlert::Category>> rawValues(VigilexAlert::Category)
{
    using C = VigilexAlert::Category;
    static constexpr RawValue<C> table[] = {
        {C::disk, "disk"},       {C::memory, "memory"},    {C::cpu, "cpu"},
        {C::thermal, "thermal"}, {C::appHung, "app_hung"}, {C::uptime, "uptime"},
        {C::battery, "battery"}, {C::offline, "offline"},  {C::network, "network"},
    };
    return table;
}

} // namespace vigilex
