#pragma once

#include <QString>

#include <optional>

namespace vigilex {

// A destination of the main window's sidebar: one of the console's pages, or one fleet machine by serial
// number. The main window starts on the dashboard.
struct SidebarSelection
{
    enum class Page {
        machine,
        dashboard,
        alerts,
        updates,
        installedApps,
        policies,
        enforcementLog,
        folderCleanup,
        networkShares,
        fleetManagement,
        settings,
    };

    Page page = Page::dashboard;
    // The machine's serial number (machine only).
    QString serial;

    static SidebarSelection machine(QString serial) { return {Page::machine, std::move(serial)}; }
    bool operator==(const SidebarSelection &) const = default;

    // One text per destination, for hashes: "machine:<serial>" or the page's name ("dashboard", ...).
    QString key() const;
    static std::optional<SidebarSelection> fromKey(const QString &key);
};

} // namespace vigilex
