// Downloads of update packages from a loopback server (the dev fleet server's package host), as a table.
#include "UpdateTestSupport.h"

#include "agent/updates/UpdateDownloader.h"
#include "support/ScriptedNetwork.h"

#include <QSignalSpy>
#include <QTcpServer>

namespace vigilex {
namespace {

using test::release;
using test::runTask;
using State = UpdateService::DownloadState;

// Fixture for downloads from the loopback package host; its helpers build real Tether archives,
// read back Tether's pending-install entry and count package requests apart from the fleet's API
// requests.
class UpdateDownloadTest : public test::UpdateTest
{
protected:
    // The bytes of a zip holding Tether at `version` (well over 1000 bytes).
    QByteArray tetherZip(const QString &version)
    {
        // A UUID in each file name gives every call its own zip in scratch, so repeated calls
        // never collide.
        const QString zip =
            test::bundleZip(scratch(), QStringLiteral("t-%1.zip").arg(QUuid::createUuid().toString(QUuid::Id128)),
                            QStringLiteral("Tether.app"), test::kTether, version);
        return test::readBytes(zip);
    }
    UpdateResult download(const AvailableUpdate &update, const QMap<QString, QString> &pins = {})
    {
        // Runs one download to completion under a request policy built from the pins, which map
        // bundle ids to allowed versions; the table's cases with empty pins all get past the
        // version check.
        return runTask(service->download(update, UpdateService::updateRequestPolicy(pins)));
    }
    // Returns Tether's entry in pendingInstalls, or nullopt when there is none; the table shows
    // that a success removes the entry and a failure after the transfer starts leaves a failed
    // one.
    std::optional<State> state() const
    {
        const auto &pending = service->pendingInstalls();
        return pending.contains(test::kTether) ? std::optional(pending.value(test::kTether)) : std::nullopt;
    }
    // Base URL of the loopback server; package URLs are built from it so that they pass the check
    // that rejects plain http off loopback.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    // Counts only requests whose path begins with /packages/, so the fleet's own API requests are
    // not included.
    int packageRequests() const
    {
        int n = 0;
        for (const auto &request : server.received()) {
            n += request.path.startsWith(QLatin1String("/packages/")) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(UpdateDownloadTest, DownloadsAsATable)
{
    const QByteArray good = tetherZip(QStringLiteral("2.0"));
    server.publishPackage(QStringLiteral("Tether 2 [beta].zip"), good);
    // A package served at a path ending in a slash still has to be staged under a file name the
    // service makes itself, checked after the table.
    server.publishPackage(QStringLiteral("dir/"), good);
    server.publishPackage(QStringLiteral("a/../x.zip"), good);
    // This one and the uppercase "PAGE.zip" carry HTML content types, one with a charset parameter
    // and one in capitals; both are expected to be refused as web pages.
    server.publishPackage(QStringLiteral("page.zip"), good, QStringLiteral("text/html; charset=utf-8"));
    server.publishPackage(QStringLiteral("PAGE.zip"), good, QStringLiteral("TEXT/HTML"));
    // 999 bytes fails the size check while 1000 passes it and fails later at extraction, so 1000
    // bytes is the smallest size accepted.
    server.publishPackage(QStringLiteral("999.zip"), QByteArray(999, 'x'), QStringLiteral("application/octet-stream"));
    server.publishPackage(QStringLiteral("1000.zip"), QByteArray(1000, 'x'),
                          QStringLiteral("application/octet-stream"));
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/packages/away.zip"), 302, {},
                          {{QStringLiteral("Location"), QStringLiteral("http://updates.example.com/x.zip")}});
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/packages/moved.zip"), 302, {},
                          {{QStringLiteral("Location"), QStringLiteral("/packages/dir/")}});
    // Sends the headers and then only half of the body before closing, producing a transfer that
    // ends early.
    server.scriptCutShortResponse(QStringLiteral("GET"), QStringLiteral("/packages/cut.zip"), 200, good,
                                  good.size() / 2,
                                  {{QStringLiteral("Content-Type"), QStringLiteral("application/zip")}});

    struct Case
    {
        const char *name;
        QString url;
        QString version;
        QMap<QString, QString> pins;
        UpdateResult result;
        bool touchesState; // the pending entry is written (from the start of the transfer on)
    };
    const QString tooSmall = QStringLiteral("Downloaded file too small (999 bytes) — likely not a valid archive");
    const QString webPage = QStringLiteral("Download URL returned a web page, not an app archive");
    // The later successes report Updated because the bracketed-name case, the first success,
    // already installed Tether 2.0 into apps().
    const QString updated = QStringLiteral("Updated com.morvane.QUAV-Tether to 2.0");
    // The cases run in order against one service, so each state check compares with the entry the
    // case before left; the first three fail before any transfer, and the pin case shows that
    // 2.1.1 is refused under a pin of 2.1, so a pin is not a prefix match.
    const std::vector<Case> cases = {
        {"blank URL",
         QStringLiteral(" \n "),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("No download URL configured for QUAV-Tether")},
         false},
        {"http off loopback",
         QStringLiteral("http://updates.example.com/Tether.zip"),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("Invalid download URL for QUAV-Tether")},
         false},
        {"pin mismatch",
         origin() + QStringLiteral("/packages/dir/"),
         QStringLiteral("2.1.1"),
         {{test::kTether, QStringLiteral("2.1")}},
         {false, QStringLiteral("Version 2.1.1 not allowed — pinned to 2.1")},
         false},
        {"404",
         origin() + QStringLiteral("/packages/none.zip"),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("Download returned HTTP 404")},
         true},
        {"text/html",
         origin() + QStringLiteral("/packages/page.zip"),
         QStringLiteral("2.0"),
         {},
         {false, webPage},
         true},
        {"TEXT/HTML",
         origin() + QStringLiteral("/packages/PAGE.zip"),
         QStringLiteral("2.0"),
         {},
         {false, webPage},
         true},
        {"999 bytes",
         origin() + QStringLiteral("/packages/999.zip"),
         QStringLiteral("2.0"),
         {},
         {false, tooSmall},
         true},
        {"1000 bytes",
         origin() + QStringLiteral("/packages/1000.zip"),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("Install failed: Failed to extract update archive")},
         true},
        {"redirect off loopback",
         origin() + QStringLiteral("/packages/away.zip"),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("Download failed: The download was redirected to a URL that is not allowed.")},
         true},
        {"cut short",
         origin() + QStringLiteral("/packages/cut.zip"),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("Download failed: Connection closed")},
         true},
        {"nobody listening",
         QStringLiteral("http://127.0.0.1:1/Tether.zip"),
         QStringLiteral("2.0"),
         {},
         {false, QStringLiteral("Download failed: Connection refused")},
         true},
        {"blanks and brackets",
         origin() + QStringLiteral("/packages/Tether 2 [beta].zip"),
         QStringLiteral("2.0"),
         {},
         {true, QStringLiteral("Installed com.morvane.QUAV-Tether 2.0")},
         true},
        {"a trailing slash",
         origin() + QStringLiteral("/packages/dir/"),
         QStringLiteral("2.0"),
         {{test::kTether, QStringLiteral("2.0")}},
         {true, updated},
         true},
        {"an escaped climbing name",
         origin() + QStringLiteral("/packages/a%2F..%2Fx.zip"),
         QStringLiteral("2.0"),
         {},
         {true, updated},
         true},
        {"a redirect on loopback",
         origin() + QStringLiteral("/packages/moved.zip"),
         QStringLiteral("2.0"),
         {},
         {true, updated},
         true},
    };
    // Collects each file reported as readyToInstall at the moment it is signalled, since a
    // successful download has removed the entry by the time it returns.
    QStringList stagedFiles;
    QObject::connect(service.get(), &UpdateService::pendingInstallsChanged, [&] {
        const auto s = state();
        if (s && s->kind == State::Kind::readyToInstall) {
            stagedFiles.push_back(s->file);
        }
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = state();
        const UpdateResult result = download(release(test::kTether, c.version, {}, c.url), c.pins);
        EXPECT_EQ(result, c.result);
        // Failures before the transfer leave the entry as it was; once the transfer has begun,
        // success removes the entry and failure replaces it with failed carrying the result
        // message.
        if (!c.touchesState) {
            EXPECT_EQ(state(), before);
        } else if (result.success) {
            EXPECT_EQ(state(), std::nullopt);
        } else {
            EXPECT_EQ(state(), State::failed(c.result.message));
        }
        EXPECT_TRUE(test::entriesOf(staging()).isEmpty()); // every private folder removed
    }
    // Every staged package lay in a private folder of its own under a name of our making.
    for (const QString &file : stagedFiles) {
        EXPECT_TRUE(file.startsWith(staging() + QLatin1Char('/'))) << file.toStdString();
        const QString relative = file.mid(staging().size() + 1);
        // Exactly one slash in the relative path means one private subfolder followed by the file.
        EXPECT_EQ(relative.count(QLatin1Char('/')), 1) << file.toStdString();
        EXPECT_TRUE(relative.endsWith(QStringLiteral(".zip"))) << file.toStdString();
        EXPECT_FALSE(relative.contains(QStringLiteral(".."))) << file.toStdString();
    }
    // Five packages reached readyToInstall: the four successful cases and the 1000-byte one, which
    // was staged before its extraction failed.
    EXPECT_EQ(stagedFiles.size(), 5);
    // The escaped "a/../x.zip" request left no x.zip directly in staging, so its decoded name did
    // not decide where the file went.
    EXPECT_FALSE(QFileInfo::exists(staging() + QStringLiteral("/x.zip")));
    // After the last successful case the installed Tether in apps() is at 2.0.
    EXPECT_EQ(test::versionAt(apps() + QStringLiteral("/Tether.app")), QStringLiteral("2.0"));
}

TEST_F(UpdateDownloadTest, ADownloadLargerThanTheLimitFailsWithAClearError)
{
    server.publishPackage(QStringLiteral("big.zip"), QByteArray(5000, 'x'), QStringLiteral("application/zip"));
    // Uses the downloader directly with the agent's clock, outside the service, so its size limit
    // can be set.
    UpdateDownloader downloader(agent->clock);
    // A 4000-byte limit against a 5000-byte body must stop the transfer as a transport failure.
    downloader.setSizeLimit(4000);
    const QString file = scratch() + QStringLiteral("/big.zip");
    const UpdateDownloader::Outcome outcome =
        test::runTask(downloader.fetch(QUrl(origin() + QStringLiteral("/packages/big.zip")), file,
                                       std::chrono::seconds(30), std::chrono::seconds(60)));
    EXPECT_TRUE(outcome.transportFailed);
    EXPECT_EQ(outcome.errorText, QStringLiteral("The download is larger than 4000 bytes, more than an update may be."));
    // Whether or not the partial file is left behind, it holds no more than the limit; a missing
    // file reads as size 0.
    EXPECT_LE(QFileInfo(file).size(), 4000);

    // At the limit it is whole.
    downloader.setSizeLimit(5000);
    const QString again = scratch() + QStringLiteral("/again.zip");
    EXPECT_FALSE(test::runTask(downloader.fetch(QUrl(origin() + QStringLiteral("/packages/big.zip")), again,
                                                std::chrono::seconds(30), std::chrono::seconds(60)))
                     .transportFailed);
    // A limit equal to the body size lets the whole body through, so only bodies larger than the
    // limit are refused.
    EXPECT_EQ(QFileInfo(again).size(), 5000);
}

TEST_F(UpdateDownloadTest, ADownloadShorterThanItsLengthFailsThoughTheNetworkLayerFinishedIt)
{
    // The answers finish without an error, as the network layer finishes one it found closed mid-body.
    const QByteArray package = tetherZip(QStringLiteral("2.0"));
    struct Case
    {
        const char *name;
        test::ScriptedAnswer answer;
        bool cutShort;
    };
    // "whole" states its real length; "cut short" states the full length but carries half the
    // bytes; "no length" carries half with no stated length and, with nothing to compare against,
    // is taken as whole.
    const Case cases[] = {
        {"whole", test::ScriptedAnswer::withLength(200, package, package.size()), false},
        {"cut short", test::ScriptedAnswer::withLength(200, package.left(package.size() / 2), package.size()), true},
        {"no length", {200, {}, package.left(package.size() / 2)}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh downloader over a scripted network manager that returns that
        // case's answer.
        UpdateDownloader downloader(agent->clock, nullptr, new test::ScriptedNetworkManager(c.answer));
        // The pre-increment names the files scripted-1 to scripted-3, one per case.
        const QString file = scratch() + QStringLiteral("/scripted-%1.zip").arg(++n);
        const UpdateDownloader::Outcome outcome =
            test::runTask(downloader.fetch(QUrl(origin() + QStringLiteral("/packages/Tether.zip")), file));
        // Only the short body with a stated length fails; for the others the status and the exact
        // bytes written are checked.
        EXPECT_EQ(outcome.transportFailed, c.cutShort);
        if (c.cutShort) {
            EXPECT_EQ(outcome.errorText, QStringLiteral("Connection closed"));
        } else {
            EXPECT_EQ(outcome.status, 200);
            EXPECT_EQ(test::readBytes(file), c.answer.body);
        }
    }
}

TEST_F(UpdateDownloadTest, AnAnswerTheNetworkLayerDecompressedIsWhole)
{
    // A few bytes that deflate makes longer: the announced length (of the deflated bytes) is more than the
    // body that arrives, and must not read as an answer cut short.
    const QByteArray bytes = "PK\x03\x04 seventeen bytes";
    const QByteArray deflated = qCompress(bytes).mid(4); // the zlib stream, without Qt's length prefix
    // Guards the premise: if compression made the bytes shorter, the announced length would not
    // exceed the body and the test would prove nothing.
    ASSERT_GT(deflated.size(), bytes.size());
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/packages/deflated.zip"), 200, deflated,
                          {{QStringLiteral("Content-Type"), QStringLiteral("application/zip")},
                           {QStringLiteral("Content-Encoding"), QStringLiteral("deflate")}});
    UpdateDownloader downloader(agent->clock);
    const QString file = scratch() + QStringLiteral("/deflated.zip");
    const UpdateDownloader::Outcome outcome =
        test::runTask(downloader.fetch(QUrl(origin() + QStringLiteral("/packages/deflated.zip")), file,
                                       std::chrono::seconds(30), std::chrono::seconds(60)));
    EXPECT_FALSE(outcome.transportFailed) << outcome.errorText.toStdString();
    EXPECT_EQ(outcome.status, 200);
    // The file holds the decompressed bytes, which are shorter than the announced encoded length
    // and were still accepted as a complete answer.
    EXPECT_EQ(test::readBytes(file), bytes);
}

TEST_F(UpdateDownloadTest, OurOwnAppIsRefusedAndFleetHeadersAreNeverSent)
{
    AvailableUpdate own =
        release(test::kOwnId, QStringLiteral("9.0"), {}, origin() + QStringLiteral("/packages/v.zip"));
    QSignalSpy pending(service.get(), &UpdateService::pendingInstallsChanged);
    // Our own bundle id is refused before anything starts: no pendingInstalls signal and no
    // package request follow.
    EXPECT_EQ(download(own), (UpdateResult{false, QStringLiteral("Vigilex can't replace itself while running — pin "
                                                                 "the version in the admin portal to trigger a "
                                                                 "self-update")}));
    EXPECT_EQ(pending.count(), 0);
    EXPECT_EQ(packageRequests(), 0);

    // Paired: the fleet's own requests carry the key, the package request does not.
    server.setRequireAuth(true);
    // A UUID makes the account name unique, so the secret saved below cannot clash with another
    // stored entry; it is deleted at the end.
    const QString account = QStringLiteral("updates-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    agent->defaults.set(FleetSettingsStore::photographerKey, account);
    const auto issued = server.issueSecret(account);
    ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, account));
    server.publishPackage(QStringLiteral("Tether.zip"), tetherZip(QStringLiteral("2.0")));
    AvailableUpdate update =
        release(test::kTether, QStringLiteral("2.0"), {}, origin() + QStringLiteral("/packages/Tether.zip"));
    update.name = QStringLiteral("Tether");
    // The list holds Tether and Kiosk so the test can show that a successful install removes only
    // the installed app's entries.
    service->setAvailableUpdates({update, release(test::kKiosk, QStringLiteral("1.0"))});
    EXPECT_EQ(download(update), (UpdateResult{true, QStringLiteral("Installed com.morvane.QUAV-Tether 2.0")}));
    EXPECT_EQ(service->availableUpdates().size(), 1u); // Tether's entries gone, Kiosk's kept
    EXPECT_EQ(service->availableUpdates()[0].bundleId, test::kKiosk);
    // Only package requests are checked; the fleet's own requests on the same server are expected
    // to carry the key.
    for (const auto &request : server.received()) {
        if (request.path.startsWith(QLatin1String("/packages/"))) {
            EXPECT_FALSE(request.headers.contains(QStringLiteral("x-fleet-key")));
            EXPECT_FALSE(request.headers.contains(QStringLiteral("x-device-serial")));
            EXPECT_FALSE(request.headers.contains(QStringLiteral("cookie")));
        }
    }
    agent->secrets.deleteSecret(account);
}

TEST_F(UpdateDownloadTest, ASecondDownloadOfTheSameAppWaitsItsTurn)
{
    server.publishPackage(QStringLiteral("Tether.zip"), tetherZip(QStringLiteral("2.0")));
    AvailableUpdate update =
        release(test::kTether, QStringLiteral("2.0"), {}, origin() + QStringLiteral("/packages/Tether.zip"));
    update.name = QStringLiteral("Tether");
    // The first download is started but not awaited, so it is still under way when the second one
    // is made.
    auto first = service->download(update, UpdateService::updateRequestPolicy({}));
    // The entry reads downloading(0) as soon as the call returns, before any bytes have arrived.
    EXPECT_EQ(state(), State::downloading(0));
    // The refusal names the app by update.name, "Tether", not by its bundle id.
    EXPECT_EQ(download(update), (UpdateResult{false, QStringLiteral("Update of Tether already in progress")}));
    EXPECT_EQ(runTask(std::move(first)), (UpdateResult{true, QStringLiteral("Installed com.morvane.QUAV-Tether 2.0")}));
    // One package request in total shows that the refused second download never reached the
    // server.
    EXPECT_EQ(packageRequests(), 1);
}

TEST_F(UpdateDownloadTest, AStalledTransferIsAbandonedAfterItsTotalLimit)
{
    // A server that accepts and never answers; the hour runs out on the virtual clock.
    QTcpServer silent;
    // Listens on a free loopback port but never accepts or answers, so the transfer can only end
    // by timing out.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    AvailableUpdate update = release(test::kTether, QStringLiteral("2.0"), {},
                                     QStringLiteral("http://127.0.0.1:%1/Tether.zip").arg(silent.serverPort()));
    auto task = service->download(update, UpdateService::updateRequestPolicy({}));
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections() || silent.isListening(); }));
    // The download must be sleeping on the virtual clock before it is advanced, so that the hour
    // counts against its time limit.
    ASSERT_TRUE(test::waitUntil([&] { return agent->clock.pendingSleepers() >= 1; }));
    agent->clock.advance(std::chrono::hours(1));
    EXPECT_EQ(runTask(std::move(task)),
              (UpdateResult{false, QStringLiteral("Download failed: The download timed out.")}));
    // A timed-out transfer also removes its private staging folder.
    EXPECT_TRUE(test::entriesOf(staging()).isEmpty());
}

} // namespace
} // namespace vigilex
