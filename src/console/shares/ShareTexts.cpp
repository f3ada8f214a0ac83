/*
 * Turns the share monitor's values into what the network shares page shows. It covers status texts
 * and tones, one row's texts and control flags, the context menu, the activity list, and the share
 * editor's titles and save checks. Each function works only from its arguments and keeps no state.
 * shareRow builds on statusPresentation and needsPassword, and toneColor maps the resulting tone
 * to a palette colour. saveRefusal runs its checks in a fixed order and returns the first refusal
 * it meets.
 */
#include "console/shares/ShareTexts.h"

#include "agent/enforcement/NetworkShareMonitor.h"
#include "console/kit/Formatters.h"

namespace vigilex::shares {

QColor toneColor(Tone tone)
{
    switch (tone) {
    case Tone::orange:
        return kit::color(kit::SystemColor::orange);
    case Tone::green:
        return kit::color(kit::SystemColor::green);
    case Tone::red:
        return kit::color(kit::SystemColor::red);
    case Tone::secondary:
        break;
    }
    // Tone::secondary breaks out of the switch instead of returning, so it, like any value outside
    // the enumerators, gets the secondary foreground colour from this line.
    return kit::color(kit::Foreground::secondary);
}

StatusPresentation statusPresentation(ShareStatus status)
{
    switch (status) {
    case ShareStatus::unknown:
        return {QStringLiteral("Not checked yet"), Tone::secondary};
    case ShareStatus::checking:
        return {QStringLiteral("Checking…"), Tone::orange};
    case ShareStatus::mounted:
        return {QStringLiteral("Connected"), Tone::green};
    case ShareStatus::notMounted:
        return {QStringLiteral("Not mounted"), Tone::orange};
    case ShareStatus::hostUnreachable:
        return {QStringLiteral("Server unreachable"), Tone::red};
    case ShareStatus::stale:
        return {QStringLiteral("Not responding"), Tone::red};
    case ShareStatus::remounting:
        return {QStringLiteral("Reconnecting…"), Tone::orange};
    case ShareStatus::disabled:
        return {QStringLiteral("Monitoring off"), Tone::secondary};
    }
    // Reached only for a value outside the enumerators; it yields an empty text with the secondary
    // tone, the struct's defaults.
    return {};
}

ShareHealth healthOf(const QHash<QUuid, ShareHealth> &health, const QUuid &id)
{
    // QHash::value with a default returns by value and leaves the hash unchanged, so a share the
    // monitor has not reported on yet reads as a default-constructed ShareHealth.
    return health.value(id, ShareHealth{});
}

bool needsPassword(bool isFleet, const MonitoredShare &share, bool passwordStored)
{
    // A local share (isFleet false) never needs it, nor does a fleet share with an empty user
    // name; all three conditions must hold for the row to offer Set Password.
    return isFleet && !share.username.isEmpty() && !passwordStored;
}

ShareRow shareRow(const MonitoredShare &share, bool isFleet, const ShareHealth &health, bool passwordStored,
                  bool mounting, bool locked, const QLocale &locale, const QTimeZone &zone)
{
    ShareRow row;
    row.displayName = share.displayName();
    row.address = share.address;
    row.status = statusPresentation(health.status);
    // The separator is part of the text, so an empty detail leaves no stray dash; a detail of
    // "timeout" becomes "— timeout".
    if (!health.detail.isEmpty()) {
        row.detail = QStringLiteral("— ") + health.detail;
    }
    if (health.lastChecked) {
        row.checkedTime = QStringLiteral("· ") + kit::shortTimeText(*health.lastChecked, locale, zone);
    }
    row.fleetBadge = isFleet;
    row.manualBadge = !share.autoRemount;
    row.setPassword = needsPassword(isFleet, share, passwordStored);
    // Mount Now is offered for an enabled share in every status except mounted, including checking
    // and remounting; a disabled share gets neither it nor the folder button.
    row.mountNow = share.enabled && health.status != ShareStatus::mounted;
    row.openFolder = share.enabled;
    // Fleet rows have no Edit button at all; locked does not hide Edit on local rows, it only
    // disables it.
    row.edit = !isFleet;
    row.mounting = mounting;
    row.editEnabled = !locked;
    // The tool tip depends on the mounted status alone; for every other status the button is
    // described as connecting first.
    row.openToolTip = health.status == ShareStatus::mounted ? QStringLiteral("Open this share in the file manager")
                                                            : QStringLiteral("Connect this share and open it in "
                                                                             "the file manager");
    row.openAccessibleName = QStringLiteral("Open ") + row.displayName + QStringLiteral(" in File Manager");
    row.editAccessibleName = QStringLiteral("Edit ") + row.displayName;
    return row;
}

std::vector<MenuItem> rowMenu(const MonitoredShare &share, bool isFleet, bool locked)
{
    std::vector<MenuItem> items;
    // Open in File Manager heads every menu. Set Password… on fleet rows stays enabled whether or
    // not a password is stored, unlike the row's setPassword flag.
    items.push_back({QStringLiteral("Open in File Manager"), RowAction::openInFileManager, share.enabled, false});
    if (isFleet) {
        items.push_back({QStringLiteral("Check Now"), RowAction::checkNow, true, false});
        items.push_back({QStringLiteral("Set Password…"), RowAction::setPassword, true, false});
    } else {
        items.push_back({QStringLiteral("Edit…"), RowAction::edit, !locked, false});
        items.push_back({QStringLiteral("Check Now"), RowAction::checkNow, true, false});
        // Edit and Stop Monitoring are disabled while locked, and only Stop Monitoring is marked
        // destructive.
        items.push_back({QStringLiteral("Stop Monitoring"), RowAction::stopMonitoring, !locked, true});
    }
    return items;
}

std::vector<ActivityRow> recentActivity(const QList<LogEntry> &log, const QLocale &locale, const QTimeZone &zone)
{
    std::vector<ActivityRow> rows;
    // Walks the log from its end and stops after 20 rows or at index 0; a log of 5 entries gives 5
    // rows, indices 4 down to 0, and one of 30 gives indices 29 down to 10.
    for (qsizetype i = log.size() - 1; i >= 0 && rows.size() < 20; --i) {
        const LogEntry &entry = log.at(i);
        rows.push_back({entry.id, kit::standardTimeText(entry.date, locale, zone), entry.message});
    }
    return rows;
}

QString lastCheckText(const std::optional<QDateTime> &lastCheck, const QLocale &locale, const QTimeZone &zone)
{
    // Without a time the result is a null QString, never a bare "Last check ".
    return lastCheck ? QStringLiteral("Last check ") + kit::shortTimeText(*lastCheck, locale, zone) : QString();
}

MonitoredShare newShare()
{
    MonitoredShare share;
    // Every field not set here keeps its MonitoredShare default; QUuid::createUuid gives each call
    // its own id.
    share.id = QUuid::createUuid();
    share.enabled = true;
    share.autoRemount = true;
    return share;
}

QString editorTitle(bool isNew)
{
    return isNew ? QStringLiteral("Add Network Share") : QStringLiteral("Edit Network Share");
}

QString passwordPlaceholder(bool isNew)
{
    return isNew ? QStringLiteral("Password") : QStringLiteral("Unchanged");
}

std::optional<QString> saveRefusal(const MonitoredShare &share)
{
    const auto url = share.url();
    // A share whose address yields no URL is refused here, before the monitor's address and mount
    // checks see it.
    if (!url) {
        return QStringLiteral("Enter an address like smb://server/share.");
    }
    if (auto refusal = NetworkShareMonitor::addressRefusal(share.address)) {
        return refusal;
    }
    if (auto refusal = NetworkShareMonitor::mountRefusal(share)) {
        return refusal;
    }
    if (url->path(QUrl::FullyDecoded).size() < 2) {
        return QStringLiteral("Include the share name after the server, e.g. smb://server/photos.");
    }
    return std::nullopt;
}

bool canTestServer(const MonitoredShare &share, bool isTesting)
{
    // Only a URL is required, so a test may run on an address that saveRefusal still refuses, for
    // example one with no share name.
    return !isTesting && share.url().has_value();
}

QString testResultText(const QString &host, bool answered)
{
    // testResultText("nas", false) gives "nas did not answer".
    return host + (answered ? QStringLiteral(" is answering") : QStringLiteral(" did not answer"));
}

QString passwordSheetTitle(const MonitoredShare &share)
{
    return QStringLiteral("Password for ") + share.displayName();
}

} // namespace vigilex::shares
