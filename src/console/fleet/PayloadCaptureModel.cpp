/*
 * Keeps the payload page's state and runs its two asynchronous flows, the list load and the
 * capture. Each pass loads the payload list once through the fleet client; loadPayloads takes a
 * generation number before it awaits and applies its result only if the model still exists and no
 * later load has started. The sheet's setters only store values and emit changed.
 * captureAndUploadPayload copies the fields into a Capture and hands a static coroutine to the
 * action owner, so the zip and upload do not depend on the model staying alive. That coroutine
 * rechecks the owner and model pointers after each await and reports through finishCapture, which
 * clears the busy flag.
 */
#include "console/fleet/PayloadCaptureModel.h"

#include "agent/AgentContext.h"
#include "agent/LogCategories.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadCapture.h"
#include "agent/permissions/SystemPermissions.h"
#include "console/base/ActionOwner.h"
#include "core/AppLock.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <QFile>
#include <QPointer>

namespace vigilex {
namespace {

// Strips only spaces and tabs from both ends, not line breaks: " \tReport \n" becomes "Report \n",
// because the trailing '\n' stops the second loop.
QString trimmedName(const QString &name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(name.at(start))) {
        ++start;
    }
    // The `end > start` bound makes an all-blank name come out empty instead of letting the two
    // ends cross.
    while (end > start && blank(name.at(end - 1))) {
        --end;
    }
    return name.mid(start, end - start);
}

} // namespace

PayloadCaptureModel::PayloadCaptureModel(const AgentContext &context, AppLock &lock, view::ActionOwner &actions,
                                         QObject *parent)
    : view::PageModel(*context.clock, parent), m_context(context), m_lock(lock), m_actions(actions)
{
    // Lock changes are forwarded as changed so views re-read canCapture and captureEnabled.
    connect(&m_lock, &AppLock::isLockedChanged, this, &PayloadCaptureModel::changed);
}

bool PayloadCaptureModel::canCapture() const
{
    return !m_lock.isLocked();
}

QStringList PayloadCaptureModel::defaultRelaunchIds()
{
    // removeAll drops every copy of each excluded identifier and leaves the list as it is when one
    // is absent.
    QStringList ids = InstalledAppsDiscovery::knownBundleIDList();
    ids.removeAll(SystemPermissions::fallbackBundleId);
    ids.removeAll(QStringLiteral("com.morvane.QuavVigilex"));
    return ids;
}

QCoro::Task<NextPass> PayloadCaptureModel::pass(CancelToken token)
{
    // The single load is not cancelled here; a stale result is dropped by the generation check in
    // loadPayloads instead.
    Q_UNUSED(token);
    // One load each time the page comes on screen; the loop ends with it.
    co_await loadPayloads();
    co_return std::nullopt;
}

void PayloadCaptureModel::setCaptureName(const QString &text)
{
    // These setters emit even when the text is unchanged; captureEnabled depends on the name and
    // folder, so views recheck the button on every edit.
    m_captureName = text;
    Q_EMIT changed();
}

void PayloadCaptureModel::setCaptureNotes(const QString &text)
{
    m_captureNotes = text;
    Q_EMIT changed();
}

void PayloadCaptureModel::setCaptureFolder(const QString &text)
{
    m_captureFolder = text;
    Q_EMIT changed();
}

void PayloadCaptureModel::setCaptureRelaunchIds(const QStringList &bundleIds)
{
    // The blank test trims, but the identifier is stored as given and repeats are matched exactly.
    // For example, {"a", "", "a", "b"} gives {"a", "b"}, while "a" and " a" would both be kept.
    QStringList ids;
    for (const QString &id : bundleIds) {
        if (!id.trimmed().isEmpty() && !ids.contains(id)) {
            ids << id;
        }
    }
    if (ids != m_captureRelaunchIds) {
        m_captureRelaunchIds = std::move(ids);
        Q_EMIT changed();
    }
}

void PayloadCaptureModel::toggleRelaunchId(const QString &bundleId)
{
    if (bundleId.isEmpty()) {
        return;
    }
    // removeAll returns the number removed, so zero means the identifier was absent and it is
    // appended.
    if (!m_captureRelaunchIds.removeAll(bundleId)) {
        m_captureRelaunchIds << bundleId;
    }
    Q_EMIT changed();
}

std::optional<QString> PayloadCaptureModel::folderWarning() const
{
    // The folder is checked again on every call, which includes every captureEnabled query.
    return PayloadArchiver::validatePayloadTarget(m_captureFolder);
}

bool PayloadCaptureModel::captureEnabled() const
{
    // The cheap flags are tested first; the folder check runs only when they all pass.
    return canCapture() && !m_captureBusy && !trimmedName(m_captureName).isEmpty() && !folderWarning();
}

void PayloadCaptureModel::openCaptureSheet()
{
    // While locked the request is ignored and no sheet opens.
    if (!canCapture()) {
        return;
    }
    // The previous outcome line is cleared so a new sheet starts without an old result.
    m_captureStatus.reset();
    m_showingCaptureSheet = true;
    Q_EMIT changed();
}

void PayloadCaptureModel::closeCaptureSheet()
{
    // Closing only hides the sheet; a capture already handed to the action owner keeps running.
    m_showingCaptureSheet = false;
    Q_EMIT changed();
}

QCoro::Task<> PayloadCaptureModel::loadPayloads()
{
    // The QPointer catches the model being destroyed during the await. The generation is taken
    // first, so any load started later makes this one stale.
    QPointer self(this);
    const quint64 generation = loads().next();
    FleetAPIClient *fleet = m_context.fleet;
    std::vector<RemotePayload> loaded;
    std::optional<QString> failure;
    // On failure `loaded` stays empty, so the list is cleared and the error shows. On success
    // `failure` stays empty, which clears an earlier error.
    try {
        loaded = co_await fleet->fetchPayloads();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // `self` is tested first because loads() is a member and must not be reached on a destroyed
    // model.
    if (!self || !loads().isCurrent(generation)) {
        co_return;
    }
    m_payloads = std::move(loaded);
    m_loadError = failure;
    Q_EMIT changed();
}

// Both failure paths and the final success path end here, closing the sheet and re-enabling the
// button.
void PayloadCaptureModel::finishCapture(const QString &status, bool isError)
{
    m_captureStatus = status;
    m_captureStatusIsError = isError;
    m_showingCaptureSheet = false;
    m_captureBusy = false;
    Q_EMIT changed();
}

QCoro::Task<> PayloadCaptureModel::captureAndUploadPayload()
{
    // Rechecked because the button's state may be stale; it also turns away a second press while a
    // capture is busy.
    if (!captureEnabled()) {
        co_return;
    }
    // Busy is set and announced before any await, so the button disables at once.
    m_captureBusy = true;
    Q_EMIT changed();
    // The fields are copied now: the folder standardized, the name trimmed and empty notes made
    // absent. Edits made during the run do not affect it.
    Capture capture{PayloadArchiver::standardizedPath(m_captureFolder), trimmedName(m_captureName),
                    m_captureNotes.isEmpty() ? std::nullopt : std::optional(m_captureNotes), m_captureRelaunchIds};
    // The lambda holds the context pointer and a QPointer to the model, never a raw `this`, so the
    // work can outlive the page.
    QCoro::Task<> run =
        m_actions.run(QStringLiteral("Payload capture"),
                      [context = &m_context, capture = std::move(capture), model = QPointer(this)](
                          view::ActionOwner::Guard owner) { return captureAndUpload(owner, context, capture, model); });
    co_await run;
}

QCoro::Task<> PayloadCaptureModel::captureAndUpload(QPointer<view::ActionOwner> owner, const AgentContext *context,
                                                    Capture capture, QPointer<PayloadCaptureModel> model)
{
    FleetAPIClient *fleet = context->fleet;
    // Checked and zipped by the agent, on a worker, into its private temporary folder.
    auto work = PayloadCapture::zipFolder(context->paths, capture.targetPath);
    const PayloadCapture::Result zipped = co_await std::move(work);
    // Once the action owner is gone, the zip is deleted and nothing is uploaded or shown.
    if (!owner) {
        if (zipped.archive) {
            QFile::remove(*zipped.archive);
        }
        co_return;
    }
    // No archive means the zip failed. The reason is both logged and, when the model remains,
    // shown as an error.
    if (!zipped.archive) {
        // Logged whether or not the page is still there to show it.
        logError(QStringLiteral("Payload capture of %1 failed: %2").arg(capture.targetPath, zipped.failure),
                 logcat::general);
        if (model) {
            model->finishCapture(zipped.failure, true);
        }
        co_return;
    }

    std::optional<RemotePayload> uploaded;
    QString failure;
    // A thrown error becomes text and leaves `uploaded` empty, so the branch below handles it like
    // any failed upload.
    try {
        uploaded = co_await fleet->uploadPayload(capture.name, capture.notes, capture.targetPath, capture.relaunchIds,
                                                 *zipped.archive);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // The temporary zip is removed whatever the upload did, before the owner check, so no path
    // leaves it behind.
    QFile::remove(*zipped.archive);
    if (!owner) {
        co_return;
    }
    if (!uploaded) {
        logError(QStringLiteral("Payload upload of \"%1\" failed: %2").arg(capture.name, failure), logcat::general);
        if (model) {
            model->finishCapture(QStringLiteral("Upload failed: ") + failure, true);
        }
        co_return;
    }
    if (!model) {
        co_return;
    }
    // The status is set and the name and notes cleared before the reload, while busy stays true,
    // so the button stays disabled until the list is current. The folder and relaunch identifiers
    // are kept for the next capture.
    model->m_captureStatus = QStringLiteral("Uploaded \"") + uploaded->name +
                             QStringLiteral("\" — ready to deploy from any machine's page.");
    model->m_captureStatusIsError = false;
    model->m_captureName.clear();
    model->m_captureNotes.clear();
    Q_EMIT model->changed();
    QCoro::Task<> reload = model->loadPayloads();
    co_await reload;
    // The model can be destroyed while the reload runs, hence this second check.
    if (!model) {
        co_return;
    }
    // Passes the status already set, so the call only closes the sheet, clears busy and emits.
    model->finishCapture(*model->m_captureStatus, false);
}

} // namespace vigilex
