#pragma once

#include "records/AlertReport.h"
#include "records/JsonKit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vigilex {

// One alert: about this machine's telemetry, a silent machine of the fleet, or what another service
// raised (an unavailable network share). Never stored; its wire form is the fleet report
// (AlertReport, built by AlertService::alertReport).
struct VigilexAlert
{
    // The wire's tables of both (records/AlertReport.h).
    using Severity = AlertSeverity;
    using Category = AlertCategory;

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

} // namespace vigilex
