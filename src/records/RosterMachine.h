#pragma once

#include "records/JsonKit.h"
#include "records/ServerTime.h"

namespace vigilex {

// One machine of the fleet as the roster lists it ("fleet_machines" on the wire). Only the serial number
// is required; the other fields read leniently: a missing, null or empty text is none, and a last check-in
// that is not a server time (records/ServerTime.h) is none; it is written as an internet date-time, with its
// milliseconds when it has any, so that what was read writes back unchanged.
struct RosterMachine
{
    QString serialNumber;
    QString displayName;
    std::optional<QDateTime> lastCheckIn;
    std::optional<QString> ipAddress;
    std::optional<QString> locationCode;
    std::optional<QString> locationName;

    // The name the user is shown for the machine: its display name, or its serial number when the fleet has
    // no name for it (a missing name reads as the empty text). Lists still sort on the display name.
    QString shownName() const { return displayName.isEmpty() ? serialNumber : displayName; }

    // A text that is missing, null or empty is none; another type fails.
    struct NonEmptyText
    {
        std::optional<QString> decode(const QJsonValue &value, const JsonPlace &place) const;
        QJsonValue encode(const std::optional<QString> &value, KeyStyle) const;
    };

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io({"serialNumber", "serial"}, self.serialNumber);
        io.custom("displayName", self.displayName, TextOr{});
        io.custom("lastCheckIn", self.lastCheckIn, InternetTimeField{Fraction::KeepMilliseconds});
        io.custom("ipAddress", self.ipAddress, NonEmptyText{});
        io.custom("locationCode", self.locationCode, NonEmptyText{});
        io.custom("locationName", self.locationName, NonEmptyText{});
    }
    VIGILEX_RECORD_CODING(RosterMachine)
};

// The reply of "fleet_machines": {"machines": [...]}.
struct FleetMachinesResponse
{
    std::vector<RosterMachine> machines;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("machines", self.machines); }
    VIGILEX_RECORD_CODING(FleetMachinesResponse)
};

} // namespace vigilex
