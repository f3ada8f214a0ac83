// The fleet-dev-server executable as a child process on a free port.
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

using vigilex::devserver::FleetDevServer;

namespace {

const QString kExecutable = QStringLiteral(FLEET_DEV_SERVER_EXE);

// Reads the child's output until `pattern` matches a line; returns the match (invalid on time-out).
QRegularExpressionMatch waitForLine(QProcess &process, QString &output, const QRegularExpression &pattern)
{
    // Each call gets a 20 000 ms budget, and every pass waits at most 100 ms for new output, so a
    // silent child costs about 200 passes before the call gives up.
    QDeadlineTimer deadline(20000);
    while (true) {
        // The pattern is matched against all the text collected so far, not just the newest chunk.
        // A line split across two reads still matches, and a line that an earlier call already
        // read matches at once without waiting.
        const auto match = pattern.match(output);
        // A child that has exited can send no more output, so the loop stops early. The invalid
        // match then makes the caller's ASSERT fail and print everything collected.
        if (match.hasMatch() || deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return match;
        process.waitForReadyRead(100);
        output += QString::fromUtf8(process.readAllStandardOutput());
    }
}

TEST(FleetDevServerCommand, IssuesASecretServesRequestsAndStopsOnSigterm)
{
    QProcess process;
    // With port 0 the executable picks a free port. The test never assumes a number and reads the
    // real one back from the "listening on" line.
    process.start(kExecutable, {"--port", "0", "--issue-secret", "Venue A"});
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    QString output;

    const auto issued = waitForLine(
        process, output,
        QRegularExpression(R"(Issued fleet secret for account "Venue A": id (\d+), secret ([0-9a-f]{64}))"));
    ASSERT_TRUE(issued.hasMatch()) << output.toStdString();
    // The order of the two lines is not fixed by the test. This search runs over the accumulated
    // `output`, so it succeeds even if the listening line came before the issued one.
    const auto listening =
        waitForLine(process, output, QRegularExpression(R"(listening on http://127\.0\.0\.1:(\d+)/api)"));
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();
    const int port = listening.captured(1).toInt();
    const QString secret = issued.captured(2);

    httplib::Client client("127.0.0.1", port);
    // The key is built by the same static function the server uses, from the account text, the id
    // (group 1) and the 64-hex secret (group 2) of the issued line.
    const std::string key = FleetDevServer::fleetKey("Venue A", issued.captured(1).toLongLong(), secret).toStdString();
    auto paired = client.Get("/api/policies", {{"X-Fleet-Key", key}, {"X-Device-Serial", "C02CLI"}});
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->status, 200);
    // A request with neither header must be refused with 401, which shows the executable starts
    // with key checking on.
    auto unpaired = client.Get("/api/policies");
    ASSERT_TRUE(unpaired);
    EXPECT_EQ(unpaired->status, 401);

    // Requests are logged, the secret never again after the line that issued it.
    const auto logged = waitForLine(process, output, QRegularExpression(R"(GET /api/policies -> 401)"));
    EXPECT_TRUE(logged.hasMatch()) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("GET /api/policies -> 200 key#1")));
    EXPECT_EQ(output.count(secret), 1);

    // QProcess::terminate sends SIGTERM on Unix. The server must catch it and end with a normal
    // exit and code 0, not be killed by the signal.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(FleetDevServerCommand, ListensOnTheGivenPortAndRefusesOneInUse)
{
    // The QTcpServer holds a free local port, so the executable's attempt to listen on that same
    // port fails. Its number is then reused once the holder closes.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    const QString busy = QString::number(holder.serverPort());

    // A port in use: a clear message and a failed exit.
    QProcess refused;
    refused.start(kExecutable, {"--port", busy});
    ASSERT_TRUE(refused.waitForFinished(20000));
    // Exit code 1 marks a failure to listen. This keeps it apart from the code 2 that
    // RefusesBadArguments expects for malformed arguments.
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("cannot listen on 127.0.0.1:" + busy.toLatin1()));

    // Once free, the same port is used as given.
    holder.close();
    QProcess process;
    // --no-auth turns off the key check, which is why the GET below succeeds with no headers.
    process.start(kExecutable, {"--port", busy, "--no-auth"});
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    QString output;
    const auto listening =
        waitForLine(process, output, QRegularExpression(R"(listening on http://127\.0\.0\.1:(\d+)/api)"));
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();
    // The captured port is compared as text, so the child must report exactly the port it was
    // given.
    EXPECT_EQ(listening.captured(1), busy);
    httplib::Client client("127.0.0.1", busy.toInt());
    auto unpaired = client.Get("/api/app_updates");
    ASSERT_TRUE(unpaired);
    EXPECT_EQ(unpaired->status, 200) << "--no-auth answers requests without a key";

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
}

// The demo fleet as a newcomer starts it: machines in the roster (over the locations asked for), and a queued
// command carried out by the machine on its own (its running apps change).
TEST(FleetDevServerCommand, DemoMachinesCarryOutAQueuedCommand)
{
    QProcess process;
    // The summary line and the roster size are both checked against these numbers: 3 machines over
    // 2 locations.
    process.start(kExecutable, {"--port", "0", "--no-auth", "--demo-machines", "3", "--demo-locations", "2"});
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    QString output;
    const auto listening =
        waitForLine(process, output, QRegularExpression(R"(listening on http://127\.0\.0\.1:(\d+)/api)"));
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Demo fleet: 3 machines in 2 locations"))) << output.toStdString();
    httplib::Client client("127.0.0.1", listening.captured(1).toInt());
    // A failed request yields an empty object, so a missing reply shows up as missing fields and
    // failed checks.
    const auto json = [](const httplib::Result &res) {
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
    };

    const QJsonArray machines = json(client.Get("/api/fleet_machines")).value("machines").toArray();
    ASSERT_EQ(machines.size(), 3);
    const QString serial = machines[0].toObject().value("serial").toString();
    // The lambda collects the bundle ids flagged is_running for the first roster machine. It is
    // called again and again to watch the list shrink.
    const auto running = [&] {
        QStringList ids;
        const QString path = QStringLiteral("/api/device_installed_apps?serial=") + serial;
        for (const QJsonValue &app : json(client.Get(path.toStdString())).value("apps").toArray()) {
            if (app.toObject().value("is_running").toBool())
                ids << app.toObject().value("bundle_id").toString();
        }
        return ids;
    };
    const QStringList before = running();
    // Two entries are needed so that quitting the last one still leaves at least one running.
    ASSERT_GE(before.size(), 2) << "the agent and at least one app";
    const QString app = before.last();

    // The params values are strings; the server refuses non-string parameters with 400.
    const QJsonObject command{{"serial", serial}, {"command", "quit_app"}, {"params", QJsonObject{{"bundle_id", app}}}};
    const auto queued =
        client.Post("/api/device_command", QJsonDocument(command).toJson().toStdString(), "application/json");
    ASSERT_TRUE(queued);
    ASSERT_EQ(queued->status, 200);
    // The demo machine carries out the command on its own timing. The loop re-reads the app list
    // every 100 ms for up to 30 s and stops as soon as the app is gone.
    QDeadlineTimer deadline(30000);
    QStringList after = running();
    while (after.contains(app) && !deadline.hasExpired()) {
        QThread::msleep(100);
        after = running();
    }
    EXPECT_FALSE(after.contains(app));
    // Exactly one fewer: the command must stop only the named app and must not start any other.
    EXPECT_EQ(after.size(), before.size() - 1);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(FleetDevServerCommand, RefusesBadArguments)
{
    // Each case is malformed in its own way: a non-numeric port, a port above 65535,
    // --issue-secret with no account, an unknown flag, a negative or non-numeric machine count, a
    // non-numeric seed, or zero locations.
    const std::vector<QStringList> cases = {
        {"--port", "abc"},         {"--port", "70000"},         {"--issue-secret"},   {"--bogus"},
        {"--demo-machines", "-1"}, {"--demo-machines", "many"}, {"--demo-seed", "x"}, {"--demo-locations", "0"}};
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess process;
        process.start(kExecutable, args);
        ASSERT_TRUE(process.waitForFinished(20000));
        // Argument errors end the process with code 2 and a message on stderr. waitForFinished
        // also shows the child exits instead of going on to serve.
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}

} // namespace
