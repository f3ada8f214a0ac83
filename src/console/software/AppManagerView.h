#pragma once

#include "console/base/Page.h"

#include <QHash>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace vigilex {

namespace kit {
class EmptyStateView;
class FlowLayout;
class SegmentedControl;
} // namespace kit

namespace software {
class AppCard;
class AppManagerModel;
} // namespace software

// The "Software Updates" page: the maker's apps on this computer with the updates the fleet server
// offers, as cards; the policy badge, the held critical update, refresh and Update All.
class AppManagerView : public view::Page
{
    Q_OBJECT
public:
    explicit AppManagerView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    software::AppManagerModel &model() const { return *m_model; }
    software::AppCard *card(const QString &bundleId) const { return m_cards.value(bundleId); }

private:
    void refresh();
    void refreshChecked();

    const ViewEnvironment &m_env;
    software::AppManagerModel *m_model;
    QPushButton *m_updateAll;
    kit::SegmentedControl *m_filter;
    QLabel *m_badge;
    QLabel *m_checked;
    QToolButton *m_refresh;
    QLineEdit *m_search;
    QWidget *m_banner;
    QLabel *m_bannerText;
    kit::EmptyStateView *m_empty;
    QScrollArea *m_scroll;
    kit::FlowLayout *m_grid;
    QHash<QString, software::AppCard *> m_cards;
};

} // namespace vigilex
