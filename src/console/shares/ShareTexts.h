#pragma once

// What the network shares page and its two sheets show: texts, colours, which buttons a row has and what
// is enabled, and the checks of the share editor, as functions of the share monitor's values.

#include "agent/enforcement/LogEntry.h"
#include "console/kit/Palette.h"
#include "records/ShareRecords.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace vigilex::shares {

// The colour of a status: grey (secondary), orange, green or red.
enum class Tone { secondary, orange, green, red };
QColor toneColor(Tone tone);

struct StatusPresentation
{
    QString text;
    Tone tone = Tone::secondary;
    bool operator==(const StatusPresentation &) const = default;
};
// "Not checked yet", "Checking…", "Connected", "Not mounted", "Server unreachable", "Not responding",
// "Reconnecting…", "Monitoring off", each with its colour.
StatusPresentation statusPresentation(ShareStatus status);

// The share's health, or the default one (unknown, nothing else) when the monitor has none.
ShareHealth healthOf(const QHash<QUuid, ShareHealth> &health, const QUuid &id);

// A fleet share needs its password entered here: it has a user name and the keychain holds no password
// for it (a read that failed counts as none).
bool needsPassword(bool isFleet, const MonitoredShare &share, bool passwordStored);

// One share row: its texts and which controls it has.
struct ShareRow
{
    QString displayName;
    QString address;
    StatusPresentation status;
    QString detail;      // "— <detail>", empty without one
    QString checkedTime; // "· 8:45 AM", empty when never checked
    bool fleetBadge = false;
    bool manualBadge = false;
    bool setPassword = false;
    bool mountNow = false;
    bool openFolder = false;
    bool edit = false;
    // While a mount of this share started from the page runs: "Mount Now" shows a busy indicator and it
    // and the folder button are disabled.
    bool mounting = false;
    bool editEnabled = false;
    QString openToolTip;
    QString openAccessibleName;
    QString editAccessibleName;
};
ShareRow shareRow(const MonitoredShare &share, bool isFleet, const ShareHealth &health, bool passwordStored,
                  bool mounting, bool locked, const QLocale &locale = QLocale(),
                  const QTimeZone &zone = QTimeZone::systemTimeZone());

// The items of a row's context menu.
enum class RowAction { openInFileManager, edit, checkNow, setPassword, stopMonitoring };
struct MenuItem
{
    QString title;
    RowAction action;
    bool enabled = true;
    bool destructive = false;
    bool operator==(const MenuItem &) const = default;
};
std::vector<MenuItem> rowMenu(const MonitoredShare &share, bool isFleet, bool locked);

// One row of "Recent Activity".
struct ActivityRow
{
    QUuid id;
    QString time;
    QString message;
    bool operator==(const ActivityRow &) const = default;
};
// The last 20 entries, newest first.
std::vector<ActivityRow> recentActivity(const QList<LogEntry> &log, const QLocale &locale = QLocale(),
                                        const QTimeZone &zone = QTimeZone::systemTimeZone());

// "Last check 8:45 AM"; empty before the first pass has ended.
QString lastCheckText(const std::optional<QDateTime> &lastCheck, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());

// A new share for "Add Share": a fresh id, nothing typed, monitored and reconnected automatically.
MonitoredShare newShare();

// ---- The share editor ---------------------------------------------------------------------------------------

QString editorTitle(bool isNew);
QString passwordPlaceholder(bool isNew);
// Why Save refuses the share: no usable address, a password written into the address, an address this
// system cannot mount (AFP), no share name after the server. None when it may be saved.
std::optional<QString> saveRefusal(const MonitoredShare &share);
// "Test Server" can start: no test runs and the address gives a URL.
bool canTestServer(const MonitoredShare &share, bool isTesting);
// "<host> is answering" / "<host> did not answer".
QString testResultText(const QString &host, bool answered);

inline const QString shareNotSavedMessage =
    QStringLiteral("The share could not be saved to disk. Check the disk and try again.");
inline const QString passwordNotStoredMessage =
    QStringLiteral("The password could not be stored in the keyring. Unlock the keyring and try again.");
inline const QString passwordNotRemovedMessage =
    QStringLiteral("The stored password could not be removed from the keyring. Unlock the keyring and try again.");

// ---- The password sheet -------------------------------------------------------------------------------------

// "Password for <display name>".
QString passwordSheetTitle(const MonitoredShare &share);

} // namespace vigilex::shares
