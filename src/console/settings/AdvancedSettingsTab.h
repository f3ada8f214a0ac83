#pragma once

#include "console/kit/GroupedForm.h"
#include "core/AppLock.h"

#include <QMap>

class QLabel;
class QPushButton;

namespace vigilex {

class PasswordSection;
class UserDefaults;

// The Advanced tab: the four lock passwords ("Settings Lock", "App Lock", "Policy Password", "Pause
// Password"), then "Pause Durations", whose chips choose the pause lengths the pause window offers.
//
// Named children: the four PasswordSections ("passwordSection_<keychain key>"), "pauseDurationsSection" with
// one chip per offered length ("pauseChip_<minutes>", accessible name the spoken length) and
// "noPauseDurationsWarning".
class AdvancedSettingsTab : public kit::GroupedForm
{
    Q_OBJECT
public:
    AdvancedSettingsTab(AppLock &lock, UserDefaults &defaults, QWidget *parent = nullptr);

    PasswordSection *passwordSection(AppLock::LockScope scope) const { return m_sections.value(scope); }
    QPushButton *pauseChip(qint64 minutes) const { return m_chips.value(minutes); }

private:
    void refreshChips();

    UserDefaults &m_defaults;
    QMap<AppLock::LockScope, PasswordSection *> m_sections;
    QMap<qint64, QPushButton *> m_chips;
    QLabel *m_warning = nullptr;
};

} // namespace vigilex
