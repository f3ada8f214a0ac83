/*
 * Builds the Advanced tab: four password sections, one per lock scope, followed by a card of
 * checkable chips that choose the offered pause lengths. The chip selection lives only in the
 * defaults under one key, as a string. Each chip click toggles one length in that string and
 * writes it back. refreshChips then sets every chip's checked state from the stored string, and it
 * also runs whenever that key changes elsewhere, so the chips never keep a state of their own.
 */
#include "console/settings/AdvancedSettingsTab.h"

#include "console/kit/CardFrame.h"
#include "console/kit/SettingsWidgets.h"
#include "console/kit/TextStyles.h"
#include "console/settings/PasswordSection.h"
#include "console/settings/SettingsTexts.h"
#include "core/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vigilex {
namespace {

// The defaults key holding the selected pause lengths, in minutes, as one string.
const QString kPauseDurationsKey = QStringLiteral("pauseDurationsMinutes");

struct SectionSpec
{
    QString title;
    QString description;
    AppLock::LockScope scope;
    bool lockOnLaunch;
};

} // namespace

AdvancedSettingsTab::AdvancedSettingsTab(AppLock &lock, UserDefaults &defaults, QWidget *parent)
    : kit::GroupedForm(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("advancedSettingsTab"));
    setAccessibleName(settings::advancedTab);
    // Of the four scopes, only App Lock is built with lockOnLaunch set to true.
    const SectionSpec specs[] = {
        {QStringLiteral("Settings Lock"),
         QStringLiteral("Lock Settings tabs behind a password. The Advanced tab remains accessible for password "
                        "management."),
         AppLock::LockScope::settings, false},
        {QStringLiteral("App Lock"),
         QStringLiteral("Requires a password before the console's windows can be used; with Lock on launch the "
                        "console starts locked."),
         AppLock::LockScope::app, true},
        {QStringLiteral("Policy Password"),
         QStringLiteral("Requires a password to create, edit, or delete policies. Prevents end users from modifying "
                        "enforcement rules on kiosk machines."),
         AppLock::LockScope::policy, false},
        {QStringLiteral("Pause Password"),
         QStringLiteral("Asks for a password before enforcement can be paused from the tray icon or the Enforcement "
                        "menu."),
         AppLock::LockScope::pause, false},
    };
    for (const SectionSpec &spec : specs) {
        auto *section =
            new PasswordSection(spec.title, spec.description, lock, defaults, spec.scope, spec.lockOnLaunch, content());
        addSection(section);
        // Sections are indexed by scope for passwordSection(), with one entry per spec.
        m_sections.insert(spec.scope, section);
    }

    auto *card = new kit::CardFrame(QStringLiteral("Pause Durations"), content());
    card->setObjectName(QStringLiteral("pauseDurationsSection"));
    card->setAccessibleName(QStringLiteral("Pause Durations"));
    addSection(card);
    card->addWidget(settings::noteLabel(QStringLiteral("Choose which pause lengths are offered when pausing "
                                                       "enforcement."),
                                        QStringLiteral("pauseDurationsNote"), card));
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    const QColor accent = kit::color(kit::SystemColor::blue);
    const QColor secondary = kit::color(kit::Foreground::secondary);
    // Unchecked chips use the secondary colour as text on a 15% opaque background of the same
    // colour. Checked chips use white on the blue accent.
    const QString sheet =
        QStringLiteral("QPushButton { border: none; border-radius: 6px; background: %1; color: %2; padding: 0px; }"
                       " QPushButton:checked { background: %3; color: white; }")
            .arg(kit::styleSheetColor(kit::withOpacity(secondary, 0.15)), kit::styleSheetColor(secondary),
                 kit::styleSheetColor(accent));
    for (const settings::PauseLength &length : settings::offeredPauseLengths()) {
        auto *chip = new QPushButton(length.shortLabel, card);
        // Names follow the minutes: for example, a 15-minute length gives "pauseChip_15".
        chip->setObjectName(QStringLiteral("pauseChip_") + QString::number(length.minutes));
        chip->setAccessibleName(length.spokenLabel);
        chip->setCheckable(true);
        // With auto-default off, pressing Enter in a dialog does not click a chip.
        chip->setAutoDefault(false);
        chip->setFlat(true);
        chip->setFixedSize(36, 24);
        chip->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        chip->setStyleSheet(sheet);
        chip->setCursor(Qt::PointingHandCursor);
        const qint64 minutes = length.minutes;
        connect(chip, &QPushButton::clicked, this, [this, minutes] {
            // When nothing is stored, the default set is the starting point, so the first click
            // toggles one length of the default set.
            const QString raw = m_defaults.stringValue(kPauseDurationsKey).value_or(settings::defaultPauseDurations);
            m_defaults.set(kPauseDurationsKey, settings::togglePauseDuration(raw, minutes));
            // The chip's own toggle on click is immediately replaced by the state read back from
            // the store.
            refreshChips();
        });
        row->addWidget(chip);
        m_chips.insert(minutes, chip);
    }
    row->addStretch(1);
    card->contentLayout()->addLayout(row);
    m_warning = settings::outcomeLabel(QStringLiteral("noPauseDurationsWarning"), card);
    card->addWidget(m_warning);
    // Writes to the key from elsewhere, such as an import, are reflected in the chips.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kPauseDurationsKey) {
            refreshChips();
        }
    });
    refreshChips();
}

void AdvancedSettingsTab::refreshChips()
{
    const std::set<qint64> selected = settings::selectedPauseDurations(
        m_defaults.stringValue(kPauseDurationsKey).value_or(settings::defaultPauseDurations));
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // A stored minute with no matching chip is ignored. A chip is checked only when its length
        // is in the set.
        it.value()->setChecked(selected.contains(it.key()));
    }
    // The warning has text only when the parsed set is empty. Otherwise an empty text is passed.
    settings::showOutcome(m_warning,
                          selected.empty() ? QStringLiteral("Select at least one duration — the standard set (5m, "
                                                            "15m, 30m, 1h) is offered until you do.")
                                           : QString(),
                          kit::SystemColor::orange);
}

} // namespace vigilex
