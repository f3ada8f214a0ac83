/*
 * Builds the fleet management page as a grouped form of cards and keeps it in step with two
 * models: FleetSwitchesModel for the reporting switches and PayloadCaptureModel for the payload
 * list and capture sheet. User input flows one way into the models: toggle clicks and picker
 * choices go through readSwitches, and field edits go into the capture setters. Each model's
 * changed signal redraws through renderSwitches or renderPayloads, which write the model state
 * back into the widgets with signals blocked. The capture sheet is created on demand, tracked
 * through m_sheet and updated by renderSheet, which finds its widgets by object name.
 */
#include "console/fleet/FleetManagementView.h"

#include "agent/AgentContext.h"
#include "console/base/ViewRules.h"
#include "console/fleet/FleetManagementTexts.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/GroupedForm.h"
#include "console/kit/Palette.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/Sheets.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/roster/AppSearchSelector.h"
#include "console/roster/KnownAppCatalogue.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex {
namespace {

// Makes every button on the page and in the capture sheet. Turning autoDefault off keeps a button
// from becoming the dialog's default, so Return in one of the sheet's text fields doesn't press
// Cancel or Capture.
QPushButton *fleetPageButton(const QString &title, const QString &objectName, QWidget *parent)
{
    QPushButton *button = kit::actionButton(title, objectName, parent);
    // "&" is the title's own character, not a mnemonic ("Save & Apply").
    button->setText(view::menuText(title));
    button->setAutoDefault(false);
    return button;
}

// Joins the help lines into one note label, one line each; the scouts card's footer, for example,
// stacks five help texts this way.
QLabel *footer(const QStringList &lines, const QString &objectName, QWidget *parent)
{
    return settings::noteLabel(lines.join(QLatin1Char('\n')), objectName, parent);
}

// Passed to the capture sheet's name field next to the model's current name.
const QString kSuggestedName = QStringLiteral("e.g. Harbour Hall — 2026 season");
// How tall the relaunch list's chips (about three lines) and the picker's list of matches (about four) may
// stand in the capture sheet before they scroll: the sheet, listing matches too, stays well within the room a
// 1366×768 screen leaves it.
constexpr int kRelaunchChipsHeight = 140;
constexpr int kRelaunchMatchesHeight = 100;

// The capture sheet: its width is fixed and its height follows what it shows, taller while the relaunch
// picker lists matches and as short again once it no longer does.
class CaptureSheetDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    bool event(QEvent *event) override
    {
        // Runs the base handling first, so a LayoutRequest has already updated the minimum height
        // before the sheet is measured.
        const bool handled = QDialog::event(event);
        // The layout has set the sheet's minimum height by now; taller than its content, the sheet shrinks.
        if (event->type() == QEvent::LayoutRequest && isVisible()) {
            // heightForWidth gives -1 when the layout has no height-for-width, and then the
            // minimum height wins. For example, a minimum of 300, a height-for-width of 420 and a
            // current height of 520 resize the sheet to 420.
            const int fitting = std::max(minimumHeight(), heightForWidth(width()));
            // Skipping a resize to the current height avoids a needless relayout, and a
            // non-positive result leaves the size alone.
            if (fitting > 0 && fitting != height()) {
                resize(width(), fitting);
            }
        }
        return handled;
    }
};

} // namespace

// m_environment is bound to the page's stored environment rather than to the argument, and the
// models are built from it. This relies on m_environment being declared before m_switches and
// m_payloads in the class.
FleetManagementView::FleetManagementView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_environment(view::Page::environment()), m_form(new kit::GroupedForm(this)),
      m_switches(*m_environment.agent.settings, m_environment.systemMonitor, m_environment.appLock,
                 *m_environment.agent.clock),
      m_payloads(m_environment.agent, m_environment.appLock, m_environment.actions)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    setObjectName(QStringLiteral("fleetManagementPage"));
    setAccessibleName(fleetpage::pageTitle);
    watch(&m_payloads);
    // The widgets must exist before the renders at the end. Those renders fill the widgets from
    // the models' initial state, since no changed signal has fired yet.
    buildSwitches();
    buildPayloads();
    connect(&m_switches, &FleetSwitchesModel::changed, this, &FleetManagementView::renderSwitches);
    connect(&m_payloads, &PayloadCaptureModel::changed, this, &FleetManagementView::renderPayloads);
    // "Disable Scout Reporting" follows the stored master switch.
    connect(&m_environment.agent.defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == FleetSettingsStore::fleetReportingEnabledKey) {
            renderSwitches();
        }
    });
    renderSwitches();
    renderPayloads();
}

// Connects to clicked rather than toggled, so only user clicks feed readSwitches; setChecked in
// renderSwitches emits no clicked.
QCheckBox *FleetManagementView::switchToggle(const QString &title, const QString &objectName, QWidget *parent)
{
    QCheckBox *box = kit::toggle(title, false, objectName, parent);
    connect(box, &QCheckBox::clicked, this, &FleetManagementView::readSwitches);
    return box;
}

void FleetManagementView::buildSwitches()
{
    // Created before the title but added after it, so the notice sits under the heading;
    // renderSwitches shows it only while the console is locked.
    m_lockedNotice = kit::textLabel(fleetpage::consoleLocked, kit::TextStyle::callout, kit::Foreground::secondary,
                                    QStringLiteral("lockedNotice"), m_form->content());
    m_lockedNotice->setAccessibleName(fleetpage::consoleLocked);

    auto *title = new QLabel(fleetpage::pageTitle, m_form->content());
    title->setObjectName(QStringLiteral("fleetManagementTitle"));
    kit::styleLabel(title, kit::TextStyle::largeTitle);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_form->addSection(title);
    m_form->addSection(m_lockedNotice);

    auto *master = new kit::CardFrame(fleetpage::pageTitle, m_form->content());
    master->setObjectName(QStringLiteral("fleetMasterSection"));
    m_master = new QCheckBox(fleetpage::masterToggle, master);
    m_master->setObjectName(QStringLiteral("enableScoutReportingToggle"));
    m_master->setAccessibleName(fleetpage::masterToggle);
    // The master toggle goes straight to setFleetEnabled instead of readSwitches, because
    // setSwitches keeps the model's own fleetEnabled and would drop this change.
    connect(m_master, &QCheckBox::clicked, this, [this](bool on) { m_switches.setFleetEnabled(on); });
    master->addWidget(m_master);
    master->addWidget(footer({fleetpage::masterHelp()}, QStringLiteral("masterHelp"), master));
    m_form->addSection(master);

    m_scoutsCard = new kit::CardFrame(QStringLiteral("Scouts"), m_form->content());
    m_scoutsCard->setObjectName(QStringLiteral("scoutsSection"));
    m_health = switchToggle(fleetpage::systemScout, QStringLiteral("systemScoutToggle"), m_scoutsCard);
    m_appState = switchToggle(fleetpage::appScout, QStringLiteral("appScoutToggle"), m_scoutsCard);
    m_activity = switchToggle(fleetpage::activityScout, QStringLiteral("activityScoutToggle"), m_scoutsCard);
    m_sensitive = switchToggle(fleetpage::sensitiveContext, QStringLiteral("sensitiveContextToggle"), m_scoutsCard);
    for (QCheckBox *box : {m_health, m_appState, m_activity, m_sensitive}) {
        m_scoutsCard->addWidget(box);
    }
    m_scoutsCard->addWidget(footer({fleetpage::systemScoutHelp, fleetpage::appScoutHelp, fleetpage::activityScoutHelp,
                                    fleetpage::sensitiveContextHelp, fleetpage::optInNote},
                                   QStringLiteral("scoutsHelp"), m_scoutsCard));
    m_form->addSection(m_scoutsCard);

    m_fieldOpsCard = new kit::CardFrame(QStringLiteral("Field Ops"), m_form->content());
    m_fieldOpsCard->setObjectName(QStringLiteral("fieldOpsSection"));
    m_restart = switchToggle(fleetpage::remoteRestart, QStringLiteral("remoteRestartToggle"), m_fieldOpsCard);
    m_appMgmt = switchToggle(fleetpage::appManagement, QStringLiteral("appManagementToggle"), m_fieldOpsCard);
    m_fieldOpsCard->addWidget(m_restart);
    m_fieldOpsCard->addWidget(m_appMgmt);
    auto *scopeRow = new QFormLayout;
    m_scope = new QComboBox(m_fieldOpsCard);
    m_scope->setObjectName(QStringLiteral("updateScopePicker"));
    m_scope->setAccessibleName(fleetpage::updateScopeLabel);
    // Item order is shared with readSwitches and renderSwitches: index 0 is the Applications
    // folder and index 1 is the whole machine.
    m_scope->addItem(fleetpage::applicationsFolderOnly);
    m_scope->addItem(fleetpage::anywhere());
    // activated fires for user choices only, unlike currentIndexChanged, so renderSwitches setting
    // the index doesn't loop back here.
    connect(m_scope, &QComboBox::activated, this, &FleetManagementView::readSwitches);
    scopeRow->addRow(fleetpage::updateScopeLabel, m_scope);
    m_fieldOpsCard->contentLayout()->addLayout(scopeRow);
    m_fieldOpsCard->addWidget(
        footer({fleetpage::remoteRestartHelp(), fleetpage::appManagementHelp, fleetpage::updateScopeHelp},
               QStringLiteral("fieldOpsHelp"), m_fieldOpsCard));
    m_form->addSection(m_fieldOpsCard);

    m_saveCard = new kit::CardFrame(QString(), m_form->content());
    m_saveCard->setObjectName(QStringLiteral("saveSection"));
    auto *save = fleetPageButton(fleetpage::saveAndApply, QStringLiteral("saveAndApplyButton"), m_saveCard);
    kit::makeProminent(save);
    m_save = save;
    m_saveCard->addWidget(save);
    m_saveStatus = settings::outcomeLabel(QStringLiteral("saveStatusLabel"), m_saveCard);
    m_saveCard->addWidget(m_saveStatus);
    // Nothing reaches the stored settings until this save; the toggles only edit the model's
    // working copy.
    connect(save, &QPushButton::clicked, this, [this] { m_switches.saveAndApplyScoutSettings(); });
    m_form->addSection(m_saveCard);
}

void FleetManagementView::buildPayloads()
{
    m_payloadsCard = new kit::CardFrame(QStringLiteral("Config Payloads"), m_form->content());
    m_payloadsCard->setObjectName(QStringLiteral("payloadsSection"));
    m_payloadRows.setParent(this);
    m_payloadList = new QListView(m_payloadsCard);
    m_payloadList->setObjectName(QStringLiteral("payloadList"));
    m_payloadList->setAccessibleName(QStringLiteral("Config Payloads"));
    m_payloadList->setModel(&m_payloadRows);
    // The list only displays payloads: it allows no selection and no in-place editing.
    m_payloadList->setSelectionMode(QAbstractItemView::NoSelection);
    m_payloadList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_payloadList->setMinimumHeight(120);
    m_payloadsCard->addWidget(m_payloadList);
    // Starts with no text; renderPayloads fills it with either the empty-list note or the load
    // error.
    m_payloadsEmpty = settings::noteLabel(QString(), QStringLiteral("payloadsEmptyLabel"), m_payloadsCard);
    m_payloadsCard->addWidget(m_payloadsEmpty);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *capture =
        fleetPageButton(QStringLiteral("Capture & Upload…"), QStringLiteral("captureUploadButton"), m_payloadsCard);
    m_captureUpload = capture;
    auto *refresh = fleetPageButton(QStringLiteral("Refresh"), QStringLiteral("refreshPayloadsButton"), m_payloadsCard);
    row->addWidget(capture);
    row->addWidget(refresh);
    row->addStretch(1);
    m_payloadsCard->contentLayout()->addLayout(row);
    m_captureStatus = settings::outcomeLabel(QStringLiteral("captureStatusLabel"), m_payloadsCard);
    m_payloadsCard->addWidget(m_captureStatus);
    m_payloadsCard->addWidget(settings::noteLabel(
        platformWording(QStringLiteral(
            "A payload is a snapshot of a settings folder (like /Users/Shared/Morvane). Deploy one to any machine "
            "from its detail page — the machine closes the affected apps, backs up its current folder, applies the "
            "payload, and relaunches the apps.")),
        QStringLiteral("payloadsFooter"), m_payloadsCard));
    connect(capture, &QPushButton::clicked, this, &FleetManagementView::openCaptureSheet);
    // Refresh only asks the model to reload; the list shows whatever renderPayloads hands to the
    // row model.
    connect(refresh, &QPushButton::clicked, this, [this] { m_payloads.loadPayloads(); });
    m_form->addSection(m_payloadsCard);

    m_disableCard = new kit::CardFrame(QString(), m_form->content());
    m_disableCard->setObjectName(QStringLiteral("disableSection"));
    auto *disable =
        fleetPageButton(fleetpage::disableReporting, QStringLiteral("disableScoutReportingButton"), m_disableCard);
    kit::setForegroundColor(disable, kit::color(kit::SystemColor::red));
    m_disable = disable;
    m_disableCard->addWidget(disable);
    // Disabling reuses the same save. The button shows when the edited master switch is off but
    // the stored one is on, so saving writes the off state and every scout setting with it.
    connect(disable, &QPushButton::clicked, this, [this] { m_switches.saveAndApplyScoutSettings(); });
    m_form->addSection(m_disableCard);
}

void FleetManagementView::readSwitches()
{
    // Starts from the model's current switches, so fleetEnabled, which has no box among these,
    // carries through unchanged.
    FleetSwitches next = m_switches.switches();
    next.healthEnabled = m_health->isChecked();
    next.appStateEnabled = m_appState->isChecked();
    next.activityEnabled = m_activity->isChecked();
    next.sensitiveTelemetryEnabled = m_sensitive->isChecked();
    next.restartEnabled = m_restart->isChecked();
    next.appMgmtEnabled = m_appMgmt->isChecked();
    // Index 0 maps to applicationsFolder and any other index maps to entireMachine, matching the
    // picker's item order.
    next.updateScope =
        m_scope->currentIndex() == 0 ? UpdateSearchScope::applicationsFolder : UpdateSearchScope::entireMachine;
    m_switches.setSwitches(next);
}

void FleetManagementView::renderSwitches()
{
    const FleetSwitches &s = m_switches.switches();
    const std::pair<QCheckBox *, bool> boxes[] = {{m_master, s.fleetEnabled},
                                                  {m_health, s.healthEnabled},
                                                  {m_appState, s.appStateEnabled},
                                                  {m_activity, s.activityEnabled},
                                                  {m_sensitive, s.sensitiveTelemetryEnabled},
                                                  {m_restart, s.restartEnabled},
                                                  {m_appMgmt, s.appMgmtEnabled}};
    for (const auto &[box, on] : boxes) {
        // Blocking signals keeps setChecked and setCurrentIndex from reaching any listener, so
        // drawing the model never edits it.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    {
        const QSignalBlocker blocker(m_scope);
        m_scope->setCurrentIndex(s.updateScope == UpdateSearchScope::applicationsFolder ? 0 : 1);
    }
    // The scouts, field ops, save and payload cards share one visibility taken from the model. The
    // disable card has its own rule: for example, a stored master switch that is on with an edited
    // master switch that is off shows it.
    const bool fleet = m_switches.showsFleetSections();
    for (kit::CardFrame *card : {m_scoutsCard, m_fieldOpsCard, m_saveCard, m_payloadsCard}) {
        card->setVisible(fleet);
    }
    m_disableCard->setVisible(m_switches.showsDisableButton());
    // While the console is locked, every control here is disabled, including the master toggle and
    // both buttons, matching the model's refusal of edits.
    const bool editable = !m_switches.isReadOnly();
    m_lockedNotice->setVisible(!editable);
    for (QWidget *control : std::initializer_list<QWidget *>{m_master, m_health, m_appState, m_activity, m_sensitive,
                                                             m_restart, m_appMgmt, m_scope, m_save, m_disable}) {
        control->setEnabled(editable);
    }
    // An absent save status is passed on as an empty string.
    settings::showOutcome(m_saveStatus, m_switches.saveStatus().value_or(QString()), kit::SystemColor::green);
}

void FleetManagementView::renderPayloads()
{
    m_payloadRows.setPayloads(m_payloads.payloads());
    const bool empty = m_payloads.payloads().empty();
    m_payloadList->setVisible(!empty);
    // The same label carries either the load error in red or the empty-list note. The note branch
    // therefore first resets the label through showOutcome, then puts back its text, accessible
    // name and caption style.
    if (m_payloads.loadError()) {
        settings::showOutcome(m_payloadsEmpty, QStringLiteral("Couldn't load the payloads: ") + *m_payloads.loadError(),
                              kit::SystemColor::red);
    } else {
        settings::showOutcome(m_payloadsEmpty, QString(), kit::SystemColor::gray);
        const QString text = platformWording(
            QStringLiteral("No payloads yet. Capture this Mac's settings folder to share it with the fleet."));
        m_payloadsEmpty->setText(text);
        m_payloadsEmpty->setAccessibleName(text);
        kit::styleLabel(m_payloadsEmpty, kit::TextStyle::caption, kit::Foreground::secondary);
        // The note shows only when there are no payloads; when there are payloads, the list is
        // visible instead.
        m_payloadsEmpty->setVisible(empty);
    }
    m_captureUpload->setEnabled(m_payloads.canCapture());
    // Capture messages are red when the model marks them as an error and green otherwise.
    settings::showOutcome(m_captureStatus, m_payloads.captureStatus().value_or(QString()),
                          m_payloads.captureStatusIsError() ? kit::SystemColor::red : kit::SystemColor::green);
    // The model decides whether the sheet is open. After Cancel, closeCaptureSheet changes the
    // model, and this render closes the dialog.
    if (m_sheet && !m_payloads.showingCaptureSheet()) {
        m_sheet->close();
    }
    renderSheet();
}

void FleetManagementView::openCaptureSheet()
{
    // Matches the enabled state of the Capture & Upload button, so the sheet never opens while
    // capture isn't allowed.
    if (!m_payloads.canCapture()) {
        return;
    }
    // The model opens its capture state first, so the fields below are seeded from its name,
    // notes, folder and relaunch list.
    m_payloads.openCaptureSheet();
    auto *sheet = new CaptureSheetDialog(this);
    sheet->setObjectName(QStringLiteral("captureSheet"));
    sheet->setAccessibleName(QStringLiteral("Capture Config Payload"));
    // Only the width is fixed; CaptureSheetDialog fits the height to the content.
    sheet->setFixedWidth(440);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(kit::sheetTitle(QStringLiteral("Capture Config Payload"), sheet));
    column->addWidget(settings::noteLabel(
        QStringLiteral("Zips the folder below and uploads it so it can be deployed to other machines."),
        QStringLiteral("captureNote"), sheet));
    auto *form = new QFormLayout;
    auto *name = kit::textField(m_payloads.captureName(), kSuggestedName, QStringLiteral("captureNameField"), 0, sheet);
    name->setAccessibleName(QStringLiteral("Name"));
    auto *notes = kit::textField(m_payloads.captureNotes(), QString(), QStringLiteral("captureNotesField"), 0, sheet);
    notes->setAccessibleName(QStringLiteral("Notes (optional)"));
    auto *folder =
        kit::textField(m_payloads.captureFolder(), QString(), QStringLiteral("captureFolderField"), 0, sheet);
    folder->setAccessibleName(QStringLiteral("Folder to capture"));
    form->addRow(QStringLiteral("Name"), name);
    form->addRow(QStringLiteral("Notes (optional)"), notes);
    form->addRow(QStringLiteral("Folder to capture"), folder);
    column->addLayout(form);

    column->addWidget(settings::noteLabel(QStringLiteral("Apps to close and relaunch when this payload lands"),
                                          QStringLiteral("relaunchCaption"), sheet));
    auto *relaunch = new AppSearchSelector(m_payloads.captureRelaunchIds(), false, m_environment.roster,
                                           m_environment.appCatalogue.directory(),
                                           AppSearchSelector::localAppsOf(m_environment.thisComputerApps), sheet);
    relaunch->setObjectName(QStringLiteral("relaunchPicker"));
    relaunch->setAccessibleName(QStringLiteral("Apps to close and relaunch"));
    // The sheet has a fixed width and no scrolling of its own: the chips scroll within a few lines of them.
    relaunch->setSelectionHeightLimit(kRelaunchChipsHeight);
    relaunch->setResultsHeightLimit(kRelaunchMatchesHeight);
    column->addWidget(relaunch);

    auto *warning = settings::outcomeLabel(QStringLiteral("folderWarningLabel"), sheet);
    column->addWidget(warning);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = fleetPageButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), sheet);
    auto *capture = fleetPageButton(QStringLiteral("Capture & Upload"), QStringLiteral("captureButton"), sheet);
    kit::makeProminent(capture);
    auto *busy = new kit::BusyIndicator(14, sheet);
    busy->setObjectName(QStringLiteral("captureBusyIndicator"));
    buttons->addWidget(cancel);
    buttons->addWidget(busy);
    buttons->addWidget(capture);
    column->addLayout(buttons);

    // Each edit goes straight into the model. renderSheet never rewrites these text fields from
    // the model; it updates only the relaunch picker.
    connect(name, &QLineEdit::textChanged, this, [this](const QString &t) { m_payloads.setCaptureName(t); });
    connect(notes, &QLineEdit::textChanged, this, [this](const QString &t) { m_payloads.setCaptureNotes(t); });
    connect(folder, &QLineEdit::textChanged, this, [this](const QString &t) { m_payloads.setCaptureFolder(t); });
    connect(relaunch, &AppSearchSelector::selectionChanged, this,
            [this](const QStringList &ids) { m_payloads.setCaptureRelaunchIds(ids); });
    // Cancel only tells the model; the dialog closes when renderPayloads sees showingCaptureSheet
    // turn false.
    connect(cancel, &QPushButton::clicked, this, [this] { m_payloads.closeCaptureSheet(); });
    connect(capture, &QPushButton::clicked, this, [this] { m_payloads.captureAndUploadPayload(); });
    // Closing the sheet from renderPayloads also emits rejected. This handler therefore calls
    // closeCaptureSheet only when the model still shows a sheet and the signal comes from the
    // current sheet, not an older one.
    connect(sheet, &QDialog::rejected, this, [this, sheet] {
        if (m_sheet == sheet && m_payloads.showingCaptureSheet()) {
            m_payloads.closeCaptureSheet();
        }
    });
    // m_sheet must be set before renderSheet, which returns early when there is no sheet.
    m_sheet = sheet;
    renderSheet();
    kit::openSheet(sheet);
}

// Looks up the sheet's widgets by the object names given in openCaptureSheet and uses them without
// a null check, so those names must not change.
void FleetManagementView::renderSheet()
{
    if (!m_sheet) {
        return;
    }
    auto *warning = m_sheet->findChild<QLabel *>(QStringLiteral("folderWarningLabel"));
    settings::showOutcome(warning, m_payloads.folderWarning().value_or(QString()), kit::SystemColor::orange);
    auto *capture = m_sheet->findChild<QPushButton *>(QStringLiteral("captureButton"));
    capture->setEnabled(m_payloads.captureEnabled());
    // While a capture runs, the busy indicator takes the capture button's place.
    capture->setVisible(!m_payloads.captureBusy());
    m_sheet->findChild<QWidget *>(QStringLiteral("captureBusyIndicator"))->setVisible(m_payloads.captureBusy());
    auto *relaunch = m_sheet->findChild<AppSearchSelector *>(QStringLiteral("relaunchPicker"));
    // Pushing the ids only when they differ keeps a redraw from resetting the picker after the
    // user's own pick has come back through the model.
    if (relaunch->bundleIds() != m_payloads.captureRelaunchIds()) {
        relaunch->setBundleIds(m_payloads.captureRelaunchIds());
    }
}

} // namespace vigilex
