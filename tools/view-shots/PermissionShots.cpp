// view-shots: the permission help window over fixture findings.
#include "Areas.h"
#include "ShotRegistry.h"

#include "agent/permissions/SystemPermissions.h"
#include "console/permissions/PermissionHelpWindow.h"
#include "core/FleetSettingsStore.h"
#include "platform/Clock.h"
#include "platform/FileAccess.h"

#include <QTemporaryDir>

#include <cerrno>

namespace vigilex::shots {

namespace {

// File access in which every app bundle refuses the test write and the Desktop cannot be read.
class FixtureFiles final : public FileAccess
{
public:
    // Answers listings by fixed rules: paths ending in /Desktop get EACCES, /Applications lists
    // two bundles, paths ending in /Documents list as empty, and anything else gets ENOENT.
    int listFolder(const QString &path, QStringList &names) override
    {
        if (path.endsWith(QLatin1String("/Desktop"))) {
            return EACCES;
        }
        if (path == QLatin1String("/Applications")) {
            names = {QStringLiteral("Photo Booth Pro.app"), QStringLiteral("Kiosk Viewer.app")};
            return 0;
        }
        return path.endsWith(QLatin1String("/Documents")) ? 0 : ENOENT;
    }
    // Every test write fails, with EROFS for paths containing "Kiosk" and EACCES for the rest;
    // removal always reports success.
    int createEmptyFile(const QString &path) override { return path.contains(QLatin1String("Kiosk")) ? EROFS : EACCES; }
    int removeFile(const QString &) override { return 0; }
};

// The permission help over fixture findings (no file of the user is read).
QWidget *permissionHelp()
{
    // The defaults file sits in a temporary directory, so the settings store writes nothing into
    // the user's folders.
    struct Fixture
    {
        QTemporaryDir dir;
        UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
        FleetSettingsStore settings{defaults, Clock::system()};
        FixtureFiles files;
        AgentContext context;
    };
    // Static, so the context's pointers into the fixture stay valid after this returns, for as
    // long as SystemPermissions and the window use them.
    static Fixture fixture;
    fixture.context.clock = &Clock::system();
    fixture.context.settings = &fixture.settings;
    fixture.context.platform.files = &fixture.files;
    fixture.context.paths.applications = QStringLiteral("/Applications");
    // This path ends in neither /Desktop nor /Documents, so FixtureFiles answers its listing with
    // ENOENT.
    fixture.context.paths.userApplications = QStringLiteral("/home/anna/Applications");
    fixture.context.paths.desktop = QStringLiteral("/home/anna/Desktop");
    fixture.context.paths.documents = QStringLiteral("/home/anna/Documents");
    fixture.context.paths.shared = QStringLiteral("/Users/Shared");
    auto *permissions = new SystemPermissions(fixture.context);
    // Findings are gathered before the window is built; reparenting below deletes permissions
    // together with the window.
    permissions->check();
    auto *window = new PermissionHelpWindow(*permissions, SystemPermissions::appManagementAnchor);
    permissions->setParent(window);
    return window;
}

} // namespace

void addPermissionShots(ShotRegistry &registry)
{
    registry.add(QStringLiteral("permission-help"),
                 {QStringLiteral("permission help: refused bundles and an unreadable Desktop"), permissionHelp,
                  QSize(620, 640)});
}

} // namespace vigilex::shots
