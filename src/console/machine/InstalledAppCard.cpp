/*
 * Shows one installed app that the machine reported. The card holds a running dot and name, an
 * update badge and a QUAV badge, an action menu, a current-to-new version line, release notes, a
 * size, the running state and command feedback. The constructor lays the widgets out once. show()
 * fills them on every refresh and caches the app, its pending update and the menu's action list.
 * run() executes a menu choice either directly through the apps model or through the page's
 * callbacks. Actions exist only after show() has filled the menu, so run() always sees the cached
 * app and pending update.
 */
#include "console/machine/InstalledAppCard.h"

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

InstalledAppCard::InstalledAppCard(MachineDetailModel &model, const AppCardCallbacks &callbacks, QWidget *parent)
    : TintedCard(parent), m_model(model), m_callbacks(callbacks)
{
    setObjectName(QStringLiteral("installedAppCard"));
    // The shared layout supplies the column, the title row, the dot and the name label; the badges
    // and menu button are appended to that title row after the name.
    const AppCardLayout card = layOutAsAppCard(6);
    QVBoxLayout *column = card.column;
    QHBoxLayout *title = card.title;
    m_dot = card.dot;
    m_name = card.name;
    m_updateBadge = new kit::CapsuleBadge(QString(), this);
    m_updateBadge->setObjectName(QStringLiteral("updateBadge"));
    title->addWidget(m_updateBadge);
    m_quavBadge = new kit::CapsuleBadge(QStringLiteral("QUAV"), this);
    m_quavBadge->setObjectName(QStringLiteral("quavBadge"));
    m_quavBadge->setAccessibleName(QStringLiteral("QUAV"));
    const QColor purple = tintColor(Tint::purple);
    // The QUAV badge's text and purple colours never change; show() only toggles it.
    m_quavBadge->setColors(purple, kit::withOpacity(purple, 0.15));
    title->addWidget(m_quavBadge);
    m_menu = cardMenuButton(this);
    title->addWidget(m_menu);

    auto *versions = new QHBoxLayout();
    versions->setSpacing(6);
    m_version = sectionLabel(QStringLiteral("appVersion"), this);
    m_version->setFont(kit::monospacedFont(kit::TextStyle::caption));
    kit::setForegroundColor(m_version, kit::color(kit::Foreground::secondary));
    versions->addWidget(m_version);
    m_arrow = new kit::SymbolLabel(QStringLiteral("arrow.right"), tintColor(Tint::blue), 10, this);
    versions->addWidget(m_arrow);
    m_newVersion = sectionLabel(QStringLiteral("appNewVersion"), this);
    m_newVersion->setFont(kit::monospacedFont(kit::TextStyle::caption));
    kit::setForegroundColor(m_newVersion, tintColor(Tint::blue));
    versions->addWidget(m_newVersion);
    versions->addStretch(1);
    column->addLayout(versions);

    m_notes = sectionLabel(QStringLiteral("releaseNotes"), this);
    kit::styleLabel(m_notes, kit::TextStyle::caption2, kit::Foreground::secondary);
    limitLabelLines(m_notes, 2);
    column->addWidget(m_notes);
    m_size = sectionLabel(QStringLiteral("appSize"), this);
    kit::styleLabel(m_size, kit::TextStyle::caption2, kit::Foreground::tertiary);
    column->addWidget(m_size);

    auto *status = new QHBoxLayout();
    status->setSpacing(6);
    m_running = sectionLabel(QStringLiteral("appRunning"), this);
    status->addWidget(m_running, 0, Qt::AlignTop);
    // Two text lines at most and no status symbols; errors still turn the text red, and the busy
    // indicator still follows in-flight commands.
    m_feedback = new AppFeedbackRow(2, false, this);
    status->addWidget(m_feedback, 1);
    column->addLayout(status);
    // The trailing stretch keeps the content at the top when the grid gives the card more height
    // than it needs.
    column->addStretch(1);
}

void InstalledAppCard::show(const RemoteInstalledApp &app)
{
    // Cached because run() acts on the app from the last show(), not on anything the menu passes.
    m_app = app;
    // The pending update drives the tint, the badge, the menu icon and actions, the new-version
    // line and the notes.
    m_pending = pendingUpdate(m_model, app);
    const QString title = installedAppTitle(app);
    setAccessibleName(title);
    setAccessibleDescription(app.bundleId);
    m_name->setFullText(title);
    nameCardMenu(m_menu, title);
    setTint(tintColor(installedAppTint(m_model, app, m_pending.has_value())));
    m_dot->setColor(app.isRunning ? tintColor(Tint::green) : kit::withOpacity(tintColor(Tint::gray), 0.4));

    const std::vector<Badge> badges = installedAppBadges(m_pending, app.isQuavApp);
    // Badges tinted purple are skipped; the QUAV badge has its own widget and is shown from
    // app.isQuavApp instead.
    const auto update =
        std::find_if(badges.begin(), badges.end(), [](const Badge &b) { return b.tint != Tint::purple; });
    setShown(m_updateBadge, update != badges.end());
    if (update != badges.end()) {
        const QColor color = tintColor(update->tint);
        m_updateBadge->setText(update->text);
        m_updateBadge->setAccessibleName(update->text);
        m_updateBadge->setColors(color, kit::withOpacity(color, 0.15));
    }
    setShown(m_quavBadge, app.isQuavApp);

    // A locked console hides the whole menu, so no action can be started from the card.
    setShown(m_menu, !m_model.isLocked());
    m_menu->setIcon(m_pending
                        ? kit::symbolIcon(QStringLiteral("arrow.down.circle"), tintColor(Tint::blue))
                        : kit::symbolIcon(QStringLiteral("ellipsis.circle"), kit::color(kit::Foreground::secondary)));
    std::vector<AppAction> actions = installedAppActions(m_pending);
    // Compares kind and text pairwise in order; any difference in count, order or wording counts
    // as a change.
    const auto sameActions = [&] {
        if (actions.size() != m_actions.size()) {
            return false;
        }
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].kind != m_actions[i].kind || actions[i].text != m_actions[i].text) {
                return false;
            }
        }
        return true;
    };
    // show() runs on every model change, so the popup menu is refilled only when its actions
    // actually change.
    if (!sameActions()) {
        m_actions = std::move(actions);
        // The menu passes only the kind; run() reads the app and pending update from the card's
        // cached state.
        fillActionMenu(m_menu->popupMenu(), m_actions, [this](AppAction::Kind kind) { run(kind); });
    }

    setLabelText(m_version, installedVersionText(app));
    setShown(m_arrow, m_pending.has_value());
    setShown(m_newVersion, m_pending.has_value());
    // With no pending update, or one without release notes, the text is empty and the notes label
    // is hidden.
    const QString notes = m_pending ? m_pending->releaseNotes.value_or(QString()) : QString();
    setShown(m_notes, !notes.isEmpty());
    if (m_pending) {
        // A displayVersion of "2.1" is shown as "v2.1".
        setLabelText(m_newVersion, QStringLiteral("v") + m_pending->displayVersion());
        setLabelText(m_notes, notes);
    }
    // A missing size hides the label rather than showing a placeholder.
    const std::optional<QString> size = installedSizeText(app.fileSizeMb);
    setShown(m_size, size.has_value());
    if (size) {
        setLabelText(m_size, *size);
    }
    if (app.isRunning) {
        setLabelText(m_running, QStringLiteral("Running"));
        m_running->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Bold));
        kit::setForegroundColor(m_running, tintColor(Tint::green));
    } else {
        setLabelText(m_running, QStringLiteral("Not Running"));
        m_running->setFont(kit::textFont(kit::TextStyle::caption2));
        kit::setForegroundColor(m_running, kit::color(kit::Foreground::secondary));
    }
    // Both the feedback text and the in-flight flag are looked up by bundle id in the apps model.
    m_feedback->show(m_model.apps().appFeedback(app.bundleId), m_model.apps().isAppCommandInFlight(app.bundleId));
}

void InstalledAppCard::run(AppAction::Kind kind)
{
    using K = AppAction::Kind;
    switch (kind) {
    // Sent straight away, with no confirmation step.
    case K::update:
        m_model.apps().sendUpdateCommand(m_app.bundleId);
        break;
    case K::scheduleUpdate:
        // Nothing happens when there is no pending update or the page supplied no scheduling
        // callback.
        if (m_pending && m_callbacks.scheduleUpdate) {
            m_callbacks.scheduleUpdate(*m_pending);
        }
        break;
    case K::pin:
        // Pins the version cached by the last show(), which is the version the card displays.
        m_model.apps().pinCurrentVersion(m_app.bundleId, m_app.version);
        break;
    case K::restart:
        // A restart is never sent from here; it goes to the page's confirmation, and nothing
        // happens without that callback.
        if (m_callbacks.confirmRestartApp) {
            m_callbacks.confirmRestartApp(m_app.bundleId);
        }
        break;
    case K::restartAt:
        if (m_callbacks.scheduleRestart) {
            m_callbacks.scheduleRestart(RestartScheduleTarget{m_app.bundleId, m_app.name});
        }
        break;
    case K::quit:
        // Quit and launch go through the generic command path as fixed command strings.
        m_model.apps().sendAppCommand(m_app.bundleId, QStringLiteral("quit_app"));
        break;
    case K::launch:
        m_model.apps().sendAppCommand(m_app.bundleId, QStringLiteral("launch_app"));
        break;
    // Divider entries only separate menu items and carry no action.
    case K::divider:
        break;
    }
}

} // namespace vigilex::machinepage
