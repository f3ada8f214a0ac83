#pragma once

#include <QString>

#include <functional>

namespace vigilex {

enum class LogLevel { Info, Error };

// The program's log: one entry per call in the system log (journald on Linux) under one subsystem and a
// category per component ("alerts", "fleet", "fleet-secret", "general", "keepalive", "payload",
// "permissions", "policy", "retention", "settings", "shares", "update").
//
// Journal fields of an entry: SYSLOG_IDENTIFIER = subsystem(), CATEGORY = the category, PRIORITY = 6 (info)
// or 3 (error), MESSAGE = the message as plain data (never a format: "%" stays literal).
// Nothing goes to standard output or files. Never pass secrets, keys or passwords.
// All functions may be called from any thread.
namespace AppLog {

// The application's bundle identifier: the one set with setBundleIdentifier(), else the QCoreApplication
// dynamic property "bundleIdentifier" (read on first use), else empty.
QString bundleIdentifier();
// Sets the bundle identifier for this process (the app does this at start; tests switch it).
// An empty text means "no bundle identifier".
void setBundleIdentifier(const QString &identifier);

// The bundle identifier, or "com.morvane.QuavVigilex" when there is none.
QString subsystem();

void log(const QString &message, const QString &category, LogLevel level);

// While a sink is set, entries go to the sink instead of the system log. Pass {} to remove it.
using Sink = std::function<void(const QString &subsystem, const QString &category, LogLevel, const QString &message)>;
void setSinkForTesting(Sink sink);

} // namespace AppLog

void logInfo(const QString &message, const QString &category);
void logError(const QString &message, const QString &category);

} // namespace vigilex
