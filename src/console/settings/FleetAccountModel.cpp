/*
 * Supplies the General tab's Fleet, Startup, permission and Fleet Pairing sections with texts,
 * rules and a few writes to the user defaults. Each status value maps to a Tone, and toneColor
 * turns a tone into a palette colour, so the views never pick colours themselves. Account and
 * location edits go to the user defaults, where an empty text removes the key; an account change
 * can also clear the secret manager's flags. The login item helper and the portal address builder
 * report what the view should show instead of failing outright.
 */
#include "console/settings/FleetAccountModel.h"

#include "agent/LogCategories.h"
#include "console/kit/Palette.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/PlatformWording.h"
#include "core/UserDefaults.h"
#include "platform/LoginItem.h"

namespace vigilex::settings {

QColor toneColor(Tone tone)
{
    // Secondary, and any value outside the enumeration, falls through to the secondary foreground
    // colour.
    switch (tone) {
    case Tone::green:
        return kit::color(kit::SystemColor::green);
    case Tone::orange:
        return kit::color(kit::SystemColor::orange);
    case Tone::red:
        return kit::color(kit::SystemColor::red);
    case Tone::secondary:
        break;
    }
    return kit::color(kit::Foreground::secondary);
}

QString fleetNote()
{
    return platformWording(QStringLiteral("Connect this Mac to the fleet. Scouts activate automatically when a "
                                          "photographer account is set — no restart required."));
}

AccountLine accountLine(const QString &account, bool hasCompleteCredentials)
{
    // A stored account wins over detected credentials: any non-empty account gives the deployed
    // line, even when the credentials are incomplete.
    if (!account.isEmpty()) {
        return AccountLine::scoutsDeployed;
    }
    return hasCompleteCredentials ? AccountLine::useDetectedCredentials : AccountLine::standingBy;
}

bool accountChangeClearsFlags(const std::optional<QString> &before, const QString &after)
{
    // Examples: before "abc" and after "ABC" gives true. An absent or empty before gives false,
    // whatever follows. Before "abc" and after "" gives true, so clearing the account also clears
    // the flags.
    return before && !before->isEmpty() && *before != after;
}

void applyAccountChange(UserDefaults &defaults, FleetSecretManager &secrets, const QString &account)
{
    // The old value is read before the write, because the comparison needs what was stored, not
    // what was just typed.
    const std::optional<QString> before = defaults.stringValue(FleetSettingsStore::photographerKey);
    if (account.isEmpty()) {
        defaults.remove(FleetSettingsStore::photographerKey);
    } else {
        defaults.set(FleetSettingsStore::photographerKey, account);
    }
    if (accountChangeClearsFlags(before, account)) {
        secrets.clearFlags();
    }
}

void applyLocationChange(UserDefaults &defaults, const QString &location)
{
    if (location.isEmpty()) {
        defaults.remove(FleetSettingsStore::eventCodeKey);
    } else {
        defaults.set(FleetSettingsStore::eventCodeKey, location);
    }
}

QString startupNote()
{
    return QStringLiteral("QUAV Vigilex runs in the system tray. Use \"Hide window at launch\" to start silently — "
                          "you can always open the window from the tray icon.");
}

bool changeLoginItem(LoginItem *loginItem, const QString &executablePath, bool on)
{
    if (!loginItem) {
        AppLog::log(QStringLiteral("Launch at login failed: login items are not available"), logcat::settings,
                    LogLevel::Error);
        return false;
    }
    QString error;
    // Example: asking for on when registration fails returns false, so the switch goes back off.
    // Asking for off when unregistering fails returns true.
    const bool done = on ? loginItem->registerItem(executablePath, &error) : loginItem->unregisterItem(&error);
    if (done) {
        return on;
    }
    AppLog::log(QStringLiteral("Launch at login failed: ") + error, logcat::settings, LogLevel::Error);
    return !on;
}

PermissionBadge permissionBadge(SystemPermissions::Status status)
{
    // Unknown, and any value outside the enumeration, gives the not-confirmed badge in the
    // secondary tone.
    switch (status) {
    case SystemPermissions::Status::granted:
        return {QStringLiteral("Granted"), QStringLiteral("checkmark.circle.fill"), Tone::green};
    case SystemPermissions::Status::denied:
        return {QStringLiteral("Not granted"), QStringLiteral("xmark.circle.fill"), Tone::orange};
    case SystemPermissions::Status::unknown:
        break;
    }
    return {QStringLiteral("Not confirmed"), QStringLiteral("questionmark.circle"), Tone::secondary};
}

QString appManagementNote()
{
    return QStringLiteral("Lets Vigilex install updates by replacing apps in the Applications folder.");
}

QString fullDiskAccessNote()
{
    return platformWording(
        QStringLiteral("Lets Vigilex download and update files anywhere on this Mac, including protected folders."));
}

QString permissionsNote()
{
    return QStringLiteral(
        "Vigilex tries its write access to the applications folders the first time it updates another app. Neither "
        "access is a switch: where one is missing, an administrator changes the folders' permissions — \"How to "
        "Grant Access…\" shows what to run.");
}

QString permissionRowName(const QString &title, SystemPermissions::Status status)
{
    return title + QStringLiteral(": ") + permissionBadge(status).text;
}

PairingPresentation pairingPresentation(const FleetSecretManager::PairingStatus &status)
{
    using Kind = FleetSecretManager::PairingStatus::Kind;
    // NotPaired breaks out to the return after the switch. That return has an empty headline,
    // which the view hides, and offers secret entry. The other five kinds each return their own
    // presentation.
    switch (status.kind) {
    case Kind::NotPaired:
        break;
    case Kind::SerialUnknown:
        return {platformWording(QStringLiteral("This Mac isn't registered yet"), TextRole::title),
                QStringLiteral("clock.arrow.circlepath"), Tone::orange,
                QStringLiteral("It registers automatically once connected. Give it a minute, then Check Again."),
                PairingControls::checkAgain};
    case Kind::TenantHasNoSecret:
        return {QStringLiteral("No fleet secret for this account yet"), QStringLiteral("key.slash"), Tone::orange,
                QStringLiteral("In the admin portal, open Devices → Fleet Secrets and choose Generate. The code is "
                               "shown once — copy it from that screen and paste it here."),
                PairingControls::secretEntry};
    case Kind::NeedsReentry:
        return {QStringLiteral("Fleet secret changed — re-pair required"),
                QStringLiteral("arrow.triangle.2.circlepath"), Tone::orange,
                QStringLiteral("Your admin rotated the secret. Paste the new code from the reveal screen under "
                               "Devices → Fleet Secrets."),
                PairingControls::secretEntry};
    case Kind::Revoked:
        return {QStringLiteral("This device was revoked by your administrator"), QStringLiteral("xmark.seal.fill"),
                Tone::red,
                QStringLiteral("Ask your admin to generate a new fleet secret in the admin portal under Devices → "
                               "Fleet Secrets, then paste it below."),
                PairingControls::secretEntry};
    case Kind::Paired:
        // Only the paired state offers the unpair control, and its explanation shows the preview
        // carried in the status.
        return {QStringLiteral("Paired — receiving commands and policies"), QStringLiteral("checkmark.seal.fill"),
                Tone::green, QStringLiteral("Secret on file starts with ") + status.preview + QStringLiteral("…"),
                PairingControls::unpair};
    }
    return {QString(), QString(), Tone::secondary,
            platformWording(QStringLiteral("Paste this account's fleet secret to connect this Mac to remote commands "
                                           "and policies. Your admin gets the code from the admin portal under "
                                           "Devices → Fleet Secrets — it's shown once when generated.")),
            PairingControls::secretEntry};
}

bool pairButtonEnabled(bool busy, const QString &secretField)
{
    // Because the text is trimmed, a field holding only spaces or tabs keeps the button disabled.
    // Only this check trims; the field's text itself is not changed.
    return !busy && !secretField.trimmed().isEmpty();
}

std::optional<QUrl> adminPortalAddress(const QString &baseURL)
{
    // StrictMode makes malformed input invalid instead of repairing it. Surrounding white space is
    // trimmed first.
    const QUrl base(baseURL.trimmed(), QUrl::StrictMode);
    // The scheme is lowered, so "HTTPS" is accepted and written as "https".
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        base.host().isEmpty()) {
        return std::nullopt;
    }
    QUrl portal;
    portal.setScheme(scheme);
    portal.setHost(base.host());
    // port() is -1 when the base names no port, and setPort(-1) leaves the portal without one. A
    // base with port 8443 and path /api keeps 8443 and drops /api.
    portal.setPort(base.port());
    portal.setPath(QStringLiteral("/devices/fleetsecrets"));
    return portal;
}

} // namespace vigilex::settings
