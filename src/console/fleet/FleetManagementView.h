#pragma once

#include "console/base/Page.h"
#include "console/fleet/FleetSwitchesModel.h"
#include "console/fleet/PayloadCaptureModel.h"
#include "console/fleet/PayloadListModel.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QListView;
class QPushButton;

namespace vigilex {

namespace kit {
class CardFrame;
class GroupedForm;
} // namespace kit

// The fleet management page: this computer's reporting switches, saved by "Save & Apply", and the fleet's
// configuration payloads with the capture sheet. Binds a FleetSwitchesModel and a PayloadCaptureModel; the
// payload list loads each time the page comes on screen. While the console is locked the switches, their
// save and the capture are read-only and "lockedNotice" says why.
//
// Named children: "lockedNotice", "enableScoutReportingToggle", "systemScoutToggle", "appScoutToggle",
// "activityScoutToggle", "sensitiveContextToggle", "remoteRestartToggle", "appManagementToggle", "updateScopePicker",
// "saveAndApplyButton", "saveStatusLabel", "disableScoutReportingButton", "payloadList", "payloadsEmptyLabel",
// "captureUploadButton", "refreshPayloadsButton", "captureStatusLabel"; in the sheet "captureSheet",
// "captureNameField", "captureNotesField", "captureFolderField", "relaunchIdField", "relaunchList",
// "folderWarningLabel", "cancelButton", "captureButton".
class FleetManagementView : public view::Page
{
    Q_OBJECT
public:
    explicit FleetManagementView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    FleetSwitchesModel &switchesModel() { return m_switches; }
    PayloadCaptureModel &payloadModel() { return m_payloads; }
    QDialog *captureSheet() const { return m_sheet; }

private:
    QCheckBox *switchToggle(const QString &title, const QString &objectName, QWidget *parent);
    void buildSwitches();
    void buildPayloads();
    void renderSwitches();
    void renderPayloads();
    void readSwitches();
    void openCaptureSheet();
    void renderSheet();

    const ViewEnvironment &m_environment; // the page's own copy
    kit::GroupedForm *m_form = nullptr;
    FleetSwitchesModel m_switches;
    PayloadCaptureModel m_payloads;
    PayloadListModel m_payloadRows;

    QCheckBox *m_master = nullptr;
    QCheckBox *m_health = nullptr;
    QCheckBox *m_appState = nullptr;
    QCheckBox *m_activity = nullptr;
    QCheckBox *m_sensitive = nullptr;
    QCheckBox *m_restart = nullptr;
    QCheckBox *m_appMgmt = nullptr;
    QComboBox *m_scope = nullptr;
    QLabel *m_lockedNotice = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_disable = nullptr;
    QPushButton *m_captureUpload = nullptr;
    QLabel *m_saveStatus = nullptr;
    kit::CardFrame *m_scoutsCard = nullptr;
    kit::CardFrame *m_fieldOpsCard = nullptr;
    kit::CardFrame *m_saveCard = nullptr;
    kit::CardFrame *m_payloadsCard = nullptr;
    kit::CardFrame *m_disableCard = nullptr;

    QListView *m_payloadList = nullptr;
    QLabel *m_payloadsEmpty = nullptr;
    QLabel *m_captureStatus = nullptr;

    QPointer<QDialog> m_sheet;
};

} // namespace vigilex
