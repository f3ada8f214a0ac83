/*
 * Builds the console's small standard widgets, each with its parent and object name and, for most,
 * an accessible name taken from its visible text. Labels are set to plain text, so outside text is
 * never read as markup. Styled labels get their font and colour through the text styles.
 * showClearButton works on a field that already exists and names the button Qt adds to it.
 */
#include "console/kit/Widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace vigilex::kit {

QLabel *textLabel(const QString &text, TextStyle style, Foreground foreground, const QString &objectName,
                  QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(objectName);
    // Plain text, so a name holding "<b>" shows those characters instead of bold text.
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(true);
    styleLabel(made, style, foreground);
    return made;
}

QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *made = new QLabel(parent);
    made->setObjectName(objectName);
    made->setTextFormat(Qt::PlainText);
    return made;
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    QLabel *made = textLabel(text, TextStyle::headline, Foreground::primary, QStringLiteral("sectionTitle"), parent);
    made->setAccessibleName(text);
    return made;
}

ElidedLabel *chipLine(const QString &text, ChipLine kind, Foreground foreground, const QString &objectName,
                      QWidget *chip)
{
    auto *line = new ElidedLabel(text, Qt::ElideRight, chip);
    line->setObjectName(objectName);
    if (kind == ChipLine::name) {
        styleLabel(line, TextStyle::caption, foreground);
    } else {
        // styleLabel would give the proportional caption2 font, so an identifier's monospaced font
        // and its colour are set one by one.
        line->setFont(monospacedFont(TextStyle::caption2));
        setForegroundColor(line, color(foreground));
    }
    return line;
}

QFrame *divider(QWidget *parent, Qt::Orientation orientation)
{
    auto *line = new QFrame(parent);
    // Horizontal gives an HLine; any other orientation gives a VLine.
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton *actionButton(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    return button;
}

QLineEdit *textField(const QString &text, const QString &placeholder, const QString &objectName, int maxWidth,
                     QWidget *parent)
{
    auto *made = new QLineEdit(text, parent);
    made->setObjectName(objectName);
    made->setPlaceholderText(placeholder);
    made->setAccessibleName(placeholder);
    // Zero or a negative width leaves the field's width to its layout.
    if (maxWidth > 0) {
        made->setFixedWidth(maxWidth);
    }
    return made;
}

void showClearButton(QLineEdit *field, const QString &name, const QString &objectName)
{
    // Qt makes the button, a tool button child of the field without a name of its own, when it is turned on.
    const QList<QToolButton *> before = field->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    // The field's direct tool buttons are listed before and after the button is turned on. Only
    // one that appears in between is named, so tool buttons the field already had keep their
    // names.
    field->setClearButtonEnabled(true);
    for (QToolButton *button : field->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!before.contains(button)) {
            button->setObjectName(objectName);
            button->setAccessibleName(name);
        }
    }
}

QCheckBox *toggle(const QString &text, bool on, const QString &objectName, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(text);
    box->setChecked(on);
    box->setFont(textFont(TextStyle::callout));
    return box;
}

} // namespace vigilex::kit
