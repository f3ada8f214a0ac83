#include "console/kit/WholeNumber.h"

#include <algorithm>

namespace vigilex::kit {

std::optional<qint64> readWholeNumber(QStringView text, NumberSpelling spelling, const QLocale &locale)
{
    bool ok = false;
    qint64 value = 0;
    if (spelling == NumberSpelling::typed) {
        value = locale.toLongLong(text, &ok);
        if (!ok) {
            // The plain spelling (white space around it allowed), never another locale's group separators:
            // "1,000" is no thousand where the comma separates a fraction.
            value = text.toLongLong(&ok, 10);
        }
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        digits = digits.mid(1);
    }
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace vigilex::kit
