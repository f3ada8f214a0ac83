#pragma once

#include "console/base/Page.h"
#include "console/settings/SettingsTexts.h"

#include <QMap>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vigilex {

class AdvancedSettingsTab;
class GeneralSettingsTab;

// This computer's settings: the settings window's content (`inlineView` false) and the main window's
// settings page (`inlineView` true). A title (the page only, not in agent mode), a tab bar ("General",
// "Workflow", in agent mode "Credentials" and "Seasons", "Advanced") and the selected tab's content, or
// the settings lock gate in place of every tab but Advanced while the settings are locked.
//
// Named children: "settingsTitle", "settingsTabBar" with one "settingsTab_<name>" button per tab,
// "settingsLockGate" ("settingsUnlockField", "settingsUnlockButton", "settingsUnlockError"), and the tabs
// ("generalSettingsTab", "workflowSettingsTab", "CredentialSetsTab", the seasons tab,
// "advancedSettingsTab"), each built when first shown.
class SettingsView : public view::Page
{
    Q_OBJECT
public:
    SettingsView(const ViewEnvironment &environment, bool inlineView, QWidget *parent = nullptr);

    bool isInline() const { return m_inline; }

    QString selectedTab() const { return m_selectedTab; }
    // As pressing the tab's button does.
    void selectTab(const QString &name);
    settings::Content shownContent() const { return m_shown; }
    // The page shown for a content, once built.
    QWidget *page(settings::Content content) const { return m_pages.value(content); }
    GeneralSettingsTab *generalTab() const;
    AdvancedSettingsTab *advancedTab() const;

private:
    bool agentMode() const;
    void rebuildTabBar();
    void showContent();
    QWidget *makePage(settings::Content content);
    QWidget *makeLockGate();
    void submitSettingsUnlock();

    bool m_inline;
    QString m_selectedTab = settings::generalTab;
    settings::Content m_shown = settings::Content::general;
    QLabel *m_title;
    QWidget *m_tabBar;
    QHBoxLayout *m_tabLayout;
    QStackedWidget *m_stack;
    QMap<settings::Content, QWidget *> m_pages;
    QLineEdit *m_unlockField = nullptr;
    QPushButton *m_unlockButton = nullptr;
    QLabel *m_unlockError = nullptr;
};

} // namespace vigilex
