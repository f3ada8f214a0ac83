/*
 * Builds the small widgets settings sections are made of: a wrapped caption note, an outcome label
 * that is visible only while it holds text, a checkbox kept in step with a Boolean user default in
 * both directions, and a password field. Each factory sets the object name and accessible name and
 * gives the widget to `parent`.
 */
#include "console/kit/SettingsWidgets.h"

#include "console/kit/TextStyles.h"
#include "core/UserDefaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace vigilex::settings {

QLabel *noteLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Plain text format keeps any markup characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    kit::styleLabel(label, kit::TextStyle::caption, kit::Foreground::secondary);
    return label;
}

QLabel *outcomeLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Starts hidden; showOutcome reveals it once it is given non-empty text.
    label->hide();
    return label;
}

void showOutcome(QLabel *label, const QString &text, kit::SystemColor color)
{
    label->setText(text);
    label->setAccessibleName(text);
    kit::styleLabel(label, kit::TextStyle::caption, kit::color(color));
    // An empty string hides the label again, so showOutcome with empty text clears the outcome.
    label->setVisible(!text.isEmpty());
}

QCheckBox *defaultsToggle(UserDefaults &defaults, const QString &key, bool absentValue, const QString &title,
                          const QString &objectName, QWidget *parent, std::function<void(bool)> onChanged)
{
    auto *toggle = new QCheckBox(title, parent);
    toggle->setObjectName(objectName);
    toggle->setAccessibleName(title);
    // Reads the default at each call; when the stored object is not valid (key absent) it falls
    // back to `absentValue`, e.g. a missing key with `absentValue` true shows the box checked.
    const auto stored = [&defaults, key, absentValue] {
        return defaults.object(key).isValid() ? defaults.boolValue(key) : absentValue;
    };
    toggle->setChecked(stored());
    // `clicked` comes from the user's click or click() and not from setChecked, so the
    // programmatic updates below never write back to the defaults.
    QObject::connect(toggle, &QCheckBox::clicked, toggle, [&defaults, key, onChanged](bool on) {
        defaults.set(key, on);
        if (onChanged) {
            onChanged(on);
        }
    });
    // Using `toggle` as the context object ends the connection when the checkbox is destroyed.
    QObject::connect(&defaults, &UserDefaults::changed, toggle, [toggle, key, stored](const QString &changed) {
        if (changed == key) {
            // Blocks the checkbox's own signals so that following a change made elsewhere does not
            // look like a change made by the user.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(stored());
        }
    });
    return toggle;
}

QLineEdit *secureField(const QString &label, const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    return field;
}

} // namespace vigilex::settings
