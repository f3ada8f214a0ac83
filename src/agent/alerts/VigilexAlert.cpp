#include "agent/alerts/VigilexAlert.h"

#include <array>

namespace vigilex {

namespace {

constexpr std::array<std::pair<VigilexAlert::Category, const char *>, 9> kCategories{{
    {VigilexAlert::Category::disk, "disk"},
    {VigilexAlert::Category::memory, "memory"},
    {VigilexAlert::Category::cpu, "cpu"},
    {VigilexAlert::Category::thermal, "thermal"},
    {VigilexAlert::Category::app_hung, "app_hung"},
    {VigilexAlert::Category::uptime, "uptime"},
    {VigilexAlert::Category::battery, "battery"},
    {VigilexAlert::Category::offline, "offline"},
    {VigilexAlert::Category::network, "network"},
}};

constexpr std::array<std::pair<VigilexAlert::Severity, const char *>, 3> kSeverities{{
    {VigilexAlert::Severity::info, "info"},
    {VigilexAlert::Severity::warning, "warning"},
    {VigilexAlert::Severity::critical, "critical"},
}};

} // namespace

QString VigilexAlert::rawValue(Severity severity)
{
    for (const auto &[value, raw] : kSeverities) {
        if (value == severity) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

std::optional<VigilexAlert::Severity> VigilexAlert::severityFromRawValue(const QString &raw)
{
    for (const auto &[value, text] : kSeverities) {
        if (raw == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

QString VigilexAlert::rawValue(Category category)
{
    for (const auto &[value, raw] : kCategories) {
        if (value == category) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

std::optional<VigilexAlert::Category> VigilexAlert::categoryFromRawValue(const QString &raw)
{
    for (const auto &[value, text] : kCategories) {
        if (raw == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

QList<VigilexAlert::Category> VigilexAlert::allCategories()
{
    QList<Category> all;
    for (const auto &[value, raw] : kCategories) {
        all.append(value);
    }
    return all;
}

} // namespace vigilex
