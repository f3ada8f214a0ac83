#pragma once

// How the console's views are built. Every page follows these rules; the roster's list model
// (console/roster/RosterListModel) and its test are the example to copy.
//
// 1. Inputs. A page takes the `ViewEnvironment` (console/base/ViewEnvironment.h): the agent's context,
//    the services, the roster, the app catalogue, the prompter, the choosers and the opener. Leaf widgets
//    take data, callbacks or their model — never the environment. No view reaches for a global, builds a
//    service, or reads the wall clock: time comes from `environment.agent.clock`.
//
// 2. Models. What a view shows — its texts, their order, what is enabled — lives in a plain model beside
//    it, tested without a screen. Three kinds:
//    - text functions: free functions from values to the texts and colours shown (tables in tests);
//    - a form value: a copyable struct the form edits, with its validation as functions of the struct;
//    - an asynchronous page model: a QObject owning the page's loads. Its loop is a service loop on the
//      injected clock whose sleeps take the page's cancel token; after EVERY co_await it checks its
//      `QPointer self(this)` guard and returns when the page is gone; each load numbers its requests
//      (`RequestGeneration`) and applies a reply only when it is still the newest; heavy decoding runs on
//      a worker (`runBlocking`); it emits its change signal only when a value really changed.
//
// 3. Lists that grow with the fleet (machines, alerts, apps, logs, commands) are item views over
//    QAbstractItemModels with painting delegates, never a widget per row. A model keeps a hash from key
//    to row and updates in place: inserted and removed rows, a layout change for moves, `dataChanged` for
//    a changed row. Filtering and sorting hide or move rows; they never reset under the user's focus.
//
// 4. Lifetime. A page's loops and timers run only while its window is shown: they stop when it hides
//    (the window registry hides windows instead of closing them) and start fresh when it shows again.
//
// 5. Finding widgets. Every widget a user or a test must find has an objectName and an accessible name
//    (the label the user reads; set it for icon-only buttons, gauges and badges; painted rows give theirs
//    through Qt::AccessibleTextRole). Tests find widgets by objectName; the end-to-end tests find them
//    over AT-SPI by role and accessible name.
//
// 6. Outside text (from the server, an app or a file) is shown as plain text (`Qt::PlainText`), escaped in
//    tooltips (`tooltipText`), with `&` doubled and tabs removed in menu items (`menuText`), never as a
//    link.
//
// 7. Sheets are window-modal QDialogs opened with open(); alerts and questions go through
//    `environment.prompter`. Nothing calls exec() on the main thread.

#include "console/base/RequestGeneration.h"

#include <QString>

namespace vigilex::view {

// A text from outside as a menu item shows it: every `&` doubled (no mnemonic), tabs and line breaks
// turned into spaces (a tab would start the shortcut column).
inline QString menuText(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

// A text from outside as a tooltip shows it: escaped, so markup in it is shown, never interpreted.
inline QString tooltipText(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace vigilex::view
