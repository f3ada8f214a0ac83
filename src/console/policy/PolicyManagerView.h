#pragma once

#include "console/base/Page.h"
#include "console/policy/PolicyEditorView.h"

#include <QPointer>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vigilex {

class PolicyManagerModel;
namespace kit {
class BusyIndicator;
class EmptyStateView;
} // namespace kit

// The policy manager page: the local policy library on the left (with "New Policy", delete and "Deploy"
// and the outcome of the last deploy or delete), the editor of the selected policy on the right. While the
// page is on screen the list follows the library file and the editor follows the roster's machines.
// Read-only while the console or the policies are locked.
class PolicyManagerView : public view::Page
{
    Q_OBJECT
public:
    explicit PolicyManagerView(const ViewEnvironment &environment, bool showsDoneButton = false,
                               QWidget *parent = nullptr);

    PolicyManagerModel &model() const { return *m_model; }
    // The editor of the selected policy, when one is shown.
    PolicyEditorView *editor() const { return m_editor; }

    // Deletes the selected policy locally and on the fleet server (without asking).
    void deleteSelected();

Q_SIGNALS:
    // "Done" was pressed.
    void doneRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildListPane(bool showsDoneButton);
    void updateState();
    void rebuildEditor();
    void selectionFromView();
    void openUnlockSheet();

    PolicyManagerModel *m_model;
    QLabel *m_lockNotice = nullptr;
    QPushButton *m_unlock = nullptr;
    QWidget *m_lockBar = nullptr;
    QListView *m_list = nullptr;
    kit::BusyIndicator *m_busy = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_delete = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_deploy = nullptr;
    QStackedWidget *m_detail = nullptr;
    kit::EmptyStateView *m_empty = nullptr;
    QPointer<PolicyEditorView> m_editor;
};

} // namespace vigilex
