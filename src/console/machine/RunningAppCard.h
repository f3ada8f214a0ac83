/*
 * Declares the running-app card, which keeps references to the model, the name catalogue and the
 * callbacks, and pointers to child widgets that the constructor builds once and show() rewrites.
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

// One card of "Running Apps": a fleet status row.
class RunningAppCard : public TintedCard
{
    Q_OBJECT
public:
    RunningAppCard(MachineDetailModel &model, const KnownAppCatalogue &catalogue, const AppCardCallbacks &callbacks,
                   QWidget *parent = nullptr);
    void show(const FleetAppStatus &app);

private:
    MachineDetailModel &m_model;
    const KnownAppCatalogue &m_catalogue;
    // Held by reference, not copied: whoever passes the callbacks must keep them alive for as long
    // as the card exists.
    const AppCardCallbacks &m_callbacks;
    // The app identifier set by show() and sent by the menu's actions.
    QString m_app;
    kit::ColorDot *m_dot;
    kit::ElidedLabel *m_name;
    PopupMenuButton *m_menu;
    QLabel *m_version;
    QWidget *m_uptimeRow;
    QLabel *m_uptime;
    QWidget *m_lastSeenColumn;
    QLabel *m_lastSeenPhrase;
    QLabel *m_lastSeenRaw;
    AppFeedbackRow *m_feedback;
};

} // namespace machinepage
} // namespace vigilex
