/*
 * Checks the heartbeat sender against a scripted transport and a virtual clock, so every beat,
 * wait and log line can be checked without a network or real time. The fixture builds a Heartbeat
 * whose send callback records each request and body and then either answers from a script or waits
 * on a Gate. Its clock and sleep callbacks go to the VirtualClock, so time only moves when a test
 * calls advance(). Tests then compare the recorded requests, the attempt and success times, the
 * durations the loop asked to sleep and the log lines. The payload tests check the exact JSON
 * body, the order in which state values are decoded, and the errors for missing or mistyped keys.
 */
#include "heartbeat/Heartbeat.h"
#include "VirtualClock.h"
#include "support/Async.h"
#include "support/StdoutCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::VirtualClock;

// How the fake server answers one beat.
struct Answer
{
    // Status answers with its code, NotHttp gives a response with no status at all, and Fails
    // throws its error text as a transport failure.
    enum class Kind { Status, NotHttp, Fails };
    Kind kind = Kind::Status;
    int status = 200;
    QString error;

    static Answer withStatus(int status) { return {Kind::Status, status, {}}; }
    static Answer notHttp() { return {Kind::NotHttp, 0, {}}; }
    static Answer fails(const QString &error) { return {Kind::Fails, 0, error}; }
};

// The throw sits inside the coroutine body, so the exception is held by the task and rethrown
// where the heartbeat awaits it, not when the send callback returns.
QCoro::Task<HeartbeatResponse> answerWith(Answer answer)
{
    if (answer.kind == Answer::Kind::Fails) {
        throw std::runtime_error(answer.error.toStdString());
    }
    if (answer.kind == Answer::Kind::NotHttp) {
        // A response without a status is what the "not an HTTP response" case relies on: it counts
        // as a failure and writes no log line.
        co_return HeartbeatResponse{std::nullopt, {}};
    }
    co_return HeartbeatResponse{answer.status, {}};
}

// Holds a beat's answer back until opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Emitting opened resumes every beat that is suspended in answerWhenOpened on this gate.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

QCoro::Task<HeartbeatResponse> answerWhenOpened(QPointer<Gate> gate, int status)
{
    // The beat stays in flight until the gate opens, which lets a test stop the heartbeat while a
    // request is still outstanding.
    co_await qCoro(gate.data(), &Gate::opened);
    co_return HeartbeatResponse{status, {}};
}

QCoro::Task<HeartbeatPayload> providePayload(HeartbeatPayload payload)
{
    co_return payload;
}

// The eventcode parameter lets a test tell apart the payloads of two providers, as the
// double-start test does with "FIRST" and "SECOND".
HeartbeatPayload samplePayload(const QString &eventcode = QStringLiteral("ABCD1234"))
{
    return {eventcode,
            QStringLiteral("SER1"),
            QStringLiteral("vigilex"),
            QStringLiteral("2.1"),
            {{QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("agentMode"), true}}};
}

// The payload is captured by value, so each call of the provider yields a fresh task with the same
// payload, however often the loop asks.
Heartbeat::PayloadProvider providerOf(HeartbeatPayload payload)
{
    return [payload] { return providePayload(payload); };
}

class HeartbeatTest : public ::testing::Test
{
protected:
    // The default config gives an interval of 900 s, a recovery interval of 120 s and a 15 s
    // transfer time-out, which is the 15000 ms the first test reads back from the request.
    Heartbeat &make(HeartbeatConfig config = {QStringLiteral("vigilex"), QStringLiteral("2.1"),
                                              QStringLiteral("https://fleet.example/api/heartbeat"), 900, 120, 15},
                    bool withLogger = true)
    {
        auto *heartbeat = new Heartbeat(
            std::move(config),
            [this](QNetworkRequest request, QByteArray body) {
                requests.push_back(request);
                bodies.push_back(body);
                // While a gate is set, every beat waits for it and then answers 200, and the
                // scripted answers are neither read nor consumed.
                if (gate) {
                    return answerWhenOpened(gate, 200);
                }
                // Answers are taken from the front, and the last one is never removed, so it
                // repeats. For example, {200, 500, fails, 204} answers 200, 500, fails, 204, 204
                // and so on. An empty list answers 200.
                const Answer answer = answers.empty() ? Answer::withStatus(200) : answers.front();
                if (answers.size() > 1) {
                    answers.erase(answers.begin());
                }
                return answerWith(answer);
            },
            [this] { return clock.now(); },
            [this](std::chrono::milliseconds d, QPointer<HeartbeatStopFlag> stop) {
                return clock.sleep(d, std::move(stop));
            });
        // Without a logger the heartbeat prints its lines on standard output, which the stdout
        // test captures.
        if (withLogger) {
            heartbeat->setLogger([this](const QString &level, const QString &message) {
                log.push_back(level + QStringLiteral(": ") + message);
            });
        }
        // reset deletes any Heartbeat made earlier, so a test that calls make() once per case
        // keeps only the newest. The returned reference stays valid until the next make() or the
        // end of the test.
        owned.reset(heartbeat);
        return *heartbeat;
    }

    VirtualClock clock;
    // Answers in turn; the last one repeats.
    std::vector<Answer> answers{Answer::withStatus(200)};
    QPointer<Gate> gate;
    std::vector<QNetworkRequest> requests;
    std::vector<QByteArray> bodies;
    QStringList log;
    // owned is declared last, so it is destroyed first: the Heartbeat goes before the clock, whose
    // destructor then ends any sleep still pending.
    std::unique_ptr<Heartbeat> owned;
};

TEST_F(HeartbeatTest, ANewSenderIsStoppedWithoutTimes)
{
    Heartbeat &heartbeat = make();
    EXPECT_FALSE(heartbeat.isRunning());
    EXPECT_FALSE(heartbeat.lastAttemptAt());
    EXPECT_FALSE(heartbeat.lastSuccessAt());
    EXPECT_TRUE(requests.empty());
}

TEST_F(HeartbeatTest, BeatsAtOnceThen900SecondsAfterASuccessAnd120AfterAFailure)
{
    // Four scripted answers: a success, an HTTP failure, a transport failure and a success. The
    // 204 then repeats for every later beat.
    answers = {Answer::withStatus(200), Answer::withStatus(500), Answer::fails(QStringLiteral("offline")),
               Answer::withStatus(204)};
    Heartbeat &heartbeat = make();
    heartbeat.start(providerOf(samplePayload()));
    EXPECT_TRUE(heartbeat.isRunning());

    // The first beat goes out at once, as a POST of the JSON body with the configured time-out.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url(), QUrl(QStringLiteral("https://fleet.example/api/heartbeat")));
    EXPECT_EQ(requests[0].rawHeader("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(requests[0].transferTimeout(), 15000);
    EXPECT_EQ(HeartbeatPayload::fromJson(bodies[0]), samplePayload());
    // The scripted answers come back without the clock moving, so the first attempt and the first
    // success both carry the start time.
    const QDateTime firstSuccess = clock.now();
    EXPECT_EQ(heartbeat.lastAttemptAt(), firstSuccess);
    EXPECT_EQ(heartbeat.lastSuccessAt(), firstSuccess);

    // 900 s after the success (not a second earlier) the next beat; it fails with 500.
    clock.advance(899s);
    EXPECT_EQ(requests.size(), 1u);
    clock.advance(1s);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(heartbeat.lastAttemptAt(), clock.now());
    EXPECT_EQ(heartbeat.lastSuccessAt(), firstSuccess);

    // 120 s after a failure; a transport failure counts the same.
    clock.advance(119s);
    EXPECT_EQ(requests.size(), 2u);
    clock.advance(1s);
    ASSERT_EQ(requests.size(), 3u);
    // The third beat was the transport failure, so 120 s later the fourth beat goes out and gets
    // 204, which sets a new success time.
    clock.advance(120s);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(heartbeat.lastSuccessAt(), clock.now());
    // After that success the wait is 900 s again, and the fifth beat gets the repeated 204.
    clock.advance(900s);
    EXPECT_EQ(requests.size(), 5u);

    // The log has one start line plus one line per beat, five beats in all.
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("info: Heartbeat started (interval: 900s, recovery: 120s, app: vigilex)"),
                       QStringLiteral("info: HEARTBEAT OK HTTP 200"), QStringLiteral("error: HEARTBEAT HTTP 500"),
                       QStringLiteral("error: HEARTBEAT failed: offline"),
                       QStringLiteral("info: HEARTBEAT OK HTTP 204"), QStringLiteral("info: HEARTBEAT OK HTTP 204")}));

    // Stopped: no more beats, whatever the time; the times stay.
    heartbeat.stop();
    EXPECT_FALSE(heartbeat.isRunning());
    clock.advance(24h);
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_TRUE(heartbeat.lastSuccessAt());
}

TEST_F(HeartbeatTest, EachOutcomeIsLoggedAndDecidesTheNextWait)
{
    struct Case
    {
        const char *name;
        Answer answer;
        bool success;
        QString logLine; // empty: no line
        std::chrono::milliseconds nextWait;
    };
    // A status from 200 to 299 is a success and is followed by a 900 s wait. 199, any 3xx status,
    // 500, a transport failure and a response without a status all fail and are followed by a 120
    // s wait.
    const Case cases[] = {
        {"200", Answer::withStatus(200), true, QStringLiteral("info: HEARTBEAT OK HTTP 200"), 900s},
        {"204", Answer::withStatus(204), true, QStringLiteral("info: HEARTBEAT OK HTTP 204"), 900s},
        {"299", Answer::withStatus(299), true, QStringLiteral("info: HEARTBEAT OK HTTP 299"), 900s},
        {"199", Answer::withStatus(199), false, QStringLiteral("error: HEARTBEAT HTTP 199"), 120s},
        {"300", Answer::withStatus(300), false, QStringLiteral("error: HEARTBEAT HTTP 300"), 120s},
        {"304", Answer::withStatus(304), false, QStringLiteral("error: HEARTBEAT HTTP 304"), 120s},
        {"500", Answer::withStatus(500), false, QStringLiteral("error: HEARTBEAT HTTP 500"), 120s},
        {"transport failure", Answer::fails(QStringLiteral("The request timed out.")), false,
         QStringLiteral("error: HEARTBEAT failed: The request timed out."), 120s},
        {"not an HTTP response", Answer::notHttp(), false, QString(), 120s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers = {c.answer};
        log.clear();
        // Each case gets a new Heartbeat, but the clock and its list of requested sleeps carry
        // over from the cases before it.
        Heartbeat &heartbeat = make();

        // send() on its own.
        clock.advance(1s);
        const bool sent = vigilex::test::runTask(heartbeat.send(samplePayload()));
        EXPECT_EQ(sent, c.success);
        EXPECT_EQ(heartbeat.lastAttemptAt(), clock.now());
        EXPECT_EQ(heartbeat.lastSuccessAt().has_value(), c.success);
        EXPECT_EQ(log, c.logLine.isEmpty() ? QStringList() : QStringList{c.logLine});

        // The loop waits `interval` after a success, `recoveryInterval` otherwise.
        heartbeat.start(providerOf(samplePayload()));
        ASSERT_FALSE(clock.requestedSleeps().empty());
        EXPECT_EQ(clock.requestedSleeps().back(), c.nextWait);
        // Stopping ends the pending sleep, so the next case starts with no loop of this heartbeat
        // still running.
        heartbeat.stop();
    }
}

TEST_F(HeartbeatTest, AnEndpointThatIsNoURLFailsWithoutARequest)
{
    // The endpoints are empty, relative, scheme-only, and one with a space in the host.
    for (const QString &endpoint : {QString(), QStringLiteral("heartbeat"), QStringLiteral("https://"),
                                    QStringLiteral("http://exa mple.com/api/heartbeat")}) {
        SCOPED_TRACE(endpoint.toStdString());
        log.clear();
        requests.clear();
        Heartbeat &heartbeat = make({QStringLiteral("vigilex"), QStringLiteral("1"), endpoint, 900, 120, 15});
        // The bad URL is refused before the transport is called, yet the attempt time is still
        // recorded.
        EXPECT_FALSE(vigilex::test::runTask(heartbeat.send(samplePayload())));
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(heartbeat.lastAttemptAt(), clock.now());
        EXPECT_FALSE(heartbeat.lastSuccessAt());
        EXPECT_EQ(log, QStringList{QStringLiteral("error: HEARTBEAT bad endpoint URL: ") + endpoint});

        heartbeat.start(providerOf(samplePayload()));
        // A bad endpoint counts as a failure, so the loop waits the recovery interval.
        EXPECT_EQ(clock.requestedSleeps().back(), 120s);
        heartbeat.stop();
    }
}

TEST_F(HeartbeatTest, StartingTwiceLeavesOneLoopWithTheSecondProvider)
{
    Heartbeat &heartbeat = make();
    heartbeat.start(providerOf(samplePayload(QStringLiteral("FIRST"))));
    // This lands 300 s into the first loop's 900 s wait.
    clock.advance(300s);
    heartbeat.start(providerOf(samplePayload(QStringLiteral("SECOND"))));
    // The second start beats at once.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(HeartbeatPayload::fromJson(bodies[1]).eventcode, QStringLiteral("SECOND"));

    // Only the new loop goes on: 900 s after the second start, not after the first.
    clock.advance(600s);
    EXPECT_EQ(requests.size(), 2u);
    clock.advance(300s);
    EXPECT_EQ(requests.size(), 3u);
    // Four more intervals give four more beats, 3 + 4 = 7, and every one of them carries the
    // second provider's payload.
    clock.advance(900s * 4);
    EXPECT_EQ(requests.size(), 7u);
    for (const QByteArray &body : std::vector<QByteArray>(bodies.begin() + 1, bodies.end())) {
        EXPECT_EQ(HeartbeatPayload::fromJson(body).eventcode, QStringLiteral("SECOND"));
    }
    // Exactly one sleep is left pending, the second loop's, so the first loop left no sleeper
    // behind.
    EXPECT_EQ(clock.pendingSleepers(), 1);
    heartbeat.stop();
}

TEST_F(HeartbeatTest, ABeatInFlightWhenStoppedCompletesAndTheLoopEnds)
{
    // held lives on the stack. The fixture's QPointer to it becomes null if the gate is destroyed
    // first.
    Gate held;
    gate = &held;
    Heartbeat &heartbeat = make();
    heartbeat.start(providerOf(samplePayload()));
    ASSERT_EQ(requests.size(), 1u);
    // stop() is called while the first beat is still waiting on the gate.
    heartbeat.stop();
    EXPECT_FALSE(heartbeat.isRunning());

    // Opening the gate lets the held beat finish, and processEvents gives the resumed coroutine
    // its turn to record the success and log the line.
    held.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(heartbeat.lastSuccessAt(), clock.now());
    EXPECT_EQ(log.last(), QStringLiteral("info: HEARTBEAT OK HTTP 200"));
    // No sleep was ever requested: because the heartbeat was already stopped, the loop ended after
    // the beat that was in flight.
    EXPECT_TRUE(clock.requestedSleeps().empty());
    clock.advance(1h);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(HeartbeatTest, SendNowNeedsAProviderStillSendsAfterStopAndLeavesTheLoopAlone)
{
    Heartbeat &heartbeat = make();
    // Before start() there is no provider, so sendNow sends nothing and records no attempt.
    heartbeat.sendNow();
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(heartbeat.lastAttemptAt());

    heartbeat.start(providerOf(samplePayload()));
    ASSERT_EQ(requests.size(), 1u);
    clock.advance(500s);
    // An extra beat at 500 s into the loop's 900 s wait.
    heartbeat.sendNow();
    EXPECT_EQ(requests.size(), 2u);
    // The loop's wait is neither shortened nor restarted.
    clock.advance(399s);
    EXPECT_EQ(requests.size(), 2u);
    clock.advance(1s);
    EXPECT_EQ(requests.size(), 3u);

    heartbeat.stop();
    // After stop() the provider from start() is still held, so sendNow sends a beat without
    // restarting the loop.
    heartbeat.sendNow();
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(heartbeat.lastSuccessAt(), clock.now());
    EXPECT_FALSE(heartbeat.isRunning());
    clock.advance(1h);
    EXPECT_EQ(requests.size(), 4u);
}

TEST_F(HeartbeatTest, TheStartLineShowsWholeSeconds)
{
    // Fractional intervals are logged with the fraction dropped, not rounded: 900.9 shows as 900
    // and 120.99 as 120.
    Heartbeat &heartbeat = make({QStringLiteral("kiosk"), QStringLiteral("1"),
                                 QStringLiteral("https://fleet.example/api/heartbeat"), 900.9, 120.99, 15});
    heartbeat.start(providerOf(samplePayload()));
    EXPECT_EQ(log.first(), QStringLiteral("info: Heartbeat started (interval: 900s, recovery: 120s, app: kiosk)"));
    heartbeat.stop();
}

TEST_F(HeartbeatTest, WithoutALoggerLinesGoToStandardOutputWithTheLocalTime)
{
    Heartbeat &heartbeat = make({QStringLiteral("vigilex"), QStringLiteral("1"),
                                 QStringLiteral("https://fleet.example/api/heartbeat"), 900, 120, 15},
                                false);
    vigilex::test::StdoutCapture capture;
    const bool sent = vigilex::test::runTask(heartbeat.send(samplePayload()));
    const QString printed = QString::fromUtf8(capture.text());

    EXPECT_TRUE(sent);
    // The pattern checks only the shape: one line that starts with a bracketed time in hours,
    // minutes and seconds, followed by the outcome.
    static const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] HEARTBEAT OK HTTP 200\\n$"));
    EXPECT_TRUE(line.match(printed).hasMatch()) << printed.toStdString();
}

TEST(HeartbeatPayloadCoding, TheBodyHasExactlyFiveKeysWithBareStateValues)
{
    // An empty eventcode is still written, as an empty string under its key.
    HeartbeatPayload payload{QString(), QStringLiteral("SER1"), QStringLiteral("vigilex"), QStringLiteral("1.0"), {}};
    payload.state.insert(QStringLiteral("status"), QStringLiteral("active"));
    payload.state.insert(QStringLiteral("agentMode"), false);
    // A value above the range a double holds exactly, so only an integer encoding keeps it.
    payload.state.insert(QStringLiteral("count"), qint64(9007199254740993));
    payload.state.insert(QStringLiteral("below"), qint64(-5));

    const QJsonObject body = QJsonDocument::fromJson(payload.toJson()).object();
    // QJsonObject::keys() returns the keys sorted, so this list is the five keys in alphabetical
    // order.
    EXPECT_EQ(body.keys(), (QStringList{"app", "eventcode", "serial", "state", "version"}));
    EXPECT_EQ(body.value(QStringLiteral("eventcode")), QJsonValue(QString()));
    const QJsonObject state = body.value(QStringLiteral("state")).toObject();
    EXPECT_EQ(state.value(QStringLiteral("status")), QJsonValue(QStringLiteral("active")));
    EXPECT_EQ(state.value(QStringLiteral("agentMode")), QJsonValue(false));
    // Whole numbers stay exact on the wire.
    EXPECT_TRUE(payload.toJson().contains("\"count\":9007199254740993"));
    // Decoding the encoded body gives back an equal payload.
    EXPECT_EQ(HeartbeatPayload::fromJson(payload.toJson()), payload);

    // An empty state is an empty object, not left out.
    const HeartbeatPayload bare{QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("V"), {}};
    EXPECT_EQ(QJsonDocument::fromJson(bare.toJson()).object().value(QStringLiteral("state")),
              QJsonValue(QJsonObject()));
    EXPECT_EQ(HeartbeatPayload::fromJson(bare.toJson()), bare);
}

TEST(HeartbeatPayloadCoding, StateValuesDecodeAsTruthValueThenWholeNumberThenText)
{
    struct Case
    {
        const char *json;
        std::optional<HeartbeatStateValue> expected; // none: fails
    };
    // Decoding tries a truth value first, then a whole number, then text. A fraction, a number
    // beyond the integer range, null, an array and an object are all refused.
    const Case cases[] = {
        {"true", HeartbeatStateValue(true)},
        {"false", HeartbeatStateValue(false)},
        {"7", HeartbeatStateValue(qint64(7))},
        {"-12", HeartbeatStateValue(qint64(-12))},
        {"9223372036854775807", HeartbeatStateValue(qint64(9223372036854775807))},
        {"\"7\"", HeartbeatStateValue(QStringLiteral("7"))},
        {"\"true\"", HeartbeatStateValue(QStringLiteral("true"))},
        {"\"\"", HeartbeatStateValue(QString())},
        {"7.5", std::nullopt},
        {"1e300", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // The value is wrapped in an array because QJsonDocument::fromJson only accepts an object
        // or an array at the top level.
        const QJsonValue value = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().first();
        if (c.expected) {
            EXPECT_EQ(decodeStateValue(value), *c.expected);
            // Encoding and then decoding again must give the same value back.
            EXPECT_EQ(decodeStateValue(encodeStateValue(*c.expected)), *c.expected);
            continue;
        }
        try {
            decodeStateValue(value);
            // This is reached only if decoding did not throw.
            ADD_FAILURE() << "decoded";
        } catch (const HeartbeatDecodingError &error) {
            EXPECT_EQ(error.kind(), HeartbeatDecodingError::Kind::DataCorrupted);
            EXPECT_EQ(error.description(), QStringLiteral("Unexpected heartbeat state value"));
        }
    }
}

TEST(HeartbeatPayloadCoding, DecodingNeedsAllFiveKeys)
{
    const QJsonObject full = samplePayload().toJsonObject();
    // Each of the five keys is removed in turn, and the error must name the key that is missing.
    for (const QString &key : full.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject body = full;
        body.remove(key);
        try {
            HeartbeatPayload::fromJsonObject(body);
            ADD_FAILURE() << "decoded";
        } catch (const HeartbeatDecodingError &error) {
            EXPECT_EQ(error.kind(), HeartbeatDecodingError::Kind::KeyNotFound);
            EXPECT_TRUE(error.description().contains(key));
        }
    }
    QJsonObject wrongType = full;
    // A number where the serial's string belongs also throws, though the error kind is not checked
    // here.
    wrongType.insert(QStringLiteral("serial"), 42);
    EXPECT_THROW(HeartbeatPayload::fromJsonObject(wrongType), HeartbeatDecodingError);
    // Bytes that are not JSON throw as well.
    EXPECT_THROW(HeartbeatPayload::fromJson("not json"), HeartbeatDecodingError);
}

} // namespace
} // namespace morvane

#include "HeartbeatTest.moc"
