/*
 * Builds and fills one card of the "Running Apps" grid for a single app of the machine's fleet
 * status. The constructor lays the card out once: a header with a dot, the name and an action
 * menu, then version, uptime, last-seen and feedback rows. It also wires the menu's actions to the
 * model's app commands or to the restart callback. show() rewrites every field from one
 * FleetAppStatus and records the identifier that later menu actions send, so the card can be
 * reused for any app across refreshes.
 */
#include "console/machine/RunningAppCard.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineAppsModel.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex::machinepage {

RunningAppCard::RunningAppCard(MachineDetailModel &model, const KnownAppCatalogue &catalogue,
                               const AppCardCallbacks &callbacks, QWidget *parent)
    : TintedCard(parent), m_model(model), m_catalogue(catalogue), m_callbacks(callbacks)
{
    const AppCardLayout card = layOutAsAppCard(8);
    QVBoxLayout *column = card.column;
    QHBoxLayout *header = card.title;
    m_dot = card.dot;
    m_name = card.name;
    m_menu = cardMenuButton(this);
    m_menu->setIcon(kit::symbolIcon(QStringLiteral("ellipsis.circle"), kit::color(kit::Foreground::secondary)));
    // The handler reads m_app when the action is chosen, not when the menu is built, so it always
    // acts on the app that show() last stored.
    fillActionMenu(m_menu->popupMenu(), runningAppActions(), [this](AppAction::Kind kind) {
        switch (kind) {
        case AppAction::Kind::restart:
            // Restart goes through the page's callback only when one is set; without it, choosing
            // restart does nothing. Quit and launch go straight to the model.
            if (m_callbacks.confirmRestartApp) {
                m_callbacks.confirmRestartApp(m_app);
            }
            break;
        case AppAction::Kind::quit:
            m_model.apps().sendAppCommand(m_app, QStringLiteral("quit_app"));
            break;
        case AppAction::Kind::launch:
            m_model.apps().sendAppCommand(m_app, QStringLiteral("launch_app"));
            break;
        default:
            break;
        }
    });
    header->addWidget(m_menu);

    m_version = sectionLabel(QStringLiteral("appVersion"), this);
    m_version->setFont(kit::monospacedFont(kit::TextStyle::caption));
    kit::setForegroundColor(m_version, kit::color(kit::Foreground::secondary));
    column->addWidget(m_version);

    m_uptime = symbolCaptionRow(QStringLiteral("chart.bar"), QStringLiteral("appUptime"), this);
    // The uptime label sits inside a row that symbolCaptionRow made around it; show() hides that
    // whole row, icon included, not just the text.
    m_uptimeRow = m_uptime->parentWidget();
    column->addWidget(m_uptimeRow);

    // The last-seen column stacks two lines: a relative phrase tinted like the card, and the raw
    // timestamp under it.
    m_lastSeenColumn = new QWidget(this);
    auto *seen = new QVBoxLayout(m_lastSeenColumn);
    seen->setContentsMargins(0, 0, 0, 0);
    seen->setSpacing(1);
    m_lastSeenPhrase = sectionLabel(QStringLiteral("appLastSeen"), m_lastSeenColumn);
    m_lastSeenPhrase->setFont(kit::textFont(kit::TextStyle::caption2));
    seen->addWidget(m_lastSeenPhrase);
    m_lastSeenRaw = sectionLabel(QStringLiteral("appLastSeenTime"), m_lastSeenColumn);
    kit::styleLabel(m_lastSeenRaw, kit::TextStyle::caption2, kit::Foreground::tertiary);
    seen->addWidget(m_lastSeenRaw);
    column->addWidget(m_lastSeenColumn);

    m_feedback = new AppFeedbackRow(3, true, this);
    column->addWidget(m_feedback);
    column->addStretch(1);
}

// Each optional row is shown or hidden on every call, so a value that vanishes from the status
// hides its row instead of leaving the previous app's text.
void RunningAppCard::show(const FleetAppStatus &app)
{
    m_app = app.app;
    const QString name = runningAppName(app.app, m_catalogue);
    setObjectName(QStringLiteral("runningAppCard"));
    setAccessibleName(name);
    setAccessibleDescription(app.app);
    m_name->setFullText(name);
    nameCardMenu(m_menu, name);
    // One tint colours the card, the dot and the last-seen phrase, so all three always agree.
    const QColor tint = tintColor(runningAppTint(m_model, app));
    setTint(tint);
    m_dot->setColor(tint);
    // The action menu is hidden while the model is locked; the section refreshes on lockChanged,
    // so this follows the lock.
    setShown(m_menu, !m_model.isLocked());
    const std::optional<QString> version = appVersionText(app.appVersion);
    setShown(m_version, version.has_value());
    if (version) {
        setLabelText(m_version, *version);
    }
    const std::optional<QString> uptime = uptimeText(app.uptime90d);
    setShown(m_uptimeRow, uptime.has_value());
    if (uptime) {
        setLabelText(m_uptime, *uptime);
    }
    setShown(m_lastSeenColumn, app.lastSeen.has_value());
    if (app.lastSeen) {
        // The phrase is measured against the model's now, so it only ages when show() runs again.
        setLabelText(m_lastSeenPhrase, lastSeenPhrase(*app.lastSeen, m_model.now()));
        kit::setForegroundColor(m_lastSeenPhrase, tint);
        setLabelText(m_lastSeenRaw, *app.lastSeen);
    }
    // The feedback row gets both the app's last feedback and whether a command for it is still in
    // flight.
    m_feedback->show(m_model.apps().appFeedback(app.app), m_model.apps().isAppCommandInFlight(app.app));
}

} // namespace vigilex::machinepage
