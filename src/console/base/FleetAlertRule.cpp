#include "console/base/FleetAlertRule.h"

#include <QJsonValue>

#include <cmath>

namespace vigilex {
namespace {

// Whether the record's acknowledgement reads as something other than 0.
bool acknowledged(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) && std::floor(number) == number && number != 0;
    }
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isString()) {
        const QString text = value.toString();
        qsizetype digits = 0;
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
            digits = 1;
        }
        if (digits >= text.size()) {
            return false;
        }
        for (qsizetype i = digits; i < text.size(); ++i) {
            if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
                return false;
            }
        }
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok, 10);
        return ok && number != 0;
    }
    return false;
}

} // namespace

bool isUnacknowledgedForeignAlert(const QJsonObject &record, const QString &serial)
{
    if (acknowledged(record.value(QLatin1String("acknowledged")))) {
        return false;
    }
    const QJsonValue recordSerial = record.value(QLatin1String("serial"));
    return (recordSerial.isString() ? recordSerial.toString() : QString()) != serial;
}

} // namespace vigilex
