#pragma once

#include "agent/permissions/SystemPermissions.h"
#include "fleet/FleetSecretManager.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

namespace vigilex {
class LoginItem;
class UserDefaults;
} // namespace vigilex

// The texts and rules of the General tab's Fleet, Fleet Pairing, Startup and permission sections.
namespace vigilex::settings {

// The colour of a status line or badge: the secondary text colour or one of the system colours.
enum class Tone { secondary, green, orange, red };
// The colour a tone is drawn in.
QColor toneColor(Tone tone);

// ---- Fleet ----

QString fleetNote();

// The one line under the two fields.
enum class AccountLine { scoutsDeployed, useDetectedCredentials, standingBy };
AccountLine accountLine(const QString &account, bool hasCompleteCredentials);
inline const QString scoutsDeployedText = QStringLiteral("Scouts deployed");
inline const QString useDetectedCredentialsText = QStringLiteral("Use Detected Credentials");
inline const QString standingByText = QStringLiteral("No photographer account — scouts are standing by");

// Whether changing the stored account from `before` to `after` clears the pairing flags: only a change of
// a stored, non-empty account into a different text (letter case counts).
bool accountChangeClearsFlags(const std::optional<QString> &before, const QString &after);

// Stores a typed account (an empty one removes the key) and clears the secret manager's four flags when
// accountChangeClearsFlags says so. Stored secrets are never touched.
void applyAccountChange(UserDefaults &defaults, FleetSecretManager &secrets, const QString &account);
// Stores a typed location code (an empty one removes the key).
void applyLocationChange(UserDefaults &defaults, const QString &location);

// ---- Startup ----

QString startupNote();

// Registers (`on`) or unregisters the program's login item starting `executablePath`. Answers the position
// the switch must show afterwards: the requested one, or the earlier one when the change failed (which is
// logged). Without a login item facility nothing can change and the switch stays off.
bool changeLoginItem(LoginItem *loginItem, const QString &executablePath, bool on);

// ---- Permissions ----

struct PermissionBadge
{
    QString text;
    QString symbol;
    Tone tone = Tone::secondary;
    bool operator==(const PermissionBadge &) const = default;
};
PermissionBadge permissionBadge(SystemPermissions::Status status);
// The buttons show only while the grant is not confirmed.
inline bool permissionButtonsShown(SystemPermissions::Status status)
{
    return status != SystemPermissions::Status::granted;
}
QString appManagementNote();
QString fullDiskAccessNote();
QString permissionsNote();
// The buttons that open the help on granting a permission here.
inline const QString grantAccessButtonText = QStringLiteral("How to Grant Access…");
// A permission row's accessible name: "Write Access to Applications: Not confirmed".
QString permissionRowName(const QString &title, SystemPermissions::Status status);

// ---- Fleet Pairing ----

enum class PairingControls { secretEntry, checkAgain, unpair };

struct PairingPresentation
{
    QString headline; // empty: none
    QString symbol;
    Tone tone = Tone::secondary;
    QString explanation;
    PairingControls controls = PairingControls::secretEntry;
    bool operator==(const PairingPresentation &) const = default;
};
PairingPresentation pairingPresentation(const FleetSecretManager::PairingStatus &status);

inline const QString secretPlaceholder = QStringLiteral("Fleet Secret (64-character code)");
inline const QString portalLinkText = QStringLiteral("Open Fleet Secrets in the admin portal");

// "Pair" is usable while no pairing runs and the field holds more than white space.
bool pairButtonEnabled(bool busy, const QString &secretField);

// The admin portal's Fleet Secrets page: "/devices/fleetsecrets" on the host of the fleet server's base
// address (its scheme, host and port, without its path). None unless the base address is http or https
// with a host.
std::optional<QUrl> adminPortalAddress(const QString &baseURL);

} // namespace vigilex::settings
