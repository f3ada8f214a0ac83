#pragma once

// The records the fleet client reads and writes.
#include "records/AlertReport.h"
#include "records/CommandRecords.h"
#include "records/DevicePolicy.h"
#include "records/DeviceStatusRecords.h"
#include "records/FleetDataRecords.h"
#include "records/RosterMachine.h"
#include "records/TelemetryReport.h"
#include "records/UpdateRecords.h"
