#pragma once

#include "console/base/Page.h"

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
// newest first (or its empty state). Read-only; redrawn when the log, the pause or its end changes, and
// every minute while on screen (the time left of a timed pause).
class EnforcementLogView : public view::Page
{
    Q_OBJECT
public:
    explicit EnforcementLogView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    EnforcementLogModel &model() const { return *m_model; }

private:
    void updateStatus();
    void updateList();

    EnforcementLogModel *m_model;
    kit::ColorDot *m_dot;
    QLabel *m_statusText;
    QLabel *m_remaining;
    QStackedWidget *m_stack;
    QListView *m_list;
    kit::EmptyStateView *m_empty;
};

} // namespace vigilex
