#pragma once

#include "console/base/ViewEnvironment.h"
#include "records/RosterMachine.h"

#include <QObject>

#include <memory>

namespace vigilex {

class FleetAppDirectory;
class ThisComputerApps;
class ServiceHost;
namespace kit {
class DesktopFileChooser;
class DesktopFileOpener;
class DesktopFolderChooser;
class MessageBoxPrompter;
} // namespace kit

// What the console adds to the agent's bundle: the machine roster, the app catalogue, the prompter and
// the desktop's choosers and opener. Built once by the application; environment() hands the views the
// whole bundle.
class ConsoleContext : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleContext(ServiceHost &services, QObject *parent = nullptr);
    ~ConsoleContext() override;

    ViewEnvironment environment(std::function<void(const QString &id)> openWindow) const;

    MachineRosterProvider &roster() const { return *m_roster; }
    KnownAppCatalogue &appCatalogue() const { return *m_catalogue; }
    kit::Prompter &prompter() const;

private:
    ServiceHost &m_services;
    std::unique_ptr<kit::MessageBoxPrompter> m_prompter;
    std::unique_ptr<kit::DesktopFolderChooser> m_folderChooser;
    std::unique_ptr<kit::DesktopFileChooser> m_fileChooser;
    std::unique_ptr<kit::DesktopFileOpener> m_fileOpener;
    FleetAppDirectory *m_appDirectory;
    KnownAppCatalogue *m_catalogue;
    MachineRosterProvider *m_roster;
    view::PageTick *m_tick;
    view::ActionOwner *m_actions;
    std::unique_ptr<ThisComputerApps> m_thisComputerApps;
};

// This computer as the roster lists it when the fleet server does not: its serial, its host name, the
// location code of its settings and the time of its last successful heartbeat.
RosterMachine localRosterEntry(const AgentContext &context, const VigilexHeartbeatManager &heartbeat);

} // namespace vigilex
