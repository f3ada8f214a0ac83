/*
 * Builds the Workflow tab as two cards: one of sidebar switches backed by user defaults, and one
 * fixed note. Each switch comes from settings::defaultsToggle, given its key, a title, a derived
 * object name and the value to show when the key was never written. Two parent switches each sit
 * above an indented group of two children. Each group's enabled state and colour follow the
 * parent's stored value. A listener on the defaults' changed signal reruns refreshGroups for those
 * two parent keys. The constructor also runs it once, so the groups start out matching what is
 * stored.
 */
#include "console/settings/WorkflowSettingsTab.h"

#include "console/kit/CardFrame.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/settings/SettingsTexts.h"
#include "core/FleetSettingsStore.h"
#include "core/PlatformWording.h"
#include "core/UserDefaults.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// QString::remove drops every occurrence of the prefix before "Toggle" is appended. For example, a
// key "workflow_showUpdates" becomes "showUpdatesToggle".
QString toggleName(const QString &key)
{
    QString name = key;
    name.remove(QStringLiteral("workflow_"));
    return name + QStringLiteral("Toggle");
}

} // namespace

WorkflowSettingsTab::WorkflowSettingsTab(UserDefaults &defaults, QWidget *parent)
    : kit::GroupedForm(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("workflowSettingsTab"));
    setAccessibleName(settings::workflowTab);
    auto *card = new kit::CardFrame(QStringLiteral("Sidebar Visibility"), content());
    card->setObjectName(QStringLiteral("sidebarVisibilitySection"));
    card->setAccessibleName(QStringLiteral("Sidebar Visibility"));
    addSection(card);
    card->addWidget(settings::noteLabel(QStringLiteral("Control which sections appear in the sidebar. Hidden sections "
                                                       "are completely removed from the interface."),
                                        QStringLiteral("sidebarVisibilityNote"), card));

    // absentValue defaults to true, so a visibility switch whose key was never written shows as
    // on. The medium weight marks the top-level switches; the children keep the regular weight.
    const auto toggle = [&](const QString &key, const QString &title, QWidget *parentWidget, bool medium,
                            bool absentValue = true) {
        QCheckBox *box = settings::defaultsToggle(defaults, key, absentValue, title, toggleName(key), parentWidget);
        if (medium) {
            QFont font = box->font();
            font.setWeight(QFont::Medium);
            box->setFont(font);
        }
        return box;
    };
    // A parent switch with its indented group of two.
    const auto group = [&](const QString &parentKey, const QString &parentTitle, const QString &groupName,
                           std::initializer_list<std::pair<QString, QString>> children) {
        // The parent switch is added to the card before its group, so it sits just above it. The
        // group's 20-pixel left margin is what indents the children under it.
        card->addWidget(toggle(parentKey, parentTitle, card, true));
        auto *box = new QWidget(card);
        box->setObjectName(groupName);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(20, 0, 0, 0);
        for (const auto &[key, title] : children) {
            layout->addWidget(toggle(key, title, box, false));
        }
        card->addWidget(box);
        return box;
    };

    m_softwareGroup =
        group(FleetSettingsStore::workflowShowSoftwareKey, QStringLiteral("Software"), QStringLiteral("softwareGroup"),
              {{FleetSettingsStore::workflowShowUpdatesKey, QStringLiteral("Updates")},
               {FleetSettingsStore::workflowShowInstalledAppsKey, QStringLiteral("Installed Apps")}});
    card->addWidget(kit::divider(card));
    m_policiesGroup =
        group(FleetSettingsStore::workflowShowPoliciesKey, QStringLiteral("Policies"), QStringLiteral("policiesGroup"),
              {{FleetSettingsStore::workflowShowPolicyManagerKey, QStringLiteral("Policy Manager")},
               {FleetSettingsStore::workflowShowEnforcementLogKey, QStringLiteral("Enforcement Log")}});
    card->addWidget(kit::divider(card));
    card->addWidget(
        toggle(FleetSettingsStore::workflowShowFolderCleanupKey, QStringLiteral("Folder Cleanup"), card, true));
    card->addWidget(
        toggle(FleetSettingsStore::workflowShowNetworkSharesKey, QStringLiteral("Network Shares"), card, true));
    card->addWidget(kit::divider(card));
    card->addWidget(
        toggle(FleetSettingsStore::workflowShowFleetManagementKey, QStringLiteral("Fleet Management"), card, true));
    card->addWidget(kit::divider(card));
    // The final false is the absent value, so focusing on this computer stays off until the user
    // turns it on, unlike the visibility switches.
    card->addWidget(toggle(FleetSettingsStore::workflowFocusThisMacKey,
                           platformWording(QStringLiteral("Focus sidebar on this Mac")), card, true, false));
    card->addWidget(settings::noteLabel(QStringLiteral("Hides other machines in the sidebar — handy on large fleets. "
                                                       "Search still finds every machine."),
                                        QStringLiteral("focusNote"), card));

    auto *note = new kit::CardFrame(QStringLiteral("Note"), content());
    note->setObjectName(QStringLiteral("workflowNoteSection"));
    note->setAccessibleName(QStringLiteral("Note"));
    note->addWidget(settings::noteLabel(QStringLiteral("Dashboard, Alerts, and Settings are always visible. Use these "
                                                       "toggles to simplify the interface for kiosk or single-purpose "
                                                       "deployments."),
                                        QStringLiteral("workflowNote"), note));
    addSection(note);

    // Only the two parent keys decide the groups' state, so changes to any other key are ignored
    // here.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == FleetSettingsStore::workflowShowSoftwareKey || key == FleetSettingsStore::workflowShowPoliciesKey) {
            refreshGroups();
        }
    });
    // This first call sets the groups from the values already stored, before any change signal
    // arrives.
    refreshGroups();
}

void WorkflowSettingsTab::refreshGroups()
{
    const auto shown = [this](const QString &key) {
        // Mirrors the toggles' absent value of true. A parent key that was never written counts as
        // shown, so its group starts enabled. object(key).isValid() is what tells "never written"
        // apart from a stored false.
        return m_defaults.object(key).isValid() ? m_defaults.boolValue(key) : true;
    };
    for (auto [group, key] : {std::pair{m_softwareGroup, FleetSettingsStore::workflowShowSoftwareKey},
                              std::pair{m_policiesGroup, FleetSettingsStore::workflowShowPoliciesKey}}) {
        const bool on = shown(key);
        // Disabling keeps the children's values; they count again once the parent is back on.
        group->setEnabled(on);
        // Besides being disabled, the group is drawn in the secondary foreground so it also looks
        // inactive.
        kit::setForegroundColor(group, kit::color(on ? kit::Foreground::primary : kit::Foreground::secondary));
    }
}

} // namespace vigilex
