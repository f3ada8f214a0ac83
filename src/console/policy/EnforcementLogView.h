#pragma once

#include "console/base/ViewEnvironment.h"

#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;

namespace vigilex {

class EnforcementLogModel;
namespace kit {
class ColorDot;
class EmptyStateView;
} // namespace kit

// The enforcement log page: the running or paused state in the header, then the policy engine's log
// newest first (or its empty state). Read-only; redrawn when the log, the pause or its end changes.
class EnforcementLogView : public QWidget
{
    Q_OBJECT
public:
    explicit EnforcementLogView(ViewEnvironment environment, QWidget *parent = nullptr);

    EnforcementLogModel &model() const { return *m_model; }

private:
    void updateStatus();
    void updateList();

    ViewEnvironment m_environment;
    EnforcementLogModel *m_model;
    kit::ColorDot *m_dot;
    QLabel *m_statusText;
    QLabel *m_remaining;
    QStackedWidget *m_stack;
    QListView *m_list;
    kit::EmptyStateView *m_empty;
};

} // namespace vigilex
