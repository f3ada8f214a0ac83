#pragma once

#include "console/kit/Widgets.h"

#include <QString>

class QColor;
class QFrame;
class QLabel;
class QToolButton;
class QWidget;

// Parts of the clean-up and shares pages and their sheets: dividers, section headers, the borderless symbol
// buttons of a row, and the lines of "Recent Activity".
namespace vigilex::kit {

// A small capsule naming what a row is ("FLEET", "PREVIEW ONLY"; "badge.<text>"), in `colour` on its tint.
QWidget *rowBadge(const QString &text, const QColor &colour, QWidget *parent);

// A section's title above its rows ("section.<title>"): headline, secondary colour, room above.
QLabel *sectionHeader(const QString &title, QWidget *parent);

// A borderless button showing `symbol`, named for assistive technologies and with a tool tip.
QToolButton *iconButton(const QString &symbol, const QString &objectName, const QString &accessibleName,
                        const QString &toolTip, QWidget *parent);

// One line of an activity list ("activityRow"): the time in monospaced caption, the message beside it as plain,
// wrapped text ("activityMessage").
QWidget *activityLine(const QString &time, const QString &message, QWidget *parent);

} // namespace vigilex::kit
