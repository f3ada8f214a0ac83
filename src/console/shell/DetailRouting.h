#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/shell/SidebarSelection.h"

#include <QString>

#include <optional>

class QWidget;

namespace vigilex {

// The detail column's routing: which page a sidebar selection shows.
//
// `detailPageKey` names the page: the page's own name, or for a machine its serial and display name
// together (the first roster entry with that serial, exactly), or that the machine is not in the roster.
// The main window makes a new page only when the key changes: another machine, a machine renamed by a
// roster refresh, or a machine that left the roster ("Machine Not Found", the selection kept).
QString detailPageKey(const std::optional<SidebarSelection> &selection, const MachineRosterProvider &roster);

// The page of `selection`, the one place where the detail column's pages are made. Pages still to be
// built show their title (a machine its name) on an empty state.
QWidget *makeDetailPage(const std::optional<SidebarSelection> &selection, const ViewEnvironment &environment,
                        QWidget *parent);

} // namespace vigilex
