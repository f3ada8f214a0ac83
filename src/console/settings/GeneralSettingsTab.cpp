/*
 * Builds the General settings page as a grouped form of cards. Empty cards are created first for
 * the fleet, pairing, startup, permissions and agent mode sections and then filled by builder
 * functions; network, scheduled restart and backup are built by this class. Every card is kept in
 * an array indexed by its Section value, which section() reads. The network and scheduled-restart
 * controls write straight to the user defaults and redraw on its changed() signal, so the defaults
 * decide what is shown. Backup runs through a settings transfer service with asynchronous file
 * choosers and an alert, and each callback is guarded against the tab being deleted.
 */
#include "console/settings/GeneralSettingsTab.h"

#include "agent/AgentContext.h"
#include "agent/permissions/SystemPermissions.h"
#include "console/kit/CardFrame.h"
#include "console/kit/Choosers.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/GroupedForm.h"
#include "console/kit/Prompter.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/Widgets.h"
#include "console/settings/AccountSections.h"
#include "console/settings/AgentModeModel.h"
#include "console/settings/FleetAccountModel.h"
#include "console/settings/FleetPairingSection.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "core/LocalScheduledRestart.h"
#include "core/PlatformWording.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// One filter for both the export and import dialogs, limiting them to JSON files.
const QStringList kJsonFilter{QStringLiteral("JSON (*.json)")};

} // namespace

// m_environment is taken from the page base once that is built, so the backup service and pairing
// model are built from the page's environment.
GeneralSettingsTab::GeneralSettingsTab(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_environment(view::Page::environment()), m_form(new kit::GroupedForm(this)),
      m_backup(SettingsTransferService::Services{m_environment.agent, m_environment.policyEngine,
                                                 m_environment.folderRetention, m_environment.shareMonitor},
               m_environment.appLock),
      m_pairingModel(m_environment.agent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    setObjectName(QStringLiteral("generalSettingsTab"));
    setAccessibleName(settings::generalTab);
    // The five empty slots are added in this order, which is also their order in the form. The
    // three sections built below come after them.
    addSlot(Section::fleet, QStringLiteral("Fleet"), QStringLiteral("fleetSection"));
    addSlot(Section::fleetPairing, QStringLiteral("Fleet Pairing"), QStringLiteral("fleetPairingSection"));
    addSlot(Section::startup, QStringLiteral("Startup"), QStringLiteral("startupSection"));
    addSlot(Section::permissions, platformWording(QStringLiteral("macOS Permissions"), TextRole::title),
            QStringLiteral("permissionsSection"));
    addSlot(Section::agentMode, QStringLiteral("Agent Mode"), QStringLiteral("agentModeSection"));
    const AgentContext &agent = m_environment.agent;
    kit::FileOpener &opener = m_environment.fileOpener;
    // The link lambda holds references to the agent context and file opener, so both must outlive
    // the section.
    m_pairing = new FleetPairingSection(
        m_pairingModel,
        [&agent, &opener] {
            // An unusable fleet base address yields no portal address, and the click then does
            // nothing.
            if (const auto address = settings::adminPortalAddress(agent.fleet->baseURL())) {
                opener.openWebAddress(*address);
            }
        },
        section(Section::fleetPairing));
    section(Section::fleetPairing)->addWidget(m_pairing);
    UserDefaults &defaults = agent.defaults();
    settings::buildFleetSection(section(Section::fleet), section(Section::fleetPairing), defaults, *agent.secrets,
                                m_environment.heartbeat, *agent.clock);
    settings::buildStartupSection(section(Section::startup), defaults, agent.platform.loginItem, agent.executablePath);
    settings::buildPermissionsSection(section(Section::permissions), m_environment.systemPermissions);
    // The agent mode model is parented to the tab, so it is deleted with it.
    auto *agentMode = new AgentModeModel(agent, m_environment.alertService, m_environment.heartbeat, this);
    settings::buildAgentModeSection(section(Section::agentMode), agentMode, defaults, m_environment.alertService,
                                    m_environment.heartbeat, *agent.clock);
    // These three sections call addSlot themselves, and their cards stay visible.
    buildNetwork();
    buildScheduledRestart();
    buildBackup();
}

kit::CardFrame *GeneralSettingsTab::addSlot(Section which, const QString &title, const QString &objectName)
{
    auto *card = new kit::CardFrame(title, m_form->content());
    card->setObjectName(objectName);
    card->setAccessibleName(title);
    m_form->addSection(card);
    // Each Section value is its own index, so a later section(which) returns this card.
    m_sections[static_cast<size_t>(which)] = card;
    // A slot stays hidden until its view fills it; only the last three sections are built here.
    if (which != Section::network && which != Section::scheduledRestart && which != Section::backup) {
        card->hide();
    }
    return card;
}

void GeneralSettingsTab::activated()
{
    // Re-reads the pairing status and the system permissions each time this runs, since either may
    // have changed outside the tab.
    refreshPairingStatus();
    m_environment.systemPermissions.check();
}

void GeneralSettingsTab::refreshPairingStatus()
{
    m_pairing->refreshPairingStatus();
    // The pairing section refreshes itself first, and the signal then lets other listeners re-read
    // the status.
    Q_EMIT pairingStatusRefreshRequested();
}

// ---- Network ----

void GeneralSettingsTab::buildNetwork()
{
    kit::CardFrame *card = addSlot(Section::network, QStringLiteral("Network"), QStringLiteral("networkSection"));
    UserDefaults &defaults = m_environment.agent.defaults();
    m_networkStatus =
        settings::noteLabel(settings::networkStatusText(defaults.boolValue(FleetSettingsStore::lowDataModeKey)),
                            QStringLiteral("networkStatusLabel"), card);
    card->addWidget(m_networkStatus);
    card->addWidget(settings::defaultsToggle(defaults, FleetSettingsStore::lowDataModeKey, false,
                                             QStringLiteral("Low Data Mode"), QStringLiteral("lowDataModeToggle"),
                                             card));
    // The label is the connection's context, so the connection ends when the label is destroyed.
    // Every key other than Low Data Mode is ignored.
    connect(&defaults, &UserDefaults::changed, m_networkStatus, [this, &defaults](const QString &key) {
        if (key == FleetSettingsStore::lowDataModeKey) {
            const QString text = settings::networkStatusText(defaults.boolValue(FleetSettingsStore::lowDataModeKey));
            m_networkStatus->setText(text);
            m_networkStatus->setAccessibleName(text);
        }
    });
}

// ---- Scheduled Restart ----

void GeneralSettingsTab::buildScheduledRestart()
{
    kit::CardFrame *card = addSlot(Section::scheduledRestart, QStringLiteral("Scheduled Restart"),
                                   QStringLiteral("scheduledRestartSection"));
    UserDefaults &defaults = m_environment.agent.defaults();
    card->addWidget(settings::noteLabel(
        platformWording(QStringLiteral("Automatically restart this Mac on the selected days. Useful for keeping venue "
                                       "machines fresh.")),
        QStringLiteral("scheduledRestartNote"), card));

    // Every change writes the whole schedule, so what is shown is what the restart check reads.
    const auto change = [&defaults](const std::function<void(LocalScheduledRestart &)> &edit) {
        // Read-modify-write: the edit changes one field of a freshly read schedule, so the other
        // fields keep their stored values.
        LocalScheduledRestart schedule = LocalScheduledRestart::read(defaults);
        edit(schedule);
        schedule.write(defaults);
    };

    m_restartToggle = new QCheckBox(QStringLiteral("Scheduled restart"), card);
    m_restartToggle->setObjectName(QStringLiteral("scheduledRestartToggle"));
    m_restartToggle->setAccessibleName(QStringLiteral("Scheduled restart"));
    card->addWidget(m_restartToggle);
    // clicked fires only for user actions, so refreshScheduledRestart setting the box
    // programmatically does not write back.
    connect(m_restartToggle, &QCheckBox::clicked, this,
            [change](bool on) { change([on](LocalScheduledRestart &s) { s.enabled = on; }); });

    m_restartTimeRow = new QWidget(card);
    auto *timeLayout = new QHBoxLayout(m_restartTimeRow);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    auto *timeLabel = new QLabel(QStringLiteral("Restart at"), m_restartTimeRow);
    m_restartTime = new QTimeEdit(m_restartTimeRow);
    m_restartTime->setObjectName(QStringLiteral("restartTimeEdit"));
    m_restartTime->setAccessibleName(QStringLiteral("Restart at"));
    m_restartTime->setDisplayFormat(QStringLiteral("HH:mm"));
    timeLabel->setBuddy(m_restartTime);
    timeLayout->addWidget(timeLabel);
    timeLayout->addWidget(m_restartTime);
    timeLayout->addStretch(1);
    card->addWidget(m_restartTimeRow);
    // timeChanged also fires on a programmatic setTime, which refreshScheduledRestart prevents
    // with a signal blocker.
    connect(m_restartTime, &QTimeEdit::timeChanged, this, [change](QTime time) {
        change([time](LocalScheduledRestart &s) {
            // An invalid time stores the default hour and minute instead.
            s.hour = time.isValid() ? time.hour() : LocalScheduledRestart::defaultHour;
            s.minute = time.isValid() ? time.minute() : LocalScheduledRestart::defaultMinute;
        });
    });

    // The chip row reads the days from the stored schedule and writes a changed set through the
    // same read-modify-write.
    m_dayChips = new kit::DayChipRow(
        [&defaults] { return LocalScheduledRestart::read(defaults).days; },
        [change](Weekdays days) { change([days](LocalScheduledRestart &s) { s.days = days; }); }, card);
    card->addWidget(m_dayChips);

    m_noDaysWarning = settings::outcomeLabel(QStringLiteral("noDaysWarning"), card);
    card->addWidget(m_noDaysWarning);

    // A change to any of the four schedule keys redraws the section, whoever wrote it. The call
    // below draws the section before any change arrives.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == FleetSettingsStore::scheduledRestartEnabledKey ||
            key == FleetSettingsStore::scheduledRestartHourKey ||
            key == FleetSettingsStore::scheduledRestartMinuteKey ||
            key == FleetSettingsStore::scheduledRestartDaysKey) {
            refreshScheduledRestart();
        }
    });
    refreshScheduledRestart();
}

void GeneralSettingsTab::refreshScheduledRestart()
{
    const LocalScheduledRestart schedule = LocalScheduledRestart::read(m_environment.agent.defaults());
    {
        const QSignalBlocker blocker(m_restartToggle);
        m_restartToggle->setChecked(schedule.enabled);
    }
    QTime shown(int(schedule.hour), int(schedule.minute));
    // Example: a stored hour of 25 fails the range test, so the picker shows the current local
    // hour and minute. The picker's signals are blocked below, so that shown time is not written
    // back.
    if (schedule.hour < 0 || schedule.hour > 23 || schedule.minute < 0 || schedule.minute > 59 || !shown.isValid()) {
        // A time no clock has: the picker shows the current moment, as a calendar would.
        shown = m_environment.agent.clock->now().toLocalTime().time();
    }
    // Only hour and minute are compared, since the picker shows HH:mm. An unchanged value skips
    // setTime.
    if (m_restartTime->time().hour() != shown.hour() || m_restartTime->time().minute() != shown.minute()) {
        const QSignalBlocker blocker(m_restartTime);
        m_restartTime->setTime(QTime(shown.hour(), shown.minute()));
    }
    m_dayChips->refresh();
    // The time row and day chips show only while the restart is enabled.
    m_restartTimeRow->setVisible(schedule.enabled);
    m_dayChips->setVisible(schedule.enabled);
    // The warning appears only for an enabled schedule with no day selected, that is, a raw value
    // of 0. In every other case the empty text clears it.
    settings::showOutcome(m_noDaysWarning,
                          schedule.enabled && schedule.days.rawValue == 0 ? QStringLiteral("Select at least one day")
                                                                          : QString(),
                          kit::SystemColor::orange);
}

// ---- Backup ----

void GeneralSettingsTab::buildBackup()
{
    kit::CardFrame *card = addSlot(Section::backup, QStringLiteral("Backup"), QStringLiteral("backupSection"));
    card->addWidget(settings::noteLabel(settings::backupNote(), QStringLiteral("backupNote"), card));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *exportButton =
        kit::actionButton(QStringLiteral("Export Settings…"), QStringLiteral("exportSettingsButton"), card);
    auto *importButton =
        kit::actionButton(QStringLiteral("Import Settings…"), QStringLiteral("importSettingsButton"), card);
    row->addWidget(exportButton);
    row->addWidget(importButton);
    row->addStretch(1);
    card->contentLayout()->addLayout(row);
    m_transferStatusLabel = settings::outcomeLabel(QStringLiteral("transferStatusLabel"), card);
    card->addWidget(m_transferStatusLabel);
    connect(exportButton, &QPushButton::clicked, this, &GeneralSettingsTab::exportSettings);
    connect(importButton, &QPushButton::clicked, this, &GeneralSettingsTab::confirmImport);
}

void GeneralSettingsTab::setTransferStatus(const settings::TransferStatus &status)
{
    // The last status is kept in m_transferStatus as well as shown: red for errors, green
    // otherwise.
    m_transferStatus = status;
    settings::showOutcome(m_transferStatusLabel, status.text,
                          status.isError ? kit::SystemColor::red : kit::SystemColor::green);
}

void GeneralSettingsTab::exportSettings()
{
    // A failure from preparing the export is shown, and no save dialog opens.
    if (const std::optional<settings::TransferStatus> failure = m_backup.prepareExport()) {
        setTransferStatus(*failure);
        return;
    }
    // The suggested location is the documents folder, or the home folder when no documents path is
    // known.
    const QString documents = m_environment.agent.paths.documents.isEmpty() ? m_environment.agent.paths.home
                                                                            : m_environment.agent.paths.documents;
    const QString suggested = QDir(documents).filePath(settings::exportedFileName);
    QPointer self(this);
    m_environment.fileChooser.chooseFileToSave(this, QStringLiteral("Export Settings"), suggested, kJsonFilter,
                                               [self](std::optional<QString> path) {
                                                   // A cancelled dialog gives no path and leaves the
                                                   // status unchanged. The guarded pointer covers a tab
                                                   // deleted while the dialog was open.
                                                   if (!self || !path) {
                                                       return;
                                                   }
                                                   self->setTransferStatus(self->m_backup.saveExport(*path));
                                               });
}

void GeneralSettingsTab::confirmImport()
{
    kit::AlertRequest request;
    request.title = settings::importTitle;
    // The warning's wording depends on whether policies are locked. Button 0 is the default
    // choose-file button, and button 1 cancels.
    request.message = settings::importMessage(m_backup.policiesLocked());
    request.buttons = {settings::chooseFileButton, settings::cancelButton};
    request.defaultButton = 0;
    request.cancelButton = 1;
    request.style = kit::AlertRequest::Style::warning;
    QPointer self(this);
    m_environment.prompter.showAlert(this, request, [self](int button) {
        // Only the choose-file button leads on, and only if the tab still exists.
        if (self && button == 0) {
            self->chooseImportFile();
        }
    });
}

void GeneralSettingsTab::chooseImportFile()
{
    QPointer self(this);
    m_environment.fileChooser.chooseFileToOpen(
        this, QStringLiteral("Import Settings"), kJsonFilter, [self](std::optional<QString> path) {
            if (!self || !path) {
                return;
            }
            const settings::TransferStatus status = self->m_backup.importFile(*path);
            // After a successful import, listeners are told first and the pairing status is then
            // re-read from what is now stored. The status line is shown whether or not the import
            // succeeded.
            if (!status.isError) {
                Q_EMIT self->settingsImported();
                self->refreshPairingStatus();
            }
            self->setTransferStatus(status);
        });
}

} // namespace vigilex
