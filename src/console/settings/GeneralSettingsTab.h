#pragma once

#include "console/base/Page.h"
#include "console/settings/FleetPairingModel.h"
#include "console/settings/SettingsBackup.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace vigilex {

class FleetPairingSection;

namespace kit {
class CardFrame;
class DayChipRow;
class GroupedForm;
} // namespace kit

// The General tab, a page holding one grouped form with, in order, "Fleet", "Fleet Pairing", "Startup", "System
// Permissions", "Agent Mode", "Network", "Scheduled Restart" and "Backup". The first five are slots: empty,
// hidden sections ("fleetSection", "fleetPairingSection", "startupSection", "permissionsSection",
// "agentModeSection") that their own views fill and show. While an import would find the policies locked
// (console or Policy Password), its confirmation and outcome say they stay as they are.
//
// Named children of the last three: "networkSection" ("networkStatusLabel", "lowDataModeToggle"),
// "scheduledRestartSection" ("scheduledRestartToggle", "restartTimeEdit", "dayChipRow", "noDaysWarning"),
// "backupSection" ("exportSettingsButton", "importSettingsButton", "transferStatusLabel").
class GeneralSettingsTab : public view::Page
{
    Q_OBJECT
public:
    enum class Section { fleet, fleetPairing, startup, permissions, agentMode, network, scheduledRestart, backup };

    explicit GeneralSettingsTab(const ViewEnvironment &environment, QWidget *parent = nullptr);

    kit::CardFrame *section(Section section) const { return m_sections[static_cast<size_t>(section)]; }
    const std::optional<settings::TransferStatus> &transferStatus() const { return m_transferStatus; }
    FleetPairingSection *pairingSection() const { return m_pairing; }

    // Reloads the Fleet Pairing section's status: when the form comes on screen and after an import.
    void refreshPairingStatus();

Q_SIGNALS:
    // A settings file was applied: sections showing imported values read them again.
    void settingsImported();
    // The Fleet Pairing section reloads its status on this.
    void pairingStatusRefreshRequested();

protected:
    // Each time the form comes on screen: the pairing status again and a fresh look at the permissions.
    void activated() override;

private:
    kit::CardFrame *addSlot(Section section, const QString &title, const QString &objectName);
    void buildNetwork();
    void buildScheduledRestart();
    void buildBackup();
    void refreshScheduledRestart();
    void exportSettings();
    void confirmImport();
    void chooseImportFile();
    void setTransferStatus(const settings::TransferStatus &status);

    const ViewEnvironment &m_environment; // the page's own copy
    kit::GroupedForm *m_form = nullptr;
    SettingsBackup m_backup;
    FleetPairingModel m_pairingModel;
    FleetPairingSection *m_pairing = nullptr;
    std::array<kit::CardFrame *, 8> m_sections{};
    QLabel *m_networkStatus = nullptr;
    QCheckBox *m_restartToggle = nullptr;
    QWidget *m_restartTimeRow = nullptr;
    QTimeEdit *m_restartTime = nullptr;
    kit::DayChipRow *m_dayChips = nullptr;
    QLabel *m_noDaysWarning = nullptr;
    QLabel *m_transferStatusLabel = nullptr;
    std::optional<settings::TransferStatus> m_transferStatus;
};

} // namespace vigilex
