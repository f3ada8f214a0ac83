#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// Buttons of forms and sheets, and the closing row every sheet shares (sheets are presented by Sheets.h).
namespace vigilex::kit {

// A push button with caption-size text and room around it, never a dialog's default button: the small
// action buttons of form rows ("Rescan", "+ Add Season").
QPushButton *captionButton(const QString &title, const QString &objectName, QWidget *parent);

// A borderless, caption-size button that shows `symbol` in `color`, with `title` beside it when one is
// given; without a title the title is the button's tool tip and accessible name.
QToolButton *plainSymbolButton(const QString &title, const QString &symbol, const QColor &color,
                               const QString &objectName, QWidget *parent);

// Fills the button with the accent colour, white text, while it is enabled: the confirming button of a sheet.
void makeProminent(QPushButton *button);

// The title line of a sheet ("sheetTitle"): title-3, bold, plain text.
QLabel *sheetTitle(const QString &text, QWidget *parent);

// The closing row of a sheet: a flexible space, "Cancel" ("cancelButton") and the confirming button (Return,
// the default button), `spacing` apart. Sheets.h's connectSheetButtons wires them.
struct SheetButtons
{
    QPushButton *cancel;
    QPushButton *confirm;
};
SheetButtons addSheetButtons(QBoxLayout *layout, QDialog *sheet, const QString &confirmTitle,
                             const QString &confirmObjectName, int spacing);

} // namespace vigilex::kit
