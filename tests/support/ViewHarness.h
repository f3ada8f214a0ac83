#pragma once

// The console's test bundle: a TestAgent (virtual time, its own defaults and folders, platform fakes) with
// every service a view reads, built but not started, the machine roster and app catalogue over the
// agent's fleet client, a recording prompter, and choosers and an opener that record what they were
// asked and answer what the test says. Every console test builds its views from `environment()`.
//
//     test::ViewHarness views(home.path(), server.baseUrl());
//     views.pair(server);                        // a secret the dev server issued, in the secret service
//     SomePage page(views.environment());

#include "agent/alerts/AlertService.h"
#include "agent/apps/FleetAppDirectory.h"
#include "agent/apps/ThisComputerApps.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "agent/permissions/SystemPermissions.h"
#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "console/base/ActionOwner.h"
#include "console/base/PageTick.h"
#include "console/base/ViewEnvironment.h"
#include "console/kit/Choosers.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/AppLock.h"
#include "core/AppLog.h"
#include "support/AgentHarness.h"
#include "support/RecordingPrompter.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <deque>

namespace vigilex::test {

// Folder and file choosers that record each request and hand back the answers queued by the test (none:
// cancelled).
class ScriptedChoosers : public kit::FolderChooser, public kit::FileChooser
{
public:
    struct Request
    {
        QString kind; // "folder", "open", "save"
        QString title;
        QString start;
    };

    void answerNext(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    const std::vector<Request> &requests() const { return m_requests; }

    void chooseFolder(QWidget *, const QString &title, const QString &startFolder,
                      FolderChooser::Chosen onChosen) override
    {
        answer({QStringLiteral("folder"), title, startFolder}, onChosen);
    }
    void chooseFileToOpen(QWidget *, const QString &title, const QStringList &, FileChooser::Chosen onChosen) override
    {
        answer({QStringLiteral("open"), title, QString()}, onChosen);
    }
    void chooseFileToSave(QWidget *, const QString &title, const QString &suggestedPath, const QStringList &,
                          FileChooser::Chosen onChosen) override
    {
        answer({QStringLiteral("save"), title, suggestedPath}, onChosen);
    }

private:
    void answer(Request request, const std::function<void(std::optional<QString>)> &onChosen)
    {
        m_requests.push_back(std::move(request));
        std::optional<QString> path;
        if (!m_answers.empty()) {
            path = m_answers.front();
            m_answers.pop_front();
        }
        if (onChosen) {
            onChosen(path);
        }
    }

    std::vector<Request> m_requests;
    std::deque<std::optional<QString>> m_answers;
};

// Records what would have been shown in the file manager or the browser.
class RecordingOpener : public kit::FileOpener
{
public:
    bool showInFileManager(const QString &path) override
    {
        shownFolders << path;
        return true;
    }
    bool openWebAddress(const QUrl &url) override
    {
        openedAddresses << url;
        return true;
    }
    QStringList shownFolders;
    QList<QUrl> openedAddresses;
};

class ViewHarness
{
public:
    explicit ViewHarness(const QString &root, const QString &baseURL = QStringLiteral("http://127.0.0.1:9/api"),
                         const QString &serial = QStringLiteral("TEST-SERIAL-0001"))
        : agent(root, baseURL, serial), appLock(agent.defaults, serial, agent.keychain), policyEngine(agent.context),
          updateService(agent.context), systemMonitor(agent.context), alertService(agent.context),
          folderRetention(agent.context), shareMonitor(agent.context), systemPermissions(agent.context),
          heartbeat(agent.context), appDirectory(agent.fleet, agent.clock), appCatalogue(appDirectory),
          roster(agent.fleet, agent.clock, [this] { return localEntry(); }), thisComputerApps(agent.context),
          tick(agent.clock)
    {
        agent.settings.registerDefaults();
        roster.setNameOverrideStore(&agent.defaults);
    }

    ~ViewHarness()
    {
        if (!m_pairedAccount.isEmpty()) {
            agent.secrets.deleteSecret(m_pairedAccount);
            AppLog::setBundleIdentifier(QString());
        }
    }

    // Pairs the agent with a secret `server` issues for `account`, stored in the (test's) secret service
    // under a bundle identifier of this harness's own.
    void pair(devserver::FleetDevServer &server, const QString &account = QStringLiteral("Studio Account"))
    {
        AppLog::setBundleIdentifier(QStringLiteral("com.morvane.test.views.") +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces));
        const auto issued = server.issueSecret(account);
        agent.defaults.set(FleetSettingsStore::photographerKey, account);
        ASSERT_TRUE(agent.secrets.saveSecret(issued.secret, issued.id, issued.preview, account));
        m_pairedAccount = account;
    }

    // This computer's roster entry when the server lists none.
    RosterMachine localEntry() const
    {
        RosterMachine entry;
        entry.serialNumber = agent.context.serial;
        entry.displayName = QStringLiteral("This Test Computer");
        return entry;
    }

    ViewEnvironment environment()
    {
        return ViewEnvironment{
            .agent = agent.context,
            .appLock = appLock,
            .policyEngine = policyEngine,
            .updateService = updateService,
            .systemMonitor = systemMonitor,
            .alertService = alertService,
            .folderRetention = folderRetention,
            .shareMonitor = shareMonitor,
            .systemPermissions = systemPermissions,
            .heartbeat = heartbeat,
            .credentials = heartbeat.credentials(),
            .roster = roster,
            .appCatalogue = appCatalogue,
            .thisComputerApps = thisComputerApps,
            .prompter = prompter,
            .folderChooser = choosers,
            .fileChooser = choosers,
            .fileOpener = opener,
            .tick = tick,
            .actions = actions,
            .openWindow = [this](const QString &id) { openedWindows << id; },
        };
    }

    TestAgent agent;
    AppLock appLock;
    PolicyEngine policyEngine;
    UpdateService updateService;
    SystemMonitor systemMonitor;
    AlertService alertService;
    FolderRetentionService folderRetention;
    NetworkShareMonitor shareMonitor;
    SystemPermissions systemPermissions;
    VigilexHeartbeatManager heartbeat;
    FleetAppDirectory appDirectory;
    KnownAppCatalogue appCatalogue;
    MachineRosterProvider roster;
    ThisComputerApps thisComputerApps;
    view::PageTick tick;
    view::ActionOwner actions;
    RecordingPrompter prompter;
    ScriptedChoosers choosers;
    RecordingOpener opener;
    QStringList openedWindows;

private:
    QString m_pairedAccount;
};

} // namespace vigilex::test
