#pragma once

#include "agent/updates/UpdateService.h"
#include "console/software/SoftwareRows.h"

#include <QFrame>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class CapsuleBadge;
class SymbolLabel;
} // namespace kit

namespace software {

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
} // namespace vigilex
