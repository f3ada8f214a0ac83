#pragma once

#include "records/DevicePolicy.h"
#include "records/RosterMachine.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <optional>

// The policy editor's texts and the rules behind what it shows, as plain functions.
namespace vigilex::policyeditor {

// --- Section titles and fixed texts ---
inline const QString policyNameTitle = QStringLiteral("Policy Name");
inline const QString machinesTitle = QStringLiteral("Assigned Machines");
inline const QString noMachines = QStringLiteral("No machines assigned yet.");
inline const QString availableMachinesTitle = QStringLiteral("Available Machines");
inline const QString manualSerialPlaceholder = QStringLiteral("Manual serial number");
inline const QString thisComputer = QStringLiteral("This Computer");
inline const QString unknownSerial = QStringLiteral("UNKNOWN");
inline const QString restartTitle = QStringLiteral("Restart Schedule");
inline const QString enableRestart = QStringLiteral("Enable scheduled restart");
inline const QString keepAliveTitle = QStringLiteral("Keep-Alive Rules");
inline const QString noKeepAliveRules = QStringLiteral("No keep-alive rules. Apps will not be automatically launched.");
inline const QString alwaysActive = QStringLiteral("(always active)");
inline const QString keepAliveAppsHint = QStringLiteral("Search any installed app — not just QUAV apps.");
inline const QString appRestartTitle = QStringLiteral("App Restart Rules");
inline const QString noAppRestartRules =
    QStringLiteral("No app restart rules. Apps will run indefinitely unless manually restarted.");
inline const QString noRestartTimes = QStringLiteral("Add at least one time — the rule does nothing without one.");
inline const QString noMemoryLimit = QStringLiteral("(no limit)");
inline const QString updatesTitle = QStringLiteral("Software Updates");
inline const QString noPins = QStringLiteral("No version pins. All available updates are eligible.");
inline const QString allPinned = QStringLiteral("All known apps are already pinned.");
inline const QString selectAnApp = QStringLiteral("Select an app…");
inline const QString equalWindowHours =
    QStringLiteral("Start and end are the same hour: automatic updates never install.");
inline const QString cleanupTitle = QStringLiteral("Folder Cleanup");
inline const QString cleanupExplanation =
    QStringLiteral("These folders are cleaned on every assigned machine. The path must exist on each machine.");
inline const QString noCleanupRules =
    QStringLiteral("No cleanup rules. Assigned machines keep their folders untouched.");
inline const QString previewLine =
    QStringLiteral("Preview only: machines log what would be removed but delete nothing.");
inline const QString sharesTitle = QStringLiteral("Network Shares");
inline const QString sharesExplanation =
    QStringLiteral("Assigned machines watch these shares and reconnect them automatically. Passwords are never "
                   "sent with the policy — enter them once on each machine.");
inline const QString noShares =
    QStringLiteral("No monitored shares. Assigned machines only watch their own share list.");
inline const QString unusableAddress = QStringLiteral("Enter an address like smb://server/share.");
inline const QString addressPassword =
    QStringLiteral("Passwords are never sent with the policy: the password is removed from the address when it is "
                   "saved. Enter it once on each machine.");
inline const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");

// "Live: files older than <age> are removed on every assigned machine."
QString liveLine(const QString &age);
// "Delete <name>"
QString deleteLabel(const QString &name);

// The 12-hour label of a whole hour 0-23: "12 AM", "9 AM", "12 PM", "1 PM", "11 PM".
QString hourLabel(int hour);
// Whether a stored hour is one of the 24 the pickers offer.
bool isHourOfDay(qint64 hour);
// The warning under an hour picker whose stored hour lies outside the day; none for an hour of the day.
std::optional<QString> storedHourWarning(qint64 hour);
// The warning under a time picker whose stored hour or minute lies outside the day; none for a time of day.
std::optional<QString> storedTimeWarning(qint64 hour, qint64 minute);
// The time a picker shows for a stored hour and minute; none when they form no time of day.
std::optional<QTime> timeOfDay(qint64 hour, qint64 minute);

// Whether a window is active at a time of day: start <= now < end, or past midnight when the end lies
// before the start; never when start and end are equal.
bool windowIsActive(const TimeWindow &window, const QTime &now);

// --- Machines ---
// A serial typed by hand as it is stored: every white space removed (ends, inner blanks, line breaks),
// upper-cased.
QString normalisedManualSerial(const QString &typed);
// The assigned chip's lines: the name (only when the roster knows the serial under another name) and
// whether the serial shows in the secondary colour (the roster knows it).
struct ChipText
{
    std::optional<QString> name;
    bool serialIsSecondary = false;
};
ChipText chipText(const QString &serial, const std::vector<RosterMachine> &machines);
// The known machines not assigned, in roster order.
std::vector<RosterMachine> availableMachines(const DevicePolicy &policy, const std::vector<RosterMachine> &machines);

// --- App restart rules ---
inline constexpr std::array<qint64, 8> intervalChoices{1, 2, 3, 4, 6, 8, 12, 24};
QString intervalLabel(qint64 hours); // "4h"
// The warning for a stored interval that is not one of the choices; none for a choice.
std::optional<QString> storedIntervalWarning(qint64 hours);
QString triggerLabel(AppRestartRule::Trigger trigger);

// The memory field's text as the editor reads it.
struct MemoryInput
{
    enum class Kind { noLimit, limit, refused };
    Kind kind = Kind::noLimit;
    qint64 megabytes = 0;
    QString hint; // why a refused text is not stored
};
MemoryInput readMemoryLimit(const QString &text);
// The warning for a stored limit the machines ignore (0 or below, from a file); none otherwise.
std::optional<QString> storedMemoryWarning(const std::optional<qint64> &megabytes);
// The field's text for a stored limit (empty without one).
QString memoryLimitText(const std::optional<qint64> &megabytes);

// --- Software updates ---
inline constexpr std::array<UpdatePolicy::UpdateMode, 3> updateModes{UpdatePolicy::UpdateMode::adminApproved,
                                                                     UpdatePolicy::UpdateMode::automatic,
                                                                     UpdatePolicy::UpdateMode::localAllowed};
QString updateModeLabel(UpdatePolicy::UpdateMode mode);
QString updateModeExplanation(UpdatePolicy::UpdateMode mode);
// "Pinned to v<version>"
QString pinnedToText(const QString &version);
// The maker's apps not pinned yet, ascending.
QStringList offeredPinApps(const QMap<QString, QString> &pins);
// Whether the sheet may add a pin: an app chosen and a version with something besides white space (a
// version of blanks would hold the app at a version that never comes).
bool canAddPin(const QString &bundleId, const QString &version);

// --- Folder clean-up ---
// The age a rule keeps files: console/kit/RetentionAge.h.
inline constexpr std::array<RetentionFileFilter, 4> fileFilters{
    RetentionFileFilter::all, RetentionFileFilter::images, RetentionFileFilter::videos, RetentionFileFilter::media};
QString fileFilterLabel(RetentionFileFilter filter);

// --- Network shares ---
// The address without the password of its user information ("smb://u:pw@host/s" -> "smb://u@host/s");
// none when it carries no password.
std::optional<QString> addressWithoutPassword(const QString &address);
// The warning under an address field: the password notice, else the unusable-address text; none for an
// empty or usable address.
std::optional<QString> addressWarning(const QString &address);
// The address as a policy keeps it: every password of its user information removed.
QString addressForPolicy(const QString &address);
// Removes the passwords from every share address of the policies; true when one was removed.
bool removeSharePasswords(DevicePolicy &policy);
bool removeSharePasswords(std::vector<DevicePolicy> &policies);

} // namespace vigilex::policyeditor
