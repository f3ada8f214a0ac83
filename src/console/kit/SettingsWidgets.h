#pragma once

#include "console/kit/Palette.h"

#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace vigilex {
class UserDefaults;
}

// Small pieces every settings section is made of.
namespace vigilex::settings {

// A caption-size note in the secondary colour, wrapped, shown as plain text.
QLabel *noteLabel(const QString &text, const QString &objectName, QWidget *parent);
// A caption-size outcome line (red, green or orange), hidden while it has no text.
QLabel *outcomeLabel(const QString &objectName, QWidget *parent);
void showOutcome(QLabel *label, const QString &text, kit::SystemColor color);

// A switch bound to a Boolean user default: shows the stored value (`absentValue` while the key is
// absent), writes every change by the user at once, and follows changes made elsewhere. `onChanged`, when
// given, runs after each of the user's changes.
QCheckBox *defaultsToggle(UserDefaults &defaults, const QString &key, bool absentValue, const QString &title,
                          const QString &objectName, QWidget *parent, std::function<void(bool)> onChanged = {});

// A password field: its text hidden, its placeholder and accessible name the label.
QLineEdit *secureField(const QString &label, const QString &objectName, QWidget *parent);

} // namespace vigilex::settings
