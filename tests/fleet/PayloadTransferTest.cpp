// Payload upload and download and the speed test, over real HTTP against the dev fleet server.
#include "FleetTestSupport.h"

#include "core/AppPaths.h"
#include "fleet/FleetRecords.h"
#include "support/FakeClock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace vigilex;
using namespace vigilex::test;

namespace {

// Answers the permission bits of a path, masked by 07777 so the setuid, setgid and sticky bits are
// included; a private folder reads as 0700. Answers -1 when stat fails, as it does for a missing
// path.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Payload tests run as account ann, paired with the dev server, and watch the private temporary
// folder the client was given for leftover files.
class PayloadTransferTest : public FleetTest
{
protected:
    void SetUp() override
    {
        FleetTest::SetUp();
        setAccount(account);
        pairWithServer(account);
        // This is the same folder makeClient passes to the client, so the files listed here are
        // the client's own.
        tempFolder = AppPaths::privateTempFolder();
        ASSERT_FALSE(tempFolder.isEmpty());
    }

    // An archive just over one copy chunk, so the body crosses a chunk boundary.
    QString writeArchive(qint64 size = FleetAPIClient::kArchiveChunkBytes + 1234)
    {
        // Leaving the bytes uninitialized is fine because the loop writes every one; the fixed
        // seed gives the same bytes on every run.
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(42);
        for (qint64 i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(generator.bounded(256));
        }
        // Kept for comparing with what the server stored, hashed and received.
        archiveBytes = bytes;
        // The space in the file name must come through intact in the file part's filename.
        return home.writeFile(QStringLiteral("capture/Lightroom Settings.zip"), bytes);
    }

    // Lists files only, so the count covers upload bodies and downloads and not folders.
    QStringList tempEntries() const { return QDir(tempFolder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    // Builds one text part as the client must write it: dashes and the boundary, the
    // Content-Disposition line, a blank line, the raw value and a closing CRLF.
    static QByteArray textPart(const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
    {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }

    const QString account = QStringLiteral("ann");
    QString tempFolder;
    QByteArray archiveBytes;
};

} // namespace

TEST_F(PayloadTransferTest, UploadStreamsTheMultipartBodyByteForByte)
{
    const QString archive = writeArchive();
    // A long and a very short bundle id, both sent together as one JSON array.
    const QStringList relaunch{QStringLiteral("com.adobe.LightroomClassicCC7"), QStringLiteral("com.a")};
    // Notes with an embedded CRLF must reach the server unchanged.
    const RemotePayload stored =
        runTask(client->uploadPayload(QStringLiteral("Lightroom presets"), QStringLiteral("For the studio\r\nline two"),
                                      QStringLiteral("/Users/Shared/LR"), relaunch, archive));

    // The dev server parsed the parts and stored the archive as sent.
    EXPECT_EQ(stored.name, QStringLiteral("Lightroom presets"));
    EXPECT_EQ(stored.notes, QStringLiteral("For the studio\r\nline two"));
    EXPECT_EQ(stored.targetPath, QStringLiteral("/Users/Shared/LR"));
    EXPECT_EQ(stored.relaunchBundleIds, relaunch);
    EXPECT_EQ(stored.filename, QStringLiteral("Lightroom Settings.zip"));
    EXPECT_EQ(stored.sha256,
              QString::fromLatin1(QCryptographicHash::hash(archiveBytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(stored.sizeBytes, archiveBytes.size());
    EXPECT_TRUE(server.payloadArchive(stored.id) == archiveBytes);
    // The temporary folder stays owner-only, and the upload leaves no body file behind.
    EXPECT_EQ(modeOf(tempFolder), 0700);
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();

    // The bytes on the wire, as the server received them.
    const auto request = lastRequest(QStringLiteral("payload"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, QStringLiteral("POST"));
    EXPECT_TRUE(request->query.isEmpty());
    // The dev server records header names in lower case.
    EXPECT_TRUE(request->headers.contains(QStringLiteral("x-fleet-key")));
    // The boundary is vigilex- followed by a hyphenated uppercase UUID.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^multipart/form-data; boundary=(vigilex-[0-9A-F]{8}-[0-9A-F]{4}-"
                                          "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"))
            .match(request->headers.value(QStringLiteral("content-type")));
    ASSERT_TRUE(match.hasMatch()) << request->headers.value(QStringLiteral("content-type")).toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();
    // The parts come in a fixed order: name, notes, target_path and relaunch_bundle_ids, then the
    // file part with its own Content-Type, then the closing boundary with two trailing dashes.
    const QByteArray expected =
        textPart(boundary, "name", "Lightroom presets") + textPart(boundary, "notes", "For the studio\r\nline two") +
        textPart(boundary, "target_path", "/Users/Shared/LR") +
        textPart(boundary, "relaunch_bundle_ids", R"(["com.adobe.LightroomClassicCC7","com.a"])") + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Lightroom Settings.zip\""
        "\r\nContent-Type: application/zip\r\n\r\n" +
        archiveBytes + "\r\n--" + boundary + "--\r\n";
    // Sizes are compared first, so a mismatch reports a number before any large byte comparison.
    EXPECT_EQ(request->body.size(), expected.size());
    EXPECT_TRUE(request->body == expected);
    // Content-Length equals the full body size, so the client knows the length before it sends the
    // body.
    EXPECT_EQ(request->headers.value(QStringLiteral("content-length")), QString::number(expected.size()));

    // The list and the single fetch read it back.
    const auto list = runTask(client->fetchPayloads());
    ASSERT_EQ(list.size(), 1u);
    // The list and the single fetch must both equal the record the upload answered.
    EXPECT_EQ(list.front(), stored);
    EXPECT_EQ(runTask(client->fetchPayload(stored.id)), stored);
}

TEST_F(PayloadTransferTest, EmptyNotesAndNoAppsToRelaunch)
{
    const QString archive = writeArchive(10);
    const RemotePayload stored =
        runTask(client->uploadPayload(QStringLiteral("n"), QString(), QStringLiteral("/t"), {}, archive));
    // Empty notes may come back absent or empty, but never with text.
    EXPECT_FALSE(stored.notes && !stored.notes->isEmpty());
    EXPECT_TRUE(stored.relaunchBundleIds.isEmpty());

    const auto request = lastRequest(QStringLiteral("payload"));
    ASSERT_TRUE(request);
    const QByteArray body = request->body;
    // The body starts with two dashes, and the boundary is 44 bytes long: 8 for vigilex- and 36
    // for the UUID.
    const QByteArray boundary = body.mid(2, 44);
    EXPECT_TRUE(boundary.startsWith("vigilex-"));
    // Empty notes leave out the notes part altogether.
    EXPECT_FALSE(body.contains("name=\"notes\""));
    // An empty relaunch list is still sent, as an empty JSON array.
    EXPECT_TRUE(body.contains("name=\"relaunch_bundle_ids\"\r\n\r\n[]\r\n"));
    EXPECT_EQ(body.count("Content-Disposition"), 4); // three text parts and the file
    EXPECT_TRUE(body.endsWith(archiveBytes + "\r\n--" + boundary + "--\r\n"));
}

TEST_F(PayloadTransferTest, AFailedUploadLeavesNoTemporaryFileAndNoPairingChange)
{
    const QString archive = writeArchive(2048);
    // An error body that is not JSON gives the bare status as the description.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("payload"), 413, "too big");
    EXPECT_EQ(
        expectAPIError(client->uploadPayload(QStringLiteral("n"), std::nullopt, QStringLiteral("/t"), {}, archive))
            .description(),
        QStringLiteral("HTTP 413"));
    EXPECT_TRUE(tempEntries().isEmpty());

    // A refusal with a secret header changes nothing here.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("payload"), 401, "",
                          {{QStringLiteral("X-Fleet-Secret-Revoked"), QStringLiteral("true")}});
    // The 401 carries a revocation header, but the upload reports it only as an error; the stored
    // secret and isRevoked stay untouched.
    EXPECT_EQ(
        expectAPIError(client->uploadPayload(QStringLiteral("n"), std::nullopt, QStringLiteral("/t"), {}, archive))
            .description(),
        QStringLiteral("Not authorized (401)"));
    EXPECT_TRUE(secrets->loadSecret(account));
    EXPECT_FALSE(secrets->isRevoked);
    EXPECT_TRUE(tempEntries().isEmpty());

    // A missing archive is a file error, passed on as it is.
    try {
        // No such file exists under the test home, so reading the archive fails.
        runTask(client->uploadPayload(QStringLiteral("n"), std::nullopt, QStringLiteral("/t"), {},
                                      home.file(QStringLiteral("missing.zip"))));
        ADD_FAILURE() << "uploaded a missing archive";
    } catch (const TransferFailure &failure) {
        EXPECT_EQ(failure.kind(), TransferFailure::Kind::File);
    }
    EXPECT_TRUE(tempEntries().isEmpty());
    // Only the two scripted attempts reached the server; the missing archive produced no request.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("payload")), 2);
}

TEST_F(PayloadTransferTest, TheBodyFileIsPrivateWhileItStreamsAndGoneAfterATimeout)
{
    const QString archive = writeArchive(4096);
    // Accepts the connection and never replies, so the upload stays in flight.
    SilentServer silent;
    FakeClock clock;
    // Built on a fake clock, so the time-out is reached by advancing the clock rather than by
    // waiting.
    auto slow = makeClient(silent.baseUrl(), clock);
    auto task = slow->uploadPayload(QStringLiteral("n"), std::nullopt, QStringLiteral("/t"), {}, archive);
    // Runs the event loop until the client connects, and by then the body file exists.
    ASSERT_TRUE(silent.waitForConnection());

    const QStringList entries = tempEntries();
    // Exactly one body file exists while the request is open, and only the owner can read it.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.front().startsWith(QStringLiteral("payload-upload-")));
    EXPECT_EQ(modeOf(tempFolder + QLatin1Char('/') + entries.front()), 0600);
    EXPECT_EQ(modeOf(tempFolder), 0700);

    // Advances the fake clock by an hour, past the client's time-out.
    clock.advance(Millis(3'600'000));
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "the upload did not fail";
    } catch (const TransferFailure &failure) {
        EXPECT_EQ(failure.kind(), TransferFailure::Kind::Transport);
        EXPECT_EQ(failure.description(), QStringLiteral("The request timed out."));
    }
    // The time-out path also removes the body file.
    EXPECT_TRUE(tempEntries().isEmpty());
}

TEST_F(PayloadTransferTest, DownloadLandsInAPrivateFile)
{
    const QString archive = writeArchive();
    const RemotePayload stored =
        runTask(client->uploadPayload(QStringLiteral("n"), std::nullopt, QStringLiteral("/t"), {}, archive));
    const QString path = runTask(client->downloadPayload(stored.id));

    // The name is payload-, the payload id, a dash, a 36-character uppercase UUID and .zip.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^payload-%1-[0-9A-F-]{36}\\.zip$").arg(stored.id))
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(tempFolder).absoluteFilePath());
    EXPECT_EQ(modeOf(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == archiveBytes);
    // The download is the only file left; the upload body written before it is gone.
    EXPECT_EQ(tempEntries(), QStringList{QFileInfo(path).fileName()});

    const auto request = lastRequest(QStringLiteral("payload_download"));
    // The payload id goes in the query as id=<id>.
    EXPECT_EQ(request->query, QStringLiteral("id=%1").arg(stored.id));
    // The download is a GET without a body, so it carries no content-type.
    EXPECT_FALSE(request->headers.contains(QStringLiteral("content-type")));
    EXPECT_TRUE(request->headers.contains(QStringLiteral("x-fleet-key")));
}

TEST_F(PayloadTransferTest, TransfersUseTheCacheFolderOnDiskAndNeverTheRuntimeFolder)
{
    // With the override removed and a runtime folder offered, the private folder must resolve
    // under the home's .cache folder instead.
    home.unsetEnv("VIGILEX_PRIVATE_TMP_DIR");
    const QString runtime = home.file(QStringLiteral("run-user"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    home.setEnv("XDG_RUNTIME_DIR", runtime);
    const QString cacheFolder = home.file(QStringLiteral(".cache/QUAVVigilex"));
    // The client is given the private folder as the program gives it, from AppPaths at its start.
    client = makeClient(server.baseUrl());

    const QString archive = writeArchive();
    const RemotePayload stored =
        runTask(client->uploadPayload(QStringLiteral("n"), std::nullopt, QStringLiteral("/t"), {}, archive));
    const QString path = runTask(client->downloadPayload(stored.id));
    EXPECT_EQ(QFileInfo(path).absolutePath(), cacheFolder);
    EXPECT_EQ(modeOf(cacheFolder), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == archiveBytes);
    // The upload body is gone, the archive is the only file, and nothing went to the runtime folder.
    EXPECT_EQ(QDir(cacheFolder).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    // Not even hidden entries went to the runtime folder.
    EXPECT_TRUE(QDir(runtime).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(PayloadTransferTest, AFailedDownloadRemovesThePartialFile)
{
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("payload_download"), 404,
                          R"({"error":"Payload not found"})");
    // The JSON error field becomes the description, followed by the status in brackets; the
    // partial download file is removed.
    EXPECT_EQ(expectAPIError(client->downloadPayload(77)).description(), QStringLiteral("Payload not found (404)"));
    EXPECT_TRUE(tempEntries().isEmpty());

    // No secret-header reaction on a download either.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("payload_download"), 403, "",
                          {{QStringLiteral("X-Fleet-Secret-Rotated"), QStringLiteral("true")}});
    // A rotation header on a failed download changes nothing, and the secret still loads.
    EXPECT_EQ(expectAPIError(client->downloadPayload(77)).description(), QStringLiteral("Access denied (403)"));
    EXPECT_TRUE(secrets->loadSecret(account));
    EXPECT_TRUE(tempEntries().isEmpty());
}

TEST_F(PayloadTransferTest, SpeedTestSendsNothingWhenUnpaired)
{
    // Without an account, the client counts as unpaired.
    defaults->remove(QStringLiteral("vigilex_photographer"));
    // Clears the requests SetUp made, so any request now would come from the speed test.
    server.clearReceived();
    EXPECT_FALSE(runTask(client->runSpeedTest()));
    EXPECT_TRUE(server.received().empty());
}

TEST_F(PayloadTransferTest, SpeedTestMeasuresLatencyDownloadAndUpload)
{
    server.clearReceived();
    // One run sends three requests to speedtest, in this order.
    const auto result = runTask(client->runSpeedTest());
    ASSERT_TRUE(result);
    EXPECT_GT(result->latencyMs, 0.0);
    EXPECT_GT(result->downloadMbps, 0.0);
    EXPECT_GT(result->uploadMbps, 0.0);

    const auto received = server.received();
    ASSERT_EQ(received.size(), 3u);
    // HEAD is the latency probe, and it carries a JSON content type.
    EXPECT_EQ(received[0].method, QStringLiteral("HEAD"));
    EXPECT_EQ(received[0].headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(received[1].method, QStringLiteral("GET"));
    // The download leg asks for 524288 bytes, which is 512 KiB.
    EXPECT_EQ(received[1].query, QStringLiteral("size=524288"));
    EXPECT_EQ(received[2].method, QStringLiteral("POST"));
    EXPECT_EQ(received[2].query, QString());
    EXPECT_EQ(received[2].headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
    // The upload leg posts 524288 zero bytes as octet-stream, with no query.
    EXPECT_TRUE(received[2].body == QByteArray(524'288, '\0'));
    for (const auto &request : received) {
        EXPECT_EQ(request.path, QStringLiteral("/api/speedtest"));
        EXPECT_TRUE(request.headers.contains(QStringLiteral("x-fleet-key")));
    }
}

TEST_F(PayloadTransferTest, AFailedLegOfTheSpeedTestGivesNoFigures)
{
    // A failed leg is no measurement: the test gives no result (and the other leg still runs).
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("speedtest"), 404, R"({"error":"nope"})");
    auto result = runTask(client->runSpeedTest());
    EXPECT_FALSE(result);
    // The failed GET did not stop the POST leg from being sent.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("speedtest")), 1);

    // Now the upload leg fails instead, and there are still no figures.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("speedtest"), 500, "");
    result = runTask(client->runSpeedTest());
    EXPECT_FALSE(result);

    // Both legs answering: figures again.
    result = runTask(client->runSpeedTest());
    ASSERT_TRUE(result);
    EXPECT_GT(result->downloadMbps, 0.0);
    EXPECT_GT(result->uploadMbps, 0.0);
    EXPECT_GT(result->latencyMs, 0.0);

    // A latency probe that cannot reach the server gives no result at all.
    auto unreachable = makeClient(unreachableBaseUrl());
    EXPECT_FALSE(runTask(unreachable->runSpeedTest()));
}
