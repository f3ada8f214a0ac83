// Payload transfers and the speed test of the fleet client.
#include "fleet/FleetAPIClient.h"

#include "fleet/FleetRecords.h"
#include "platform/AtomicFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace vigilex {

namespace {

// An error reply of a download is read back for its message; more than this is never needed.
constexpr qint64 kMaxErrorBodyBytes = 1 << 20;

// Owner read and write only (0600); both temporary files are created with it together with
// NewOnly, so no other user can read a body or a download in progress.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A fresh random UUID, upper case and without braces; it makes each temporary file name and each
// multipart boundary unique per call.
QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Removes a file when it goes out of scope, unless released.
class FileRemover
{
public:
    // The path is taken at once, so the file is removed on every exit from the scope, a thrown
    // exception included, until release() is called.
    explicit FileRemover(QString path) : m_path(std::move(path)) {}
    ~FileRemover()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
        }
    }
    FileRemover(const FileRemover &) = delete;
    FileRemover &operator=(const FileRemover &) = delete;
    // Clearing the path disarms the destructor, whose empty-path check then skips the removal.
    void release() { m_path.clear(); }

private:
    QString m_path;
};

} // namespace

// An empty setting and a failed creation both become a File failure, so callers never build a path
// on an unusable folder; they append "/" and a file name to the result.
QString FleetAPIClient::privateFolderOrThrow() const
{
    const QString folder = m_privateTempFolder;
    if (folder.isEmpty() || !ensurePrivateFolder(folder)) {
        throw TransferFailure(TransferFailure::Kind::File,
                              QStringLiteral("Couldn't create the private temporary folder."));
    }
    return folder;
}

namespace {

// An empty error text is replaced by a generic message, so the failure always carries words.
[[noreturn]] void throwFileError(const QFileDevice &file)
{
    throw TransferFailure(TransferFailure::Kind::File,
                          file.errorString().isEmpty() ? QStringLiteral("File operation failed.") : file.errorString());
}

// A short write counts as a failure just like a negative return, so a body is never left silently
// truncated.
void writeAll(QFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size()) {
        throwFileError(file);
    }
}

// A quoted form-data parameter value cannot carry a quotation mark or a line break: they are written
// percent-encoded, as browsers do, so a file name can never end the header early.
QByteArray quotedParameterValue(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return bytes;
}

// One exchange of the speed test and the seconds it took, from sending until the answer arrived.
struct TimedExchange
{
    HttpExchange exchange;
    double seconds = 0;

    // The positive-duration condition keeps the rate formulas in runSpeedTest from dividing by
    // zero.
    bool succeeded() const { return !exchange.transportFailed && exchange.status == 200 && seconds > 0; }
};

// The timer starts before perform is called, so the time covers the whole exchange; nanoseconds
// become seconds by dividing by 1e9, e.g. 45,000,000 ns gives 0.045 s.
QCoro::Task<TimedExchange> timedExchange(FleetTransport &session, FleetRequest request)
{
    QElapsedTimer timer;
    timer.start();
    HttpExchange exchange = co_await session.perform(std::move(request), kFleetSessionLimits);
    co_return TimedExchange{std::move(exchange), static_cast<double>(timer.nsecsElapsed()) / 1e9};
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Payload list and single fetch

QCoro::Task<std::vector<RemotePayload>> FleetAPIClient::fetchPayloads()
{
    FleetRequest request = makeRequest(QStringLiteral("payloads"), HttpMethod::Get);
    const QByteArray reply = co_await send(std::move(request));
    co_return decode<PayloadListResponse>(reply, KeyStyle::Wire, QStringLiteral("Payloads")).payloads;
}

QCoro::Task<RemotePayload> FleetAPIClient::fetchPayload(qint64 id)
{
    // The id goes in the query as decimal text, so id 42 is sent as id=42.
    FleetRequest request =
        makeRequest(QStringLiteral("payload"), HttpMethod::Get, {{QStringLiteral("id"), QString::number(id)}});
    const QByteArray reply = co_await send(std::move(request));
    co_return decode<PayloadResponse>(reply, KeyStyle::Wire, QStringLiteral("Payload")).payload;
}

// ---------------------------------------------------------------------------------------------------
// Upload

QCoro::Task<RemotePayload> FleetAPIClient::uploadPayload(QString name, std::optional<QString> notes, QString targetPath,
                                                         QStringList relaunchBundleIds, QString archivePath)
{
    // Turns null if this client is destroyed while the upload is awaited; the check after perform
    // reports that as a cancellation.
    const QPointer<FleetAPIClient> self(this);
    FleetRequest request = handMadeRequest(QStringLiteral("payload"), HttpMethod::Post);
    const QByteArray boundary = "vigilex-" + newUuidText().toLatin1();
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);

    // The body is built in a private file (0600 in a 0700 folder) and streamed from there; it is removed
    // whatever the outcome.
    const QString bodyPath = privateFolderOrThrow() + QStringLiteral("/payload-upload-") + newUuidText();
    FileRemover removeBody(bodyPath);
    {
        QFile body(bodyPath);
        if (!body.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            removeBody.release(); // not ours: NewOnly refused an existing file
            throwFileError(body);
        }
        const QByteArray crlf = "\r\n";
        // Each text part is the delimiter line, a Content-Disposition line naming the field, an
        // empty line, the UTF-8 value and a closing CRLF.
        const auto textPart = [&](const QByteArray &partName, const QString &value) {
            writeAll(body, "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + partName + "\"" + crlf +
                               crlf + value.toUtf8() + crlf);
        };
        textPart("name", name);
        // An absent note and an empty one are treated alike: the part is left out.
        if (notes && !notes->isEmpty()) {
            textPart("notes", *notes);
        }
        textPart("target_path", targetPath);
        // The bundle ids travel as one compact JSON array in a text field, e.g. a.b and c.d become
        // ["a.b","c.d"].
        textPart("relaunch_bundle_ids",
                 QString::fromUtf8(
                     QJsonDocument(QJsonArray::fromStringList(relaunchBundleIds)).toJson(QJsonDocument::Compact)));
        // Only the base name of the archive path is sent, so local folder names do not reach the
        // server.
        writeAll(body, "--" + boundary + crlf + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                           quotedParameterValue(QFileInfo(archivePath).fileName()) + "\"" + crlf +
                           "Content-Type: application/zip" + crlf + crlf);

        QFile archive(archivePath);
        if (!archive.open(QIODevice::ReadOnly)) {
            throwFileError(archive);
        }
        // Copied in chunks of kArchiveChunkBytes so the archive is never held in memory whole; an
        // empty read means end of file or a read error, and the device's error state tells them
        // apart.
        for (;;) {
            const QByteArray chunk = archive.read(kArchiveChunkBytes);
            if (chunk.isEmpty()) {
                if (archive.error() != QFileDevice::NoError) {
                    throwFileError(archive);
                }
                break;
            }
            writeAll(body, chunk);
        }
        archive.close();

        writeAll(body, crlf + "--" + boundary + "--" + crlf);
        // Buffered bytes are written out by flush and close, and either can fail on a full disk,
        // so both are checked before anything is sent.
        if (!body.flush()) {
            throwFileError(body);
        }
        body.close();
        if (body.error() != QFileDevice::NoError) {
            throwFileError(body);
        }
    }

    // The device is moved into perform; the file on disk is still removed by removeBody when this
    // coroutine ends.
    auto upload = std::make_unique<QFile>(bodyPath);
    if (!upload->open(QIODevice::ReadOnly)) {
        throwFileError(*upload);
    }
    request.setHeader("Content-Length", QByteArray::number(upload->size()));
    const HttpExchange response =
        co_await m_transferSession->perform(std::move(request), kFleetTransferLimits, std::move(upload));
    if (!self) {
        throw TransferFailure(TransferFailure::Kind::Transport, QStringLiteral("The request was cancelled."),
                              QNetworkReply::OperationCanceledError);
    }
    if (response.transportFailed) {
        throw TransferFailure(TransferFailure::Kind::Transport, response.errorText, response.error);
    }
    if (response.status != 200) {
        // No secret-header reaction here: a refused upload changes no pairing state.
        throw APIError::serverError(errorMessage(response.status, response.body));
    }
    co_return decode<PayloadResponse>(response.body, KeyStyle::Wire, QStringLiteral("Payload upload")).payload;
}

// ---------------------------------------------------------------------------------------------------
// Download

QCoro::Task<QString> FleetAPIClient::downloadPayload(qint64 id)
{
    const QPointer<FleetAPIClient> self(this);
    FleetRequest request = handMadeRequest(QStringLiteral("payload_download"), HttpMethod::Get,
                                           {{QStringLiteral("id"), QString::number(id)}});

    // Fetched once so the part file and the final file share one folder and the rename below stays
    // inside it.
    const QString folder = privateFolderOrThrow();
    const QString partPath = folder + QStringLiteral("/payload-download-") + newUuidText() + QStringLiteral(".part");
    // Shared because the sink lambda keeps its own reference, so the file outlives every chunk the
    // transport delivers.
    auto file = std::make_shared<QFile>(partPath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        throwFileError(*file);
    }
    // Armed only after the open succeeds, so a file that NewOnly refused is never deleted here.
    FileRemover removePart(partPath);

    // A short write returns the file's error text, which comes back to this coroutine as
    // response.sinkError.
    const FleetTransport::Sink sink = [file](const QByteArray &chunk) -> std::optional<QString> {
        if (file->write(chunk) != chunk.size()) {
            return file->errorString();
        }
        return std::nullopt;
    };
    const HttpExchange response =
        co_await m_transferSession->perform(std::move(request), kFleetTransferLimits, nullptr, sink);
    // The file is closed before any check, so it is closed on every path; the flush result is kept
    // for the check after the status.
    const bool flushed = file->flush();
    file->close();
    if (!self) {
        throw TransferFailure(TransferFailure::Kind::Transport, QStringLiteral("The request was cancelled."),
                              QNetworkReply::OperationCanceledError);
    }
    if (response.sinkError) {
        throw TransferFailure(TransferFailure::Kind::File, *response.sinkError);
    }
    if (response.transportFailed) {
        throw TransferFailure(TransferFailure::Kind::Transport, response.errorText, response.error);
    }
    if (response.status != 200) {
        // An error reply was streamed into the part file too, so its message is read back from
        // there, at most kMaxErrorBodyBytes (1,048,576 bytes); a failed reopen leaves the body
        // empty.
        QByteArray body;
        QFile reread(partPath);
        if (reread.open(QIODevice::ReadOnly)) {
            body = reread.read(kMaxErrorBodyBytes);
        }
        throw APIError::serverError(errorMessage(response.status, body));
    }
    // Checked only once the status is 200, so a server's error message is not hidden by a local
    // flush failure.
    if (!flushed || file->error() != QFileDevice::NoError) {
        throwFileError(*file);
    }
    // For id 7 this gives payload-7-<UUID>.zip in the private folder.
    const QString finalPath = folder + QStringLiteral("/payload-") + QString::number(id) + QLatin1Char('-') +
                              newUuidText() + QStringLiteral(".zip");
    QFile landed(partPath);
    if (!landed.rename(finalPath)) {
        throwFileError(landed);
    }
    // After the rename the part path no longer holds the download, so the remover is disarmed and
    // the caller owns the returned zip.
    removePart.release();
    co_return finalPath;
}

// ---------------------------------------------------------------------------------------------------
// Speed test

QCoro::Task<std::optional<FleetAPIClient::SpeedTestResult>> FleetAPIClient::runSpeedTest()
{
    const QPointer<FleetAPIClient> self(this);
    // An unpaired client returns no result without touching the network.
    if (!isPaired()) {
        co_return std::nullopt;
    }
    const QString path = QStringLiteral("speedtest");

    // A leg built by hand; none when no URL can be formed (that leg then counts as failed).
    const auto leg = [this, &path](const QByteArray &method, const QueryItems &query) -> std::optional<FleetRequest> {
        try {
            return handMadeRequest(path, method, query);
        } catch (const APIError &) {
            return std::nullopt;
        }
    };

    // Latency: a HEAD request, timed until its answer arrives, whatever the status.
    FleetRequest probe;
    try {
        probe = makeRequest(path, HttpMethod::Head);
    } catch (const APIError &) {
        co_return std::nullopt;
    }
    // Timed on m_session with session limits, not on the transfer session used by uploads and
    // downloads.
    const TimedExchange probed = co_await timedExchange(*m_session, std::move(probe));
    // A destroyed client or a failed transport ends the test before either leg runs.
    if (!self || probed.exchange.transportFailed) {
        co_return std::nullopt;
    }
    SpeedTestResult result;
    // E.g. 0.045 s gives 45 ms.
    result.latencyMs = probed.seconds * 1000.0;
    // A leg that fails makes the whole test fail (no figures: a rate of 0 would read as a dead line and
    // hold the next test off for half an hour); the other leg still runs.
    bool legFailed = false;

    // Download leg.
    if (std::optional<FleetRequest> download =
            leg(HttpMethod::Get, {{QStringLiteral("size"), QString::number(kSpeedTestBytes)}})) {
        const TimedExchange received = co_await timedExchange(*m_session, std::move(*download));
        if (!self) {
            co_return std::nullopt;
        }
        if (received.succeeded() && !received.exchange.body.isEmpty()) {
            // The rate uses the bytes actually received: 2,000,000 bytes in 0.5 s give 16,000,000
            // bits / 500,000 = 32 Mbps.
            result.downloadMbps =
                static_cast<double>(received.exchange.body.size()) * 8.0 / (received.seconds * 1'000'000.0);
        } else {
            legFailed = true;
        }
    } else {
        legFailed = true;
    }

    // Upload leg: a fixed block of zero bytes.
    if (std::optional<FleetRequest> upload = leg(HttpMethod::Post, {})) {
        upload->setHeader("Content-Type", "application/octet-stream");
        // The block is the same size the download leg asks for, so both legs move equal amounts.
        upload->body = QByteArray(kSpeedTestBytes, '\0');
        const TimedExchange sent = co_await timedExchange(*m_session, std::move(*upload));
        if (!self) {
            co_return std::nullopt;
        }
        if (sent.succeeded()) {
            // E.g. the same 2,000,000 bytes sent in 1 s give 16 Mbps.
            result.uploadMbps = static_cast<double>(kSpeedTestBytes) * 8.0 / (sent.seconds * 1'000'000.0);
        } else {
            legFailed = true;
        }
    } else {
        legFailed = true;
    }
    // Figures are returned only when both legs produced a rate.
    if (legFailed) {
        co_return std::nullopt;
    }
    co_return result;
}

} // namespace vigilex
