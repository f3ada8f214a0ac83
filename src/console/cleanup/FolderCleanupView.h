#pragma once

#include "console/base/ViewEnvironment.h"
#include "records/RetentionRecords.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
}
class RetentionRuleEditor;

// The console's folder clean-up page: the rules of the fleet policy (read-only) and this computer's own
// rules (switchable, editable, deletable), each with its summary and the outcome of its last run, the
// service's recent activity, "Sweep Now", and adding a folder through the folder chooser and the service's
// safety check. Owns no data: everything comes from, and goes through, the folder clean-up service.
class FolderCleanupView : public QWidget
{
    Q_OBJECT
public:
    explicit FolderCleanupView(ViewEnvironment environment, QWidget *parent = nullptr);

    // The editor sheet while it is open.
    RetentionRuleEditor *editor() const;

    // The page's actions, as its buttons and menus run them.
    void addFolder();
    void sweepNow();
    void setRuleEnabled(const QUuid &id, bool enabled);
    void deleteRule(const QUuid &id);
    void editRule(const RetentionRule &rule);
    void openInFileManager(const RetentionRule &rule);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildList();
    void reportNotSaved();
    QWidget *ruleRow(const RetentionRule &rule, bool isPolicy, QWidget *parent);

    ViewEnvironment m_env;
    QLabel *m_lastSweep;
    QPushButton *m_sweep;
    kit::BusyIndicator *m_sweepBusy;
    QPushButton *m_add;
    QStackedWidget *m_body;
    QPushButton *m_emptyAdd;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_list;
    QPointer<RetentionRuleEditor> m_editor;
    bool m_editorShown = false;
};

} // namespace vigilex
