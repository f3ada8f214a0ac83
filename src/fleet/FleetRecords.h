#pragma once

// The records the fleet client reads and writes.
#include "records/CommandRecords.h"
#include "records/DeviceStatusRecords.h"
#include "records/FleetDataRecords.h"
#if __has_include("records/DevicePolicy.h")
#include "records/DevicePolicy.h"
#define VIGILEX_HAVE_POLICY 1
#endif
