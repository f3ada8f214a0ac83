#include "agent/alerts/VigilexAlert.h"

namespace vigilex {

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
    const std::vector<Category> all = allCases<Category>();
    return QList<Category>(all.begin(), all.end());
}

} // namespace vigilex
