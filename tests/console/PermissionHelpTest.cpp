// The permission help: its texts from the findings, and the window following the checks.
#include "ConsoleTestHelpers.h"
#include "console/permissions/PermissionHelpWindow.h"
#include "support/AgentHarness.h"
#include "support/FakeFileAccess.h"
#include "support/TestHome.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cerrno>

namespace vigilex {
namespace {

using Status = SystemPermissions::Status;

TEST(PermissionHelpModel, ShellWordsAreQuotedSoThatNothingInAPathIsRun)
{
    const struct
    {
        const char *text;
        const char *quoted;
    } cases[] = {
        {"/Applications/Photos.app", "/Applications/Photos.app"},
        {"u:anna:rwX", "u:anna:rwX"},
        {"/Applications/Photo Booth.app", "'/Applications/Photo Booth.app'"},
        {"/tmp/it's.app", "'/tmp/it'\\''s.app'"},
        {"/tmp/$(reboot).app", "'/tmp/$(reboot).app'"},
        {"/tmp/a;b`c`", "'/tmp/a;b`c`'"},
        {"", "''"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shellQuoted(QString::fromUtf8(c.text)), QString::fromUtf8(c.quoted)) << c.text;
    }
}

TEST(PermissionHelpModel, EachRefusalGetsTheCommandThatGivesAccess)
{
    using Refusal = SystemPermissions::Refusal;
    EXPECT_EQ(accessCommand(Refusal{QStringLiteral("/Applications/A b.app"), EACCES}, true, QStringLiteral("anna")),
              QStringLiteral("sudo setfacl -R -m u:anna:rwX '/Applications/A b.app'"));
    EXPECT_EQ(accessCommand(Refusal{QStringLiteral("/home/anna/Desktop"), EPERM}, false, QStringLiteral("anna")),
              QStringLiteral("sudo setfacl -m u:anna:rX /home/anna/Desktop"));
    EXPECT_EQ(accessCommand(Refusal{QStringLiteral("/Applications/A.app"), EROFS}, true, QStringLiteral("anna")),
              QStringLiteral("sudo mount -o remount,rw \"$(findmnt -n -o TARGET --target /Applications/A.app)\""));
    EXPECT_EQ(accessCommand(Refusal{QStringLiteral("/srv/x"), EACCES}, false, QStringLiteral("o'brien")),
              QStringLiteral("sudo setfacl -m 'u:o'\\''brien:rX' /srv/x"));
}

class PermissionHelpTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        agent.context.platform.files = &files;
        QDir().mkpath(agent.context.paths.desktop);
        QDir().mkpath(agent.context.paths.documents);
        bundle = agent.context.paths.applications + QStringLiteral("/Booth.app");
        QDir().mkpath(bundle + QStringLiteral("/Contents"));
        files.createRefusals = {{bundle + QStringLiteral("/Contents/.quav-vigilex-permission-probe"), EACCES}};
        files.listRefusals = {{agent.context.paths.desktop, EACCES}};
    }

    test::TestAgent agent{home.path()};
    test::RefusingFileAccess files;
    QString bundle;
};

TEST_F(PermissionHelpTest, SectionsTellTheStatePlacesAndCommandsTheAnchorsFirst)
{
    SystemPermissions permissions(agent.context);
    permissions.check();
    const auto sections =
        permissionHelpSections(permissions, SystemPermissions::fullDiskAccessAnchor, QStringLiteral("anna"));
    ASSERT_EQ(sections.size(), 2u);
    const PermissionHelpSection &disk = sections[0];
    EXPECT_EQ(disk.title, QStringLiteral("Read Access to Personal Folders"));
    EXPECT_EQ(disk.status, QStringLiteral("Denied"));
    EXPECT_EQ(disk.symbolName, QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(disk.explanation,
              QStringLiteral("QUAV Vigilex reads credentials files and payload folders in %1, %2, %3.")
                  .arg(agent.context.paths.desktop, agent.context.paths.documents, agent.context.paths.shared));
    EXPECT_EQ(disk.places,
              QStringList{agent.context.paths.desktop + QStringLiteral(" — errno 13 — Permission denied")});
    EXPECT_EQ(disk.commands, QStringList{QStringLiteral("sudo setfacl -m u:anna:rX ") + agent.context.paths.desktop});

    const PermissionHelpSection &apps = sections[1];
    EXPECT_EQ(apps.title, QStringLiteral("Write Access to Applications"));
    EXPECT_EQ(apps.detail,
              QStringLiteral("The system blocked a test write into Booth.app (errno 13 — Permission denied)"));
    EXPECT_EQ(apps.commands, QStringList{QStringLiteral("sudo setfacl -R -m u:anna:rwX ") + bundle});

    EXPECT_EQ(
        permissionHelpSections(permissions, SystemPermissions::appManagementAnchor, QStringLiteral("anna"))[0].title,
        QStringLiteral("Write Access to Applications"));

    // Before any check: nothing refused, nothing to run.
    SystemPermissions fresh(agent.context);
    for (const PermissionHelpSection &section : permissionHelpSections(fresh, QString(), QStringLiteral("anna"))) {
        EXPECT_EQ(section.status, QStringLiteral("Not confirmed yet"));
        EXPECT_TRUE(section.detail.isEmpty());
        EXPECT_TRUE(section.commands.isEmpty());
    }
}

TEST_F(PermissionHelpTest, TheWindowFollowsTheChecksAndChecksAgainOnRequest)
{
    SystemPermissions permissions(agent.context);
    permissions.check();
    PermissionHelpWindow window(permissions, SystemPermissions::appManagementAnchor);
    window.show();
    test::settle();
    auto *apps = test::child<QWidget>(&window, SystemPermissions::appManagementAnchor);
    ASSERT_NE(apps, nullptr);
    auto *commands = test::child<QPlainTextEdit>(apps, QStringLiteral("commands"));
    ASSERT_NE(commands, nullptr);
    EXPECT_TRUE(commands->isReadOnly());
    EXPECT_TRUE(commands->toPlainText().startsWith(QStringLiteral("sudo setfacl -R -m u:")));

    // The administrator gives access; the next check (here the window's own button) shows it.
    files.createRefusals.clear();
    files.listRefusals.clear();
    int checks = 0;
    QObject::connect(&permissions, &SystemPermissions::checked, [&checks] { ++checks; });
    QTest::mouseClick(test::child<QPushButton>(&window, QStringLiteral("checkAgainButton")), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    test::settle();
    for (const PermissionHelpSection &section : window.sections()) {
        EXPECT_EQ(section.status, QStringLiteral("Granted")) << section.title.toStdString();
        EXPECT_TRUE(section.commands.isEmpty());
    }
    apps = test::child<QWidget>(&window, SystemPermissions::appManagementAnchor);
    EXPECT_EQ(apps->findChild<QPlainTextEdit *>(QStringLiteral("commands")), nullptr);
    EXPECT_EQ(test::child<QLabel>(apps, QStringLiteral("statusText"))->text(), QStringLiteral("Granted"));

    window.setAnchor(SystemPermissions::fullDiskAccessAnchor);
    EXPECT_EQ(window.sections().front().anchor, SystemPermissions::fullDiskAccessAnchor);
}

} // namespace
} // namespace vigilex
