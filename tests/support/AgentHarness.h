#pragma once

// An agent's surroundings for tests: an AgentContext over virtual time, a user defaults file and paths of
// its own in a temporary folder, the fleet client and secret manager for a given server, and fakes for the
// platform facilities that must not act on a test machine (file access is the real one).

#include "agent/AgentContext.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "platform/linux/PosixFileAccess.h"
#include "support/FakeApps.h"
#include "support/FakeClock.h"
#include "support/FakeConnectivity.h"
#include "support/FakePlatform.h"
#include "support/FakeSystemFacts.h"

namespace vigilex::test {

// The whole AgentContext of one test. Everything lives below `root`; nothing process-wide is touched.
class TestAgent
{
public:
    explicit TestAgent(const QString &root, const QString &baseURL = QStringLiteral("http://127.0.0.1:9/api"),
                       const QString &serial = QStringLiteral("TEST-SERIAL-0001"))
        : defaults(root + QStringLiteral("/agent-defaults.json")), settings(defaults, clock),
          secrets(baseURL, clock, [serial] { return serial; }), fleet(fleetOptions(baseURL, serial)),
          trash(root + QStringLiteral("/fake-trash"))
    {
        context.clock = &clock;
        context.settings = &settings;
        context.fleet = &fleet;
        context.secrets = &secrets;
        context.serial = serial;
        context.bundleId = QStringLiteral("com.morvane.QUAV-Vigilex");
        context.appVersion = QStringLiteral("1.0");
        context.paths = AgentPaths::under(root + QStringLiteral("/agent"));
        context.platform.push = &push;
        context.platform.notifications = &notifications;
        context.platform.restarter = &restarter;
        context.platform.trash = &trash;
        context.platform.files = &files;
        context.platform.processes = &processes;
        context.platform.windows = &windows;
        context.platform.wake = &wake;
        context.platform.networkPath = &networkPath;
        context.platform.keepAlive = &keepAlive;
        context.platform.loginItem = &loginItem;
        context.platform.systemFacts = &systemFacts;
        defaults.set(QString::fromLatin1(kFleetServerURLKey), baseURL);
    }

    FakeClock clock;
    UserDefaults defaults;
    FleetSettingsStore settings;
    FleetSecretManager secrets;
    FleetAPIClient fleet;
    FakePushSource push;
    FakeNotificationCenter notifications;
    FakeRestarter restarter;
    FakeTrash trash;
    // Real file access: the probes run over the temporary folders.
    PosixFileAccess files;
    FakeProcessTable processes;
    FakeWindowFacts windows;
    FakeWakeSource wake;
    FakeNetworkPathMonitor networkPath;
    FakeKeepAliveAgent keepAlive;
    FakeLoginItem loginItem;
    FakeSystemFacts systemFacts;
    AgentContext context;

private:
    FleetAPIClient::Options fleetOptions(const QString &baseURL, const QString &serial)
    {
        FleetAPIClient::Options options;
        options.baseURL = baseURL;
        options.defaults = [this]() -> UserDefaults & { return defaults; };
        options.clock = &clock;
        options.secrets = &secrets;
        options.serial = [serial] { return serial; };
        return options;
    }
};

} // namespace vigilex::test
