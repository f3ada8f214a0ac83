#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include "records/RawValue.h"

#include <optional>
#include <span>

namespace vigilex {

// One alert raised from this machine's telemetry (or about a silent machine of the fleet).
struct VigilexAlert
{
    enum class Severity { info, warning, critical };
    enum class Category { disk, memory, cpu, thermal, app_hung, uptime, battery, offline, network };

    QUuid id = QUuid::createUuid();
    Severity severity = Severity::info;
    Category category = Category::disk;
    QString title;
    QString message;
    QString serial;
    QDateTime raisedAt;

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

std::span<const RawValue<VigilexAlert::Severity>> rawValues(VigilexAlert::Severity);
std::span<const RawValue<VigilexAlert::Category>> rawValues(VigilexAlert::Category);

} // namespace vigilex
