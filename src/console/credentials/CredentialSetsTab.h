#pragma once

#include "console/credentials/CredentialSetsTabModel.h"

#include "credentials/CredentialManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vigilex {

namespace kit {
class CardFrame;
class GroupedForm;
class SymbolLabel;
} // namespace kit

class CredentialSheet;

// The credential sets of this machine: where they come from, a rescan, every set with the state of its
// three pipelines (single mode: choose the pipeline by tapping its row), and adding, editing and removing
// sets through the credential sheet. Everything shown comes from the manager and follows its changes;
// every action is a call on it.
//
// Named children: "explanationLabel", "singleModeLabel", "scanSymbol", "scanCaption", "scanButton",
// "addCredentialSetButton", "emptyStateRow" (with "emptyStateSymbol", "emptyStateLabel"), one
// "credentialSetSection" per set (property "setName"; inside: "pipelineRow_<id>", "editButton",
// "removeButton").
class CredentialSetsTab : public QWidget
{
    Q_OBJECT
public:
    using SelectionMode = CredentialSetsTabModel::SelectionMode;
    // Asks for access to the Desktop folder; true when access was granted.
    using GrantDesktopAccess = std::function<bool()>;

    CredentialSetsTab(morvane::CredentialManager *manager, SelectionMode selectionMode, bool hasDesktopAccess,
                      GrantDesktopAccess onGrantDesktopAccess = {}, QWidget *parent = nullptr);

    SelectionMode selectionMode() const { return m_selectionMode; }
    bool hasDesktopAccess() const { return m_hasDesktopAccess; }
    // The sheet flag and the set handed to the sheet (absent: add).
    bool isCredentialSheetShown() const { return m_sheetShown; }
    const std::optional<morvane::CredentialSet> &editingCredential() const { return m_editingCredential; }
    // The open sheet, if any.
    CredentialSheet *credentialSheet() const;
    // The section of the named set, if shown.
    kit::CardFrame *setSection(const QString &name) const;

private:
    void buildFixedSections();
    void refreshScanRow();
    void rebuildSetSections();
    kit::CardFrame *makeSetSection(const morvane::CredentialSet &set);
    void scanButtonPressed();
    void presentSheet(std::optional<morvane::CredentialSet> editing);

    QPointer<morvane::CredentialManager> m_manager;
    SelectionMode m_selectionMode;
    GrantDesktopAccess m_onGrantDesktopAccess;
    bool m_hasDesktopAccess;
    bool m_sheetShown = false;
    std::optional<morvane::CredentialSet> m_editingCredential;
    QPointer<CredentialSheet> m_sheet;

    kit::GroupedForm *m_form = nullptr;
    kit::SymbolLabel *m_scanSymbol = nullptr;
    QLabel *m_scanCaption = nullptr;
    QPushButton *m_scanButton = nullptr;
    QWidget *m_emptyStateRow = nullptr;
};

} // namespace vigilex
