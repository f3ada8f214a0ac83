/*
 * Builds the console's styled buttons and the shared closing row of sheets. Each function creates
 * its widgets parented to the given widget, or to the sheet, sets object names for lookup and
 * styling, and returns them for the caller to connect.
 */
#include "console/kit/Buttons.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace vigilex::kit {

namespace {

// Keeps 12 px between the text and each side of the bevel, whatever the text becomes.
class PaddedButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        // The width is at least the text's advance plus 12 px padding each side and 4 px for the
        // bevel: 60 px of text gives 88.
        QSize hint = QPushButton::sizeHint();
        hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(text()) + 2 * kPadding + 4));
        return hint;
    }
    // Reporting the full hint as the minimum keeps layouts from squeezing the text.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kPadding = 12;
};

} // namespace

QPushButton *captionButton(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *button = new PaddedButton(title, parent);
    button->setObjectName(objectName);
    button->setFont(textFont(TextStyle::caption));
    // Without auto-default, Return in a dialog never lands on this button.
    button->setAutoDefault(false);
    return button;
}

QToolButton *plainSymbolButton(const QString &title, const QString &symbol, const QColor &color,
                               const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(symbolIcon(symbol, color));
    // An empty title leaves an icon-only button.
    if (title.isEmpty()) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setText(title);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setAutoRaise(true);
    button->setFont(textFont(TextStyle::caption));
    // The icon side is derived from the caption's point size, so the symbol matches the caption
    // text beside it.
    const int side = symbolPixelSize(designPointSize(TextStyle::caption));
    button->setIconSize(QSize(side, side));
    button->setCursor(Qt::PointingHandCursor);
    // The text colour is set to the symbol's colour.
    setForegroundColor(button, color);
    return button;
}

void makeProminent(QPushButton *button)
{
    // As tall as the plain buttons beside it.
    const int height = button->sizeHint().height();
    // Dark enough for white text to read (about 5:1), in light and dark appearances alike.
    const QColor fill = color(SystemColor::blue).darker(112);
    const QColor disabledFill = withOpacity(QGuiApplication::palette().color(QPalette::WindowText), 0.10);
    const QColor disabledText = color(Foreground::tertiary);
    // %2 is the fill 25 % darker, used for the border and the pressed state; %3 is 60 % darker for
    // the focus border. Disabled buttons get a 10 % window-text tint, with the border the same as
    // the fill.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2; border-radius: 4px;"
                       " padding: 0px 16px; min-width: 48px; }"
                       " QPushButton:pressed { background: %2; }"
                       " QPushButton:focus { border-color: %3; }"
                       " QPushButton:disabled { background: %4; color: %5; border-color: %4; }")
            .arg(styleSheetColor(fill), styleSheetColor(fill.darker(125)), styleSheetColor(fill.darker(160)),
                 styleSheetColor(disabledFill), styleSheetColor(disabledText)));
    // The height measured before the style sheet is restored as the minimum, since the sheet's
    // padding and border change the button's own hint.
    button->setMinimumHeight(height);
}

QLabel *sheetTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("sheetTitle"));
    // Plain text, so any markup characters in the title show as typed.
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::title3, QFont::Bold));
    return title;
}

SheetButtons addSheetButtons(QBoxLayout *layout, QDialog *sheet, const QString &confirmTitle,
                             const QString &confirmObjectName, int spacing)
{
    auto *row = new QHBoxLayout();
    row->setSpacing(spacing);
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is kept from becoming the default, so Return always goes to the confirming button set
    // as default below.
    cancel->setAutoDefault(false);
    auto *confirm = new QPushButton(confirmTitle, sheet);
    confirm->setObjectName(confirmObjectName);
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    return {cancel, confirm};
}

} // namespace vigilex::kit
