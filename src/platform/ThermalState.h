#pragma once

namespace vigilex {

// How hot the machine runs, from cool to about to shut down. Its text on the wire and in records is in
// records/ThermalStateText.h.
enum class ThermalState { nominal, fair, serious, critical };

} // namespace vigilex
