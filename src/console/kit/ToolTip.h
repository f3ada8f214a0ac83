#pragma once

#include <QString>

class QWidget;

namespace vigilex::kit {

// A tool tip that shows outside text (a name, a path, a server message) literally: the text escaped and
// marked as rich text, so "<b>" reads "<b>" and "&amp;" reads "&amp;"; its spaces, tabs and line breaks stay.
// Empty for an empty text. Every tip that carries outside text is made here.
// For an item model's tool tip role; a widget takes its tip through setPlainTextToolTip.
QString plainTextToolTip(const QString &text);

// Gives `widget` the tool tip plainTextToolTip(text) and assistive technology the text itself as the
// widget's description, which would otherwise be the tip with its markup. A description the widget was given
// for another purpose is kept. An empty text removes the tip (and the description it gave).
void setPlainTextToolTip(QWidget *widget, const QString &text);

} // namespace vigilex::kit
