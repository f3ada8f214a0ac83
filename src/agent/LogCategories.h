#pragma once

// The log categories of the agent's services (AppLog's second argument), named once.

#include <QString>

namespace vigilex::logcat {

inline const QString alerts = QStringLiteral("alerts");
inline const QString fleet = QStringLiteral("fleet");
// The console's pages of fleet machines (their loads and commands).
inline const QString machine = QStringLiteral("machine");
inline const QString payload = QStringLiteral("payload");
inline const QString permissions = QStringLiteral("permissions");
inline const QString policy = QStringLiteral("policy");
inline const QString retention = QStringLiteral("retention");
inline const QString settings = QStringLiteral("settings");
inline const QString shares = QStringLiteral("shares");
inline const QString update = QStringLiteral("update");

} // namespace vigilex::logcat
