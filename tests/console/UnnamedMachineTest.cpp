// A machine the fleet never named, read from the development fleet server's default demo fleet (every seventh
// machine has no display name), is called by its serial wherever the agent or the console shows a machine's
// name: in its offline alerts (the alert, the desktop notification, the report the server receives, the
// dashboard's row), on the policy editor's buttons and chips, in the sidebar, the batch sheets, the alert
// list, the alerts page's mutes and on the machine page.

#include "console/alerts/AlertListModel.h"
#include "console/commands/BatchMachineListModel.h"
#include "console/dashboard/DashboardTexts.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/ToolTip.h"
#include "console/machine/MachineHeader.h"
#include "console/policy/PolicyEditorTools.h"
#include "console/policy/PolicyEditorView.h"
#include "console/roster/RosterListModel.h"
#include "console/shell/MachineRowView.h"
#include "console/shell/Sidebar.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using namespace std::chrono_literals;

// The seventh of the default twelve demo machines has no name of its own.
const QString kUnnamed = QStringLiteral("QVD0000007");

// The texts of a button's or chip's lines, top to bottom, one a line.
QString linesOf(const QWidget *widget)
{
    QStringList lines;
    for (const kit::ElidedLabel *label : widget->findChildren<kit::ElidedLabel *>()) {
        lines << label->fullText();
    }
    return lines.join(QLatin1Char('\n'));
}

class UnnamedMachineTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(port, 0);
        server.startDemo({.machines = 12, .tick = 0ms});
        views.pair(server);
        test::runTask(views.roster.refresh());
        ASSERT_EQ(views.roster.lastError(), QString());
        const RosterMachine *listed = views.roster.machine(kUnnamed);
        ASSERT_NE(listed, nullptr);
        ASSERT_TRUE(listed->displayName.isEmpty()) << "the demo fleet names " << kUnnamed.toStdString();
        ASSERT_TRUE(listed->lastCheckIn);
        unnamed = *listed;
    }

    // A new alert service (kept until the end of the test, for the reports it starts) that has found the
    // machine silent for `hours`.
    AlertService &silentFor(double hours)
    {
        views.agent.clock.setNow(unnamed.lastCheckIn->addSecs(qint64(hours * 3600)));
        AlertService &service = *services.emplace_back(std::make_unique<AlertService>(views.agent.context));
        service.checkOfflineMachines({unnamed}, 2);
        return service;
    }

    // The title of the alert report the server received last, once every report under way has finished.
    QString reportedTitle()
    {
        EXPECT_TRUE(
            test::waitUntil([&] { return server.count(QStringLiteral("POST"), QStringLiteral("device_alert")) > 0; }));
        QString title;
        for (const auto &request : server.received()) {
            if (request.path == QStringLiteral("/api/device_alert")) {
                title = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("title")).toString();
            }
        }
        return title;
    }

    // A policy editor over the roster in a shown window. For a developer's look, VIGILEX_VIEW_SHOT_DIR=<folder>
    // saves its machines section there as <shot>.png.
    PolicyEditorView *showEditor(DevicePolicy policy, const QString &shot)
    {
        auto *editor = new PolicyEditorView(PolicyEditorTools::of(views.environment()),
                                            PolicyEditorInputs{std::move(policy), views.roster.machines(), {}});
        windows.push_back(test::shownWindow(editor));
        if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
            QWidget *section = test::child<QWidget>(editor, QStringLiteral("machinesSection"));
            section->grab().save(folder + QLatin1Char('/') + shot + QStringLiteral(".png"), "PNG");
        }
        return editor;
    }

    // The policy editor's button offering the machine under "Available Machines", or null.
    QToolButton *offeredButton()
    {
        for (QToolButton *button : showEditor({}, QStringLiteral("policy-editor-unnamed-available"))
                                       ->findChildren<QToolButton *>(QStringLiteral("availableMachine"))) {
            if (linesOf(button).endsWith(kUnnamed)) {
                return button;
            }
        }
        return nullptr;
    }

    FleetDevServer server;
    int port = server.start();
    test::ViewHarness views{home.path(), server.baseUrl()};
    RosterMachine unnamed;
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<std::unique_ptr<AlertService>> services;
};

TEST_F(UnnamedMachineTest, IsCalledByItsSerialWhereverAMachineIsNamed)
{
    // Silent for 13 hours: a critical alert, a notification and a report to the server.
    const AlertService &critical = silentFor(13);
    const QToolButton *offered = offeredButton();
    ASSERT_NE(offered, nullptr) << "no button offers " << kUnnamed.toStdString();
    struct Place
    {
        const char *place;
        std::function<QString()> shown;
        QString expected;
    };
    const Place places[] = {
        {"critical offline alert", [&] { return critical.activeAlerts().value(0).title; },
         kUnnamed + QStringLiteral(" Offline")},
        {"its desktop notification", [&] { return views.agent.notifications.notifications.at(0).title; },
         kUnnamed + QStringLiteral(" Offline")},
        {"its report to the fleet server", [&] { return reportedTitle(); }, kUnnamed + QStringLiteral(" Offline")},
        {"offline warning", [&] { return silentFor(3).activeAlerts().value(0).title; },
         kUnnamed + QStringLiteral(" \u2014 No Recent Data")},
        {"dashboard alert row", [&] { return dashboard::alertsList(silentFor(3).activeAlerts()).rows.at(0).title; },
         kUnnamed + QStringLiteral(" \u2014 No Recent Data")},
        {"policy editor: available machine's accessible name", [&] { return offered->accessibleName(); },
         QStringLiteral("Assign ") + kUnnamed},
        {"policy editor: available machine's tool tip", [&] { return offered->toolTip(); },
         kit::plainTextToolTip(kUnnamed)},
        {"policy editor: available machine's lines", [&] { return linesOf(offered); }, kUnnamed},
        {"policy editor: assigned chip's lines",
         [&] {
             DevicePolicy policy;
             policy.assignedSerials = {kUnnamed};
             return linesOf(test::child<QFrame>(showEditor(policy, QStringLiteral("policy-editor-unnamed-assigned")),
                                                QStringLiteral("assignedChip")));
         },
         kUnnamed},
        {"sidebar row's text",
         [&] {
             Sidebar sidebar([&] { return views.agent.clock.now(); });
             sidebar.setRoster(views.roster.machines(), views.agent.context.serial);
             return sidebar.model()->indexOf(SidebarSelection::machine(kUnnamed)).data(Qt::DisplayRole).toString();
         },
         kUnnamed},
        {"sidebar row as painted",
         [&] { return MachineRowView::content(unnamed, false, views.agent.clock.now()).name; }, kUnnamed},
        {"batch sheet row", [&] { return BatchMachineListModel({unnamed}).index(0).data(Qt::DisplayRole).toString(); },
         kUnnamed},
        {"alert list's machine",
         [&] {
             alerts::AlertListModel list([&] { return views.agent.clock.now(); });
             list.setRoster(views.roster.machines());
             return list.machineName(kUnnamed);
         },
         kUnnamed},
        {"roster list row",
         [&] {
             RosterListModel roster(views.roster, views.agent.context.serial, [&] { return views.agent.clock.now(); });
             return roster.index(roster.rowOf(kUnnamed)).data(Qt::DisplayRole).toString();
         },
         kUnnamed},
        {"alerts page's mute row", [&] { return views.roster.displayName(kUnnamed); }, kUnnamed},
        {"machine page header",
         [&] {
             machinepage::MachineHeader header(machinepage::MachineHeader::Callbacks{});
             header.show(unnamed, false, std::nullopt, views.agent.clock.now());
             return test::child<kit::ElidedLabel>(&header, QStringLiteral("machineName"))->fullText();
         },
         kUnnamed},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.place);
        EXPECT_EQ(place.shown(), place.expected);
    }
}

} // namespace
} // namespace vigilex
