#pragma once

#include "console/base/ReportingHealth.h"
#include "records/RosterMachine.h"

#include <QString>

#include <optional>

class QPainter;
class QStyleOptionViewItem;

namespace vigilex {

// The sidebar's row for one fleet machine, painted by the sidebar's delegate (no widget per row): the
// health badge; the display name with a "This Computer" capsule on the row of this computer, and below it
// how many days ago the machine last checked in; at the trailing edge the health's label on a capsule when
// the machine is falling behind (drifting up to offline, never healthy or unknown).
class MachineRowView
{
public:
    struct Content
    {
        QString name;
        bool isThisMac = false;
        ReportingHealth health;
        QString checkInText;
        // The trailing tag's text, when shown.
        std::optional<QString> tag;
        // What a screen reader says for the row.
        QString accessibleText;
    };

    static inline const QString thisComputerTag = QStringLiteral("This Computer");

    // The row of `machine` at `now`.
    static Content content(const RosterMachine &machine, bool isThisMac, const QDateTime &now);

    // The row's height for the option's font.
    static int height(const QStyleOptionViewItem &option);
    // Paints the row into option.rect (the selection background is the caller's).
    static void paint(QPainter &painter, const QStyleOptionViewItem &option, const Content &content);
};

} // namespace vigilex
