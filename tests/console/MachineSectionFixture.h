#pragma once

// A machine page's model or whole page against the development fleet server's simulated machines, on virtual
// time: the fixture of the command, notes, logs and app section tests.

#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailView.h"

#include "ConsoleTestHelpers.h"
#include "console/shell/DetailRouting.h"
#include "support/Async.h"
#include "support/SteppedDemo.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace vigilex::test {

using namespace std::chrono_literals;

class MachineSectionTest : public HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        // Commands are carried out only when a test steps the fleet.
        demo = startSteppedDemo(server);
        remote = reportingMachine(demo);
        RosterMachine machine;
        machine.serialNumber = remote;
        machine.displayName = QStringLiteral("Booth");
        machine.lastCheckIn = views->agent.clock.now().addSecs(-60);
        views->roster.setMachines({machine});
    }

    // A page model of its own (no page around it); locked while the harness's app lock is.
    std::unique_ptr<MachineDetailModel> model(const QString &serial)
    {
        RosterMachine machine;
        machine.serialNumber = serial;
        machine.displayName = QStringLiteral("Booth");
        auto made = std::make_unique<MachineDetailModel>(
            machine, MachineDetailModel::Services{views->agent.fleet,
                                                  views->agent.clock,
                                                  [this] { return views->agent.context.serial; },
                                                  {},
                                                  views->actions});
        made->setLockCheck([this] { return views->appLock.isLocked(); });
        return made;
    }

    // The page the main window opens for a machine, shown in a window (the returned window owns it).
    std::pair<std::unique_ptr<QWidget>, MachineDetailView *> openPage(const QString &serial)
    {
        QWidget *page = makeDetailPage(SidebarSelection::machine(serial), views->environment(), nullptr);
        auto *view = qobject_cast<MachineDetailView *>(page);
        return {shownWindow(page), view};
    }

    static QString textOf(const QWidget *parent, const char *name)
    {
        const auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // A command reply as the server writes it.
    static QByteArray commandReply(bool queued, qint64 id = 0)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("queued"), queued},
                                         {QStringLiteral("command_id"), id},
                                         {QStringLiteral("serial"), QStringLiteral("C02")},
                                         {QStringLiteral("command"), QStringLiteral("restart")}})
            .toJson(QJsonDocument::Compact);
    }

    int commandsSent() const { return server.count(QStringLiteral("POST"), QStringLiteral("device_command")); }
    FakeClock &clock() { return views->agent.clock; }

    devserver::FleetDevServer server;
    std::unique_ptr<ViewHarness> views;
    devserver::FleetDevServer::DemoSummary demo;
    QString remote;
};

} // namespace vigilex::test
