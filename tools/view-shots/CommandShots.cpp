// view-shots: the administrator's message card.
#include "Areas.h"
#include "ShotRegistry.h"

#include "console/commands/RemoteMessageView.h"

#include <QTimeZone>

namespace vigilex::shots {

namespace {

// Builds the fixture for both shots: the dismissable variant has no title and the long lunch text,
// the locked one has the "Venue closing" title and the printers text.
RemoteMessage fixtureMessage(bool dismissable)
{
    // The timestamp is fixed in UTC, so the fixture does not depend on the machine's time zone.
    return RemoteMessage{
        12, dismissable ? std::optional<QString>() : std::optional<QString>(QStringLiteral("Venue closing")),
        dismissable ? QStringLiteral("Lunch for the crew is ready in the back room. Please take turns "
                                     "so that one station stays open.")
                    : QStringLiteral("Please pack up the printers before 22:00."),
        dismissable, QDateTime(QDate(2026, 3, 2), QTime(12, 40), QTimeZone::utc())};
}

} // namespace

void addCommandShots(ShotRegistry &registry)
{
    // The empty lambda is the view's second argument, so invoking it does nothing; an empty QSize
    // makes main() use the size hint.
    registry.add(QStringLiteral("remote-message"),
                 {QStringLiteral("administrator message, dismissable, without title"),
                  [] { return new RemoteMessageView(fixtureMessage(true), [] {}); }, QSize()});
    registry.add(QStringLiteral("remote-message-locked"),
                 {QStringLiteral("administrator message, locked, with title"),
                  [] { return new RemoteMessageView(fixtureMessage(false), [] {}); }, QSize()});
}

} // namespace vigilex::shots
