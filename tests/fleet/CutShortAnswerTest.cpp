// Answers shorter than their announced length on the fleet road: over a scripted network manager, where the
// answer finishes without an error as the network layer sometimes finishes a cut one, and over real HTTP
// against the dev fleet server, which breaks the answer off.
#include "FleetTestSupport.h"

#include "fleet/FleetTransport.h"
#include "support/ScriptedNetwork.h"

#include <QDir>

using namespace vigilex;
using namespace vigilex::test;

namespace {

// One answer replayed through FleetTransport. withSink streams the body into a callback instead of
// collecting it, and cutShort is whether the transport must report a failure.
struct RoadCase
{
    const char *name;
    QByteArray method;
    ScriptedAnswer answer;
    bool withSink;
    bool cutShort;
};

} // namespace

TEST(FleetTransportAnswers, AnAnswerShorterThanItsLengthIsATransportFailureWithOrWithoutASink)
{
    // 53 bytes, so half is the first 26 and every cut-short case falls 27 bytes short.
    const QByteArray json = R"({"payloads":[{"id":1,"name":"Lightroom presets"}]})";
    const QByteArray half = json.left(json.size() / 2);
    // A 404 cut short fails like a 200, while a whole 404 passes through. No length and a HEAD
    // answer with a length but no body are not cut short.
    const RoadCase cases[] = {
        {"whole", HttpMethod::Get, ScriptedAnswer::withLength(200, json, json.size()), false, false},
        {"cut short", HttpMethod::Get, ScriptedAnswer::withLength(200, half, json.size()), false, true},
        {"an error answer cut short", HttpMethod::Get, ScriptedAnswer::withLength(404, half, json.size()), false, true},
        {"an error answer whole", HttpMethod::Get, ScriptedAnswer::withLength(404, json, json.size()), false, false},
        {"no length", HttpMethod::Get, {200, {}, half}, false, false},
        {"into a sink, whole", HttpMethod::Get, ScriptedAnswer::withLength(200, json, json.size()), true, false},
        {"into a sink, cut short", HttpMethod::Get, ScriptedAnswer::withLength(200, half, json.size()), true, true},
        {"HEAD: a length and no body", HttpMethod::Head, ScriptedAnswer::withLength(200, {}, json.size()), false,
         false},
    };
    for (const RoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh transport for each case keeps one case's answer from leaking into the next.
        FleetTransport transport(Clock::system(), nullptr, new ScriptedNetworkManager(c.answer));
        FleetRequest request;
        // Port 9 is never contacted; the scripted manager supplies the answer.
        request.url = QUrl(QStringLiteral("http://127.0.0.1:9/api/payloads"));
        request.method = c.method;
        QByteArray sunk;
        FleetTransport::Sink sink;
        if (c.withSink) {
            // Returning nullopt accepts each chunk; the body is then checked from sunk.
            sink = [&sunk](const QByteArray &chunk) -> std::optional<QString> {
                sunk += chunk;
                return std::nullopt;
            };
        }
        const HttpExchange exchange = runTask(transport.perform(request, kFleetSessionLimits, nullptr, sink));
        EXPECT_EQ(exchange.transportFailed, c.cutShort);
        // The sink never refuses, so any failure here must come from transport.
        EXPECT_FALSE(exchange.sinkError.has_value());
        // A cut answer reports status 0 and an empty body, so none of the partial bytes reach the
        // caller.
        if (c.cutShort) {
            EXPECT_EQ(exchange.error, QNetworkReply::RemoteHostClosedError);
            EXPECT_EQ(exchange.errorText, QStringLiteral("Connection closed"));
            EXPECT_EQ(exchange.status, 0);
            EXPECT_TRUE(exchange.body.isEmpty());
        } else {
            EXPECT_EQ(exchange.error, QNetworkReply::NoError);
            EXPECT_EQ(exchange.status, c.answer.status);
            // A streamed body arrives in sunk, and a collected one in exchange.body.
            EXPECT_EQ(c.withSink ? sunk : exchange.body, c.answer.body);
        }
    }
}

namespace {

class CutShortFleetAnswerTest : public FleetTest
{
protected:
    // The base setup runs first, then the account is stored and the client is paired before any
    // test body.
    void SetUp() override
    {
        FleetTest::SetUp();
        setAccount(account);
        pairWithServer(account);
    }

    const QString account = QStringLiteral("ann");
};

} // namespace

TEST_F(CutShortFleetAnswerTest, APayloadDownloadCutShortFailsAsATransferAndLeavesNoFile)
{
    // 256 KiB, of which the server sends half before breaking off.
    const QByteArray archive(256 * 1024, 'z');
    server.scriptCutShortResponse(QStringLiteral("GET"), QStringLiteral("payload_download"), 200, archive,
                                  archive.size() / 2,
                                  {{QStringLiteral("Content-Type"), QStringLiteral("application/zip")}});
    // The download must throw; reaching the next line counts as a failure.
    try {
        const QString path = runTask(client->downloadPayload(7));
        ADD_FAILURE() << "a download cut short landed as " << path.toStdString();
    } catch (const TransferFailure &failure) {
        EXPECT_EQ(failure.kind(), TransferFailure::Kind::Transport);
        EXPECT_EQ(failure.networkCode(), QNetworkReply::RemoteHostClosedError);
        EXPECT_EQ(failure.description(), QStringLiteral("Connection closed"));
    }
    // No partial archive is left behind in the private temporary folder.
    EXPECT_TRUE(QDir(AppPaths::privateTempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CutShortFleetAnswerTest, ASpeedTestWhoseDownloadIsCutShortGivesNoFigures)
{
    // The download leg is broken off after 4096 bytes.
    server.scriptCutShortResponse(QStringLiteral("GET"), QStringLiteral("speedtest"), 200,
                                  QByteArray(FleetAPIClient::kSpeedTestBytes, '\0'), 4096,
                                  {{QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream")}});
    // A broken download leg gives no result.
    EXPECT_FALSE(runTask(client->runSpeedTest()));
    // The upload leg still ran.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("speedtest")), 1);
}
