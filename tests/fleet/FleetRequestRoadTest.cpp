// The fleet request road over real HTTP against the dev fleet server: authentication headers, the
// URL rules, status judgement, the secret-header reactions, error texts and reply decoding.
#include "FleetTestSupport.h"

#include "fleet/FleetRecords.h"
#include "support/FakeClock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace vigilex;
using namespace vigilex::test;

namespace {

class FleetRequestRoadTest : public FleetTest
{
protected:
    // Turns off the dev server's demand for authentication, so requests from an unpaired client
    // still get scripted answers; tests that check real key validation turn it back on.
    void SetUp() override
    {
        FleetTest::SetUp();
        server.setRequireAuth(false);
    }
};

// Builds the key the client is expected to send: the lowercase hex SHA-256 of the account's UTF-8
// bytes, a dot, the id in decimal, a dot, then the secret. For example, account "ann", id 7 and
// secret S give "<64 hex>.7.S".
QString expectedKey(const QString &account, qint64 id, const QString &secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QLatin1Char('.') + QString::number(id) + QLatin1Char('.') + secret;
}

// Whether the thread `thread` of this process waits in the kernel on `mutex` (glibc's mutex waits on the futex
// word at its start); none when the kernel does not tell.
std::optional<bool> waitsOnMutex(pid_t thread, std::mutex &mutex)
{
    // The file is named by kernel thread id, so `thread` must come from gettid(), not from a
    // pthread or std::thread id.
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "running", or the call's number and arguments: "202 0x7f... 0x80 0x2 ...".
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    // A thread that is not blocked in a system call is not waiting on anything.
    if (fields.value(0) == "running") {
        return false;
    }
    bool numbered = false;
    bool addressed = false;
    // The second field is the call's first argument, which for a futex call is the address of the
    // futex word; base 0 lets "0x..." parse as hexadecimal.
    const long call = fields.value(0).toLong(&numbered);
    const qulonglong address = fields.value(1).toULongLong(&addressed, 0);
    // Any other shape of the file leaves the answer unknown rather than a "no".
    if (!numbered || !addressed) {
        return std::nullopt;
    }
    // True only for a futex call on this mutex's own address; a thread blocked in a different
    // call, or on a different futex, counts as not waiting here.
    return call == SYS_futex && address == reinterpret_cast<quintptr>(mutex.native_handle());
}

} // namespace

TEST_F(FleetRequestRoadTest, UnpairedRequestsCarryNoAuthenticationHeaders)
{
    // No account at all, then an account without a stored secret.
    runTask(client->postAlert(QJsonObject{{QStringLiteral("kind"), QStringLiteral("disk")}}));
    setAccount(QStringLiteral("ann"));
    runTask(client->postAlert(QJsonObject{{QStringLiteral("kind"), QStringLiteral("disk")}}));
    // An empty account with a secret stored under the empty name still counts as unpaired.
    setAccount(QString());
    runTask(client->postAlert(QJsonObject{{QStringLiteral("kind"), QStringLiteral("disk")}}));

    const auto received = server.received();
    // One request for each of the three postAlert calls; any header from a paired state on any of
    // them fails the loop below.
    ASSERT_EQ(received.size(), 3u);
    for (const auto &request : received) {
        EXPECT_FALSE(request.headers.contains(QStringLiteral("x-fleet-key")));
        EXPECT_FALSE(request.headers.contains(QStringLiteral("x-device-serial")));
    }
    // The client also reports itself as unpaired after the empty-account case.
    EXPECT_FALSE(client->isPaired());
}

TEST_F(FleetRequestRoadTest, PairedRequestsCarryTheExactFleetKeyForTheAccountAsStored)
{
    // From here the server checks the key, so the pairing and the alert must pass real validation.
    server.setRequireAuth(true);
    // Capitals and a trailing space are hashed exactly as stored.
    const QString account = QStringLiteral("Ann Smith ");
    setAccount(account);
    const auto issued = pairWithServer(account);
    ASSERT_TRUE(client->isPaired());

    runTask(client->postAlert(QJsonObject{}));
    const auto request = lastRequest(QStringLiteral("device_alert"));
    ASSERT_TRUE(request);
    const QString key = request->headers.value(QStringLiteral("x-fleet-key"));
    EXPECT_EQ(key, expectedKey(account, issued.id, issued.secret));
    // The server's own derivation must agree with the test's derivation, so both sides hash the
    // same bytes in the same order.
    EXPECT_EQ(key, devserver::FleetDevServer::fleetKey(account, issued.id, issued.secret));
    // Pins the shape: 64 lowercase hex characters, an id with no leading zero, and a 64-character
    // lowercase hex secret as the server issues it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}\\.[1-9][0-9]*\\.[0-9a-f]{64}$")).match(key).hasMatch())
        << key.toStdString();
    EXPECT_EQ(request->headers.value(QStringLiteral("x-device-serial")), kSerial);

    // The items are shared by accounts that differ in case, but the key hashes the name as stored.
    setAccount(QStringLiteral("ANN SMITH "));
    // The request is only built, not sent, so the headers can be read straight off it.
    FleetRequest other = client->makeRequest(QStringLiteral("device_alert"), "POST", {}, QJsonObject{});
    ASSERT_TRUE(other.header("X-Fleet-Key"));
    EXPECT_EQ(QString::fromLatin1(*other.header("X-Fleet-Key")),
              expectedKey(QStringLiteral("ANN SMITH "), issued.id, issued.secret));
    // The two keys differ only through the account hash, which shows that the name is not
    // lowercased before hashing.
    EXPECT_NE(QString::fromLatin1(*other.header("X-Fleet-Key")), key);

    // Wiping the secret takes effect on the next request.
    secrets->deleteSecret(account);
    FleetRequest after = client->makeRequest(QStringLiteral("device_alert"), "POST", {}, QJsonObject{});
    // No cached key survives the deletion, and the serial header is dropped together with the key.
    EXPECT_FALSE(after.hasHeader("X-Fleet-Key"));
    EXPECT_FALSE(after.hasHeader("X-Device-Serial"));
}

TEST_F(FleetRequestRoadTest, SecretIdIsWrittenInDecimalWithoutLeadingZeros)
{
    const QString account = QStringLiteral("ann");
    setAccount(account);
    const QString secret(64, QLatin1Char('a'));
    ASSERT_TRUE(secrets->saveSecret(secret, 7, QStringLiteral("aaaaaaaa"), account));
    // Overwrites the stored id with a zero-padded form; the key must still read "7", so the stored
    // text is parsed as a number and then written back in decimal.
    keychain.save(QStringLiteral("007"), QStringLiteral("fleet-secret-id::ann"));
    const FleetRequest request = client->makeRequest(QStringLiteral("x"), "GET");
    EXPECT_EQ(QString::fromLatin1(request.header("X-Fleet-Key").value_or("")), expectedKey(account, 7, secret));
}

TEST_F(FleetRequestRoadTest, UrlsFollowTheBaseUrlAndOnlyHttpsOrLoopbackIsAllowed)
{
    // The endpoint is appended to the base URL as one more path segment.
    EXPECT_EQ(client->makeURL(QStringLiteral("device_commands")).toString(),
              server.baseUrl() + QStringLiteral("/device_commands"));
    // Values are percent-encoded, "+" and "&" included, in the order given.
    const QUrl url = client->makeURL(QStringLiteral("fleet_alerts"),
                                     {{QStringLiteral("limit"), QStringLiteral("5")},
                                      {QStringLiteral("photographer"), QStringLiteral("a+b & c=d/é")}});
    // Spaces become %20 rather than "+", and "é" is encoded as its two UTF-8 bytes.
    EXPECT_EQ(url.query(QUrl::FullyEncoded), QStringLiteral("limit=5&photographer=a%2Bb%20%26%20c%3Dd%2F%C3%A9"));

    struct Case
    {
        const char *base;
        bool allowed;
    };
    const Case cases[] = {
        {"https://fleet.example.com/api", true},
        {"https://fleet.example.com:8443/api/", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://127.9.9.9/api", true},
        {"http://localhost:9/api", true},
        {"http://[::1]:9/api", true},
        {"http://fleet.example.com/api", false},
        {"http://10.0.0.1/api", false},
        {"http://127.0.0.1.example.com/api", false},
        {"ftp://127.0.0.1/api", false},
        {"https:///api", false},
        {"", false},
        {"https://fleet.example.com/api?x=1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        // Building a client with a refused base does not fail; the refusal comes only when a URL
        // is built from it.
        auto other = makeClient(QString::fromLatin1(c.base));
        if (c.allowed) {
            EXPECT_NO_THROW(other->makeURL(QStringLiteral("device_commands")));
        } else {
            try {
                other->makeURL(QStringLiteral("device_commands"));
                // Reached only when makeURL returned normally for a base that should have been
                // refused.
                ADD_FAILURE() << "accepted";
            } catch (const APIError &error) {
                EXPECT_EQ(error.kind(), APIError::Kind::InvalidURL);
                EXPECT_EQ(error.description(), QStringLiteral("Invalid URL"));
            }
        }
    }

    // A plain-http server that is not on loopback is never contacted: the request fails before sending.
    auto insecure = makeClient(QStringLiteral("http://fleet.example.com/api"));
    // The same refusal arrives through the asynchronous path as an APIError.
    const APIError error = expectAPIError(insecure->getData(QStringLiteral("device_status")));
    EXPECT_EQ(error.description(), QStringLiteral("Invalid URL"));
    FleetRequest handMade;
    handMade.url = QUrl(QStringLiteral("http://fleet.example.com/api/x"));
    // send() checks the URL itself, so a request built by hand without makeRequest is stopped
    // before it reaches the network.
    EXPECT_EQ(expectAPIError(client->send(handMade)).kind(), APIError::Kind::InvalidURL);
}

TEST_F(FleetRequestRoadTest, ContentTypeOnlyWithABodyOrAMethodOtherThanGet)
{
    const FleetRequest get = client->makeRequest(QStringLiteral("payloads"), "GET");
    // A GET without a body carries neither a body nor a Content-Type.
    EXPECT_FALSE(get.hasHeader("Content-Type"));
    EXPECT_FALSE(get.body);
    const FleetRequest head = client->makeRequest(QStringLiteral("speedtest"), "HEAD");
    // A HEAD still gets the JSON content type even without a body, so the rule is "has a body, or
    // the method is not GET".
    EXPECT_EQ(head.header("Content-Type").value_or(""), "application/json");
    const FleetRequest post =
        client->makeRequest(QStringLiteral("device_logs"), "POST", {}, QJsonObject{{QStringLiteral("a"), 1}});
    EXPECT_EQ(post.header("Content-Type").value_or(""), "application/json");
    // The body is compact JSON with no spaces.
    EXPECT_EQ(post.body.value_or(""), "{\"a\":1}");
}

TEST_F(FleetRequestRoadTest, OnlyStatus200Succeeds)
{
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("thing"), 200, "hello");
    EXPECT_EQ(runTask(client->getData(QStringLiteral("thing"))), QByteArray("hello"));
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("thing"), 201, "{}");
    // 201 is a failure even with a valid JSON body; the text is the bare "HTTP <status>" form.
    EXPECT_EQ(expectAPIError(client->getData(QStringLiteral("thing"))).description(), QStringLiteral("HTTP 201"));
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_telemetry"), 204, "");
    // Even 204, a normal success for a POST in HTTP, fails the telemetry report.
    const APIError noContent = expectAPIError(client->reportTelemetry(QJsonObject{}));
    EXPECT_EQ(noContent.kind(), APIError::Kind::ServerError);
    EXPECT_EQ(noContent.description(), QStringLiteral("HTTP 204"));
}

TEST_F(FleetRequestRoadTest, ErrorTextsFollowTheStatusAndTheServersMessage)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString contentType;
        QString expected;
    };
    // The server's message is taken from "error", then "message", then "detail", skipping empty
    // strings and non-string values; a blank but non-empty message is still used, which gives "
    // (404)". With no usable message, 401, 403, 404, 409 and 429 have fixed texts and 5xx reads
    // "Server error"; every other status, including 499, 600, 201 and 301, reads "HTTP <status>".
    const Case cases[] = {
        {500, R"({"error":"","message":"Disk full"})", {}, QStringLiteral("Disk full (500)")},
        {500, R"({"error":5,"detail":"Busy"})", {}, QStringLiteral("Busy (500)")},
        {400, R"({"message":"Bad serial","detail":"ignored"})", {}, QStringLiteral("Bad serial (400)")},
        {404, R"({"detail":" "})", {}, QStringLiteral("  (404)")},
        {502, "<html><body>Bad gateway</body></html>", QStringLiteral("text/html"),
         QStringLiteral("Server error (502)")},
        {503, R"(["error"])", {}, QStringLiteral("Server error (503)")},
        {499, "", {}, QStringLiteral("HTTP 499")},
        {600, "", {}, QStringLiteral("HTTP 600")},
        {201, "{}", {}, QStringLiteral("HTTP 201")},
        {301, "", {}, QStringLiteral("HTTP 301")},
        {401, "", {}, QStringLiteral("Not authorized (401)")},
        {403, "", {}, QStringLiteral("Access denied (403)")},
        {404, "nope", {}, QStringLiteral("Not found (404)")},
        {409, "", {}, QStringLiteral("Conflict (409)")},
        {429, "", {}, QStringLiteral("Rate limited (429) — try again shortly")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        QMap<QString, QString> headers;
        if (!c.contentType.isEmpty()) {
            headers.insert(QStringLiteral("Content-Type"), c.contentType);
        }
        // Each case replaces the previous script for the same endpoint, so one request per case
        // gets exactly that reply.
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_status"), c.status, c.body, headers);
        const APIError error = expectAPIError(client->getData(QStringLiteral("device_status")));
        // Every non-200 reply is of the ServerError kind, whatever its text.
        EXPECT_EQ(error.kind(), APIError::Kind::ServerError);
        EXPECT_EQ(error.description(), c.expected);
    }
}

TEST_F(FleetRequestRoadTest, SecretHeaderReactions)
{
    struct Case
    {
        const char *name;
        int status;
        QMap<QString, QString> headers;
        bool withAccount;
        QString expectedText;
        bool secretDeleted;
        bool revoked;
        bool reentry;
    };
    const QString revokedText =
        QStringLiteral("This device has been revoked by your administrator. Contact your admin to restore service.");
    const QString changedText = QStringLiteral(
        "Your fleet secret changed. Open Settings and paste the new secret from your admin to reconnect.");
    // A header counts only when its value is "true" in any letter case. Revocation beats rotation;
    // rotated, stale and mismatch all give the same "changed" text and ask for re-entry. Nothing
    // is deleted without a current account or on statuses other than 401 and 403.
    const std::vector<Case> cases = {
        {"revoked in capitals", 401, headerMap({{"X-Fleet-Secret-Revoked", "TRUE"}}), true, revokedText, true, true,
         false},
        {"revoked wins over rotated", 403,
         headerMap({{"X-Fleet-Secret-Revoked", "true"}, {"X-Fleet-Secret-Rotated", "true"}}), true, revokedText, true,
         true, false},
        {"rotated", 401, headerMap({{"X-Fleet-Secret-Rotated", "True"}}), true, changedText, true, false, true},
        {"stale", 403, headerMap({{"X-Fleet-Secret-Stale", "true"}}), true, changedText, true, false, true},
        {"mismatch", 401, headerMap({{"X-Fleet-Secret-Mismatch", "true"}}), true, changedText, true, false, true},
        {"yes is not set", 401, headerMap({{"X-Fleet-Secret-Stale", "yes"}}), true,
         QStringLiteral("Not authorized (401)"), false, false, false},
        {"1 is not set", 403, headerMap({{"X-Fleet-Secret-Revoked", "1"}}), true, QStringLiteral("Access denied (403)"),
         false, false, false},
        {"no account deletes nothing", 401, headerMap({{"X-Fleet-Secret-Revoked", "TRUE"}}), false,
         QStringLiteral("Not authorized (401)"), false, false, false},
        {"only on 401 and 403", 500, headerMap({{"X-Fleet-Secret-Revoked", "true"}}), true,
         QStringLiteral("Server error (500)"), false, false, false},
    };
    const QString account = QStringLiteral("ann");
    remember(account);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Flags are cleared and the secret saved again at the start of each case, because the
        // previous case may have set flags or deleted the secret.
        secrets->clearFlags();
        ASSERT_TRUE(secrets->saveSecret(QString(64, QLatin1Char('b')), 3, QStringLiteral("bbbbbbbb"), account));
        if (c.withAccount) {
            defaults->set(QStringLiteral("vigilex_photographer"), account);
        } else {
            // Without the account setting, the header reactions have no account to act on, so the
            // plain status text is used.
            defaults->remove(QStringLiteral("vigilex_photographer"));
        }
        server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_commands"), c.status, "", c.headers);
        const APIError error = expectAPIError(client->pollCommands(kSerial));
        EXPECT_EQ(error.kind(), APIError::Kind::ServerError);
        EXPECT_EQ(error.description(), c.expectedText);
        // loadSecret reads the stored state after the reaction, so a deleted secret shows up as an
        // empty result.
        EXPECT_EQ(!secrets->loadSecret(account).has_value(), c.secretDeleted);
        EXPECT_EQ(secrets->isRevoked, c.revoked);
        EXPECT_EQ(secrets->needsReentry, c.reentry);
        EXPECT_FALSE(secrets->serialUnknown);
        EXPECT_FALSE(secrets->tenantHasNoSecret);
    }
    const QString mismatchLine = QStringLiteral(
        "FleetSecretManager: server reported secret mismatch — wiping local cache, operator must re-pair");
    // Only the mismatch case writes this line, and it is written once.
    EXPECT_EQ(countLog(mismatchLine), 1);
    for (const auto &line : logLines()) {
        if (line.message == mismatchLine) {
            EXPECT_EQ(line.category, QStringLiteral("fleet-secret"));
            EXPECT_EQ(line.level, LogLevel::Error);
        }
        // Checked on every log line across all cases: the 64-character secret must never appear in
        // the log.
        EXPECT_FALSE(line.message.contains(QString(64, QLatin1Char('b')))) << "a secret was logged";
    }
}

TEST_F(FleetRequestRoadTest, HeaderValuesMustReadTrueExactly)
{
    // HTTP trims blanks around header values on the wire; the rule itself is checked here.
    const QString account = QStringLiteral("eve");
    setAccount(account);
    // Blanks around "true" are not trimmed, so " true" and "true " are refused along with "yes",
    // "1", "truth" and the empty value.
    for (const char *value : {" true", "true ", "yes", "1", "truth", ""}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(secrets->saveSecret(QString(64, QLatin1Char('e')), 5, QStringLiteral("eeeeeeee"), account));
        HttpExchange refused;
        refused.status = 403;
        refused.headers.insert("x-fleet-secret-revoked", value);
        // handleSecretHeaders is called directly with a made-up exchange, so the values reach the
        // rule exactly as written here.
        EXPECT_EQ(client->handleSecretHeaders(refused), FleetAPIClient::SecretReaction::None);
        EXPECT_TRUE(secrets->loadSecret(account));
    }
    EXPECT_FALSE(secrets->isRevoked);
}

TEST_F(FleetRequestRoadTest, RealServerRefusalsDeleteTheSecret)
{
    server.setRequireAuth(true);
    const QString account = QStringLiteral("bea");
    setAccount(account);
    const auto first = pairWithServer(account);
    // A second issue for the same account makes the server refuse the first secret, which the
    // client still holds.
    server.issueSecret(account); // the first one now counts as rotated
    EXPECT_EQ(expectAPIError(client->pollCommands(kSerial)).description(),
              QStringLiteral("Your fleet secret changed. Open Settings and paste the new secret from your admin to "
                             "reconnect."));
    // The secret is gone after the refusal, and the status reported for the account moves to
    // NeedsReentry.
    EXPECT_FALSE(secrets->loadSecret(account));
    EXPECT_TRUE(secrets->needsReentry);
    EXPECT_EQ(secrets->status(account),
              FleetSecretManager::PairingStatus::of(FleetSecretManager::PairingStatus::Kind::NeedsReentry));
    Q_UNUSED(first);
}

TEST_F(FleetRequestRoadTest, ASecretTheServerDoesNotKnowIsReadAgainFromTheKeychain)
{
    // The secret in use is kept in memory; when the server refuses it without saying why, the items may have
    // been replaced by another program since, so the next request reads them again instead of sending the
    // refused secret until the cache time is over.
    server.setRequireAuth(true);
    const QString account = QStringLiteral("cal");
    setAccount(account);
    // Id 999 was never issued by the server, so the key built from it is refused.
    ASSERT_TRUE(secrets->saveSecret(QString(64, QLatin1Char('d')), 999, QStringLiteral("dddddddd"), account));
    ASSERT_TRUE(secrets->loadSecret(account)); // now held in memory

    const auto issued = server.issueSecret(account);
    // Writing the new items straight into the keychain acts as another program replacing them
    // behind the manager's cached copy.
    ASSERT_TRUE(keychain.save(issued.secret, QStringLiteral("fleet-secret::cal")));
    ASSERT_TRUE(keychain.save(QString::number(issued.id), QStringLiteral("fleet-secret-id::cal")));

    // The refusal carries none of the secret headers, so the text is the server-specific 401 text
    // and no flag is set.
    EXPECT_EQ(expectAPIError(client->pollCommands(kSerial)).description(),
              QStringLiteral("Unknown fleet secret (401)"));
    // The second poll succeeds only if the client read the keychain again and sent the new id and
    // secret.
    runTask(client->pollCommands(kSerial));
    const auto sent = lastRequest(QStringLiteral("device_commands"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->headers.value(QStringLiteral("x-fleet-key")), expectedKey(account, issued.id, issued.secret));
    EXPECT_FALSE(secrets->needsReentry);
    EXPECT_FALSE(secrets->isRevoked);
}

TEST_F(FleetRequestRoadTest, FlagsAreWrittenUnderTheStateLock)
{
    const QString account = QStringLiteral("cy");
    setAccount(account);
    ASSERT_TRUE(secrets->saveSecret(QString(64, QLatin1Char('c')), 4, QStringLiteral("cccccccc"), account));
    HttpExchange refused;
    refused.status = 401;
    refused.headers.insert("x-fleet-secret-revoked", "true");

    // The main thread's kernel id, taken before the holder thread starts, names the thread that
    // /proc is asked about.
    const pid_t writer = gettid();
    std::atomic<bool> returned = false;
    std::promise<void> locked;
    std::promise<bool> seenWhileLocked;
    // Starts true, so only an unknown answer from /proc can make the assertion below fail.
    bool toldWhereTheWriterWaits = true;
    std::thread holder([&] {
        std::unique_lock lock(secrets->stateLock);
        locked.set_value();
        // Until the main thread waits for the lock (at the flag write), or has returned without waiting for it.
        while (!returned) {
            // Polls until the main thread is seen blocked on stateLock. An unknown answer also
            // ends the wait, so the test cannot spin forever on a system whose /proc gives no
            // answer.
            const std::optional<bool> waits = waitsOnMutex(writer, secrets->stateLock);
            if (!waits || *waits) {
                toldWhereTheWriterWaits = waits.has_value();
                break;
            }
            std::this_thread::yield();
        }
        // Read while the lock is still held: if the flag were written without the lock, it would
        // already be true here.
        seenWhileLocked.set_value(secrets->isRevoked);
    });
    locked.get_future().wait();
    // This call blocks on the lock until the holder thread records what it saw and releases it.
    EXPECT_EQ(client->handleSecretHeaders(refused), FleetAPIClient::SecretReaction::Revoked);
    // Ends the holder's loop when the call returned without ever waiting, so join() cannot hang;
    // the flag then reads true and the check below fails.
    returned = true;
    holder.join();
    ASSERT_TRUE(toldWhereTheWriterWaits) << "the kernel did not tell what the main thread waited on";
    // False while locked and true afterwards shows that the write happened under stateLock.
    EXPECT_FALSE(seenWhileLocked.get_future().get());
    EXPECT_TRUE(secrets->isRevoked);
}

TEST_F(FleetRequestRoadTest, DecodeFailuresShowTheLabelAndTheStartOfTheReply)
{
    // 1,000 user-perceived characters, each a letter with a combining accent (two UTF-16 units).
    QString longText;
    for (int i = 0; i < 1000; ++i) {
        longText += QStringLiteral("e\u0301");
    }
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_commands"), 200, longText.toUtf8());
    // The reply is cut to its first 600 UTF-16 units, which is 300 letter-and-accent pairs out of
    // 2,000 units; 600 is even, so no pair is split.
    EXPECT_EQ(expectAPIError(client->pollCommands(kSerial)).description(),
              QStringLiteral("Command poll decode failed: ") + longText.left(600));

    // A body starting with 0xFF, which is never valid UTF-8, is shown as "(binary)" rather than as
    // text.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_commands"), 200, QByteArray("\xff\xfe{}", 4));
    EXPECT_EQ(expectAPIError(client->pollCommands(kSerial)).description(),
              QStringLiteral("Command poll decode failed: (binary)"));

    // An empty reply still fails decoding, and the label is followed by nothing.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_commands"), 200, "");
    EXPECT_EQ(expectAPIError(client->pollCommands(kSerial)).description(),
              QStringLiteral("Command poll decode failed: "));

    // One command whose parameter is a number fails the whole poll.
    const QByteArray numberParam = R"({"serial":"S","commands":[{"id":1,"command":"restart","params":{"delay":5}}]})";
    // The reply is valid JSON and short, so it is shown in full after the label.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_commands"), 200, numberParam);
    EXPECT_EQ(expectAPIError(client->pollCommands(kSerial)).description(),
              QStringLiteral("Command poll decode failed: ") + QString::fromUtf8(numberParam));
}

TEST_F(FleetRequestRoadTest, TransportFailuresAreNetworkErrors)
{
    // A port nobody listens on.
    auto unreachable = makeClient(unreachableBaseUrl());
    const APIError error = expectAPIError(unreachable->getData(QStringLiteral("device_status")));
    EXPECT_EQ(error.kind(), APIError::Kind::NetworkError);
    // A refused connection keeps the Qt network error code, and the description is never left
    // empty.
    EXPECT_EQ(error.networkCode(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(error.description().isEmpty());
}

TEST_F(FleetRequestRoadTest, ARequestThatRunsPastItsTotalLimitIsAbandoned)
{
    // A server that accepts the connection and never answers.
    SilentServer silent;
    FakeClock clock;
    // The client runs on the fake clock, so its timeout is driven only by advance() and not by
    // real time.
    auto slow = makeClient(silent.baseUrl(), clock);
    auto task = slow->getData(QStringLiteral("device_status"));
    ASSERT_TRUE(silent.waitForConnection());
    // At 59 s the request is still pending; the added second brings it to 60 s, where it must
    // fail, so the total limit lies between these two points.
    clock.advance(Millis(59'000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock.advance(Millis(1'000));
    const APIError error = expectAPIError(std::move(task));
    EXPECT_EQ(error.kind(), APIError::Kind::NetworkError);
    // The timeout is reported as a network error, not as a server error.
    EXPECT_EQ(error.description(), QStringLiteral("The request timed out."));
}

TEST_F(FleetRequestRoadTest, RedirectsStayOnTheSameOrigin)
{
    devserver::FleetDevServer other;
    // A second dev server on another port gives a different origin on the same host.
    ASSERT_GT(other.start(), 0);
    other.setRequireAuth(false);

    // Same origin: followed.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("moved"), 302, "",
                          {{QStringLiteral("Location"), server.baseUrl() + QStringLiteral("/landing")}});
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("landing"), 200, "here");
    EXPECT_EQ(runTask(client->getData(QStringLiteral("moved"))), QByteArray("here"));

    // Another origin (another port of the same host): refused as a transport failure, nothing reaches it.
    const QString account = QStringLiteral("dee");
    setAccount(account);
    // The client is paired before the cross-origin redirect, so the redirected request would carry
    // the key headers if it were followed.
    pairWithServer(account);
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("moved"), 302, "",
                          {{QStringLiteral("Location"), other.baseUrl() + QStringLiteral("/landing")}});
    const APIError error = expectAPIError(client->getData(QStringLiteral("moved")));
    EXPECT_EQ(error.kind(), APIError::Kind::NetworkError);
    // The other server received nothing at all, not even an unauthenticated request.
    EXPECT_TRUE(other.received().empty());
}

TEST_F(FleetRequestRoadTest, CookiesAreNeitherKeptNorSent)
{
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("thing"), 200, "{}",
                          {{QStringLiteral("Set-Cookie"), QStringLiteral("session=abc; Path=/")}});
    runTask(client->getData(QStringLiteral("thing")));
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("thing"), 200, "{}");
    runTask(client->getData(QStringLiteral("thing")));
    const auto request = lastRequest(QStringLiteral("thing"));
    ASSERT_TRUE(request);
    // The cookie set by the first reply does not come back on the second request; header names are
    // stored lowercased.
    EXPECT_FALSE(request->headers.contains(QStringLiteral("cookie")));
}

TEST_F(FleetRequestRoadTest, ServerMessageAndErrorMessageRules)
{
    // A blank but non-empty "error" is returned as it is.
    EXPECT_EQ(FleetAPIClient::serverMessage(R"({"error":" "})"), QStringLiteral(" "));
    EXPECT_EQ(FleetAPIClient::serverMessage(R"({"error":null,"message":"","detail":"d"})"), QStringLiteral("d"));
    // A non-string "error", a top-level array or a body that is not JSON gives no message.
    EXPECT_FALSE(FleetAPIClient::serverMessage(R"({"error":5})"));
    EXPECT_FALSE(FleetAPIClient::serverMessage(R"(["error"])"));
    EXPECT_FALSE(FleetAPIClient::serverMessage("not json"));
    // Status 0 falls outside every named range, so it gets the bare form; 599 is still read as a
    // server error.
    EXPECT_EQ(FleetAPIClient::errorMessage(0, ""), QStringLiteral("HTTP 0"));
    EXPECT_EQ(FleetAPIClient::errorMessage(599, ""), QStringLiteral("Server error (599)"));
}

TEST_F(FleetRequestRoadTest, TheSharedClientReadsItsServerFromTheEnvironment)
{
    home.setEnv("VIGILEX_FLEET_URL", QStringLiteral("http://127.0.0.1:5555/api/"));
    UserDefaults defaults(home.file(QStringLiteral("defaults.json")));
    defaults.set(QStringLiteral("vigilex_fleetServerURL"), QStringLiteral("https://a.example/api"));
    // The environment variable wins over the stored setting, and its trailing slash is stripped.
    EXPECT_EQ(fleetServerBaseURL(defaults), QStringLiteral("http://127.0.0.1:5555/api"));
    home.setEnv("VIGILEX_FLEET_URL", QString());
    // An empty environment variable counts as unset, so the stored setting is used again.
    EXPECT_EQ(fleetServerBaseURL(defaults), QStringLiteral("https://a.example/api"));
}

TEST_F(FleetRequestRoadTest, AClientDestroyedMidRequestFailsTheRequest)
{
    SilentServer silent;
    auto doomed = makeClient(silent.baseUrl());
    auto task = doomed->getData(QStringLiteral("device_status"));
    ASSERT_TRUE(silent.waitForConnection());
    // Destroying the client while the request hangs must settle the task with a cancellation
    // instead of leaving it pending forever.
    doomed.reset();
    const APIError error = expectAPIError(std::move(task));
    EXPECT_EQ(error.kind(), APIError::Kind::NetworkError);
    EXPECT_EQ(error.description(), QStringLiteral("The request was cancelled."));
}
