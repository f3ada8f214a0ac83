#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/software/SoftwareRows.h"

#include <QFrame>
#include <QHash>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class CapsuleBadge;
class EmptyStateView;
class FlowLayout;
class SegmentedControl;
class SymbolLabel;
} // namespace kit

namespace software {

class AppManagerModel;

// One card of the Software Updates page, updated in place: icon, name, bundle identifier, Critical tag,
// versions, the action button, the update service's state, a passing message and the backup with Revert.
class AppCard : public QFrame
{
    Q_OBJECT
public:
    struct Data
    {
        AppDisplayInfo row;
        std::optional<UpdateService::DownloadState> state;
        std::optional<AppBackup> backup;
        QString iconPath; // the installed bundle, empty when not installed
        QString message;
        bool blockedByPolicy = true;
        bool busy = false;
    };

    explicit AppCard(QWidget *parent = nullptr);
    void setData(const Data &data);
    const Data &data() const { return m_data; }

    QPushButton *actionButton() const { return m_action; }
    QPushButton *revertButton() const { return m_revert; }

Q_SIGNALS:
    void actionRequested(const QString &bundleId, software::CardAction action);
    void revertRequested(const QString &bundleId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Data m_data;
    CardAction m_actionKind = CardAction::none;
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_bundleId;
    kit::CapsuleBadge *m_critical;
    QLabel *m_installed;
    QLabel *m_available;
    QPushButton *m_action;
    QWidget *m_stateRow;
    QProgressBar *m_progress;
    kit::SymbolLabel *m_stateSymbol;
    kit::BusyIndicator *m_stateBusy;
    QLabel *m_stateText;
    QLabel *m_message;
    QWidget *m_backupRow;
    QLabel *m_backupText;
    QPushButton *m_revert;
    QString m_loadedIcon;
};

} // namespace software

// The "Software Updates" page: the maker's apps on this computer with the updates the fleet server
// offers, as cards; the policy badge, the held critical update, refresh and Update All.
class AppManagerView : public QWidget
{
    Q_OBJECT
public:
    explicit AppManagerView(ViewEnvironment environment, QWidget *parent = nullptr);

    software::AppManagerModel &model() const { return *m_model; }
    software::AppCard *card(const QString &bundleId) const { return m_cards.value(bundleId); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    ViewEnvironment m_env;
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
    QTimer m_clockTimer;
};

} // namespace vigilex
