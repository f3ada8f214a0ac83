/*
 * Builds the machine page's two app sections: running apps, and the installed apps of a remote
 * machine. Each is a header over an AppCardGrid of tinted cards keyed by app identifier. On the
 * MachineDetailModel's changed signal, a section ignores parts it doesn't show, reduces the
 * model's list to one entry per identifier and hands the keys to the grid. It then fills each kept
 * or new card in place through show. Cards read lock state, feedback and in-flight commands from
 * the model and send commands to it. Restarts and scheduling go through the AppCardCallbacks
 * instead, and each card ends in an AppFeedbackRow.
 */
#include "console/machine/AppCardsSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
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

namespace {

QFont captionMono()
{
    return kit::monospacedFont(kit::TextStyle::caption);
}

// At most `lines` lines of the label's font high.
void limitLines(QLabel *label, int lines)
{
    // Word wrap is needed for the text to take several lines at all. The height is read from the
    // label's current font, so the font must be set before this call. At a line spacing of 13
    // pixels, three lines allow 39 pixels, and any further line is cut off.
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
}

// Starts an app command of the page model; the model guards itself.
void send(MachineDetailModel &model, const QString &bundleId, const QString &command)
{
    model.sendAppCommand(bundleId, command);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Feedback row

AppFeedbackRow::AppFeedbackRow(int maximumLines, bool marks, QWidget *parent) : QWidget(parent), m_marks(marks)
{
    setObjectName(QStringLiteral("appFeedbackRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The mark starts with no symbol and no colour; show gives it both whenever it shows it.
    m_mark = new kit::SymbolLabel(QString(), QColor(), 10, this);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    m_progress = new kit::BusyIndicator(10, this);
    m_progress->setObjectName(QStringLiteral("appCommandProgress"));
    m_progress->setAccessibleName(QStringLiteral("Command in progress"));
    row->addWidget(m_progress, 0, Qt::AlignTop);
    m_text = sectionLabel(QStringLiteral("appFeedback"), this);
    // Set before limitLines, which reads the font to size the row.
    m_text->setFont(kit::textFont(kit::TextStyle::caption2));
    limitLines(m_text, maximumLines);
    row->addWidget(m_text, 1);
}

void AppFeedbackRow::show(const std::optional<QString> &text, bool inFlight)
{
    // No text hides the whole row; the earlier text and mark stay as they were until text comes
    // again.
    setShown(this, text.has_value());
    if (!text) {
        return;
    }
    setLabelText(m_text, *text);
    const bool error = isErrorFeedback(*text);
    kit::setForegroundColor(m_text, error ? kit::color(kit::SystemColor::red) : kit::color(kit::Foreground::secondary));
    const FeedbackMark mark = feedbackMark(*text);
    // Progress feedback gets no symbol, done gets a green check and any other mark a red
    // exclamation. Rows made without marks never show one.
    const bool symbol = m_marks && mark != FeedbackMark::progress;
    if (symbol) {
        const bool done = mark == FeedbackMark::done;
        m_mark->setSymbolAndColor(done ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.circle"),
                                  kit::color(done ? kit::SystemColor::green : kit::SystemColor::red));
    }
    setShown(m_mark, symbol);
    // The spinner follows whether a command is in flight, apart from the text, so it can run
    // beside feedback of any kind.
    setShown(m_progress, inFlight);
}

QString AppFeedbackRow::text() const
{
    // A row hidden within its card reads as empty, even while its label still holds the last text.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

// ---------------------------------------------------------------------------------------------------------
// Running apps

RunningAppCard::RunningAppCard(MachineDetailModel &model, const KnownAppCatalogue &catalogue,
                               const AppCardCallbacks &callbacks, QWidget *parent)
    : TintedCard(parent), m_model(model), m_catalogue(catalogue), m_callbacks(callbacks)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    m_dot = new kit::ColorDot(QColor(), 8, this);
    header->addWidget(m_dot);
    m_name = new kit::ElidedLabel(QString(), Qt::ElideRight, this);
    m_name->setObjectName(QStringLiteral("appName"));
    m_name->setFont(kit::textFont(kit::TextStyle::body, QFont::DemiBold));
    header->addWidget(m_name, 1);
    m_menu = cardMenuButton(QStringLiteral("App Actions"), this);
    m_menu->setIcon(kit::symbolIcon(QStringLiteral("ellipsis.circle"), kit::color(kit::Foreground::secondary)));
    // The actions use m_app as show last set it, so they act on the app the card shows when the
    // action is chosen.
    fillActionMenu(m_menu->popupMenu(), runningAppActions(), [this](AppAction::Kind kind) {
        switch (kind) {
        case AppAction::Kind::restart:
            // Restart asks the page first, through the callback, and does nothing when the page
            // gave none.
            if (m_callbacks.confirmRestartApp) {
                m_callbacks.confirmRestartApp(m_app);
            }
            break;
        case AppAction::Kind::quit:
            send(m_model, m_app, QStringLiteral("quit_app"));
            break;
        case AppAction::Kind::launch:
            send(m_model, m_app, QStringLiteral("launch_app"));
            break;
        // Other kinds of action are ignored on a running app's card.
        default:
            break;
        }
    });
    header->addWidget(m_menu);
    column->addLayout(header);

    m_version = sectionLabel(QStringLiteral("appVersion"), this);
    m_version->setFont(captionMono());
    kit::setForegroundColor(m_version, kit::color(kit::Foreground::secondary));
    column->addWidget(m_version);

    m_uptime = symbolCaptionRow(QStringLiteral("chart.bar"), QStringLiteral("appUptime"), this);
    // symbolCaptionRow returns the caption label. Its parent is the row that also holds the
    // symbol, so hiding that row hides both.
    m_uptimeRow = m_uptime->parentWidget();
    column->addWidget(m_uptimeRow);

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

void RunningAppCard::show(const FleetAppStatus &app)
{
    m_app = app.app;
    const QString name = runningAppName(app.app, m_catalogue);
    setObjectName(QStringLiteral("runningAppCard"));
    setAccessibleName(name);
    setAccessibleDescription(app.app);
    m_name->setFullText(name);
    const QColor tint = tintColor(runningAppTint(m_model, app));
    setTint(tint);
    m_dot->setColor(tint);
    // A locked model hides the actions menu, so no command can be started from the card.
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
    // Without a last-seen time the whole column, phrase and raw time, is hidden and keeps its old
    // texts.
    setShown(m_lastSeenColumn, app.lastSeen.has_value());
    if (app.lastSeen) {
        // The phrase is relative to the model's clock and takes the card's tint; the raw time is
        // shown under it as received.
        setLabelText(m_lastSeenPhrase, lastSeenPhrase(*app.lastSeen, m_model.now()));
        kit::setForegroundColor(m_lastSeenPhrase, tint);
        setLabelText(m_lastSeenRaw, *app.lastSeen);
    }
    m_feedback->show(m_model.appFeedback(app.app), m_model.isAppCommandInFlight(app.app));
}

RunningAppsSection::RunningAppsSection(MachineDetailModel &model, const KnownAppCatalogue &catalogue,
                                       AppCardCallbacks callbacks, QWidget *parent)
    : QFrame(parent), m_model(model), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("section.runningApps"));
    setAccessibleName(QStringLiteral("Running Apps"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Running Apps"), QStringLiteral("app.badge.fill"), this);
    header->addStretch(1);
    column->addLayout(header);
    // The factory keeps the catalogue by pointer, so the catalogue must live as long as the grid
    // that calls the factory.
    const KnownAppCatalogue *names = &catalogue;
    m_grid = new AppCardGrid(
        [this, names](const QString &, QWidget *parent) -> QWidget * {
            return new RunningAppCard(m_model, *names, m_callbacks, parent);
        },
        this);
    m_grid->setObjectName(QStringLiteral("runningAppsGrid"));
    m_grid->setAccessibleName(QStringLiteral("Running Apps"));
    column->addWidget(m_grid);
    connect(&m_model, &MachineDetailModel::changed, this, &RunningAppsSection::refresh);
    // A change of known names can rename cards, so it triggers the same refresh as a status
    // change.
    connect(&catalogue, &KnownAppCatalogue::namesChanged, this, [this] { refresh(MachineDetailModel::StatusPart); });
    // Fills the grid once from what the model holds now, before any change arrives.
    refresh(MachineDetailModel::StatusPart);
}

void RunningAppsSection::refresh(MachineDetailModel::Parts parts)
{
    using M = MachineDetailModel;
    // Changes only to other parts of the model leave the cards alone.
    if (!(parts & (M::StatusPart | M::AppFeedbackPart | M::LockPart | M::TelemetryPart))) {
        return;
    }
    std::vector<const FleetAppStatus *> apps;
    QStringList keys;
    // Without a fleet status the key list stays empty.
    if (const std::optional<FleetDeviceStatus> &status = m_model.fleetStatus()) {
        // The first entry of an identifier wins: for apps A, B, A the keys are A and B, and the
        // second A is dropped.
        QSet<QString> seen;
        for (const FleetAppStatus &app : status->apps) {
            if (!seen.contains(app.app)) { // one card per identifier
                seen.insert(app.app);
                keys << app.app;
                // The pointers point into the model's status and are used only within this call.
                apps.push_back(&app);
            }
        }
    }
    // setKeys runs first, so card() finds a card for every key below. The static_cast holds
    // because this section's factory makes only RunningAppCards.
    m_grid->setKeys(keys);
    for (const FleetAppStatus *app : apps) {
        static_cast<RunningAppCard *>(m_grid->card(app->app))->show(*app);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Installed apps of a remote machine

InstalledAppCard::InstalledAppCard(MachineDetailModel &model, const AppCardCallbacks &callbacks, QWidget *parent)
    : TintedCard(parent), m_model(model), m_callbacks(callbacks)
{
    setObjectName(QStringLiteral("installedAppCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto *title = new QHBoxLayout();
    title->setSpacing(8);
    m_dot = new kit::ColorDot(QColor(), 8, this);
    title->addWidget(m_dot);
    m_name = new kit::ElidedLabel(QString(), Qt::ElideRight, this);
    m_name->setObjectName(QStringLiteral("appName"));
    m_name->setFont(kit::textFont(kit::TextStyle::body, QFont::DemiBold));
    title->addWidget(m_name, 1);
    m_updateBadge = new kit::CapsuleBadge(QString(), this);
    m_updateBadge->setObjectName(QStringLiteral("updateBadge"));
    title->addWidget(m_updateBadge);
    m_quavBadge = new kit::CapsuleBadge(QStringLiteral("QUAV"), this);
    m_quavBadge->setObjectName(QStringLiteral("quavBadge"));
    m_quavBadge->setAccessibleName(QStringLiteral("QUAV"));
    const QColor purple = tintColor(Tint::purple);
    // The QUAV badge is purple with a faint purple fill and never changes colour; show only shows
    // or hides it.
    m_quavBadge->setColors(purple, kit::withOpacity(purple, 0.15));
    title->addWidget(m_quavBadge);
    m_menu = cardMenuButton(QStringLiteral("App Actions"), this);
    title->addWidget(m_menu);
    column->addLayout(title);

    auto *versions = new QHBoxLayout();
    versions->setSpacing(6);
    m_version = sectionLabel(QStringLiteral("appVersion"), this);
    m_version->setFont(captionMono());
    kit::setForegroundColor(m_version, kit::color(kit::Foreground::secondary));
    versions->addWidget(m_version);
    m_arrow = new kit::SymbolLabel(QStringLiteral("arrow.right"), tintColor(Tint::blue), 10, this);
    versions->addWidget(m_arrow);
    m_newVersion = sectionLabel(QStringLiteral("appNewVersion"), this);
    m_newVersion->setFont(captionMono());
    kit::setForegroundColor(m_newVersion, tintColor(Tint::blue));
    versions->addWidget(m_newVersion);
    versions->addStretch(1);
    column->addLayout(versions);

    m_notes = sectionLabel(QStringLiteral("releaseNotes"), this);
    kit::styleLabel(m_notes, kit::TextStyle::caption2, kit::Foreground::secondary);
    limitLines(m_notes, 2);
    column->addWidget(m_notes);
    m_size = sectionLabel(QStringLiteral("appSize"), this);
    kit::styleLabel(m_size, kit::TextStyle::caption2, kit::Foreground::tertiary);
    column->addWidget(m_size);

    auto *status = new QHBoxLayout();
    status->setSpacing(6);
    m_running = sectionLabel(QStringLiteral("appRunning"), this);
    status->addWidget(m_running, 0, Qt::AlignTop);
    // Installed cards show feedback in at most two lines and without done or error symbols.
    m_feedback = new AppFeedbackRow(2, false, this);
    status->addWidget(m_feedback, 1);
    column->addLayout(status);
    column->addStretch(1);
}

void InstalledAppCard::show(const RemoteInstalledApp &app)
{
    m_app = app;
    // The pending update is kept for run, where scheduling an update needs it.
    m_pending = pendingUpdate(m_model, app);
    const QString title = installedAppTitle(app);
    setAccessibleName(title);
    setAccessibleDescription(app.bundleId);
    m_name->setFullText(title);
    setTint(tintColor(installedAppTint(m_model, app, m_pending.has_value())));
    m_dot->setColor(app.isRunning ? tintColor(Tint::green) : kit::withOpacity(tintColor(Tint::gray), 0.4));

    // The update badge is the first badge that isn't purple. Purple belongs to the QUAV badge,
    // which follows app.isQuavApp alone.
    const std::vector<Badge> badges = installedAppBadges(m_pending, app.isQuavApp);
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

    setShown(m_menu, !m_model.isLocked());
    // The menu icon turns into a blue download arrow while an update is pending.
    m_menu->setIcon(m_pending
                        ? kit::symbolIcon(QStringLiteral("arrow.down.circle"), tintColor(Tint::blue))
                        : kit::symbolIcon(QStringLiteral("ellipsis.circle"), kit::color(kit::Foreground::secondary)));
    std::vector<AppAction> actions = installedAppActions(m_pending);
    // Two action lists match when they have the same kinds and texts in the same order.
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
    // The menu is refilled only when its actions change, so a periodic reload with the same
    // actions leaves it untouched.
    if (!sameActions()) {
        m_actions = std::move(actions);
        fillActionMenu(m_menu->popupMenu(), m_actions, [this](AppAction::Kind kind) { run(kind); });
    }

    setLabelText(m_version, installedVersionText(app));
    setShown(m_arrow, m_pending.has_value());
    setShown(m_newVersion, m_pending.has_value());
    // Release notes show only with a pending update that carries non-empty notes.
    const QString notes = m_pending ? m_pending->releaseNotes.value_or(QString()) : QString();
    setShown(m_notes, !notes.isEmpty());
    // Without a pending update the new version and notes are hidden but keep their old text.
    if (m_pending) {
        setLabelText(m_newVersion, QStringLiteral("v") + m_pending->displayVersion());
        setLabelText(m_notes, notes);
    }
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
    m_feedback->show(m_model.appFeedback(app.bundleId), m_model.isAppCommandInFlight(app.bundleId));
}

void InstalledAppCard::run(AppAction::Kind kind)
{
    using K = AppAction::Kind;
    switch (kind) {
    case K::update:
        m_model.sendUpdateCommand(m_app.bundleId);
        break;
    case K::scheduleUpdate:
        // Scheduling needs both a pending update and a page callback; otherwise the action does
        // nothing.
        if (m_pending && m_callbacks.scheduleUpdate) {
            m_callbacks.scheduleUpdate(*m_pending);
        }
        break;
    case K::pin:
        // Pins the version installed on the machine, as last shown by the card.
        m_model.pinCurrentVersion(m_app.bundleId, m_app.version);
        break;
    case K::restart:
        if (m_callbacks.confirmRestartApp) {
            m_callbacks.confirmRestartApp(m_app.bundleId);
        }
        break;
    case K::restartAt:
        if (m_callbacks.scheduleRestart) {
            // The target carries the bundle identifier and the app's name.
            m_callbacks.scheduleRestart(RestartScheduleTarget{m_app.bundleId, m_app.name});
        }
        break;
    case K::quit:
        send(m_model, m_app.bundleId, QStringLiteral("quit_app"));
        break;
    case K::launch:
        send(m_model, m_app.bundleId, QStringLiteral("launch_app"));
        break;
    // Divider entries start nothing.
    case K::divider:
        break;
    }
}

InstalledAppsSection::InstalledAppsSection(MachineDetailModel &model, AppCardCallbacks callbacks, QWidget *parent)
    : QFrame(parent), m_model(model), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("section.installedApps"));
    setAccessibleName(QStringLiteral("Installed Apps"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Installed Apps"), QStringLiteral("square.stack.3d.up"), this);
    header->addStretch(1);
    m_count = sectionLabel(QStringLiteral("installedAppsCount"), this);
    kit::styleLabel(m_count, kit::TextStyle::caption, kit::Foreground::tertiary);
    header->addWidget(m_count);
    column->addLayout(header);
    m_grid = new AppCardGrid(
        [this](const QString &, QWidget *parent) -> QWidget * {
            return new InstalledAppCard(m_model, m_callbacks, parent);
        },
        this);
    m_grid->setObjectName(QStringLiteral("installedAppsGrid"));
    m_grid->setAccessibleName(QStringLiteral("Installed Apps"));
    column->addWidget(m_grid);
    connect(&m_model, &MachineDetailModel::changed, this, &InstalledAppsSection::refresh);
    // Fills the grid once from the apps the model already holds.
    refresh(MachineDetailModel::RemoteAppsPart);
}

void InstalledAppsSection::refresh(MachineDetailModel::Parts parts)
{
    using M = MachineDetailModel;
    // Status and telemetry changes don't touch installed apps, so only these four parts refresh
    // the cards.
    if (!(parts & (M::RemoteAppsPart | M::UpdatesPart | M::AppFeedbackPart | M::LockPart))) {
        return;
    }
    const std::vector<RemoteInstalledApp> &apps = m_model.remoteInstalledApps();
    // The count is of every entry the model lists, duplicates included. Five entries with one
    // bundle identifier listed twice give a count of five and four cards.
    setLabelText(m_count, appsCountText(static_cast<qsizetype>(apps.size())));
    QStringList keys;
    std::vector<const RemoteInstalledApp *> shown;
    QSet<QString> seen;
    for (const RemoteInstalledApp &app : apps) {
        if (!seen.contains(app.bundleId)) {
            seen.insert(app.bundleId);
            keys << app.bundleId;
            shown.push_back(&app);
        }
    }
    // setKeys comes before card(), so every key has a card. The factory makes only
    // InstalledAppCards, which the static_cast relies on.
    m_grid->setKeys(keys);
    for (const RemoteInstalledApp *app : shown) {
        static_cast<InstalledAppCard *>(m_grid->card(app->bundleId))->show(*app);
    }
}

} // namespace vigilex::machinepage
