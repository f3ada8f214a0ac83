#pragma once

// How the console's views are built. Every page follows these rules; console/base holds what they stand on
// and tests/console/PageSkeletonTest.cpp shows each piece at work.
//
// 1. Inputs. A page takes the `ViewEnvironment` (console/base/ViewEnvironment.h): the agent's context, the
//    services, the roster, the app catalogue, this computer's apps, the prompter, the choosers, the opener
//    and the page tick. Leaf widgets (a section, a sheet, a card) take their model, data or callbacks —
//    never the environment. No view reaches for a global, builds a service, or reads the wall clock: time
//    comes from `environment.agent.clock`, this computer's serial from `environment.agent.serial`.
//
// 2. The page and its model. A page derives from `view::Page` (console/base/Page.h); what it shows comes
//    from an asynchronous page model deriving from `view::PageModel` (console/base/PageModel.h):
//    - the page calls `watch(model)` in its constructor: the model starts when the page is shown and stops
//      when it is hidden (its window hidden, another page chosen, the page deleted), so a page off screen
//      sends no request;
//    - the model's loop is its `pass()`, run at start and again after the pause it returns, on the injected
//      clock; never a hand-written `while` around `clock.sleep`;
//    - after EVERY co_await a coroutine checks its `QPointer self(this)` guard and returns when the model
//      is gone; each load numbers its request with `loads()` and applies the reply only while it is still
//      the newest; heavy decoding runs on a worker (`runBlocking`);
//    - the model emits `changed()` only when what it shows really changed, and the page reads it again.
//    A page of many sections keeps one page model for its loop and a small model per section beside it
//    (console/machine: MachineDetailModel and its section models); each section binds to its own model.
//    What ages on screen (relative times, countdowns, a sheet that depends on the time) follows
//    `tickEvery(view::PageTick::second | minute, ...)`, the console's one tick on the injected clock,
//    held only while the page is shown. A text that clears itself after a few seconds is a
//    `view::TransientText`; input saved when typing pauses goes through a `view::DelayedCall`. No view keeps
//    a QTimer.
//
//    The page goes whenever another sidebar row is chosen, but an action the user started with a button
//    (an update, an upload, a restore after a failed delete, a command sent to each app in turn) runs to its
//    end: its work — the sends, the writes, the restore, its log lines — runs on `environment.actions`
//    (console/base/ActionOwner.h), which outlives every page, and reaches its model only through a QPointer
//    to show the outcome. Reloads that merely refresh what a page shows may stop with it.
//
// 3. Files beside a page. `<Page>View` lays out and binds; `<Page>Model` is its page model; `<Page>Texts`
//    holds text functions (values to the texts and colours shown, tested as tables); `<Page>Rules` holds
//    the form values the page edits and their validation, as plain functions of a copyable struct;
//    `<Page>Parts` and the sections are the leaf widgets of a page, one public class per header, named
//    after it. Small widgets (a label, a title, a divider, an action button, a field, a toggle) come from
//    console/kit/Widgets.h, never from copies in a page's file.
//
// 4. Lists that grow with the fleet (machines, alerts, apps, logs, commands) are item views over
//    QAbstractItemModels with painting delegates, never a widget per row; the roster's list model
//    (console/roster/RosterListModel) and its test are the example. A model keeps a hash from key to row and
//    updates in place: inserted and removed rows, a layout change for moves, `dataChanged` for a changed
//    row. Filtering and sorting hide or move rows; they never reset under the user's focus. A short list of
//    row widgets (shares, clean-up rules) is kept by key too: a changed row is updated, never rebuilt.
//
// 5. Finding widgets. Every widget a user or a test must find has an objectName and an accessible name
//    (the label the user reads; set it for icon-only buttons, gauges and badges; painted rows give theirs
//    through Qt::AccessibleTextRole). Tests find widgets by objectName; the end-to-end tests find them
//    over AT-SPI by role and accessible name.
//
// 6. Outside text (from the server, an app or a file) is shown as plain text (`Qt::PlainText`), escaped in
//    tooltips (`kit::setPlainTextToolTip` on widgets, which gives assistive technology the text without the
//    markup; `kit::plainTextToolTip` for an item model's tool tip role), with
//    `&` doubled and tabs removed in menu items (`menuText`), never as a link.
//
// 7. Sheets are window-modal QDialogs opened with open(); alerts and questions go through
//    `environment.prompter`. Nothing calls exec() on the main thread.
//
// 8. Layers. Inside the console: base <- kit <- roster <- the areas <- shell. An area (a page's folder)
//    includes base, kit, roster and itself, never another area: what two areas share moves down to kit or
//    base (tests/LayerCheck.cmake). File-local names differ between the sources of the console: the ci
//    build compiles them in batches (tests/FileLocalNames.py).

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

} // namespace vigilex::view
