/*
 * Works out the Full Disk Access and App Management status by trying real file operations. Each
 * status is kept with its detail text and refusals, changed is emitted only when one of these
 * differs, and checked follows every check. An App Management grant is remembered in user
 * defaults, and check then stops probing it; recheckAppManagement probes regardless. Opening a
 * settings pane starts a grant watch that checks every 3 seconds until both are granted or 40
 * checks have run. The free functions classify exceptions as permission denials by their errno,
 * looking through nested exceptions.
 */
#include "agent/permissions/SystemPermissions.h"

#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/ServiceLoop.h"
#include "platform/Clock.h"
#include "platform/FileAccess.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vigilex {

namespace {

// The number of checks a grant watch makes at most, and the pause before each.
constexpr int kGrantWatchChecks = 40;
// With 40 checks at 3 seconds, a watch gives up after about 2 minutes.
constexpr Seconds kGrantWatchInterval{3};

QString joinedWithOr(const QStringList &items)
{
    return items.join(QStringLiteral(" or "));
}

} // namespace

// ---- Errors ------------------------------------------------------------------------------------------

bool isPermissionDenialErrno(int errorNumber)
{
    // A read-only file system counts as a denial too, alongside EPERM and EACCES.
    return errorNumber == EPERM || errorNumber == EACCES || errorNumber == EROFS;
}

std::optional<int> posixErrno(const std::exception &error)
{
    // Only codes of the generic or system category are read as errno values; codes of any other
    // category are ignored.
    if (const auto *system = dynamic_cast<const std::system_error *>(&error)) {
        const std::error_category &category = system->code().category();
        if (category == std::generic_category() || category == std::system_category()) {
            return system->code().value();
        }
    }
    // An exception wrapped with std::throw_with_nested is unwrapped and searched, recursing down
    // the whole chain.
    if (const auto *nested = dynamic_cast<const std::nested_exception *>(&error); nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const std::exception &inner) {
            return posixErrno(inner);
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isPermissionDenial(const std::exception &error)
{
    const std::optional<int> number = posixErrno(error);
    return number && isPermissionDenialErrno(*number);
}

bool isPermissionDenial(const std::exception_ptr &error)
{
    // A null pointer, or anything thrown that is not a std::exception, is not a denial.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isPermissionDenial(e);
    } catch (...) {
        return false;
    }
}

QString describeError(int errorNumber)
{
    // Gives "errno N — " followed by the system's text for that number.
    return QStringLiteral("errno %1 — %2").arg(errorNumber).arg(qt_error_string(errorNumber));
}

// ---- The service ------------------------------------------------------------------------------------

SystemPermissions::SystemPermissions(const AgentContext &context, QObject *parent) : QObject(parent), m_context(context)
{
}

SystemPermissions::~SystemPermissions()
{
    // The watch loop is stopped here so it does not keep running on behalf of an object that is
    // being destroyed.
    if (m_grantWatchTask) {
        m_grantWatchTask->stop();
    }
}

QString SystemPermissions::statusText(Status status)
{
    // unknown leaves the switch and reaches the final return, as does any value outside the enum.
    switch (status) {
    case Status::granted:
        return QStringLiteral("granted");
    case Status::denied:
        return QStringLiteral("denied");
    case Status::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString SystemPermissions::logWord(Status status)
{
    return status == Status::unknown ? QStringLiteral("unconfirmed") : statusText(status);
}

QStringList SystemPermissions::appRoots() const
{
    // Empty roots are skipped and each cleaned root is listed once, system applications before the
    // user's.
    QStringList roots;
    for (const QString &root : {m_context.paths.applications, m_context.paths.userApplications}) {
        const QString clean = root.isEmpty() ? QString() : QDir::cleanPath(root);
        if (!clean.isEmpty() && !roots.contains(clean)) {
            roots.append(clean);
        }
    }
    return roots;
}

QStringList SystemPermissions::foldersToRead() const
{
    QStringList folders;
    for (const QString &folder : {m_context.paths.desktop, m_context.paths.documents, m_context.paths.shared}) {
        const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
        if (!clean.isEmpty() && !folders.contains(clean)) {
            folders.append(clean);
        }
    }
    return folders;
}

QString SystemPermissions::bundleIdentifier() const
{
    return m_context.bundleId.isEmpty() ? fallbackBundleId : m_context.bundleId;
}

void SystemPermissions::setLaunchAskCompleted(bool completed)
{
    // The signal fires only on a real change.
    if (m_launchAskCompleted == completed) {
        return;
    }
    m_launchAskCompleted = completed;
    Q_EMIT launchAskCompletedChanged(completed);
}

void SystemPermissions::check()
{
    const Finding disk = checkFullDiskAccess();
    setFullDiskAccess(disk.status, disk.detail, disk.refusals);

    UserDefaults &defaults = m_context.defaults();
    // A grant confirmed earlier is not probed again, which skips the test write into another app.
    if (defaults.boolValue(FleetSettingsStore::appManagementConfirmedKey)) {
        setAppManagement(Status::granted, QStringLiteral("Confirmed previously — not re-checking"), {});
    } else {
        applyAppManagement(appManagementStatus());
    }

    // No code signatures exist on this system, so there is never a signature problem to report.
    setSignatureProblem(std::nullopt);

    // The arguments fill the placeholders in order; with no detail the App Management part shows a
    // dash, and with no problem the signature part shows "valid".
    logInfo(QStringLiteral("Permissions check — FDA %1: %2; App Mgmt %3: %4; signature: %5; running from %6")
                .arg(logWord(m_fullDiskAccess), m_fullDiskAccessDetail.value_or(QString()), logWord(m_appManagement),
                     m_appManagementDetail.value_or(QStringLiteral("—")),
                     m_signatureProblem.value_or(QStringLiteral("valid")), m_context.bundlePath),
            logcat::permissions);
    // Emitted even when nothing changed.
    Q_EMIT checked();
}

void SystemPermissions::recheckAppManagement()
{
    // Probes whether or not the grant was confirmed earlier.
    applyAppManagement(appManagementStatus());
    Q_EMIT checked();
}

void SystemPermissions::applyAppManagement(const Finding &finding)
{
    setAppManagement(finding.status, finding.detail, finding.refusals);
    // Only a grant is stored; a later denial does not clear the stored flag.
    if (finding.status == Status::granted) {
        m_context.defaults().set(FleetSettingsStore::appManagementConfirmedKey, true);
    }
}

SystemPermissions::Finding SystemPermissions::checkFullDiskAccess() const
{
    FileAccess *files = m_context.platform.files;
    if (!files) {
        // Without file access the status is unknown.
        return {Status::unknown, QStringLiteral("no file access to check"), {}};
    }
    QStringList reasons;
    QStringList listable;
    std::vector<Refusal> refusals;
    const QStringList folders = foldersToRead();
    for (const QString &folder : folders) {
        QStringList names;
        // listFolder answers 0 on success and an errno value otherwise.
        const int error = files->listFolder(folder, names);
        if (error == 0) {
            listable.append(folder);
        } else if (error != ENOENT) {
            // A folder that does not exist holds nothing to read; anything else in its place is blocked.
            reasons.append(folder + QStringLiteral(" blocked (") + describeError(error) + QLatin1Char(')'));
            refusals.push_back({folder, error});
        }
    }
    // One blocked folder is enough for a denial, even when the others could be listed.
    if (!reasons.isEmpty()) {
        return {Status::denied, reasons.join(QStringLiteral("; ")), refusals};
    }
    // When none of the folders exists the status counts as granted, and the detail says so.
    if (listable.isEmpty()) {
        return {Status::granted,
                QStringLiteral("no folder to read is present (") + folders.join(QStringLiteral(", ")) +
                    QLatin1Char(')'),
                {}};
    }
    return {Status::granted, listable.join(QStringLiteral(", ")) + QStringLiteral(" listable"), {}};
}

SystemPermissions::Finding SystemPermissions::appManagementStatus() const
{
    // There is no privacy database to ask here: the test write alone decides.
    Finding probe = probeAppManagementByTestWrite();
    // The probe's detail is replaced only for a grant.
    if (probe.status == Status::granted) {
        probe.detail = QStringLiteral("verified by test write into another app bundle");
    }
    return probe;
}

SystemPermissions::Finding SystemPermissions::probeAppManagementByTestWrite() const
{
    FileAccess *files = m_context.platform.files;
    const QStringList roots = appRoots();
    if (!files) {
        return {Status::unknown, QStringLiteral("couldn't list ") + joinedWithOr(roots), {}};
    }
    // The agent's own bundle is skipped, so the probe always writes into a different app's bundle.
    const QString ownBundle = m_context.bundlePath.isEmpty() ? QString() : QDir::cleanPath(m_context.bundlePath);
    std::optional<QString> held;
    std::vector<Refusal> refusals;
    bool listedAny = false;
    for (const QString &root : roots) {
        QStringList names;
        // A root that cannot be listed is skipped without a refusal.
        if (files->listFolder(root, names) != 0) {
            continue;
        }
        listedAny = true;
        // Hidden entries are skipped; the rest in a stable order.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const QString &name) { return name.startsWith(QLatin1Char('.')); }),
                    names.end());
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            // Only entries ending in ".app" are tried.
            if (QFileInfo(name).suffix() != QLatin1String("app")) {
                continue;
            }
            const QString bundle = root + QLatin1Char('/') + name;
            if (!ownBundle.isEmpty() && QDir::cleanPath(bundle) == ownBundle) {
                continue;
            }
            const QString probe = bundle + QLatin1Char('/') + probeFileName;
            int error = files->createEmptyFile(probe);
            if (error == EEXIST) {
                // A probe left behind by an interrupted check (or anything else by that name): remove the
                // name itself and try once more.
                files->removeFile(probe);
                error = files->createEmptyFile(probe);
            }
            // The first successful write ends the probe at once, and the probe file is removed.
            if (error == 0) {
                files->removeFile(probe);
                return {Status::granted, QStringLiteral("test write into ") + name + QStringLiteral(" succeeded"), {}};
            }
            // The first denial becomes the detail and every denial is kept as a refusal; any other
            // error is ignored and the next app is tried.
            if (isPermissionDenialErrno(error)) {
                if (!held) {
                    held = QStringLiteral("The system blocked a test write into ") + name + QStringLiteral(" (") +
                           describeError(error) + QLatin1Char(')');
                }
                refusals.push_back({bundle, error});
            }
        }
    }
    // Any denial comes first; without one, the status is unknown, whether no root could be listed
    // or no app confirmed the grant.
    if (held) {
        return {Status::denied, *held, refusals};
    }
    if (!listedAny) {
        return {Status::unknown, QStringLiteral("couldn't list ") + joinedWithOr(roots), {}};
    }
    return {Status::unknown,
            QStringLiteral("no app in ") + joinedWithOr(roots) + QStringLiteral(" could confirm the grant"),
            {}};
}

void SystemPermissions::setAppManagement(Status status, std::optional<QString> detail, std::vector<Refusal> refusals)
{
    // Refusals are part of the comparison, so a new set of refused paths emits changed even when
    // the status stays the same.
    if (status == m_appManagement && detail == m_appManagementDetail && refusals == m_appManagementRefusals) {
        return;
    }
    m_appManagement = status;
    m_appManagementDetail = std::move(detail);
    m_appManagementRefusals = std::move(refusals);
    Q_EMIT changed();
}

void SystemPermissions::setFullDiskAccess(Status status, std::optional<QString> detail, std::vector<Refusal> refusals)
{
    if (status == m_fullDiskAccess && detail == m_fullDiskAccessDetail && refusals == m_fullDiskAccessRefusals) {
        return;
    }
    m_fullDiskAccess = status;
    m_fullDiskAccessDetail = std::move(detail);
    m_fullDiskAccessRefusals = std::move(refusals);
    Q_EMIT changed();
}

void SystemPermissions::setSignatureProblem(std::optional<QString> problem)
{
    if (problem == m_signatureProblem) {
        return;
    }
    m_signatureProblem = std::move(problem);
    Q_EMIT changed();
}

// ---- Help and grant watch ---------------------------------------------------------------------------

void SystemPermissions::openSystemSettings(const QString &anchor)
{
    // Any other anchor is ignored: nothing opens and no watch starts.
    if (anchor != appManagementAnchor && anchor != fullDiskAccessAnchor) {
        return;
    }
    // Without an opener no pane opens, but the grant watch still starts.
    if (m_settingsOpener) {
        m_settingsOpener(anchor);
    }
    startGrantWatch();
}

void SystemPermissions::startGrantWatch()
{
    // A running watch is stopped and deleted later, and the count starts again from zero for the
    // new one.
    if (m_grantWatchTask) {
        m_grantWatchTask->stop();
        m_grantWatchTask->deleteLater();
    }
    auto *watch = new ServiceLoop(this);
    m_grantWatchTask = watch;
    m_grantWatchChecks = 0;
    // The loop calls grantWatchPass after each interval; the pass answers the next pause, or none
    // to stop.
    watch->start(*m_context.clock, this, &SystemPermissions::grantWatchPass, kGrantWatchInterval);
    Q_EMIT grantWatchTaskChanged();
}

QCoro::Task<NextPass> SystemPermissions::grantWatchPass(CancelToken)
{
    // Each pass runs a full check, which also emits checked.
    check();
    ++m_grantWatchChecks;
    if (appManagement() == Status::granted && fullDiskAccess() == Status::granted) {
        co_return std::nullopt;
    }
    // The 40th pass stops the watch even when a permission is still missing.
    if (m_grantWatchChecks >= kGrantWatchChecks) {
        co_return std::nullopt;
    }
    co_return kGrantWatchInterval;
}

void SystemPermissions::repairPermissions()
{
    QPointer<SystemPermissions> self(this);
    // Queued, so the work runs on a later turn of the event loop; self guards against the object
    // having been destroyed by then.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            logInfo(QStringLiteral("Permission repair: no privacy entries to reset for %1; checking access again")
                        .arg(self->bundleIdentifier()),
                    logcat::permissions);
            self->check();
            // Opens the Full Disk Access pane, which also starts the grant watch.
            self->openSystemSettings(fullDiskAccessAnchor);
        },
        Qt::QueuedConnection);
}

} // namespace vigilex
