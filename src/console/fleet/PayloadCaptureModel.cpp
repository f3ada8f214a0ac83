#include "console/fleet/PayloadCaptureModel.h"

#include "agent/AgentContext.h"
#include "agent/BlockingWork.h"
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadTarget.h"
#include "fleet/FleetAPIClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

namespace vigilex {
namespace {

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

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

// The private temporary folder, made private to this user when it is missing.
QString privateTemporaryFolder(const QString &path)
{
    if (!QDir().mkpath(path)) {
        throw FileSystemError(QStringLiteral("Could not create the temporary folder."), EIO);
    }
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        throw FileSystemError(QStringLiteral("Could not protect the temporary folder."), errno);
    }
    return path;
}

} // namespace

PayloadCaptureModel::PayloadCaptureModel(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context)
{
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
    return !m_captureBusy && !trimmedName(m_captureName).isEmpty() && !folderWarning();
}

void PayloadCaptureModel::openCaptureSheet()
{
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
    const quint64 generation = ++m_loadGeneration;
    FleetAPIClient *fleet = m_context.fleet;
    std::vector<RemotePayload> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await fleet->fetchPayloads();
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    m_payloads = std::move(loaded);
    m_loadError = failure;
    Q_EMIT changed();
}

std::variant<QString, QString> PayloadCaptureModel::localCaptureFolder(const QString &targetPath,
                                                                       const QString &sharedArea)
{
    AgentPaths paths;
    paths.shared = sharedArea;
    paths.payloadBackups = sharedArea + QStringLiteral("/.vigilex-backups");
    const auto resolved = PayloadTarget::resolve(targetPath, paths);
    if (const QString *refusal = std::get_if<QString>(&resolved)) {
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("Upload failed: ") + *refusal);
    }
    const PayloadTarget &target = std::get<PayloadTarget>(resolved);
    const QString local = target.localPath();
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(local).constData(), &info) != 0) {
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("Folder not found: ") + target.path);
    }
    if (S_ISLNK(info.st_mode)) {
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("Upload failed: ") + target.path +
                                                  QStringLiteral(" is a link; only a folder itself can be captured."));
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("Upload failed: ") + target.path +
                                                                          QStringLiteral(" is not a folder."));
    }
    // The folder's real path (a link further up included) must still lie inside the area.
    const QString real = QFileInfo(local).canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(target.area + QLatin1Char('/'))) {
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("Upload failed: Payloads can only target folders "
                                                             "inside /Users/Shared."));
    }
    return std::variant<QString, QString>(std::in_place_index<0>, real);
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
    const QString shared = m_context.paths.shared;
    const QString temporary = m_context.paths.privateTemp;
    FleetAPIClient *fleet = m_context.fleet;

    // Checked, zipped, and every partial output removed, on a worker.
    struct Zipped
    {
        std::optional<QString> archive;
        QString failure;
    };
    auto work = runBlocking([targetPath, shared, temporary]() -> Zipped {
        const auto folder = localCaptureFolder(targetPath, shared);
        if (folder.index() == 1) {
            return {std::nullopt, std::get<1>(folder)};
        }
        try {
            return {PayloadArchiver::createPayloadArchive(std::get<0>(folder), privateTemporaryFolder(temporary)),
                    QString()};
        } catch (const std::exception &error) {
            return {std::nullopt, QStringLiteral("Upload failed: ") + describe(error)};
        }
    });
    const Zipped zipped = co_await std::move(work);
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
        failure = describe(error);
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
