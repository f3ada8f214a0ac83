/*
 * Builds the Fleet, Startup, Permissions and Agent Mode cards of the settings window and binds
 * each widget to the stored defaults, the heartbeat credentials, the login item, the system
 * permissions or the agent mode model. Each section creates its widgets as children of its card
 * and defines a local refresh lambda that recomputes every visible state from those sources.
 * Signals from user edits write through to the sources, and signals from the sources call refresh
 * again. Every connection uses the card, the model or the widget itself as its context object, so
 * the handlers are dropped when that object is destroyed.
 */
#include "console/settings/AccountSections.h"

#include "agent/alerts/AlertService.h"
#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "agent/permissions/SystemPermissions.h"
#include "console/kit/AccessTitles.h"
#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/settings/AgentModeModel.h"
#include "console/settings/FleetAccountModel.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "credentials/CredentialManager.h"
#include "platform/Clock.h"
#include "platform/LoginItem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vigilex::settings {
namespace {

// A caption line with a leading symbol.
QWidget *symbolLine(const QString &text, const QString &symbol, Tone tone, const QString &objectName, QWidget *parent)
{
    // The row's accessible name carries the whole text, so a screen reader reads the symbol and
    // caption as one item.
    auto *line = new QWidget(parent);
    line->setObjectName(objectName);
    line->setAccessibleName(text);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The symbol and the caption share the tone's colour, so the icon and the text always match.
    layout->addWidget(new kit::SymbolLabel(symbol, toneColor(tone), 11, line));
    auto *label = new QLabel(text, line);
    // Plain text keeps any markup-like characters in the caption from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    kit::styleLabel(label, kit::TextStyle::caption, toneColor(tone));
    layout->addWidget(label);
    layout->addStretch(1);
    return line;
}

} // namespace

void buildFleetSection(kit::CardFrame *card, kit::CardFrame *pairingCard, UserDefaults &defaults,
                       FleetSecretManager &secrets, VigilexHeartbeatManager &heartbeat, const Clock &clock)
{
    // Widgets are added top to bottom in the order they appear: note, form, status lines, then the
    // detected-credentials button row.
    card->addWidget(noteLabel(fleetNote(), QStringLiteral("fleetNote"), card));

    auto *form = new QFormLayout;
    // The field starts from the stored photographer account, or empty when none is stored.
    auto *account =
        kit::textField(defaults.stringValue(FleetSettingsStore::photographerKey).value_or(QString()),
                       QStringLiteral("Photographer Account"), QStringLiteral("photographerField"), 0, card);
    auto *location =
        kit::textField(defaults.stringValue(FleetSettingsStore::eventCodeKey).value_or(QString()),
                       QStringLiteral("Location Code (optional)"), QStringLiteral("eventcodeField"), 0, card);
    form->addRow(QStringLiteral("Photographer Account"), account);
    form->addRow(QStringLiteral("Location Code (optional)"), location);
    card->contentLayout()->addLayout(form);

    // At most the one line matching the current account state is shown. The refresh lambda below
    // toggles the deployed line, the button and the standing-by line.
    QWidget *deployed = symbolLine(scoutsDeployedText, QStringLiteral("checkmark.circle.fill"), Tone::green,
                                   QStringLiteral("scoutsDeployedLabel"), card);
    QPushButton *useDetected =
        kit::actionButton(useDetectedCredentialsText, QStringLiteral("useDetectedCredentialsButton"), card);
    QWidget *standingBy = symbolLine(standingByText, QStringLiteral("exclamationmark.triangle"), Tone::orange,
                                     QStringLiteral("standingByLabel"), card);
    auto *useRow = new QHBoxLayout;
    useRow->addWidget(useDetected);
    useRow->addStretch(1);
    card->addWidget(deployed);
    card->contentLayout()->addLayout(useRow);
    card->addWidget(standingBy);

    // Captures the widget pointers by value and the long-lived services by reference. Those
    // services must outlive the card for this lambda to stay valid.
    const auto refresh = [=, &defaults, &heartbeat] {
        const QString stored = defaults.stringValue(FleetSettingsStore::photographerKey).value_or(QString());
        // The line depends on two inputs: the stored account text and whether the heartbeat holds
        // a complete credential set.
        const AccountLine line = accountLine(stored, heartbeat.hasCompleteCredentials());
        deployed->setVisible(line == AccountLine::scoutsDeployed);
        useDetected->setVisible(line == AccountLine::useDetectedCredentials);
        standingBy->setVisible(line == AccountLine::standingBy);
        // The pairing card belongs to another section but is shown only while some account text is
        // stored.
        pairingCard->setVisible(!stored.isEmpty());
    };
    QObject::connect(account, &QLineEdit::textChanged, card,
                     [&defaults, &secrets](const QString &text) { applyAccountChange(defaults, secrets, text); });
    QObject::connect(location, &QLineEdit::textChanged, card,
                     [&defaults](const QString &text) { applyLocationChange(defaults, text); });
    // Every change of a field's text is handled as typing (an assistive technology sets the whole text).
    // The credential sync and a settings import write the same keys: the fields follow them.
    QObject::connect(&defaults, &UserDefaults::changed, card, [=, &defaults](const QString &key) {
        if (key == FleetSettingsStore::photographerKey || key == FleetSettingsStore::eventCodeKey) {
            // Both keys share one handler. The key decides which field is brought in line with the
            // stored value.
            QLineEdit *field = key == FleetSettingsStore::photographerKey ? account : location;
            const QString stored = defaults.stringValue(key).value_or(QString());
            // The field is set only when it differs from the store. The echo of the field's own
            // typing then leaves the text and cursor alone.
            if (field->text() != stored) {
                field->setText(stored);
            }
            // The account status lines are recomputed for either key, even though only the account
            // key feeds accountLine.
            refresh();
        }
    });
    QObject::connect(useDetected, &QPushButton::clicked, card, [=, &heartbeat, &clock] {
        // Each assignment is handled as if it were typed.
        if (const auto set = heartbeat.credentials().activeSet(clock.now()); set && set->kx5Account) {
            // setText fires textChanged, so this goes through applyAccountChange exactly as typing
            // would.
            account->setText(*set->kx5Account);
        }
        if (const auto set = heartbeat.credentials().activeSet(clock.now()); set && set->kx5Location) {
            location->setText(*set->kx5Location);
        }
        // The status lines are refreshed explicitly after filling, in addition to any refresh
        // triggered by the defaults' change signal.
        refresh();
    });
    // The first refresh sets the initial visibility before the card is shown.
    refresh();
    card->show();
}

void buildStartupSection(kit::CardFrame *card, UserDefaults &defaults, LoginItem *loginItem,
                         const QString &executablePath)
{
    auto *launch = new QCheckBox(QStringLiteral("Launch at Login"), card);
    launch->setObjectName(QStringLiteral("launchAtLoginToggle"));
    launch->setAccessibleName(QStringLiteral("Launch at Login"));
    // Read once, when the view is built.
    launch->setChecked(loginItem && loginItem->status() == LoginItem::Status::enabled);
    // The lambda keeps its own copy of the path, so it does not depend on the lifetime of the
    // caller's reference.
    const QString executable = executablePath;
    // Only the user's clicks reach the login item; putting the switch back after a failure does not.
    QObject::connect(launch, &QCheckBox::clicked, launch, [launch, loginItem, executable](bool on) {
        // changeLoginItem returns the state the switch should show, which can differ from the
        // requested one when the change fails.
        const bool shown = changeLoginItem(loginItem, executable, on);
        if (shown != on) {
            // Blocking the box's signals while it is corrected keeps the correction from being
            // handled as another user change.
            const QSignalBlocker blocker(launch);
            launch->setChecked(shown);
        }
    });
    card->addWidget(launch);
    // Each defaults toggle is bound to one key and uses the given default (true, false, true) when
    // nothing is stored.
    card->addWidget(defaultsToggle(defaults, FleetSettingsStore::autoStartServicesKey, true,
                                   QStringLiteral("Deploy scouts automatically"),
                                   QStringLiteral("autoStartServicesToggle"), card));
    card->addWidget(defaultsToggle(defaults, FleetSettingsStore::hideWindowAtLaunchKey, false,
                                   QStringLiteral("Hide window at launch"), QStringLiteral("hideWindowAtLaunchToggle"),
                                   card));
    card->addWidget(defaultsToggle(defaults, FleetSettingsStore::autoRestartServicesKey, true,
                                   QStringLiteral("Auto-redeploy scouts on failure"),
                                   QStringLiteral("autoRestartServicesToggle"), card));
    card->addWidget(noteLabel(startupNote(), QStringLiteral("startupNote"), card));
    card->show();
}

namespace {

// Non-owning pointers to the widgets of one permission row. All of them are children of `row`,
// which is parented to the card.
struct PermissionRow
{
    QWidget *row = nullptr;
    QLabel *badgeText = nullptr;
    kit::SymbolLabel *badgeSymbol = nullptr;
    QWidget *buttons = nullptr;
};

PermissionRow permissionRow(const QString &title, const QString &name, const QString &note, QWidget *parent)
{
    PermissionRow r;
    r.row = new QWidget(parent);
    // Object names derive from `name`: for example, "appManagement" gives "appManagementRow",
    // "appManagementBadge" and "appManagementNote".
    r.row->setObjectName(name + QStringLiteral("Row"));
    auto *column = new QVBoxLayout(r.row);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *titleLabel = new QLabel(title, r.row);
    titleLabel->setFont(kit::textFont(kit::TextStyle::body, QFont::Medium));
    header->addWidget(titleLabel);
    header->addStretch(1);
    // The badge starts with no symbol and no colour. showStatus fills it in on the first refresh.
    r.badgeSymbol = new kit::SymbolLabel(QString(), QColor(), 11, r.row);
    r.badgeText = new QLabel(r.row);
    r.badgeText->setObjectName(name + QStringLiteral("Badge"));
    r.badgeText->setTextFormat(Qt::PlainText);
    header->addWidget(r.badgeSymbol);
    header->addWidget(r.badgeText);
    column->addLayout(header);
    column->addWidget(noteLabel(note, name + QStringLiteral("Note"), r.row));
    r.buttons = new QWidget(r.row);
    // The button container gets a horizontal layout here. The callers rely on this when they cast
    // its layout() to QHBoxLayout.
    auto *buttons = new QHBoxLayout(r.buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    column->addWidget(r.buttons);
    return r;
}

void showStatus(const PermissionRow &row, const QString &title, SystemPermissions::Status status)
{
    // The symbol, tone and text of the badge all come from one lookup of the status, so they stay
    // consistent.
    const PermissionBadge badge = permissionBadge(status);
    row.badgeSymbol->setSymbolAndColor(badge.symbol, toneColor(badge.tone));
    row.badgeText->setText(badge.text);
    row.badgeText->setAccessibleName(badge.text);
    kit::styleLabel(row.badgeText, kit::TextStyle::caption, toneColor(badge.tone));
    // The row's accessible name combines the title and the status, so assistive technology hears
    // the current state with the title.
    row.row->setAccessibleName(permissionRowName(title, status));
    // The grant buttons are shown or hidden by status through permissionButtonsShown.
    row.buttons->setVisible(permissionButtonsShown(status));
}

} // namespace

void buildPermissionsSection(kit::CardFrame *card, SystemPermissions &permissions)
{
    // The titles are referenced rather than copied. They bind to the kit's shared title strings,
    // which outlive this function and are captured by the refresh lambda.
    const QString &appTitle = kit::applicationsAccessTitle;
    const QString &diskTitle = kit::personalFoldersAccessTitle;
    const PermissionRow app = permissionRow(appTitle, QStringLiteral("appManagement"), appManagementNote(), card);
    QPushButton *ask =
        kit::actionButton(QStringLiteral("Ask for Access"), QStringLiteral("askForAccessButton"), app.buttons);
    QPushButton *appSettings =
        kit::actionButton(grantAccessButtonText, QStringLiteral("appManagementSettingsButton"), app.buttons);
    app.buttons->layout()->addWidget(ask);
    app.buttons->layout()->addWidget(appSettings);
    // The cast holds because permissionRow installed a QHBoxLayout on the button container. The
    // stretch pushes the buttons to the left.
    static_cast<QHBoxLayout *>(app.buttons->layout())->addStretch(1);
    const PermissionRow disk = permissionRow(diskTitle, QStringLiteral("fullDiskAccess"), fullDiskAccessNote(), card);
    QPushButton *diskSettings =
        kit::actionButton(grantAccessButtonText, QStringLiteral("fullDiskAccessSettingsButton"), disk.buttons);
    disk.buttons->layout()->addWidget(diskSettings);
    static_cast<QHBoxLayout *>(disk.buttons->layout())->addStretch(1);
    card->addWidget(app.row);
    card->addWidget(disk.row);
    card->addWidget(noteLabel(permissionsNote(), QStringLiteral("permissionsNote"), card));

    // The rows are captured by value. Each copy holds the same widget pointers, so the lambda
    // updates the live widgets.
    const auto refresh = [=, &permissions] {
        showStatus(app, appTitle, permissions.appManagement());
        showStatus(disk, diskTitle, permissions.fullDiskAccess());
    };
    // Any change the permissions object reports repaints both rows.
    QObject::connect(&permissions, &SystemPermissions::changed, card, refresh);
    // "Ask for Access" only asks for a recheck of app management. Any visible result arrives
    // through the changed signal.
    QObject::connect(ask, &QPushButton::clicked, card, [&permissions] { permissions.recheckAppManagement(); });
    QObject::connect(appSettings, &QPushButton::clicked, card,
                     [&permissions] { permissions.openSystemSettings(SystemPermissions::appManagementAnchor); });
    QObject::connect(diskSettings, &QPushButton::clicked, card,
                     [&permissions] { permissions.openSystemSettings(SystemPermissions::fullDiskAccessAnchor); });
    // Fresh statuses whenever the user comes back from granting them.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, card,
                     [&permissions, card](Qt::ApplicationState state) {
                         // Statuses are checked again only when the application becomes active
                         // while the card is visible, for example after the user returns from
                         // System Settings.
                         if (state == Qt::ApplicationActive && card->isVisible()) {
                             permissions.check();
                         }
                     });
    refresh();
    card->show();
}

void buildAgentModeSection(kit::CardFrame *card, AgentModeModel *model, UserDefaults &defaults, AlertService &alerts,
                           VigilexHeartbeatManager &heartbeat, const Clock &clock)
{
    card->addWidget(noteLabel(agentModeNote(), QStringLiteral("agentModeNote"), card));
    // The toggle stays outside `details`, so it remains visible while the rest of the section is
    // hidden with agent mode off.
    auto *agent = new QCheckBox(QStringLiteral("Agent Mode"), card);
    agent->setObjectName(QStringLiteral("agentModeToggle"));
    agent->setAccessibleName(QStringLiteral("Agent Mode"));
    card->addWidget(agent);

    auto *details = new QWidget(card);
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    auto *lines = new QLabel(details);
    lines->setObjectName(QStringLiteral("agentCredentialsLines"));
    lines->setTextFormat(Qt::PlainText);
    kit::styleLabel(lines, kit::TextStyle::caption);
    column->addWidget(lines);
    auto *noCredentials = new QLabel(noCredentialsText, details);
    noCredentials->setObjectName(QStringLiteral("noCredentialsNote"));
    noCredentials->setAccessibleName(noCredentialsText);
    noCredentials->setWordWrap(true);
    kit::styleLabel(noCredentials, kit::TextStyle::caption, toneColor(Tone::orange));
    column->addWidget(noCredentials);
    auto *scopeRow = new QFormLayout;
    auto *scope = new QComboBox(details);
    scope->setObjectName(QStringLiteral("alertScopePicker"));
    scope->setAccessibleName(QStringLiteral("Alert Scope"));
    // Each item's data is the value stored under the alert scope key: "photographer" at index 0,
    // "location" at index 1.
    scope->addItem(QStringLiteral("All locations (photographer)"), QStringLiteral("photographer"));
    scope->addItem(QStringLiteral("This location only"), QStringLiteral("location"));
    scopeRow->addRow(QStringLiteral("Alert Scope"), scope);
    column->addLayout(scopeRow);
    QLabel *notification = outcomeLabel(QStringLiteral("notificationStatusLabel"), details);
    column->addWidget(notification);
    QLabel *token = outcomeLabel(QStringLiteral("pushTokenLabel"), details);
    column->addWidget(token);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *check =
        kit::actionButton(QStringLiteral("Check Status"), QStringLiteral("checkStatusButton"), details);
    QPushButton *registerToken =
        kit::actionButton(QStringLiteral("Register Token"), QStringLiteral("registerTokenButton"), details);
    buttons->addWidget(check);
    buttons->addWidget(registerToken);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto *pushRow = new QHBoxLayout;
    QPushButton *push =
        kit::actionButton(QStringLiteral("Send Test Push"), QStringLiteral("sendTestPushButton"), details);
    pushRow->addWidget(push);
    pushRow->addStretch(1);
    column->addLayout(pushRow);
    QLabel *pushStatus = outcomeLabel(QStringLiteral("testPushStatusLabel"), details);
    column->addWidget(pushStatus);
    card->addWidget(details);

    // Recomputes the whole section from the model, the defaults, the alert service and the
    // heartbeat every time one of them signals.
    const auto refresh = [=, &defaults, &alerts, &heartbeat, &clock] {
        const bool on = model->agentMode();
        {
            // The box's signals are blocked while it mirrors the model, so showing the state is
            // never handled as a user change.
            const QSignalBlocker blocker(agent);
            agent->setChecked(on);
        }
        // Everything under the toggle is visible only while agent mode is on.
        details->setVisible(on);
        const bool complete = heartbeat.hasCompleteCredentials();
        // Exactly one of the credential lines and the no-credentials note is visible, chosen by
        // whether the credentials are complete.
        lines->setVisible(complete);
        noCredentials->setVisible(!complete);
        if (complete) {
            const auto first = heartbeat.credentials().activeSet(clock.now());
            const auto second = heartbeat.credentials().activeSet(clock.now());
            const QString dash = QStringLiteral("—");
            // The result reads "Photographer: <account>" and then "Location: <location>" on a
            // second line. Either value shows as a dash when the active set is absent or lacks it.
            const QString text =
                QStringLiteral("Photographer: ") + (first && first->kx5Account ? *first->kx5Account : dash) +
                QStringLiteral("\nLocation: ") + (second && second->kx5Location ? *second->kx5Location : dash);
            lines->setText(text);
            lines->setAccessibleName(text);
        }
        {
            const QSignalBlocker blocker(scope);
            // A missing key reads as "photographer". Any stored value other than "location" also
            // selects index 0.
            const QString stored =
                defaults.stringValue(FleetSettingsStore::alertScopeKey).value_or(QStringLiteral("photographer"));
            scope->setCurrentIndex(stored == QLatin1String("location") ? 1 : 0);
        }
        const QString notificationText = model->notificationStatus().value_or(QString());
        // The notification text is shown orange when its tone is orange and green otherwise. An
        // absent status is passed as an empty text.
        showOutcome(notification, notificationText,
                    notificationStatusTone(notificationText) == Tone::orange ? kit::SystemColor::orange
                                                                             : kit::SystemColor::green);
        // The token line is green once a push token is registered and orange before that.
        showOutcome(token, pushTokenText(alerts.pushTokenRegistered()),
                    alerts.pushTokenRegistered() ? kit::SystemColor::green : kit::SystemColor::orange);
        const QString pushText = model->testPushStatus().value_or(QString());
        // The test push outcome is red only for a red tone and green otherwise.
        showOutcome(pushStatus, pushText,
                    testPushTone(pushText) == Tone::red ? kit::SystemColor::red : kit::SystemColor::green);
    };
    // The model is the context object here, so the toggle writes only while the model lives. The
    // refresh then follows from the model's changed signal.
    QObject::connect(agent, &QCheckBox::clicked, model, [model](bool on) { model->setAgentMode(on); });
    // activated fires only for user choices, so setCurrentIndex in refresh does not write the
    // scope back.
    QObject::connect(scope, &QComboBox::activated, card, [scope, &defaults] {
        // The stored value is the item data ("photographer" or "location"), not the visible label.
        defaults.set(FleetSettingsStore::alertScopeKey, scope->currentData().toString());
    });
    QObject::connect(check, &QPushButton::clicked, model, [model] { model->checkStatus(); });
    QObject::connect(registerToken, &QPushButton::clicked, model, [model] { model->registerToken(); });
    QObject::connect(push, &QPushButton::clicked, model, [model] { model->sendTestPush(); });
    QObject::connect(model, &AgentModeModel::changed, card, refresh);
    QObject::connect(&alerts, &AlertService::pushTokenRegisteredChanged, card, refresh);
    // Defaults changes are filtered to the agent mode and alert scope keys. Other keys do not
    // repaint this section.
    QObject::connect(&defaults, &UserDefaults::changed, card, [refresh](const QString &key) {
        if (key == FleetSettingsStore::agentModeKey || key == FleetSettingsStore::alertScopeKey) {
            refresh();
        }
    });
    refresh();
    card->show();
}

} // namespace vigilex::settings
