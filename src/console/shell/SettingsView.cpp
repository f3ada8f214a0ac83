/*
 * Builds the settings page: a title, a row of flat tab buttons, and a stacked widget of pages.
 * selectTab records the chosen tab name. rebuildTabBar recreates the buttons only when the list of
 * names changes, then restyles them. showContent asks settings::contentFor what to show from the
 * selected tab and the lock state. Pages are made on first use and cached in m_pages by Content,
 * so each tab, and the single lock gate, is built once and reused. The view reacts to the settings
 * lock changing and to the agent mode key in the user defaults. Unlocking goes through the gate's
 * field and button into submitSettingsUnlock.
 */
#include "console/shell/SettingsView.h"

#include "agent/AgentContext.h"
#include "agent/alerts/AlertService.h"
#include "console/credentials/CredentialSchedulesTab.h"
#include "console/credentials/CredentialSetsTab.h"
#include "console/kit/Palette.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/settings/AdvancedSettingsTab.h"
#include "console/settings/GeneralSettingsTab.h"
#include "console/settings/WorkflowSettingsTab.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vigilex {

using settings::Content;

SettingsView::SettingsView(const ViewEnvironment &env, bool inlineView, QWidget *parent)
    : view::Page(env, parent), m_inline(inlineView)
{
    setObjectName(QStringLiteral("SettingsView"));
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(QStringLiteral("Settings"), this);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    m_title->setAccessibleName(QStringLiteral("Settings"));
    kit::styleLabel(m_title, kit::TextStyle::largeTitle);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_tabBar = new QWidget(this);
    m_tabBar->setObjectName(QStringLiteral("settingsTabBar"));
    m_tabLayout = new QHBoxLayout(m_tabBar);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(0);
    layout->addWidget(m_tabBar);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    // When the settings lock flips, showContent swaps between the gate and the selected tab's
    // page.
    connect(&environment().appLock, &AppLock::settingsLockedChanged, this, &SettingsView::showContent);
    connect(&environment().agent.defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        // Only the agent mode key changes the tab list, so other keys leave the bar alone.
        if (key == FleetSettingsStore::agentModeKey) {
            rebuildTabBar();
        }
    });
    // The tab bar is built before the first showContent, so buttons exist when content is chosen.
    rebuildTabBar();
    showContent();
}

// Agent mode is read from the alert service's settings each time it is asked for, not stored here.
bool SettingsView::agentMode() const
{
    return environment().alertService.settings().agentMode();
}

void SettingsView::selectTab(const QString &name)
{
    m_selectedTab = name;
    // The bar is rebuilt even when its names are unchanged, because the selected button's style
    // has to move.
    rebuildTabBar();
    showContent();
}

void SettingsView::rebuildTabBar()
{
    const bool agent = agentMode();
    // The title's visibility depends on both inline use and agent mode, and is recomputed on each
    // rebuild.
    m_title->setVisible(settings::showsTitle(m_inline, agent));
    const QStringList names = settings::tabNames(agent);
    QStringList current;
    // The tab names stored on the buttons are compared with the wanted names, so the buttons are
    // recreated only when the list or its order changes.
    for (QPushButton *button : m_tabBar->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        current << button->property("tabName").toString();
    }
    if (current != names) {
        // takeAt(0) empties the layout, stretch included, so the new row begins with no leftover
        // spacing.
        while (QLayoutItem *item = m_tabLayout->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                // Unparenting matters because deleteLater only deletes later: without it,
                // findChildren below would still find the old buttons and style them.
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete item;
        }
        for (const QString &name : names) {
            auto *button = new QPushButton(name, m_tabBar);
            button->setObjectName(QStringLiteral("settingsTab_") + name);
            button->setAccessibleName(name);
            button->setProperty("tabName", name);
            button->setAutoDefault(false);
            button->setFlat(true);
            // The name is captured by value, so each button selects its own tab even after the
            // list changes.
            connect(button, &QPushButton::clicked, this, [this, name] { selectTab(name); });
            m_tabLayout->addWidget(button);
        }
        // The stretch pushes the buttons to the left edge.
        m_tabLayout->addStretch(1);
    }
    const QColor accent = kit::color(kit::SystemColor::blue);
    for (QPushButton *button : m_tabBar->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        // Selection is matched by name, so if m_selectedTab names no current tab, no button is
        // highlighted.
        const bool selected = button->property("tabName").toString() == m_selectedTab;
        QFont font = button->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        button->setStyleSheet(
            selected ? QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 4px 12px; background: "
                                      "%1; color: %2; }")
                           .arg(kit::styleSheetColor(kit::withOpacity(accent, 0.15)),
                                kit::styleSheetColor(kit::color(kit::Foreground::primary)))
                     : QStringLiteral("QPushButton { border: none; padding: 4px 12px; background: transparent; color: "
                                      "%1; }")
                           .arg(kit::styleSheetColor(kit::color(kit::Foreground::secondary))));
    }
}

void SettingsView::showContent()
{
    // The lock state takes part in the choice, so while settings are locked contentFor can yield
    // the lock gate in place of the tab.
    m_shown = settings::contentFor(m_selectedTab, environment().appLock.settingsLocked());
    QWidget *page = m_pages.value(m_shown);
    // A page is created on first use and stays in the stack, so later visits keep whatever state
    // the page holds.
    if (!page) {
        page = makePage(m_shown);
        m_pages.insert(m_shown, page);
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(page);
}

QWidget *SettingsView::makePage(Content content)
{
    // Workflow and advanced pages share the agent's user defaults, read once here.
    UserDefaults &defaults = environment().agent.defaults();
    switch (content) {
    case Content::lockGate:
        return makeLockGate();
    case Content::general:
        return new GeneralSettingsTab(environment(), m_stack);
    case Content::workflow:
        return new WorkflowSettingsTab(defaults, m_stack);
    case Content::credentials: {
        auto *tab = new CredentialSetsTab(&environment().credentials, CredentialSetsTab::SelectionMode::single, true,
                                          {}, m_stack);
        // The credentials tab is named for assistive tech with the tab's own name constant.
        tab->setAccessibleName(settings::credentialsTab);
        return tab;
    }
    case Content::seasons: {
        auto *tab = new CredentialSchedulesTab(&environment().credentials, m_stack);
        tab->setAccessibleName(settings::seasonsTab);
        return tab;
    }
    case Content::advanced:
        return new AdvancedSettingsTab(environment().appLock, defaults, m_stack);
    }
    // Reached only for a Content value the switch does not name; an empty page is shown for it.
    return new QWidget(m_stack);
}

QWidget *SettingsView::makeLockGate()
{
    // The gate is cached like any page, so m_unlockField, m_unlockButton and m_unlockError always
    // refer to this one gate.
    auto *gate = new QWidget(m_stack);
    gate->setObjectName(QStringLiteral("settingsLockGate"));
    gate->setAccessibleName(QStringLiteral("Settings Locked"));
    auto *layout = new QVBoxLayout(gate);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto *icon = new kit::SymbolLabel(QStringLiteral("lock.fill"), kit::color(kit::Foreground::secondary), 36, gate);
    icon->setAccessibleName(QStringLiteral("Locked"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading = new QLabel(QStringLiteral("Settings Locked"), gate);
    heading->setObjectName(QStringLiteral("settingsLockedHeading"));
    kit::styleLabel(heading, kit::TextStyle::headline);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    auto *explanation = settings::noteLabel(QStringLiteral("Enter the settings password to access this tab."),
                                            QStringLiteral("settingsLockedExplanation"), gate);
    explanation->setAlignment(Qt::AlignHCenter);
    layout->addWidget(explanation);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    m_unlockField = settings::secureField(QStringLiteral("Password"), QStringLiteral("settingsUnlockField"), gate);
    m_unlockField->setFixedWidth(180);
    m_unlockButton = new QPushButton(QStringLiteral("Unlock"), gate);
    m_unlockButton->setObjectName(QStringLiteral("settingsUnlockButton"));
    m_unlockButton->setAccessibleName(QStringLiteral("Unlock"));
    m_unlockButton->setAutoDefault(false);
    // The button starts disabled because the field starts empty.
    m_unlockButton->setEnabled(false);
    row->addWidget(m_unlockField);
    row->addWidget(m_unlockButton);
    row->addStretch(1);
    layout->addLayout(row);

    m_unlockError = settings::outcomeLabel(QStringLiteral("settingsUnlockError"), gate);
    m_unlockError->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_unlockError);
    layout->addStretch(1);

    // The button is enabled exactly while the field holds text.
    connect(m_unlockField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_unlockButton->setEnabled(!text.isEmpty()); });
    // Return runs the unlock even while the field is empty, as the button cannot.
    connect(m_unlockField, &QLineEdit::returnPressed, this, &SettingsView::submitSettingsUnlock);
    connect(m_unlockButton, &QPushButton::clicked, this, &SettingsView::submitSettingsUnlock);
    return gate;
}

void SettingsView::submitSettingsUnlock()
{
    // The field's text is handed to the app lock, which decides whether it unlocks the settings.
    if (environment().appLock.unlockSettings(m_unlockField->text())) {
        m_unlockField->clear();
        // A successful unlock clears both the field and any earlier error message.
        settings::showOutcome(m_unlockError, QString(), kit::SystemColor::red);
        // The lock's change signal has shown the tab; shown again in case the flag was already clear.
        showContent();
        return;
    }
    // On failure the entered text stays in the field and the incorrect-password message is shown
    // in red.
    settings::showOutcome(m_unlockError, settings::incorrectPasswordText, kit::SystemColor::red);
}

GeneralSettingsTab *SettingsView::generalTab() const
{
    // This returns null until the general page has been made, because pages are created only when
    // first shown.
    return qobject_cast<GeneralSettingsTab *>(m_pages.value(Content::general));
}

AdvancedSettingsTab *SettingsView::advancedTab() const
{
    // Like generalTab, this returns null until the advanced page has been shown once.
    return qobject_cast<AdvancedSettingsTab *>(m_pages.value(Content::advanced));
}

} // namespace vigilex
