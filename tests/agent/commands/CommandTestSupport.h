#pragma once

// A command test: a temporary home, the dev fleet server on loopback, an agent context for it (settings
// defaults registered, as the program does), and a command poller wired to an administrator message
// controller, a log reader running a fake journalctl script, and fakes of the update service's commands
// and of the telemetry source.

#include "../AgentTestSupport.h"
#include "agent/commands/CommandPoller.h"
#include "agent/commands/CommandTelemetry.h"
#include "agent/commands/RemoteMessageController.h"
#include "agent/commands/UpdateCommands.h"
#include "platform/linux/JournalLogReader.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vigilex {
inline void PrintTo(const CommandResult &result, std::ostream *os)
{
    *os << "{" << (result.success ? "true" : "false") << ", \"" << result.message.toStdString() << "\"}";
}
} // namespace vigilex

namespace vigilex::test {

// The update service's commands as a test sets them: the listed updates, and one answer for every download.
class FakeUpdateCommands final : public UpdateCommands
{
public:
    std::vector<AvailableUpdate> availableUpdates() const override { return updates; }
    QCoro::Task<CommandResult> download(AvailableUpdate update, UpdatePolicy policy) override
    {
        downloads.push_back({update, policy});
        co_return CommandResult(answer);
    }

    std::vector<AvailableUpdate> updates;
    CommandResult answer{true, QStringLiteral("Updated")};
    std::vector<std::pair<AvailableUpdate, UpdatePolicy>> downloads;
};

// Fresh telemetry: a small upload for the serial, counted.
class FakeCommandTelemetry final : public CommandTelemetry
{
public:
    QCoro::Task<QJsonObject> freshTelemetryPayload(QString serial) override
    {
        ++calls;
        co_return QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("cpu_usage"), 12.5}};
    }
    int calls = 0;
};

inline AvailableUpdate availableUpdate(const QString &bundleId, const QString &version)
{
    AvailableUpdate update;
    update.bundleId = bundleId;
    update.version = version;
    update.downloadUrl = QStringLiteral("https://updates.example/") + bundleId + QStringLiteral(".zip");
    return update;
}

// Writes an executable shell script.
inline QString writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Processes events until `finished`, letting the short sleeps of command handling (up to 2 seconds) pass
// on the fake clock one by one; longer ones (request limits, a restart's wait for its report) never do.
// `seen`: how many of the clock's requested sleeps have been looked at already; moved on past the ones
// looked at here.
inline bool driveUntil(FakeClock &clock, const std::function<bool()> &finished, size_t &seen)
{
    const QDeadlineTimer guard(60'000); // a hung command fails the test instead of hanging the run
    while (!finished() && !guard.hasExpired()) {
        const auto &sleeps = clock.requestedSleeps();
        if (sleeps.size() > seen) {
            const Millis next = sleeps[seen++];
            if (next <= Millis(2000)) {
                clock.advance(next);
            }
            continue;
        }
        processEventsOrWait();
    }
    return finished();
}

namespace detail {
template<typename T> QCoro::Task<> keepValue(QCoro::Task<T> task, std::optional<T> *result)
{
    result->emplace(co_await std::move(task));
}
inline QCoro::Task<> markDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}
} // namespace detail

class CommandTest : public ::testing::Test
{
protected:
    using CommandRecord = devserver::FleetDevServer::CommandRecord;
    static inline const QString kSerial = QStringLiteral("C02COMMANDS01");

    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        server.setRequireAuth(false);
        agent = std::make_unique<TestAgent>(home.path(), server.baseUrl(), kSerial);
        agent->settings.registerDefaults();
        // The log tool: prints nothing unless a test writes another script.
        journalctl = writeScript(home.file(QStringLiteral("journalctl")), "exit 0\n");
        useJournalScript(journalctl);
        messages = std::make_unique<RemoteMessageController>(agent->context);
        poller = std::make_unique<CommandPoller>(agent->context);
        poller->setMessageController(messages.get());
        poller->setUpdateCommands(&updates);
        poller->setTelemetry(&telemetry);
    }

    void TearDown() override
    {
        poller.reset();
        messages.reset();
        agent.reset();
        server.stop();
    }

    // The log reader over `program` (a fake journalctl).
    void useJournalScript(const QString &program, std::chrono::milliseconds timeLimit = std::chrono::seconds(20))
    {
        logReader = std::make_unique<JournalLogReader>(JournalLogReader::Options{program, timeLimit});
        agent->context.platform.logs = logReader.get();
    }

    // Queues a command for this machine as the console does; answers its id.
    qint64 queue(const QString &command, std::optional<QMap<QString, QString>> params = std::nullopt)
    {
        const FleetCommandResponse response = runTask(agent->fleet.sendCommand(kSerial, command, params));
        EXPECT_TRUE(response.queued);
        return response.commandId;
    }

    // Runs work of the poller to its end (see driveUntil); the sleeps it asks for are looked at from the
    // first one not looked at before, since its coroutine starts before it is handed over.
    template<typename T> T drive(QCoro::Task<T> task)
    {
        std::optional<T> result;
        QCoro::Task<> running = detail::keepValue(std::move(task), &result);
        EXPECT_TRUE(settle([&result] { return result.has_value(); })) << "the command did not finish";
        return result ? std::move(*result) : T{};
    }
    void drive(QCoro::Task<> task)
    {
        bool done = false;
        QCoro::Task<> running = detail::markDone(std::move(task), &done);
        EXPECT_TRUE(settle([&done] { return done; })) << "the command did not finish";
    }
    bool settle(const std::function<bool()> &finished) { return driveUntil(agent->clock, finished, sleepsSeen); }

    // One poll pass, run to its end.
    void pollOnce() { drive(poller->pollNow()); }

    CommandResult dispatch(const QString &command, const CommandPoller::Params &params = {}, qint64 id = 1)
    {
        return drive(poller->dispatch(id, command, params));
    }

    // The server's record of a command.
    CommandRecord record(qint64 id) const
    {
        for (const CommandRecord &command : server.commands(kSerial)) {
            if (command.id == id) {
                return command;
            }
        }
        ADD_FAILURE() << "no command " << id;
        return {};
    }

    // The result the server holds for a command, as a pair; (false, "<none>") before any.
    CommandResult resultOf(qint64 id) const
    {
        const CommandRecord command = record(id);
        if (!command.success) {
            return {false, QStringLiteral("<none>")};
        }
        return {*command.success, command.result.value_or(QString())};
    }

    // The agent's requests as "METHOD /path", in the order they arrived (the console's queuing left out).
    QStringList agentRequests() const
    {
        QStringList requests;
        for (const auto &request : server.received()) {
            if (request.path != QLatin1String("/api/device_command")) {
                requests << request.method + QLatin1Char(' ') + request.path;
            }
        }
        return requests;
    }

    // Bodies of the POSTs to `path` ("device_logs"), in order.
    std::vector<QJsonObject> bodies(const QString &path) const
    {
        std::vector<QJsonObject> found;
        for (const auto &request : server.received()) {
            if (request.method == QLatin1String("POST") && request.path == QStringLiteral("/api/") + path) {
                found.push_back(QJsonDocument::fromJson(request.body).object());
            }
        }
        return found;
    }

    TestFolder home;
    devserver::FleetDevServer server;
    std::unique_ptr<TestAgent> agent;
    QString journalctl;
    std::unique_ptr<JournalLogReader> logReader;
    std::unique_ptr<RemoteMessageController> messages;
    FakeUpdateCommands updates;
    FakeCommandTelemetry telemetry;
    std::unique_ptr<CommandPoller> poller;
    LogCapture log;
    size_t sleepsSeen = 0;
};

} // namespace vigilex::test
