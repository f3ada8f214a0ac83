#pragma once

// The whole-file helpers live in the platform layer; this name stays for the code above it.
#include "platform/AtomicFile.h"
