/*
 * Declares the card that shows one installed app and keeps the state from its last show() that its
 * menu actions rely on.
 */
#pragma once

#include "console/machine/AppCardCallbacks.h"
#include "console/machine/AppFeedbackRow.h"
#include "console/machine/SectionParts.h"

class QLabel;
class QToolButton;
class QWidget;

namespace vigilex {

class KnownAppCatalogue;

namespace kit {
class BusyIndicator;
class CapsuleBadge;
class ColorDot;
class ElidedLabel;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// One card of "Installed Apps": an app the machine reported.
class InstalledAppCard : public TintedCard
{
    Q_OBJECT
public:
    InstalledAppCard(MachineDetailModel &model, const AppCardCallbacks &callbacks, QWidget *parent = nullptr);
    void show(const RemoteInstalledApp &app);

private:
    void run(AppAction::Kind kind);

    MachineDetailModel &m_model;
    // Held by reference, so the callbacks must outlive the card; InstalledAppsSection passes its
    // own member.
    const AppCardCallbacks &m_callbacks;
    RemoteInstalledApp m_app;
    // The update found by the last show(); run() reads it when an update is to be scheduled.
    std::optional<AvailableUpdate> m_pending;
    // The actions the menu was last filled with, compared on each show() to avoid refilling the
    // menu.
    std::vector<AppAction> m_actions;
    kit::ColorDot *m_dot;
    kit::ElidedLabel *m_name;
    kit::CapsuleBadge *m_updateBadge;
    kit::CapsuleBadge *m_quavBadge;
    PopupMenuButton *m_menu;
    QLabel *m_version;
    kit::SymbolLabel *m_arrow;
    QLabel *m_newVersion;
    QLabel *m_notes;
    QLabel *m_size;
    QLabel *m_running;
    AppFeedbackRow *m_feedback;
};

} // namespace machinepage
} // namespace vigilex
