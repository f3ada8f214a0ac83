#include "console/alerts/AlertTexts.h"

#include "agent/apps/InstalledAppsDiscovery.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace vigilex::alerts {

using Severity = VigilexAlert::Severity;
using Category = VigilexAlert::Category;
using Duration = AlertSuppression::Duration;

QString tabTitle(AlertTab tab)
{
    switch (tab) {
    case AlertTab::active:
        return QStringLiteral("Active");
    case AlertTab::history:
        return QStringLiteral("History");
    case AlertTab::fleet:
        return QStringLiteral("Fleet");
    }
    return {};
}

QStringList tabTitles()
{
    return {tabTitle(AlertTab::active), tabTitle(AlertTab::history), tabTitle(AlertTab::fleet)};
}

std::optional<AlertTab> tabFromRawValue(const QString &raw)
{
    for (AlertTab tab : {AlertTab::active, AlertTab::history, AlertTab::fleet}) {
        if (tabTitle(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

QString severitySymbol(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return QStringLiteral("info.circle.fill");
    case Severity::warning:
        return QStringLiteral("exclamationmark.circle.fill");
    case Severity::critical:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

kit::SystemColor severityColor(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return kit::SystemColor::blue;
    case Severity::warning:
        return kit::SystemColor::orange;
    case Severity::critical:
        return kit::SystemColor::red;
    }
    return kit::SystemColor::blue;
}

QString categoryLabel(Category category)
{
    switch (category) {
    case Category::disk:
        return QStringLiteral("Disk Space");
    case Category::memory:
        return QStringLiteral("Memory");
    case Category::cpu:
        return QStringLiteral("CPU");
    case Category::thermal:
        return QStringLiteral("Temperature");
    case Category::appHung:
        return QStringLiteral("App Not Responding");
    case Category::uptime:
        return QStringLiteral("Extended Uptime");
    case Category::battery:
        return QStringLiteral("Battery");
    case Category::offline:
        return QStringLiteral("Machine Offline");
    case Category::network:
        return QStringLiteral("Network Shares");
    }
    return {};
}

QString categorySymbol(Category category)
{
    switch (category) {
    case Category::disk:
        return QStringLiteral("internaldrive");
    case Category::memory:
        return QStringLiteral("memorychip");
    case Category::cpu:
        return QStringLiteral("cpu");
    case Category::thermal:
        return QStringLiteral("thermometer.high");
    case Category::appHung:
        return QStringLiteral("app.badge.fill");
    case Category::uptime:
        return QStringLiteral("clock");
    case Category::battery:
        return QStringLiteral("battery.25percent");
    case Category::offline:
        return QStringLiteral("wifi.slash");
    case Category::network:
        return QStringLiteral("externaldrive.badge.xmark");
    }
    return {};
}

QList<Duration> muteDurations()
{
    return {Duration::oneHour, Duration::twentyFourHours, Duration::untilRecovery, Duration::indefinitely};
}

QString muteLabel(Duration duration)
{
    switch (duration) {
    case Duration::oneHour:
        return QStringLiteral("Mute for 1 hour");
    case Duration::twentyFourHours:
        return QStringLiteral("Mute for 24 hours");
    case Duration::untilRecovery:
        return QStringLiteral("Mute until recovery");
    case Duration::indefinitely:
        return QStringLiteral("Mute indefinitely");
    }
    return {};
}

QString activeBadgeText(qsizetype count)
{
    return count >= 1 ? QStringLiteral("%1 active").arg(count) : QString();
}

std::vector<AlertSuppression> mutesInForce(const std::vector<AlertSuppression> &stored, const QDateTime &now)
{
    std::vector<AlertSuppression> kept;
    for (const AlertSuppression &mute : stored) {
        if (mute.isInForce(now)) {
            kept.push_back(mute);
        }
    }
    return kept;
}

std::vector<LocationNotificationRule> mutedLocationRules(const std::vector<LocationNotificationRule> &stored,
                                                         const QDateTime &now)
{
    std::vector<LocationNotificationRule> kept;
    for (const LocationNotificationRule &rule : stored) {
        if (rule.mutedDuration && rule.mutedAt && rule.isMuted(now)) {
            kept.push_back(rule);
        }
    }
    return kept;
}

QString mutedLocationTitle(const LocationNotificationRule &rule)
{
    return rule.locationName.isEmpty() ? rule.locationCode : rule.locationName;
}

QString mutedLocationStatus(const LocationNotificationRule &rule, const QDateTime &now)
{
    return rule.statusText(now).value_or(QStringLiteral("Muted"));
}

EmptyState emptyState(AlertTab tab)
{
    switch (tab) {
    case AlertTab::active:
        return {QStringLiteral("No Active Alerts"), QStringLiteral("checkmark.shield"),
                QStringLiteral("All systems are operating normally.")};
    case AlertTab::history:
        return {QStringLiteral("No Alert History"), QStringLiteral("clock"),
                QStringLiteral("Past alerts will appear here.")};
    case AlertTab::fleet:
        return {QStringLiteral("No Fleet Alerts"), QStringLiteral("checkmark.shield"),
                QStringLiteral("No alerts reported across the fleet.")};
    }
    return {};
}

// ---- Fleet alerts ----

std::optional<qint64> decimalWholeNumber(const QString &text)
{
    qsizetype start = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        start = 1;
    }
    if (start >= text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

namespace {

QString textOr(const QJsonObject &alert, QLatin1String key, const QString &fallback)
{
    const QJsonValue value = alert.value(key);
    return value.isString() ? value.toString() : fallback;
}

// A JSON whole number that fits 64 bits exactly (2^63 and beyond do not).
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number) {
        return std::nullopt;
    }
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (number >= limit || number < -limit) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

} // namespace

FleetAlertRow FleetAlertRow::read(const QJsonObject &alert)
{
    FleetAlertRow row;
    row.severity = VigilexAlert::severityFromRawValue(textOr(alert, QLatin1String("severity"), QString()))
                       .value_or(Severity::info);
    row.title = textOr(alert, QLatin1String("title"), QStringLiteral("Alert"));
    row.message = textOr(alert, QLatin1String("message"), QString());
    row.serial = textOr(alert, QLatin1String("serial"), QString());
    row.category = textOr(alert, QLatin1String("category"), QString());
    row.createdAt = textOr(alert, QLatin1String("created_at"), QString());
    const QJsonValue id = alert.value(QLatin1String("id"));
    if (const auto number = wholeNumber(id)) {
        row.id = *number;
    } else if (id.isString()) {
        row.id = decimalWholeNumber(id.toString()).value_or(0);
    }
    const QJsonValue by = alert.value(QLatin1String("acknowledged_by"));
    if (by.isString() && !by.toString().isEmpty()) {
        row.acknowledgedBy = by.toString();
    }
    const QJsonValue bundle = alert.value(QLatin1String("bundle_id"));
    if (bundle.isString()) {
        row.bundleIdValue = bundle.toString();
    }
    return row;
}

QString capitalisedWords(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

QString fleetCategoryText(const QString &category)
{
    QString text = category;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return capitalisedWords(text);
}

std::optional<QString> extractBundleId(const QString &message)
{
    static const QRegularExpression pattern(QStringLiteral("(com\\.\\w+\\.\\S+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString id = match.captured(1);
    static const QString trailing = QStringLiteral(".,;:!?)]}'\"\u201D\u2019>");
    while (!id.isEmpty() && trailing.contains(id.back())) {
        id.chop(1);
    }
    if (!InstalledAppsDiscovery::isValidBundleId(id)) {
        return std::nullopt;
    }
    return id;
}

FleetAlertActions fleetAlertActions(const FleetAlertRow &row, const std::function<QString(const QString &)> &appName)
{
    FleetAlertActions actions;
    if (row.acknowledgedBy) {
        actions.handledByText = QStringLiteral("Handled by ") + *row.acknowledgedBy;
    } else {
        actions.offersAcknowledge = true;
    }
    const bool hasSerial = !row.serial.isEmpty();
    if (hasSerial && row.bundleIdValue && InstalledAppsDiscovery::isValidBundleId(*row.bundleIdValue)) {
        actions.restartBundleId = *row.bundleIdValue;
        actions.restartAppName = appName ? appName(*row.bundleIdValue) : *row.bundleIdValue;
    }
    if (hasSerial && (row.category == QLatin1String("app_hung") || row.category == QLatin1String("memory"))) {
        std::optional<QString> found;
        if (row.bundleIdValue) {
            found = row.bundleIdValue;
        } else {
            found = extractBundleId(row.message);
        }
        if (found && InstalledAppsDiscovery::isValidBundleId(*found)) {
            actions.secondRestartBundleId = found;
        }
    }
    actions.offersMute = hasSerial && row.category == QLatin1String("offline");
    return actions;
}

QString acknowledgedText()
{
    return QStringLiteral("Alert acknowledged");
}

QString acknowledgeFailedText(const QString &error)
{
    return QStringLiteral("Acknowledge failed: ") + error;
}

QString noIdText()
{
    return acknowledgeFailedText(QStringLiteral("alert has no id"));
}

QString restartQueuedText(const QString &appName)
{
    return QStringLiteral("Restart queued for ") + appName;
}

QString restartNotQueuedText(const QString &appName)
{
    return QStringLiteral("Restart was not queued for ") + appName;
}

QString restartFailedText(const QString &appName, const QString &error)
{
    return QStringLiteral("Restart failed for ") + appName + QStringLiteral(": ") + error;
}

QString unreachableText(const QString &error)
{
    return QStringLiteral("The fleet server could not be reached; showing the last list. (") + error + QLatin1Char(')');
}

} // namespace vigilex::alerts
