#pragma once

#include "console/kit/GroupedForm.h"

class QCheckBox;

namespace vigilex {

class UserDefaults;

// The Workflow tab: which sections and rows the main window's sidebar shows, and whether it lists only
// this computer. Every switch writes its user default at once.
//
// Named children: "sidebarVisibilitySection" with one toggle per key, named after it without its
// "workflow_" prefix ("showSoftwareToggle", "showUpdatesToggle", ..., "focusThisMacToggle"), the indented
// groups "softwareGroup" and "policiesGroup"; "workflowNoteSection".
class WorkflowSettingsTab : public kit::GroupedForm
{
    Q_OBJECT
public:
    explicit WorkflowSettingsTab(UserDefaults &defaults, QWidget *parent = nullptr);

    QWidget *softwareGroup() const { return m_softwareGroup; }
    QWidget *policiesGroup() const { return m_policiesGroup; }

private:
    void refreshGroups();

    UserDefaults &m_defaults;
    QWidget *m_softwareGroup = nullptr;
    QWidget *m_policiesGroup = nullptr;
};

} // namespace vigilex
