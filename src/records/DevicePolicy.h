#pragma once

#include "records/AppRules.h"
#include "records/JsonKit.h"
#include "records/RetentionRecords.h"
#include "records/ShareRecords.h"
#include "records/UpdateRecords.h"
#include "records/Weekdays.h"

namespace vigilex {

// The restart of the whole machine within a policy. All keys required; hour and minute as read.
struct RestartSchedule
{
    bool enabled = false;
    qint64 hour = 1;
    qint64 minute = 0;
    Weekdays days = Weekdays::allDays();

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("enabled", self.enabled);
        io("hour", self.hour);
        io("minute", self.minute);
        io("days", self.days);
    }
    VIGILEX_RECORD_CODING(RestartSchedule)
};

// The bundle of rules an administrator assigns to machines. Every key may be absent (a new policy has
// exactly the defaults, with a fresh id); writing always writes all nine keys.
struct DevicePolicy
{
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("New Policy");
    RestartSchedule restartSchedule;
    std::vector<KeepAliveRule> keepAliveRules;
    std::vector<AppRestartRule> appRestartRules;
    UpdatePolicy updatePolicy;
    std::vector<RetentionRule> retentionRules;
    std::vector<MonitoredShare> monitoredShares;
    QStringList assignedSerials;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id, Presence::Defaulted);
        io("name", self.name, Presence::Defaulted);
        io("restartSchedule", self.restartSchedule, Presence::Defaulted);
        io("keepAliveRules", self.keepAliveRules, Presence::Defaulted);
        io("appRestartRules", self.appRestartRules, Presence::Defaulted);
        io("updatePolicy", self.updatePolicy, Presence::Defaulted);
        io("retentionRules", self.retentionRules, Presence::Defaulted);
        io("monitoredShares", self.monitoredShares, Presence::Defaulted);
        io("assignedSerials", self.assignedSerials, Presence::Defaulted);
    }
    VIGILEX_RECORD_CODING(DevicePolicy)
};

// The fleet server's reply to the device-policy request: no policy means none is assigned.
struct DevicePolicyResponse
{
    std::optional<DevicePolicy> policy;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("policy", self.policy); }
    VIGILEX_RECORD_CODING(DevicePolicyResponse)
};

size_t qHash(const RestartSchedule &schedule, size_t seed = 0) noexcept;
size_t qHash(const DevicePolicy &policy, size_t seed = 0) noexcept;

} // namespace vigilex
