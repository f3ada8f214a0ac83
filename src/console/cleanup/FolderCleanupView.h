#pragma once

#include "console/base/Page.h"
#include "console/kit/KeyedRows.h"
#include "records/RetentionRecords.h"

#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
}
class FolderCleanupModel;
class RetentionRuleEditor;

// The console's folder clean-up page: the rules of the fleet policy (read-only) and this computer's own
// rules (switchable, editable, deletable), each with its summary and the outcome of its last run, the
// service's recent activity, "Sweep Now", and adding a folder through the folder chooser and the service's
// safety check. Owns no data: everything comes from, and goes through, the folder clean-up service. The
// rows are made once per rule, section and activity line and updated in place by key, so a sweep never
// takes away the focus, an open menu or a press in progress.
class FolderCleanupView : public view::Page
{
    Q_OBJECT
public:
    explicit FolderCleanupView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    // The editor sheet while it is open.
    RetentionRuleEditor *editor() const;

    // The page's actions, as its buttons and menus run them.
    void addFolder();
    void sweepNow();
    void setRuleEnabled(const QUuid &id, bool enabled);
    void deleteRule(const QUuid &id);
    void editRule(const RetentionRule &rule);
    void openInFileManager(const RetentionRule &rule);

private:
    void refresh();
    void updateList();
    void reportNotSaved();
    QWidget *makeRow(const QString &key);
    void showMenu(QWidget *row, const RetentionRule &rule, bool isPolicy, const QPoint &globalPosition);

    const ViewEnvironment &m_env;
    FolderCleanupModel *m_model;
    QLabel *m_lastSweep;
    QPushButton *m_sweep;
    kit::BusyIndicator *m_sweepBusy;
    QPushButton *m_add;
    QStackedWidget *m_body;
    QPushButton *m_emptyAdd;
    std::unique_ptr<kit::KeyedRows> m_rows;
    QPointer<RetentionRuleEditor> m_editor;
    bool m_editorShown = false;
};

} // namespace vigilex
