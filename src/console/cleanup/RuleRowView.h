#pragma once

#include "agent/enforcement/FolderRetentionService.h"
#include "records/RetentionRecords.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QToolButton;

namespace vigilex {

namespace kit {
class ElidedLabel;
class SymbolLabel;
} // namespace kit

// What a clean-up rule row's controls ask the page to do, with the rule the row shows at that moment.
struct RuleRowActions
{
    std::function<void(const QUuid &id, bool enabled)> setEnabled;
    std::function<void(const RetentionRule &)> open;
    std::function<void(const RetentionRule &)> edit;
    // The row's context menu, at `globalPosition`; the menu is the row's child.
    std::function<void(QWidget *row, const RetentionRule &, const QPoint &globalPosition)> menu;
};

// One rule of the folder clean-up page: the switch (or the fleet mark), the name with its badges, the
// folder, the summary, the outcome of the last run and the row's buttons. It is made once per rule and
// updated in place (showRule()), so its focus, its open menu and a press in progress outlive every sweep.
class RuleRowView : public QWidget
{
    Q_OBJECT
public:
    RuleRowView(bool isPolicy, RuleRowActions actions, QWidget *parent = nullptr);

    // Shows `rule` with the outcome of its last run, if any; `locked` disables what changes it.
    void showRule(const RetentionRule &rule, const std::optional<FolderRetentionService::RuleStatus> &status,
                  bool locked);
    const RetentionRule &rule() const { return m_rule; }

private:
    RuleRowActions m_actions;
    RetentionRule m_rule;
    QCheckBox *m_enabled = nullptr;
    QLabel *m_name;
    QWidget *m_previewBadge;
    kit::ElidedLabel *m_path;
    QLabel *m_summary;
    QWidget *m_statusRow;
    kit::SymbolLabel *m_statusSymbol;
    QLabel *m_statusText;
    QLabel *m_statusTime;
    QToolButton *m_open;
    QToolButton *m_edit = nullptr;
};

} // namespace vigilex
