/*
 * The policy editor's plain rules live here: formatted texts, checks of stored hours, times,
 * intervals and memory limits that yield warnings, the machine chips' lines, the unassigned
 * machines, the update and file-filter labels, and the removal of passwords from share addresses.
 * None of them keeps state; each result comes from the arguments alone. The share functions read
 * addresses through NetworkShareMonitor::addressRefusal and MonitoredShare::url. addressForPolicy
 * repeats addressWithoutPassword until no password is left, and removeSharePasswords applies that
 * to every share of one policy or of many.
 */
#include "console/policy/PolicyEditorRules.h"

#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "console/kit/WholeNumber.h"

#include <QLocale>

#include <algorithm>

namespace vigilex::policyeditor {

QString liveLine(const QString &age)
{
    return QStringLiteral("Live: files older than %1 are removed on every assigned machine.").arg(age);
}

QString deleteLabel(const QString &name)
{
    return QStringLiteral("Delete ") + name;
}

QString hourLabel(int hour)
{
    // Worked values: 0 gives 12 AM, 9 gives 9 AM, 12 gives 12 PM, 13 gives 1 PM and 23 gives 11
    // PM.
    const int number = hour == 0 ? 12 : (hour <= 12 ? hour : hour - 12);
    return QString::number(number) + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

bool isHourOfDay(qint64 hour)
{
    // The argument is qint64 so a stored value can be checked before anything narrows it to int.
    return hour >= 0 && hour <= 23;
}

std::optional<QString> storedHourWarning(qint64 hour)
{
    if (isHourOfDay(hour)) {
        return std::nullopt;
    }
    return QStringLiteral("The stored hour %1 is not an hour of the day. Pick one.").arg(hour);
}

std::optional<QTime> timeOfDay(qint64 hour, qint64 minute)
{
    // Both parts are checked before the int casts, so a 64-bit value outside the day never reaches
    // QTime.
    if (!isHourOfDay(hour) || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    return QTime(int(hour), int(minute));
}

std::optional<QString> storedTimeWarning(qint64 hour, qint64 minute)
{
    if (timeOfDay(hour, minute)) {
        return std::nullopt;
    }
    // The minute is padded to two digits, so hour 25 with minute 5 reads "25:05".
    return QStringLiteral("The stored time %1:%2 is not a time of the day. Pick one.")
        .arg(hour)
        .arg(minute, 2, 10, QLatin1Char('0'));
}

bool windowIsActive(const TimeWindow &window, const QTime &now)
{
    // Only the hour and minute of now reach the window; its seconds play no part.
    return window.contains(now.hour(), now.minute());
}

QString normalisedManualSerial(const QString &typed)
{
    QString serial;
    serial.reserve(typed.size());
    // Every character QChar::isSpace accepts is dropped, wherever it stands, so " ab 12\n" becomes
    // "AB12" after the upper-casing.
    for (const QChar c : typed) {
        if (!c.isSpace()) {
            serial.append(c);
        }
    }
    return serial.toUpper();
}

ChipText chipText(const QString &serial, const std::vector<RosterMachine> &machines)
{
    // The first roster machine with exactly this serial decides, and the QString comparison is
    // case-sensitive.
    const auto it = std::find_if(machines.begin(), machines.end(),
                                 [&](const RosterMachine &machine) { return machine.serialNumber == serial; });
    if (it == machines.end()) {
        // A serial the roster does not know gets no name line and the primary colour.
        return {};
    }
    ChipText text;
    text.serialIsSecondary = true;
    // A shown name equal to the serial would repeat it, so no name line is added.
    if (const QString name = it->shownName(); name != serial) {
        text.name = name;
    }
    return text;
}

std::vector<RosterMachine> availableMachines(const DevicePolicy &policy, const std::vector<RosterMachine> &machines)
{
    std::vector<RosterMachine> available;
    for (const RosterMachine &machine : machines) {
        // Only the assigned set filters; roster order and any repeated roster entries are kept.
        if (!policy.assignedSerials.contains(machine.serialNumber)) {
            available.push_back(machine);
        }
    }
    return available;
}

QString intervalLabel(qint64 hours)
{
    return QString::number(hours) + QLatin1Char('h');
}

std::optional<QString> storedIntervalWarning(qint64 hours)
{
    // A listed choice needs no warning; anything else is split into values below 1, which restart
    // nothing, and other values such as 5 or 48.
    if (std::find(intervalChoices.begin(), intervalChoices.end(), hours) != intervalChoices.end()) {
        return std::nullopt;
    }
    if (hours < 1) {
        return QStringLiteral("The stored interval of %1 hours never restarts the app. Pick an interval.").arg(hours);
    }
    return QStringLiteral("The stored interval of %1 hours is not one of the choices. Pick one to change it.")
        .arg(hours);
}

QString triggerLabel(AppRestartRule::Trigger trigger)
{
    return trigger == AppRestartRule::Trigger::interval ? QStringLiteral("Every few hours")
                                                        : QStringLiteral("At set times");
}

MemoryInput readMemoryLimit(const QString &text)
{
    // Surrounding white space is ignored, and an empty or blank text is the default MemoryInput:
    // kind noLimit with 0 MB.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // readWholeNumber with the typed spelling decides which texts count as numbers; any text it
    // refuses gets the whole-number hint.
    const std::optional<qint64> value = kit::readWholeNumber(trimmed, kit::NumberSpelling::typed);
    if (!value) {
        return {MemoryInput::Kind::refused, 0,
                QStringLiteral("Enter the memory limit as a whole number of megabytes, or leave it empty for no "
                               "limit.")};
    }
    // Zero and negatives are refused: "0" gets the above-0 hint, while " 512 " gives kind limit
    // with 512 MB.
    if (*value <= 0) {
        return {MemoryInput::Kind::refused, 0,
                QStringLiteral("The memory limit must be above 0 MB. Leave it empty for no limit.")};
    }
    return {MemoryInput::Kind::limit, *value, QString()};
}

std::optional<QString> storedMemoryWarning(const std::optional<qint64> &megabytes)
{
    // A missing limit or one above 0 needs no warning; only 0 or below is reported, with its
    // value.
    if (!megabytes || *megabytes > 0) {
        return std::nullopt;
    }
    return QStringLiteral("Machines ignore the stored memory limit of %1 MB. Enter a limit above 0 MB, or leave the "
                          "field empty for no limit.")
        .arg(*megabytes);
}

QString memoryLimitText(const std::optional<qint64> &megabytes)
{
    // The number is formatted with the default QLocale, so it may carry that locale's group
    // separators.
    return megabytes ? QLocale().toString(*megabytes) : QString();
}

QString updateModeLabel(UpdatePolicy::UpdateMode mode)
{
    switch (mode) {
    case UpdatePolicy::UpdateMode::adminApproved:
        return QStringLiteral("Admin Approved Only");
    case UpdatePolicy::UpdateMode::automatic:
        return QStringLiteral("Automatic");
    case UpdatePolicy::UpdateMode::localAllowed:
        return QStringLiteral("Local Allowed");
    }
    // This is reached only for a value outside the listed cases, and it gives an empty text.
    return {};
}

QString updateModeExplanation(UpdatePolicy::UpdateMode mode)
{
    switch (mode) {
    case UpdatePolicy::UpdateMode::adminApproved:
        return QStringLiteral("Updates require manual approval from an admin before installation.");
    case UpdatePolicy::UpdateMode::automatic:
        return QStringLiteral("Updates install automatically during the configured window.");
    case UpdatePolicy::UpdateMode::localAllowed:
        return QStringLiteral("Users can install updates locally at any time.");
    }
    return {};
}

QString pinnedToText(const QString &version)
{
    return QStringLiteral("Pinned to v") + version;
}

QStringList offeredPinApps(const QMap<QString, QString> &pins)
{
    // The known bundle IDs are sorted ascending, then every ID that already has a pin is removed.
    QStringList known = InstalledAppsDiscovery::knownBundleIDList();
    std::sort(known.begin(), known.end());
    known.erase(std::remove_if(known.begin(), known.end(), [&](const QString &id) { return pins.contains(id); }),
                known.end());
    return known;
}

bool canAddPin(const QString &bundleId, const QString &version)
{
    // Only the version is trimmed; the bundle ID only has to be non-empty.
    return !bundleId.isEmpty() && !version.trimmed().isEmpty();
}

QString fileFilterLabel(RetentionFileFilter filter)
{
    switch (filter) {
    case RetentionFileFilter::all:
        return QStringLiteral("All Files");
    case RetentionFileFilter::images:
        return QStringLiteral("Images Only");
    case RetentionFileFilter::videos:
        return QStringLiteral("Videos Only");
    case RetentionFileFilter::media:
        return QStringLiteral("Images & Videos");
    }
    return {};
}

std::optional<QString> addressWithoutPassword(const QString &address)
{
    // Only an address the share monitor refuses is parsed further; any other address gives none.
    if (!NetworkShareMonitor::addressRefusal(address)) {
        return std::nullopt;
    }
    // The same reading of the user information as the share monitor's: it ends at the last "@" before the
    // first "/" after the scheme; the password is what follows its first ":".
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = address.indexOf(QLatin1Char('/'), from);
    const qsizetype end = slash < 0 ? address.size() : slash;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    const qsizetype colon = address.indexOf(QLatin1Char(':'), from);
    if (at < from || colon < 0 || colon > at) {
        return std::nullopt;
    }
    QString stripped = address;
    stripped.remove(colon, at - colon);
    return stripped;
}

std::optional<QString> addressWarning(const QString &address)
{
    // An empty field shows nothing, and a refused address shows the password notice before any
    // check of whether it parses.
    if (address.isEmpty()) {
        return std::nullopt;
    }
    if (NetworkShareMonitor::addressRefusal(address)) {
        return addressPassword;
    }
    MonitoredShare share;
    share.address = address;
    // Whether an address is usable is left entirely to what MonitoredShare::url makes of it.
    if (!share.url()) {
        return unusableAddress;
    }
    return std::nullopt;
}

QString addressForPolicy(const QString &address)
{
    QString result = address;
    // Each pass removes one "user:password@" part; the passes end when none is left.
    while (const std::optional<QString> stripped = addressWithoutPassword(result)) {
        if (*stripped == result) {
            break;
        }
        result = *stripped;
    }
    return result;
}

bool removeSharePasswords(DevicePolicy &policy)
{
    bool removed = false;
    // Addresses are rewritten in place, and only the changed ones are moved in.
    for (MonitoredShare &share : policy.monitoredShares) {
        QString address = addressForPolicy(share.address);
        if (address != share.address) {
            share.address = std::move(address);
            removed = true;
        }
    }
    return removed;
}

bool removeSharePasswords(std::vector<DevicePolicy> &policies)
{
    bool removed = false;
    for (DevicePolicy &policy : policies) {
        // The call comes before the ||, so every policy is processed even after an earlier one has
        // already reported a removal.
        removed = removeSharePasswords(policy) || removed;
    }
    return removed;
}

} // namespace vigilex::policyeditor
