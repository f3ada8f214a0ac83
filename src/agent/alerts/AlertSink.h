#pragma once

#include "agent/alerts/VigilexAlert.h"

#include <QString>

namespace vigilex {

// Where services hand the alerts they raise and resolve (the alert service).
class AlertSink
{
public:
    virtual ~AlertSink() = default;
    // Records and reports an alert.
    virtual void raise(const VigilexAlert &alert) = 0;
    // Ends the active alert of this category and title, if any.
    virtual void resolve(VigilexAlert::Category category, const QString &title) = 0;
};

} // namespace vigilex
