// Pairing with the fleet secret against the dev fleet server over real HTTP.
#include "FleetTestSupport.h"

#include "support/FakeClock.h"

#include <QSignalSpy>

using namespace vigilex;
using namespace vigilex::test;

namespace {

using Kind = FleetSecretManager::PairingStatus::Kind;
using Status = FleetSecretManager::PairingStatus;

// The exact success message: every pairing these tests expect to succeed must return this text
// word for word, and the table in PairingDetailsAnswers uses it for the fetch answers that are
// accepted.
const QString kPaired = QStringLiteral("Paired. This Computer can now receive fleet commands and policies.");

// Every test starts with a manager built on the dev server's URL and the fake clock, machine
// kSerial registered to "ann", and one secret issued. Without a scripted response, fetch and probe
// are answered by the dev server itself.
class FleetPairingTest : public FleetTest
{
protected:
    // The machine is registered and a secret issued before each test body, so an unscripted
    // fetch_fleet_secret returns that secret's id and pairing with issued.secret succeeds.
    void SetUp() override
    {
        FleetTest::SetUp();
        manager = makeSecretManager(server.baseUrl(), clock);
        remember(account);
        server.registerMachine({kSerial, account, {}, {}, {}, {}});
        issued = server.issueSecret(account);
    }
    // The manager is destroyed before the base teardown, while the server and keychain it was
    // built against, both inherited from FleetTest, still exist.
    void TearDown() override
    {
        manager.reset();
        FleetTest::TearDown();
    }

    // Runs the pair task to completion. The version "2.4.1" is what the fetch body must echo as
    // app_version.
    FleetSecretManager::PairResult pair(const QString &pasted)
    {
        return runTask(manager->pair(pasted, account, bundleId, QStringLiteral("2.4.1")));
    }
    // The result is dropped: the tests read what a recheck did through status(), the flags, the
    // stored secret and the server's request counts.
    void refresh() { runTask(manager->refreshStatus(account, bundleId, QStringLiteral("2.4.1"))); }
    // Counts the fetch requests the server has received. TwoPairingsStartedTogetherShareOneFetch
    // uses it to show that pairings in flight together share one fetch.
    int fetches() const { return server.count(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret")); }
    // Counts probes, the policies requests that carry the candidate x-fleet-key. A pairing whose
    // fetch answer is refused must never reach one.
    int probes() const { return server.count(QStringLiteral("GET"), QStringLiteral("policies")); }
    // Sets all four flags under stateLock, the lock the manager's own state is held with, so a
    // test can then show that a success clears every one of them.
    void setAllFlags()
    {
        std::lock_guard lock(manager->stateLock);
        manager->isRevoked = manager->tenantHasNoSecret = manager->serialUnknown = manager->needsReentry = true;
    }
    // Reads without the lock. It is only called after runTask has returned, when no task of the
    // manager is running.
    bool anyFlag() const
    {
        return manager->isRevoked || manager->tenantHasNoSecret || manager->serialUnknown || manager->needsReentry;
    }

    // The half second is dropped on the wire: both x-request-timestamp and client_clock_iso must
    // read 09:30:00Z.
    FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 500), QTimeZone::utc())};
    std::unique_ptr<FleetSecretManager> manager;
    const QString account = QStringLiteral("ann");
    // Sent on the fetch as the x-app-bundle-id header and the bundle_id body field.
    const QString bundleId = QStringLiteral("com.morvane.QuavVigilex");
    devserver::FleetDevServer::IssuedSecret issued;
};

} // namespace

TEST_F(FleetPairingTest, APastedSecretIsNormalisedCheckedProvedAndStored)
{
    // All flags start set, so the asserts below show a successful pairing clearing each of them.
    setAllFlags();
    QSignalSpy paired(manager.get(), &FleetSecretManager::paired);
    // Tabs, spaces, a CRLF and capitals around the secret. The stored secret must still equal
    // issued.secret, so the input is trimmed and its case folded before it is checked and sent.
    const auto result = pair(QStringLiteral("  \t") + issued.secret.toUpper() + QStringLiteral("\r\n"));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, kPaired);
    // Whoever follows the pairing (the console's roster) hears of it once, for this account.
    ASSERT_EQ(paired.count(), 1);
    // The signal's first argument is the account that was paired.
    EXPECT_EQ(paired.at(0).at(0).toString(), account);
    const FleetSecretManager::StoredSecret expected{issued.secret, issued.id};
    EXPECT_EQ(manager->loadSecret(account), expected);
    EXPECT_EQ(keychain.read(QStringLiteral("fleet-secret-preview::ann")), issued.preview);
    EXPECT_FALSE(anyFlag());
    EXPECT_EQ(manager->status(account), Status::paired(issued.preview));
    EXPECT_EQ(
        countLog(QStringLiteral("FleetSecretManager: paired (id=%1, preview=%2)").arg(issued.id).arg(issued.preview)),
        1);
    // Neither the success log nor any other line may carry the secret; only the id and the preview
    // are logged.
    for (const auto &line : logLines()) {
        EXPECT_FALSE(line.message.contains(issued.secret)) << "a secret was logged";
    }

    // The fetch: serial, bundle id and the time, no key.
    const auto fetch = lastRequest(QStringLiteral("fetch_fleet_secret"));
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->method, QStringLiteral("POST"));
    EXPECT_EQ(fetch->headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(fetch->headers.value(QStringLiteral("x-device-serial")), kSerial);
    EXPECT_EQ(fetch->headers.value(QStringLiteral("x-app-bundle-id")), bundleId);
    EXPECT_EQ(fetch->headers.value(QStringLiteral("x-request-timestamp")), QStringLiteral("2026-03-01T09:30:00Z"));
    // The fetch is unauthenticated. The key first appears on the probe, where it must equal the
    // dev server's own fleetKey of account, id and secret.
    EXPECT_FALSE(fetch->headers.contains(QStringLiteral("x-fleet-key")));
    EXPECT_EQ(jsonBody(fetch->body),
              (QJsonObject{{QStringLiteral("serial"), kSerial},
                           {QStringLiteral("bundle_id"), bundleId},
                           {QStringLiteral("app_version"), QStringLiteral("2.4.1")},
                           {QStringLiteral("client_clock_iso"), QStringLiteral("2026-03-01T09:30:00Z")}}));
    // The probe: the candidate key.
    const auto probe = lastRequest(QStringLiteral("policies"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->headers.value(QStringLiteral("x-fleet-key")),
              devserver::FleetDevServer::fleetKey(account, issued.id, issued.secret));
    EXPECT_EQ(probe->headers.value(QStringLiteral("x-device-serial")), kSerial);
}

TEST_F(FleetPairingTest, TextThatIsNotASecretIsRefusedWithoutAnyRequest)
{
    const QString refusal =
        QStringLiteral("That doesn't look like a fleet secret. Paste the 64-character code from your admin exactly.");
    // Too short, too long, a non-hex letter, an inner space that trimming does not remove,
    // full-width digits, and empty. Each is refused before the network is touched.
    const QString cases[] = {
        issued.secret.left(63),
        issued.secret + QLatin1Char('0'),
        issued.secret.left(63) + QLatin1Char('g'),
        issued.secret.left(32) + QLatin1Char(' ') + issued.secret.mid(33),
        QString(64, QChar(0xFF10)), // full-width digits are not hexadecimal digits here
        QString(),
    };
    for (const QString &pasted : cases) {
        SCOPED_TRACE(pasted.toStdString());
        const auto result = pair(pasted);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, refusal);
    }
    // No request at all reached the server across the six cases.
    EXPECT_TRUE(server.received().empty());
}

TEST_F(FleetPairingTest, PairingDetailsAnswers)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        bool success;
        QString message;
        int probes;
    };
    const QByteArray id = QByteArray::number(issued.id);
    const QByteArray preview = issued.preview.toLatin1();
    // Only the three accepted answers probe. Note that the preview is compared without regard to
    // case, while the photographer "Ann" is refused for the account "ann".
    const std::vector<Case> cases = {
        {"id as a decimal string", 200, R"({"fleet_secret_id":")" + id + R"("})", true, kPaired, 1},
        {"id with a letter", 200, R"({"fleet_secret_id":"1a"})", false,
         QStringLiteral("Server returned an invalid secret id."), 0},
        {"id with a fraction", 200, R"({"fleet_secret_id":1.5})", false,
         QStringLiteral("Server returned an invalid secret id."), 0},
        {"empty id", 200, R"({"fleet_secret_id":""})", false, QStringLiteral("Server returned an invalid secret id."),
         0},
        {"no id", 200, R"({"secret_preview":"ab"})", false,
         QStringLiteral("Server response was missing pairing details."), 0},
        {"not JSON", 200, "<html>", false, QStringLiteral("Server response was not readable."), 0},
        {"a list", 200, "[1]", false, QStringLiteral("Server response was not readable."), 0},
        {"preview in capitals matches", 200,
         R"({"fleet_secret_id":)" + id + R"(,"secret_preview":")" + preview.toUpper() + R"("})", true, kPaired, 1},
        {"preview of another secret", 200, R"({"fleet_secret_id":)" + id + R"(,"secret_preview":"ZZ99"})", false,
         QStringLiteral("That secret doesn't match the one your admin generated (expected it to start with ZZ99). Ask "
                        "your admin to reveal the current secret."),
         0},
        {"another photographer", 200, R"({"fleet_secret_id":)" + id + R"(,"photographer":"bob"})", false,
         QStringLiteral("This Computer is registered to a different account (bob). Check the event code in Settings."),
         0},
        {"the account in other letters", 200, R"({"fleet_secret_id":)" + id + R"(,"photographer":"Ann"})", false,
         QStringLiteral("This Computer is registered to a different account (Ann). Check the event code in Settings."),
         0},
        {"empty photographer and preview count as absent", 200,
         R"({"fleet_secret_id":)" + id + R"(,"photographer":"","secret_preview":""})", true, kPaired, 1},
        {"404", 404, "", false,
         QStringLiteral(
             "This Computer isn't registered yet. Make sure the event code is set and connected, then try again "
             "in a minute."),
         0},
        {"409", 409, "", false,
         QStringLiteral("Your account has no active fleet secret. Ask your admin to generate one, then paste it here."),
         0},
        {"429", 429, "", false, QStringLiteral("Too many attempts. Wait a few minutes and try again."), 0},
        {"500", 500, "", false, QStringLiteral("Server returned an unexpected response (500)."), 0},
    };
    // Each case starts unpaired with an empty request log, so the probe count and the stored
    // secret belong to that case alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager->deleteSecret(account);
        server.clearReceived();
        server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), c.status, c.body);
        const auto result = pair(issued.secret);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(probes(), c.probes);
        // A secret is stored exactly when the pairing succeeds; no refused fetch answer leaves one
        // behind.
        EXPECT_EQ(manager->loadSecret(account).has_value(), c.success);
    }
    // Without a preview from the server the first 8 characters are stored.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), 200,
                          R"({"fleet_secret_id":)" + id + R"(,"secret_preview":""})");
    // With an empty preview, the first 8 characters of the pasted secret are stored in its place,
    // for example "0123abcd" from "0123abcd…".
    ASSERT_TRUE(pair(issued.secret).success);
    EXPECT_EQ(keychain.read(QStringLiteral("fleet-secret-preview::ann")), issued.secret.left(8));
    // The 404, 409, 429 and 500 cases above are each logged exactly once over the whole loop.
    EXPECT_EQ(
        countLog(QStringLiteral("FleetSecretManager: serial unknown (404) — heartbeat may not have completed yet")), 1);
    EXPECT_EQ(countLog(QStringLiteral("FleetSecretManager: tenant has no active fleet secret (409)")), 1);
    EXPECT_EQ(countLog(QStringLiteral("FleetSecretManager: rate limited (429)")), 1);
    EXPECT_EQ(countLog(QStringLiteral("FleetSecretManager: probe status 500")), 1);
}

TEST_F(FleetPairingTest, ProbeAnswers)
{
    struct Case
    {
        const char *name;
        int status;
        QMap<QString, QString> headers;
        QString message;
    };
    const QString rotated =
        QStringLiteral("Your admin rotated the secret. Paste the new id and code from the reveal screen.");
    // Header values count as true in any case ("TRUE", "True"), and "yes" does not. Rotated and
    // stale give the same message, and a 500 is judged by its status alone, whatever its headers
    // say.
    const std::vector<Case> cases = {
        {"revoked in capitals", 403, headerMap({{"X-Fleet-Secret-Revoked", "TRUE"}}),
         QStringLiteral("That secret has been revoked. Ask your admin to generate a new one.")},
        {"rotated", 401, headerMap({{"X-Fleet-Secret-Rotated", "true"}}), rotated},
        {"stale", 401, headerMap({{"X-Fleet-Secret-Stale", "True"}}), rotated},
        {"mismatch", 401, headerMap({{"X-Fleet-Secret-Mismatch", "true"}}),
         QStringLiteral("The code doesn't match that secret id. Check both against the reveal screen.")},
        {"403 without a header",
         403,
         {},
         QStringLiteral("The server rejected that pairing (403). Check the account name, secret id, and code against "
                        "the reveal screen.")},
        {"401 with a header that is not true", 401, headerMap({{"X-Fleet-Secret-Revoked", "yes"}}),
         QStringLiteral("The server rejected that pairing (401). Check the account name, secret id, and code against "
                        "the reveal screen.")},
        {"500", 500, headerMap({{"X-Fleet-Secret-Revoked", "false"}}),
         QStringLiteral("Server returned an unexpected response (500).")},
    };
    {
        std::lock_guard lock(manager->stateLock);
        // serialUnknown is set first, so the loop can show that a refused probe neither clears it
        // nor sets any other flag.
        manager->serialUnknown = true;
    }
    QSignalSpy paired(manager.get(), &FleetSecretManager::paired);
    // The fetch is left to the dev server and succeeds; only the probe answer changes from case to
    // case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("policies"), c.status, "{}", c.headers);
        const auto result = pair(issued.secret);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(paired.count(), 0);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(manager->loadSecret(account));
        // A refused pairing changes no flag.
        EXPECT_TRUE(manager->serialUnknown);
        EXPECT_FALSE(manager->isRevoked || manager->needsReentry || manager->tenantHasNoSecret);
    }

    // The real server refuses a wrong code for the id with its mismatch header.
    QString wrong = issued.secret;
    // Only the last character changes, and to another hex digit, so the text still passes the
    // local check and the id lookup and fails only at the probe.
    wrong[63] = wrong[63] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), 200,
                          R"({"fleet_secret_id":)" + QByteArray::number(issued.id) + "}");
    EXPECT_EQ(pair(wrong).message,
              QStringLiteral("The code doesn't match that secret id. Check both against the reveal screen."));
}

TEST_F(FleetPairingTest, TwoPairingsStartedTogetherShareOneFetch)
{
    // Both pairings and the recheck are started before any of them runs, so all three are in
    // flight together.
    auto first = manager->pair(issued.secret, account, bundleId, QStringLiteral("2.4.1"));
    auto second = manager->pair(issued.secret, account, bundleId, QStringLiteral("2.4.1"));
    auto recheck = manager->refreshStatus(account, bundleId, QStringLiteral("2.4.1"));
    EXPECT_TRUE(runTask(std::move(first)).success);
    const auto secondResult = runTask(std::move(second));
    EXPECT_TRUE(secondResult.success) << secondResult.message.toStdString();
    runTask(std::move(recheck));
    // Three tasks, one fetch: a task started while a fetch is pending waits on that fetch instead
    // of sending its own.
    EXPECT_EQ(fetches(), 1);

    // Once it has ended, the next pairing fetches again.
    EXPECT_TRUE(pair(issued.secret).success);
    // The shared fetch is not cached once it ends; a later pairing sends a new one.
    EXPECT_EQ(fetches(), 2);
}

TEST_F(FleetPairingTest, RecheckWithoutASecretFollowsTheServer)
{
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), 409, "");
    refresh();
    // Without a stored secret, a recheck only fetches, and the status follows the fetch answer.
    EXPECT_EQ(manager->status(account), Status::of(Kind::TenantHasNoSecret));
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), 404, "");
    refresh();
    EXPECT_TRUE(manager->tenantHasNoSecret);
    // A 404 after a 409 leaves tenantHasNoSecret set, yet the status reports SerialUnknown ahead
    // of it.
    EXPECT_EQ(manager->status(account), Status::of(Kind::SerialUnknown));

    // Throttled and failed fetches change nothing.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), 429, "");
    refresh();
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret"), 502, "");
    refresh();
    // A 429 and a 502 left both flags as the 404 and the 409 had set them.
    EXPECT_TRUE(manager->tenantHasNoSecret && manager->serialUnknown);

    // A fetch that succeeds clears those two and leaves the others.
    {
        std::lock_guard lock(manager->stateLock);
        manager->needsReentry = true;
    }
    refresh();
    EXPECT_FALSE(manager->tenantHasNoSecret || manager->serialUnknown);
    // needsReentry was set by hand and survives the successful fetch, so it alone now decides the
    // status.
    EXPECT_EQ(manager->status(account), Status::of(Kind::NeedsReentry));
    // No stored secret means nothing to probe.
    EXPECT_EQ(probes(), 0);
}

TEST_F(FleetPairingTest, RecheckWithAStoredSecretProbesIt)
{
    ASSERT_TRUE(pair(issued.secret).success);
    // All flags are set after the pairing, so the recheck's successful probe is what clears them.
    setAllFlags();
    refresh();
    EXPECT_FALSE(anyFlag());
    EXPECT_EQ(manager->status(account), Status::paired(issued.preview));

    // An unexpected answer changes nothing.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("policies"), 500, "");
    refresh();
    EXPECT_TRUE(manager->loadSecret(account));

    // The admin issues a new secret: the old one is rotated, deleted, and must be pasted again.
    const auto next = server.issueSecret(account);
    // Issuing a new secret makes the stored one rotated; the recheck's probe sees this, deletes it
    // and asks for a paste.
    refresh();
    EXPECT_FALSE(manager->loadSecret(account));
    EXPECT_EQ(manager->status(account), Status::of(Kind::NeedsReentry));

    // Revoked.
    manager->clearFlags();
    ASSERT_TRUE(pair(next.secret).success);
    server.revokeSecret(next.id);
    refresh();
    EXPECT_FALSE(manager->loadSecret(account));
    EXPECT_TRUE(manager->isRevoked);
    EXPECT_EQ(manager->status(account), Status::of(Kind::Revoked));
}

TEST_F(FleetPairingTest, AManagerDestroyedMidFetchEndsItsPairing)
{
    SilentServer silent;
    auto doomed = makeSecretManager(silent.baseUrl(), clock);
    auto task = doomed->pair(issued.secret, account, bundleId, QStringLiteral("2.4.1"));
    // Once the connection has been made, the fetch is in flight when the manager is destroyed, and
    // the task must still end rather than hang.
    ASSERT_TRUE(silent.waitForConnection());
    doomed.reset();
    const auto result = runTask(std::move(task));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("manager deallocated"));
}

TEST_F(FleetPairingTest, APlainHttpServerOffLoopbackIsNeverContacted)
{
    // A plain-http host that is not loopback; the dev server in the other tests is served over
    // plain http on loopback.
    auto insecure = makeSecretManager(QStringLiteral("http://fleet.example.com/api"), clock);
    const auto result = runTask(insecure->pair(issued.secret, account, bundleId, QStringLiteral("1.0")));
    EXPECT_FALSE(result.success);
    // The result is the URL message rather than a network error: the address is refused before any
    // request is made.
    EXPECT_EQ(result.message, QStringLiteral("Invalid server URL."));
}
