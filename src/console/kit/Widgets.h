#pragma once

#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QString>
#include <Qt>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The small widgets every page and sheet makes, made one way: a label, a title, a divider, an action button,
// a text field and a toggle. Pages and sheets use these; they never keep copies of their own.
namespace vigilex::kit {

// A label showing `text` as plain text (never markup), wrapped, in `style` and `foreground`, named
// `objectName`.
QLabel *textLabel(const QString &text, TextStyle style, Foreground foreground, const QString &objectName,
                  QWidget *parent);
// An empty plain-text label named `objectName` (its text set later), neither wrapped nor styled.
QLabel *plainLabel(const QString &objectName, QWidget *parent);
// A section's title: headline, primary colour, named "sectionTitle" and for assistive technologies by its
// text.
QLabel *titleLabel(const QString &text, QWidget *parent);

// A thin line between a page's or a sheet's parts (a vertical one between parts side by side).
QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal);

// A push button titled and named for assistive technologies by `title`, named `objectName`.
QPushButton *actionButton(const QString &title, const QString &objectName, QWidget *parent);

// A one-line text field holding `text`, with `placeholder` shown when empty and read as its accessible
// name; `maxWidth` above zero fixes its width.
QLineEdit *textField(const QString &text, const QString &placeholder, const QString &objectName, int maxWidth,
                     QWidget *parent);

// Turns on the field's own clear button (shown while it holds text) and names it: `name` for assistive
// technologies, `objectName` for tests.
void showClearButton(QLineEdit *field, const QString &name, const QString &objectName);

// One line of a chip (a machine's, an app's), shortened with "…" to the room its chip is given instead of
// widening the form; the whole text stays in its tool tip (while shortened) and for assistive technologies.
// A name is in the caption style, an identifier (a serial, a bundle identifier) in the monospaced caption.
enum class ChipLine { name, identifier };
ElidedLabel *chipLine(const QString &text, ChipLine kind, Foreground foreground, const QString &objectName,
                      QWidget *chip);

// A check box titled and named for assistive technologies by `text`, in the callout font.
QCheckBox *toggle(const QString &text, bool on, const QString &objectName, QWidget *parent);

} // namespace vigilex::kit
