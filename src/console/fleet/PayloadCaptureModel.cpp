#include "console/fleet/PayloadCaptureModel.h"

#include "agent/AgentContext.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadCapture.h"
#include "agent/permissions/SystemPermissions.h"
#include "core/AppLock.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <QFile>
#include <QPointer>

namespace vigilex {
namespace {

QString trimmedName(const QString &name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(name.at(start))) {
        ++start;
    }
    while (end > start && blank(name.at(end - 1))) {
        --end;
    }
    return name.mid(start, end - start);
}

} // namespace

PayloadCaptureModel::PayloadCaptureModel(const AgentContext &context, AppLock &lock, QObject *parent)
    : view::PageModel(*context.clock, parent), m_context(context), m_lock(lock)
{
    connect(&m_lock, &AppLock::isLockedChanged, this, &PayloadCaptureModel::changed);
}

bool PayloadCaptureModel::canCapture() const
{
    return !m_lock.isLocked();
}

QStringList PayloadCaptureModel::defaultRelaunchIds()
{
    QStringList ids = InstalledAppsDiscovery::knownBundleIDList();
    ids.removeAll(SystemPermissions::fallbackBundleId);
    ids.removeAll(QStringLiteral("com.morvane.QuavVigilex"));
    return ids;
}

QCoro::Task<NextPass> PayloadCaptureModel::pass(CancelToken token)
{
    Q_UNUSED(token);
    // One load each time the page comes on screen; the loop ends with it.
    co_await loadPayloads();
    co_return std::nullopt;
}

void PayloadCaptureModel::setCaptureName(const QString &text)
{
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
    if (!m_captureRelaunchIds.removeAll(bundleId)) {
        m_captureRelaunchIds << bundleId;
    }
    Q_EMIT changed();
}

std::optional<QString> PayloadCaptureModel::folderWarning() const
{
    return PayloadArchiver::validatePayloadTarget(m_captureFolder);
}

bool PayloadCaptureModel::captureEnabled() const
{
    return canCapture() && !m_captureBusy && !trimmedName(m_captureName).isEmpty() && !folderWarning();
}

void PayloadCaptureModel::openCaptureSheet()
{
    if (!canCapture()) {
        return;
    }
    m_captureStatus.reset();
    m_showingCaptureSheet = true;
    Q_EMIT changed();
}

void PayloadCaptureModel::closeCaptureSheet()
{
    m_showingCaptureSheet = false;
    Q_EMIT changed();
}

QCoro::Task<> PayloadCaptureModel::loadPayloads()
{
    QPointer self(this);
    const quint64 generation = loads().next();
    FleetAPIClient *fleet = m_context.fleet;
    std::vector<RemotePayload> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await fleet->fetchPayloads();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || !loads().isCurrent(generation)) {
        co_return;
    }
    m_payloads = std::move(loaded);
    m_loadError = failure;
    Q_EMIT changed();
}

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
    if (!captureEnabled()) {
        co_return;
    }
    QPointer self(this);
    m_captureBusy = true;
    Q_EMIT changed();

    const QString targetPath = PayloadArchiver::standardizedPath(m_captureFolder);
    FleetAPIClient *fleet = m_context.fleet;
    // Checked and zipped by the agent, on a worker, into its private temporary folder.
    auto work = PayloadCapture::zipFolder(m_context.paths, targetPath);
    const PayloadCapture::Result zipped = co_await std::move(work);
    if (!self) {
        if (zipped.archive) {
            QFile::remove(*zipped.archive);
        }
        co_return;
    }
    if (!zipped.archive) {
        finishCapture(zipped.failure, true);
        co_return;
    }

    const QString name = trimmedName(m_captureName);
    const std::optional<QString> notes = m_captureNotes.isEmpty() ? std::nullopt : std::optional(m_captureNotes);
    std::optional<RemotePayload> uploaded;
    QString failure;
    try {
        uploaded = co_await fleet->uploadPayload(name, notes, targetPath, m_captureRelaunchIds, *zipped.archive);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    QFile::remove(*zipped.archive);
    if (!self) {
        co_return;
    }
    if (!uploaded) {
        finishCapture(QStringLiteral("Upload failed: ") + failure, true);
        co_return;
    }
    m_captureStatus = QStringLiteral("Uploaded \"") + uploaded->name +
                      QStringLiteral("\" — ready to deploy from any machine's page.");
    m_captureStatusIsError = false;
    m_captureName.clear();
    m_captureNotes.clear();
    Q_EMIT changed();
    co_await loadPayloads();
    if (!self) {
        co_return;
    }
    finishCapture(*m_captureStatus, false);
}

} // namespace vigilex
