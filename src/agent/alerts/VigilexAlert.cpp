/*
 * Gives the alert's severity and category their raw string values through two constant tables. The
 * generic rawValue, fromRawValue and allCases helpers reach these tables through the rawValues
 * overloads. The static members of VigilexAlert only forward to those helpers, and allCategories
 * copies the case list into a QList.
 */
#include "agent/alerts/VigilexAlert.h"

namespace vigilex {

namespace {

// One entry per category, in the order the header lists the raw values.
constexpr RawValue<VigilexAlert::Category> kCategories[] = {
    {VigilexAlert::Category::disk, "disk"},         {VigilexAlert::Category::memory, "memory"},
    {VigilexAlert::Category::cpu, "cpu"},           {VigilexAlert::Category::thermal, "thermal"},
    {VigilexAlert::Category::app_hung, "app_hung"}, {VigilexAlert::Category::uptime, "uptime"},
    {VigilexAlert::Category::battery, "battery"},   {VigilexAlert::Category::offline, "offline"},
    {VigilexAlert::Category::network, "network"},
};

constexpr RawValue<VigilexAlert::Severity> kSeverities[] = {
    {VigilexAlert::Severity::info, "info"},
    {VigilexAlert::Severity::warning, "warning"},
    {VigilexAlert::Severity::critical, "critical"},
};

} // namespace

// The unnamed parameter only selects the overload, so generic code can find the table for each
// enum type.
std::span<const RawValue<VigilexAlert::Severity>> rawValues(VigilexAlert::Severity)
{
    return kSeverities;
}

std::span<const RawValue<VigilexAlert::Category>> rawValues(VigilexAlert::Category)
{
    return kCategories;
}

QString VigilexAlert::rawValue(Severity severity)
{
    return vigilex::rawValue(severity);
}

std::optional<VigilexAlert::Severity> VigilexAlert::severityFromRawValue(const QString &raw)
{
    return fromRawValue<Severity>(raw);
}

QString VigilexAlert::rawValue(Category category)
{
    return vigilex::rawValue(category);
}

std::optional<VigilexAlert::Category> VigilexAlert::categoryFromRawValue(const QString &raw)
{
    return fromRawValue<Category>(raw);
}

QList<VigilexAlert::Category> VigilexAlert::allCategories()
{
    const std::vector<Category> cases = allCases<Category>();
    return QList<Category>(cases.begin(), cases.end());
}

} // namespace vigilex
