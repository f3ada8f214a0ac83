#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/fleet/FleetSwitchesModel.h"
#include "console/fleet/PayloadCaptureModel.h"
#include "console/fleet/PayloadListModel.h"
#include "console/kit/GroupedForm.h"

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
}

// The fleet management page: this computer's reporting switches, saved by "Save & Apply", and the fleet's
// configuration payloads with the capture sheet. Binds a FleetSwitchesModel and a PayloadCaptureModel.
//
// Named children: "enableScoutReportingToggle", "systemScoutToggle", "appScoutToggle", "activityScoutToggle",
// "sensitiveContextToggle", "remoteRestartToggle", "appManagementToggle", "updateScopePicker",
// "saveAndApplyButton", "saveStatusLabel", "disableScoutReportingButton", "payloadList", "payloadsEmptyLabel",
// "captureUploadButton", "refreshPayloadsButton", "captureStatusLabel"; in the sheet "captureSheet",
// "captureNameField", "captureNotesField", "captureFolderField", "relaunchIdField", "relaunchList",
// "folderWarningLabel", "cancelButton", "captureButton".
class FleetManagementView : public kit::GroupedForm
{
    Q_OBJECT
public:
    explicit FleetManagementView(ViewEnvironment environment, QWidget *parent = nullptr);

    FleetSwitchesModel &switchesModel() { return m_switches; }
    PayloadCaptureModel &payloadModel() { return m_payloads; }
    QDialog *captureSheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCheckBox *toggle(const QString &title, const QString &objectName, QWidget *parent);
    void buildSwitches();
    void buildPayloads();
    void renderSwitches();
    void renderPayloads();
    void readSwitches();
    void openCaptureSheet();
    void renderSheet();

    ViewEnvironment m_environment;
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
