#pragma once

#include "core/AppLog.h"
#include "core/AppPaths.h"
#include "core/KeychainStore.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

// Readable failure messages for Qt values (QString and QByteArray: support/QtPrinters.h).
inline void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace vigilex::test {

// A loopback server that accepts connections and never answers, for time-outs and owners going away.
class SilentServer
{
public:
    SilentServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->setParent(&m_server);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_server.serverPort()); }
    // Processes events until a client has connected; false when none did in time.
    bool waitForConnection()
    {
        return waitUntil([this] { return m_connections > 0; });
    }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// The base URL of a loopback port that nobody listens on.
inline QString unreachableBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

// Reply headers for scriptResponse().
inline QMap<QString, QString> headerMap(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QMap<QString, QString> map;
    for (const auto &[name, value] : list) {
        map.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    return map;
}

struct LoggedLine
{
    QString category;
    LogLevel level;
    QString message;
};

// A fleet test: a temporary home, the dev fleet server on loopback, a Keychain prefix of its own (so
// tests running side by side never see each other's items), captured log lines, and a client and
// secret manager pointed at the server.
class FleetTest : public HomeTest
{
protected:
    static inline const QString kSerial = QStringLiteral("C02TESTSERIAL");

    // The Keychain of this test alone.
    KeychainStore keychain{QStringLiteral("com.morvane.test.fleet.") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces)};

    void SetUp() override
    {
        AppLog::setBundleIdentifier(keychain.prefix());
        AppLog::setSinkForTesting(
            [this](const QString &, const QString &category, LogLevel level, const QString &message) {
                std::lock_guard lock(m_logMutex);
                m_log.push_back({category, level, message});
            });
        ASSERT_GT(server.start(), 0);
        defaults = std::make_unique<UserDefaults>(home.file(QStringLiteral("defaults.json")));
        secrets = makeSecretManager(server.baseUrl());
        client = makeClient(server.baseUrl());
    }

    void TearDown() override
    {
        client.reset();
        secrets.reset();
        server.stop();
        for (const QString &account : m_accounts) {
            FleetSecretManager(
                QStringLiteral("http://127.0.0.1:1/api"), Clock::system(), [] { return kSerial; }, keychain)
                .deleteSecret(account);
        }
        for (const char *key : {"fleet-secret", "fleet-secret-id", "fleet-secret-preview", "fleet-secret-photographer",
                                "fleet-secret-issued-at"}) {
            keychain.remove(QLatin1String(key));
        }
        AppLog::setSinkForTesting({});
        AppLog::setBundleIdentifier(QString());
    }

    std::unique_ptr<FleetSecretManager> makeSecretManager(const QString &baseURL, Clock &clock = Clock::system())
    {
        return std::make_unique<FleetSecretManager>(
            baseURL, clock, [] { return kSerial; }, keychain);
    }

    std::unique_ptr<FleetAPIClient> makeClient(const QString &baseURL, Clock &clock = Clock::system())
    {
        FleetAPIClient::Options options;
        options.baseURL = baseURL;
        options.serial = [] { return kSerial; };
        options.privateTempFolder = AppPaths::privateTempFolder();
        return std::make_unique<FleetAPIClient>(std::move(options), *defaults, clock, *secrets);
    }

    // Sets the account and remembers it for clean-up.
    void setAccount(const QString &account)
    {
        defaults->set(QStringLiteral("vigilex_photographer"), account);
        remember(account);
    }
    void remember(const QString &account) { m_accounts.push_back(account); }

    // Pairs `account` by storing a secret the server issued for it; answers what was issued.
    devserver::FleetDevServer::IssuedSecret pairWithServer(const QString &account)
    {
        const auto issued = server.issueSecret(account);
        remember(account);
        EXPECT_TRUE(secrets->saveSecret(issued.secret, issued.id, issued.preview, account));
        return issued;
    }

    std::vector<LoggedLine> logLines() const
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    int countLog(const QString &message) const
    {
        int n = 0;
        for (const auto &line : logLines()) {
            n += line.message == message ? 1 : 0;
        }
        return n;
    }

    // The last request the server received for `path` (as "/api/<path>").
    std::optional<devserver::FleetDevServer::ReceivedRequest> lastRequest(const QString &path) const
    {
        const auto all = server.received();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->path == QStringLiteral("/api/") + path) {
                return *it;
            }
        }
        return std::nullopt;
    }

    // Runs a client call and answers the APIError it throws (fails the test when it does not throw).
    template<typename T> APIError expectAPIError(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const APIError &error) {
            return error;
        }
        ADD_FAILURE() << "expected an APIError";
        return APIError::invalidResponse();
    }

    static QJsonObject jsonBody(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

    devserver::FleetDevServer server;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FleetSecretManager> secrets;
    std::unique_ptr<FleetAPIClient> client;

private:
    mutable std::mutex m_logMutex;
    std::vector<LoggedLine> m_log;
    std::vector<QString> m_accounts;
};

} // namespace vigilex::test
