#pragma once

// A payload test: a temporary home, the dev fleet server on loopback, an agent context for it, a payload
// deployer with fake app control, and helpers to make, upload and deploy payloads.

#include "../AgentTestSupport.h"
#include "FakePayloadAppControl.h"
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadDeployer.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "support/ZipFixtures.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace vigilex {
inline void PrintTo(const PayloadCommandResult &result, std::ostream *os)
{
    *os << "{" << (result.success ? "true" : "false") << ", \"" << result.message.toStdString() << "\"}";
}
} // namespace vigilex

namespace vigilex::test {

// The folder the payload tests deploy into.
inline const QString kConfig = QStringLiteral("/Users/Shared/Kiosk/Config");

namespace detail {
template<typename T> QCoro::Task<> keepResult(QCoro::Task<T> task, std::optional<T> *result)
{
    result->emplace(co_await std::move(task));
}
} // namespace detail

// Runs a handler to its end. Its own short sleeps (quit checks, the pause after quitting) are let pass on
// the fake clock one by one; the fleet client's long request limits never are.
template<typename T> T drive(FakeClock &clock, QCoro::Task<T> task)
{
    std::optional<T> result;
    QCoro::Task<> running = detail::keepResult(std::move(task), &result);
    size_t seen = clock.requestedSleeps().size();
    const QDeadlineTimer guard(60'000); // a hung handler fails the test instead of hanging the run
    while (!result && !guard.hasExpired()) {
        processEventsOrWait();
        const auto &sleeps = clock.requestedSleeps();
        if (sleeps.size() > seen) {
            seen = sleeps.size();
            if (sleeps.back() <= Millis(1000)) {
                clock.advance(sleeps.back());
            }
        }
    }
    EXPECT_TRUE(result) << "the handler did not finish";
    return result ? std::move(*result) : T{};
}

using Files = std::map<QString, QByteArray>;

class PayloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        server.setRequireAuth(false);
        agent = std::make_unique<TestAgent>(home.path(), server.baseUrl());
        deployer = std::make_unique<PayloadDeployer>(agent->context);
        deployer->setAppControl(&apps);
        QDir().mkpath(shared());
    }

    void TearDown() override
    {
        deployer.reset();
        agent.reset();
        server.stop();
    }

    QString shared() const { return agent->context.paths.shared; }
    QString backups() const { return agent->context.paths.payloadBackups; }
    // Where a server path ("/Users/Shared/…") lies here.
    QString local(const QString &serverPath) const
    {
        return shared() + serverPath.mid(QStringLiteral("/Users/Shared").size());
    }

    // Writes files below `folder` (relative paths), creating folders.
    static void writeTree(const QString &folder, const Files &files)
    {
        QDir().mkpath(folder);
        for (const auto &[relative, contents] : files) {
            const QString path = folder + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeBytes(path, contents);
        }
    }

    // Every file below `folder` with its contents.
    static Files readTree(const QString &folder)
    {
        Files files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files[QDir(folder).relativeFilePath(path)] = file.readAll();
        }
        return files;
    }

    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // Uploads an archive file as a payload, through the fleet client as the console does.
    RemotePayload uploadArchive(const QString &archive, const QString &targetPath, const QStringList &relaunch = {},
                                const QString &name = QStringLiteral("Kiosk settings"))
    {
        return runTask(agent->fleet.uploadPayload(name, std::nullopt, targetPath, relaunch, archive));
    }

    // Zips `files` as the console's payload capture does, and uploads them.
    RemotePayload upload(const Files &files, const QString &targetPath, const QStringList &relaunch = {},
                         const QString &name = QStringLiteral("Kiosk settings"))
    {
        const QString folder = home.file(QStringLiteral("capture-%1").arg(++m_captures));
        writeTree(folder, files);
        const QString temporary = home.file(QStringLiteral("capture-tmp"));
        QDir().mkpath(temporary);
        const QString archive = PayloadArchiver::createPayloadArchive(folder, temporary);
        const RemotePayload payload = uploadArchive(archive, targetPath, relaunch, name);
        QFile::remove(archive);
        return payload;
    }

    // The next "payload" fetch answers the stored record with another digest.
    void answerNextFetchWithDigest(qint64 id, const QString &digest)
    {
        for (const QJsonValue &value : server.payloads()) {
            QJsonObject record = value.toObject();
            if (record.value(QStringLiteral("id")).toInteger() == id) {
                record.insert(QStringLiteral("sha256"), digest);
                server.scriptResponse(QStringLiteral("GET"), QStringLiteral("payload"), 200,
                                      QJsonDocument(QJsonObject{{QStringLiteral("payload"), record}}).toJson());
            }
        }
    }

    PayloadCommandResult deploy(const std::optional<QString> &payloadId)
    {
        return drive(agent->clock, deployer->deployPayload(payloadId));
    }
    PayloadCommandResult deploy(qint64 id) { return deploy(QString::number(id)); }
    PayloadCommandResult restore(const std::optional<QString> &targetPath)
    {
        return drive(agent->clock, deployer->restorePayloadBackup(targetPath));
    }

    // Downloaded archives left in the private temporary folder.
    QStringList leftoverDownloads() const
    {
        return QDir(agent->context.paths.privateTemp)
            .entryList({QStringLiteral("payload-*")}, QDir::Files | QDir::Hidden);
    }
    // Staging folders left beside a target.
    static QStringList stagingIn(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral(".vigilex-staging-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    TestFolder home;
    devserver::FleetDevServer server;
    std::unique_ptr<TestAgent> agent;
    FakePayloadAppControl apps;
    std::unique_ptr<PayloadDeployer> deployer;
    LogCapture log;

private:
    int m_captures = 0;
};

} // namespace vigilex::test
