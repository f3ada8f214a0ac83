// The network shares page and its two sheets: the texts as functions, then the page and the sheets as a
// user drives them, with the real keyring, the real shares file and a real server probe on loopback.
#include "ConsoleTestHelpers.h"

#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/EmptyStateView.h"
#include "console/shares/NetworkSharesView.h"
#include "console/shares/ShareEditorSheet.h"
#include "console/shares/SharePasswordSheet.h"
#include "console/shares/ShareTexts.h"
#include "platform/linux/LinuxNetworkShares.h"
#include "support/Async.h"
#include "support/ChildProbe.h"
#include "support/FakeNetworkShares.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

namespace vigilex {
namespace {

using test::child;

using test::kUS;
using test::kUTC;

MonitoredShare shareAt(const QString &address, const QString &user = {}, const QString &name = {})
{
    MonitoredShare share;
    share.address = address;
    share.username = user;
    share.name = name;
    return share;
}

TEST(ShareTexts, StatusRowsMenusAndChecks)
{
    using shares::Tone;
    const std::pair<ShareStatus, shares::StatusPresentation> statuses[] = {
        {ShareStatus::unknown, {QStringLiteral("Not checked yet"), Tone::secondary}},
        {ShareStatus::checking, {QStringLiteral("Checking…"), Tone::orange}},
        {ShareStatus::mounted, {QStringLiteral("Connected"), Tone::green}},
        {ShareStatus::notMounted, {QStringLiteral("Not mounted"), Tone::orange}},
        {ShareStatus::hostUnreachable, {QStringLiteral("Server unreachable"), Tone::red}},
        {ShareStatus::stale, {QStringLiteral("Not responding"), Tone::red}},
        {ShareStatus::remounting, {QStringLiteral("Reconnecting…"), Tone::orange}},
        {ShareStatus::disabled, {QStringLiteral("Monitoring off"), Tone::secondary}},
    };
    for (const auto &[status, shown] : statuses) {
        EXPECT_EQ(shares::statusPresentation(status), shown);
    }

    // A share without health: grey, no detail, no time.
    MonitoredShare photos = shareAt(QStringLiteral("smb://nas/photos"), QStringLiteral("anna"));
    photos.autoRemount = false;
    const ShareHealth none = shares::healthOf({}, photos.id);
    shares::ShareRow row = shares::shareRow(photos, true, none, false, false, true, kUS, kUTC);
    EXPECT_EQ(row.displayName, QStringLiteral("photos on nas"));
    EXPECT_EQ(row.status.text, QStringLiteral("Not checked yet"));
    EXPECT_TRUE(row.detail.isEmpty());
    EXPECT_TRUE(row.checkedTime.isEmpty());
    EXPECT_TRUE(row.fleetBadge && row.manualBadge && row.setPassword && row.mountNow && row.openFolder);
    EXPECT_FALSE(row.edit);
    EXPECT_EQ(row.openToolTip, QStringLiteral("Connect this share and open it in the file manager"));
    EXPECT_EQ(row.openAccessibleName, QStringLiteral("Open photos on nas in File Manager"));
    // Stored password, or no user name: no "Set Password".
    EXPECT_FALSE(shares::shareRow(photos, true, none, true, false, false).setPassword);
    EXPECT_FALSE(shares::shareRow(shareAt(QStringLiteral("smb://nas/x")), true, none, false, false, false).setPassword);
    EXPECT_FALSE(shares::shareRow(photos, false, none, false, false, false).setPassword);
    // Mounted: no "Mount Now", the detail and time shown.
    ShareHealth mounted{ShareStatus::mounted, QStringLiteral("Available at /media/p"),
                        QDateTime(QDate(2026, 3, 2), QTime(8, 45), kUTC), QStringLiteral("/media/p"), 0};
    row = shares::shareRow(photos, false, mounted, false, false, false, kUS, kUTC);
    EXPECT_FALSE(row.mountNow);
    EXPECT_EQ(row.detail, QStringLiteral("— Available at /media/p"));
    EXPECT_EQ(row.checkedTime, QStringLiteral("· 8:45 AM"));
    EXPECT_EQ(row.openToolTip, QStringLiteral("Open this share in the file manager"));
    EXPECT_TRUE(row.edit && row.editEnabled);
    // Switched off: neither "Mount Now" nor the folder button; the menu's "Open" disabled.
    MonitoredShare off = photos;
    off.enabled = false;
    row = shares::shareRow(off, false, none, false, false, false);
    EXPECT_FALSE(row.mountNow || row.openFolder);
    const auto menu = shares::rowMenu(off, false, true);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0], (shares::MenuItem{QStringLiteral("Open in File Manager"), shares::RowAction::openInFileManager,
                                         false, false}));
    EXPECT_EQ(menu[1].title, QStringLiteral("Edit…"));
    EXPECT_FALSE(menu[1].enabled);
    EXPECT_TRUE(menu[2].enabled);
    EXPECT_EQ(menu[3],
              (shares::MenuItem{QStringLiteral("Stop Monitoring"), shares::RowAction::stopMonitoring, false, true}));
    const auto fleetMenu = shares::rowMenu(photos, true, true);
    ASSERT_EQ(fleetMenu.size(), 3u);
    EXPECT_EQ(fleetMenu[2].title, QStringLiteral("Set Password…"));
    EXPECT_TRUE(fleetMenu[2].enabled);

    // The editor's address checks.
    const QString enter = QStringLiteral("Enter an address like smb://server/share.");
    const QString include = QStringLiteral("Include the share name after the server, e.g. smb://server/photos.");
    const QString afp =
        QStringLiteral("AFP shares cannot be mounted on this system. Use an SMB or NFS address instead.");
    const std::pair<const char *, std::optional<QString>> addresses[] = {
        {"nas/photos", std::nullopt},
        {"SMB://nas/photos", std::nullopt},
        {"cifs://nas/photos", std::nullopt},
        {"smb://nas/My Photos", std::nullopt},
        {"smb://nas", include},
        {"smb://nas/", include},
        {"ftp://nas/photos", enter},
        {"", enter},
        {"   ", enter},
        {"smb://anna:s3cret@nas/photos", *NetworkShareMonitor::addressRefusal(QStringLiteral("a:b@c/d"))},
        {"afp://mac-server/photos", afp},
        {"AFP://mac-server/photos", afp},
        {"nfs://nas/export", std::nullopt},
    };
    for (const auto &[address, refusal] : addresses) {
        EXPECT_EQ(shares::saveRefusal(shareAt(QString::fromUtf8(address))), refusal) << address;
    }
    EXPECT_FALSE(shares::canTestServer(shareAt(QStringLiteral(" ")), false));
    EXPECT_TRUE(shares::canTestServer(shareAt(QStringLiteral("smb://nas")), false));
    EXPECT_FALSE(shares::canTestServer(shareAt(QStringLiteral("smb://nas")), true));
    EXPECT_EQ(shares::passwordSheetTitle(shareAt(QStringLiteral("smb://nas/photos"))),
              QStringLiteral("Password for photos on nas"));

    // 35 log entries: the last 20, newest first, the sixteenth oldest at the bottom.
    QList<LogEntry> log;
    for (int i = 1; i <= 35; ++i) {
        log.append(
            {QUuid::createUuid(), QDateTime(QDate(2026, 3, 2), QTime(8, 0), kUTC), QStringLiteral("m%1").arg(i)});
    }
    const auto activity = shares::recentActivity(log, kUS, kUTC);
    ASSERT_EQ(activity.size(), 20u);
    EXPECT_EQ(activity.front().message, QStringLiteral("m35"));
    EXPECT_EQ(activity.back().message, QStringLiteral("m16"));
}

// Shares whose server probe waits until the test answers it, so a mount can be seen while it runs.
class GatedShares final : public NetworkShares
{
public:
    QCoro::Task<bool> probeHost(QString, int, std::chrono::milliseconds) override
    {
        co_return co_await answer.future();
    }
    std::vector<MountEntry> readMountTable() override { return {}; }
    QCoro::Task<bool> pathResponds(QString, std::chrono::milliseconds) override { co_return true; }
    QCoro::Task<bool> forceUnmount(QString) override { co_return true; }
    QCoro::Task<MountResult> mount(QUrl, QString, std::optional<QString>) override
    {
        co_return MountResult::failed(QStringLiteral("no"));
    }
    QPromise<bool> answer;
};

class NetworkSharesTest : public test::HomeTest
{
protected:
    NetworkSharesTest() { views.agent.context.platform.shares = &fakeShares; }
    ~NetworkSharesTest() override
    {
        for (const QList<MonitoredShare> *list : {&views.shareMonitor.shares(), &views.shareMonitor.policyShares()}) {
            for (const MonitoredShare &share : *list) {
                views.agent.keychain.remove(NetworkShareMonitor::passwordKey(share.id));
            }
        }
        for (const QUuid &id : extraKeys) {
            views.agent.keychain.remove(NetworkShareMonitor::passwordKey(id));
        }
    }
    std::optional<QString> storedPassword(const MonitoredShare &share) const
    {
        return views.agent.keychain.read(NetworkShareMonitor::passwordKey(share.id));
    }
    QWidget *rowOf(const MonitoredShare &share, bool fleet)
    {
        return child<QWidget>(view, (fleet ? QStringLiteral("fleetShare.") : QStringLiteral("localShare.")) +
                                        share.id.toString(QUuid::WithoutBraces));
    }
    // Opens a row's context menu as a right click does; the menu shown, or none.
    static QMenu *openMenu(QWidget *row)
    {
        if (!row) {
            return nullptr;
        }
        Q_EMIT row->customContextMenuRequested(QPoint(4, 4));
        test::settle();
        return row->findChild<QMenu *>(QStringLiteral("shareMenu"));
    }
    static QAction *menuAction(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        ADD_FAILURE() << "no menu item " << title.toStdString();
        return nullptr;
    }
    // Whether the row shows the named control.
    static bool shows(QWidget *row, const QString &name)
    {
        const QWidget *control = row ? row->findChild<QWidget *>(name) : nullptr;
        return control && control->isVisibleTo(row);
    }
    void blockSharesFile() const
    {
        const QString support = views.agent.context.paths.applicationSupport;
        QDir(support).removeRecursively();
        QDir().mkpath(QFileInfo(support).path());
        QFile blocker(support);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    test::FakeNetworkShares fakeShares;
    test::ViewHarness views{home.path()};
    NetworkSharesView *view = new NetworkSharesView(views.environment());
    std::vector<QUuid> extraKeys;
};

TEST_F(NetworkSharesTest, TheEditorSavesSharesAndPasswordsInTheRealKeyring)
{
    const auto window = test::shownWindow(view);
    EXPECT_TRUE(child<kit::EmptyStateView>(view, QStringLiteral("emptyState"))->isVisible());
    EXPECT_FALSE(child<QPushButton>(view, QStringLiteral("checkNowButton"))->isEnabled());

    // Add: a refused address keeps the sheet open; a good one is stored as typed, with its password.
    QTest::mouseClick(child<QPushButton>(view, QStringLiteral("addNetworkShareButton")), Qt::LeftButton);
    ShareEditorSheet *sheet = view->editorSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add Network Share"));
    auto *address = child<QLineEdit>(sheet, QStringLiteral("addressField"));
    auto *password = child<QLineEdit>(sheet, QStringLiteral("passwordField"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(child<QPushButton>(sheet, QStringLiteral("testServerButton"))->isEnabled());
    const std::pair<const char *, const char *> refused[] = {
        {"smb://nas", "Include the share name after the server, e.g. smb://server/photos."},
        {"smb://anna:s3cret@nas/photos", "Remove the password from the address. Enter it in the Password field "
                                         "instead, so it is kept in the keyring."},
        {"ftp://nas/photos", "Enter an address like smb://server/share."},
        {"afp://mac-server/photos", "AFP shares cannot be mounted on this system. Use an SMB or NFS address instead."},
    };
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("addressNote"))->text(),
              QStringLiteral("SMB and NFS addresses are supported. Example: smb://studio-server/photos"));
    for (const auto &[typed, message] : refused) {
        test::retype(address, QString::fromUtf8(typed));
        QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
        test::settle();
        EXPECT_TRUE(sheet->isVisible()) << typed;
        EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("validationError"))->text(), QString::fromUtf8(message));
        EXPECT_TRUE(views.shareMonitor.shares().isEmpty());
    }
    test::retype(address, QStringLiteral("nas/Studio Photos"));
    EXPECT_TRUE(child<QPushButton>(sheet, QStringLiteral("testServerButton"))->isEnabled());
    test::retype(child<QLineEdit>(sheet, QStringLiteral("userNameField")), QStringLiteral("anna"));
    QTest::keyClicks(password, QStringLiteral("first pass"));
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(view->editorSheet(), nullptr);
    ASSERT_EQ(views.shareMonitor.shares().size(), 1);
    const MonitoredShare saved = views.shareMonitor.shares().front();
    EXPECT_EQ(saved.address, QStringLiteral("nas/Studio Photos"));
    EXPECT_EQ(storedPassword(saved), QStringLiteral("first pass"));
    QFile file(views.shareMonitor.sharesFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("first pass"));
    file.close();
    EXPECT_FALSE(fakeShares.probes.empty()); // the check pass after Save ran

    // Edit without touching the password: kept. Typing and erasing: deleted.
    QWidget *row = rowOf(saved, false);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("editButton")), Qt::LeftButton);
    sheet = view->editorSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Network Share"));
    EXPECT_EQ(child<QLineEdit>(sheet, QStringLiteral("passwordField"))->placeholderText(), QStringLiteral("Unchanged"));
    EXPECT_TRUE(child<QLineEdit>(sheet, QStringLiteral("passwordField"))->text().isEmpty());
    test::retype(child<QLineEdit>(sheet, QStringLiteral("displayNameField")), QStringLiteral("Studio"));
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(views.shareMonitor.shares().front().name, QStringLiteral("Studio"));
    EXPECT_EQ(storedPassword(saved), QStringLiteral("first pass"));
    view->editShare(views.shareMonitor.shares().front());
    sheet = view->editorSheet();
    password = child<QLineEdit>(sheet, QStringLiteral("passwordField"));
    QTest::keyClicks(password, QStringLiteral("x"));
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(storedPassword(saved), std::nullopt);

    // Adding without touching the password writes no item.
    view->addShare();
    sheet = view->editorSheet();
    test::retype(child<QLineEdit>(sheet, QStringLiteral("addressField")), QStringLiteral("nfs://mac/x"));
    const QUuid addedId = sheet->model().share().id;
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(views.shareMonitor.shares().size(), 2);
    EXPECT_EQ(views.agent.keychain.readDetailed(NetworkShareMonitor::passwordKey(addedId)).status,
              KeychainStore::ReadStatus::NotFound);

    // A shares file that cannot be written keeps the sheet open with the reason.
    blockSharesFile();
    view->editShare(views.shareMonitor.shares().front());
    sheet = view->editorSheet();
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("validationError"))->text(), shares::shareNotSavedMessage);
    sheet->reject();

    // "Stop Monitoring" from the row's menu runs at once, without a question: the share and its password go.
    ASSERT_TRUE(views.shareMonitor.setPassword(QStringLiteral("again"), saved));
    QMenu *menu = openMenu(rowOf(saved, false));
    ASSERT_NE(menu, nullptr);
    menuAction(menu, QStringLiteral("Stop Monitoring"))->trigger();
    test::settle();
    EXPECT_TRUE(views.prompter.empty());
    ASSERT_EQ(views.shareMonitor.shares().size(), 1);
    EXPECT_NE(views.shareMonitor.shares().front().id, saved.id);
    EXPECT_EQ(storedPassword(saved), std::nullopt);
    test::settle();
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("localShare.") + saved.id.toString(QUuid::WithoutBraces)),
              nullptr);
}

TEST_F(NetworkSharesTest, TheServerTestProbesThePortOfTheSchemeOnLoopback)
{
    const auto window = test::shownWindow(view);
    // The real probe: a listener on the NFS port answers; AFP's port is closed; a port written in an
    // address is not used.
    LinuxNetworkShares real;
    views.agent.context.platform.shares = &real;
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 2049)) {
        GTEST_SKIP() << "port 2049 is taken on this machine";
    }
    struct Case
    {
        const char *address;
        const char *result;
    };
    const Case cases[] = {
        {"nfs://127.0.0.1/export", "127.0.0.1 is answering"},
        {"afp://127.0.0.1/x", "127.0.0.1 did not answer"},
        {"smb://127.0.0.1:2049/photos", "127.0.0.1 did not answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        ShareEditorSheet sheet(views.shareMonitor, &real, shareAt(QString::fromUtf8(c.address)), true);
        auto *button = child<QPushButton>(&sheet, QStringLiteral("testServerButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(sheet.model().isTesting());
        EXPECT_FALSE(sheet.model().canTest());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isTesting(); }, 10'000));
        EXPECT_EQ(child<QLabel>(&sheet, QStringLiteral("testResult"))->text(), QString::fromUtf8(c.result));
        EXPECT_TRUE(button->isEnabled());
    }
    // The ports asked for, by scheme.
    for (const char *address : {"afp://h/x", "nfs://h/x", "smb://h:1445/x", "cifs://h/x", "h/x"}) {
        ShareEditorSheet sheet(views.shareMonitor, &fakeShares, shareAt(QString::fromUtf8(address)), true);
        test::runTask(sheet.model().testServer());
    }
    EXPECT_EQ(fakeShares.probes,
              (std::vector<QString>{QStringLiteral("h:548"), QStringLiteral("h:2049"), QStringLiteral("h:445"),
                                    QStringLiteral("h:445"), QStringLiteral("h:445")}));
}

TEST_F(NetworkSharesTest, AMonitorCheckUpdatesTheRowsInPlace)
{
    const auto window = test::shownWindow(view);
    const MonitoredShare own = shareAt(QStringLiteral("smb://nas/photos"));
    ASSERT_TRUE(views.shareMonitor.upsertShare(own));
    MonitoredShare fleet = shareAt(QStringLiteral("smb://far/public"));
    fleet.autoRemount = false;
    views.shareMonitor.setPolicyShares({fleet});
    test::settle();
    const QPointer<QWidget> ownRow = rowOf(own, false);
    const QPointer<QWidget> fleetRow = rowOf(fleet, true);
    ASSERT_TRUE(ownRow && fleetRow);
    EXPECT_EQ(ownRow->findChild<QLabel *>(QStringLiteral("shareStatus"))->text(), QStringLiteral("Not checked yet"));

    // A row's menu stays open through a check pass, which changes the health, the log and the time.
    const QPointer<QMenu> menu = openMenu(fleetRow);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->isVisible());
    test::runTask(views.shareMonitor.checkNow());
    test::settle();
    ASSERT_FALSE(views.shareMonitor.log().isEmpty());
    EXPECT_EQ(rowOf(own, false), ownRow.data());
    EXPECT_EQ(rowOf(fleet, true), fleetRow.data());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    test::settle();
    // The rows show the pass's outcome in place.
    EXPECT_EQ(ownRow->findChild<QLabel *>(QStringLiteral("shareStatus"))->text(), QStringLiteral("Server unreachable"));
    EXPECT_EQ(fleetRow->findChild<QLabel *>(QStringLiteral("shareStatus"))->text(),
              QStringLiteral("Server unreachable"));

    // The keyboard focus on a row's button stays there through the next pass.
    auto *edit = ownRow->findChild<QToolButton *>(QStringLiteral("editButton"));
    window->activateWindow();
    edit->setFocus(Qt::TabFocusReason);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    fakeShares.reachableHosts = {QStringLiteral("nas")};
    test::runTask(views.shareMonitor.checkNow());
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(ownRow->findChild<QLabel *>(QStringLiteral("shareStatus"))->text(), QStringLiteral("Connected"));
    // The activity lines are kept by entry: a pass adds the new lines above the ones already shown.
    const QList<QWidget *> lines = view->findChildren<QWidget *>(QStringLiteral("activityRow"));
    EXPECT_EQ(lines.size(), qsizetype(std::min<qsizetype>(views.shareMonitor.log().size(), 20)));
}

// In a child whose session bus leads nowhere: a password sheet's Save, reported as "open:<message>" when
// the sheet stayed open, else "closed".
[[maybe_unused]] const bool passwordProbe =
    test::registerProbe(QStringLiteral("share-password-save"), [](const QString &) {
        QTemporaryDir dir;
        test::ViewHarness views(dir.path());
        SharePasswordSheet sheet(views.shareMonitor,
                                 shareAt(QStringLiteral("smb://nas/photos"), QStringLiteral("anna")));
        sheet.show();
        QTest::keyClicks(sheet.findChild<QLineEdit *>(QStringLiteral("passwordField")), QStringLiteral("pw"));
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        if (!sheet.isVisible()) {
            return QStringLiteral("closed");
        }
        return QStringLiteral("open:") + sheet.findChild<QLabel *>(QStringLiteral("validationError"))->text();
    });

TEST_F(NetworkSharesTest, AFleetShareAsksForItsPasswordUntilTheKeyringHoldsIt)
{
    const auto window = test::shownWindow(view);
    MonitoredShare fleet = shareAt(QStringLiteral("smb://nas/photos"), QStringLiteral("anna"));
    fleet.autoRemount = false;
    const MonitoredShare guest = shareAt(QStringLiteral("smb://nas/public"));
    views.shareMonitor.setPolicyShares({fleet, guest});
    test::settle();
    QWidget *row = rowOf(fleet, true);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<kit::CapsuleBadge *>(QStringLiteral("badge.FLEET")), nullptr);
    EXPECT_TRUE(shows(row, QStringLiteral("badge.MANUAL")));
    EXPECT_FALSE(shows(rowOf(guest, true), QStringLiteral("badge.MANUAL")));
    EXPECT_EQ(row->findChild<kit::ColorDot *>(QStringLiteral("statusDot"))->accessibleName(),
              QStringLiteral("Not checked yet"));
    EXPECT_FALSE(shows(rowOf(guest, true), QStringLiteral("setPasswordButton")));
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("section.This Computer's Shares")), nullptr);

    auto *setPassword = row->findChild<QPushButton *>(QStringLiteral("setPasswordButton"));
    ASSERT_TRUE(shows(row, QStringLiteral("setPasswordButton")));
    QTest::mouseClick(setPassword, Qt::LeftButton);
    SharePasswordSheet *sheet = view->passwordSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Password for photos on nas"));
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("userNameValue"))->text(), QStringLiteral("anna"));
    auto *save = child<QPushButton>(sheet, QStringLiteral("saveButton"));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("passwordField")), QStringLiteral(" "));
    EXPECT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(view->passwordSheet(), nullptr);
    EXPECT_EQ(storedPassword(fleet), QStringLiteral(" "));
    EXPECT_FALSE(shows(rowOf(fleet, true), QStringLiteral("setPasswordButton")));

    // A keyring that cannot be reached keeps the sheet open with the reason.
    const test::ProbeResult result =
        test::runProbe(QStringLiteral("share-password-save"), QString(), test::environmentWithoutSessionBus());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output, QStringLiteral("open:") + shares::passwordNotStoredMessage);
}

TEST_F(NetworkSharesTest, MountingDisablesTheRowAndOpeningNeedsAFolder)
{
    const auto window = test::shownWindow(view);
    MonitoredShare own = shareAt(QStringLiteral("smb://nas/photos"));
    ASSERT_TRUE(views.shareMonitor.upsertShare(own));
    test::settle();
    // A failed mount opens nothing.
    test::runTask(view->openInFileManager(own));
    EXPECT_TRUE(views.opener.shownFolders.isEmpty());
    EXPECT_TRUE(view->mountingShareIds().isEmpty());

    // A mount that reports a mount point: the folder is opened only when it exists.
    fakeShares.reachableHosts = {QStringLiteral("nas")};
    const QString mountPoint = home.path() + QStringLiteral("/media/photos");
    fakeShares.mountResult = MountResult::mounted(mountPoint);
    test::runTask(view->openInFileManager(own));
    EXPECT_TRUE(views.opener.shownFolders.isEmpty());
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    test::runTask(view->openInFileManager(own));
    EXPECT_EQ(views.opener.shownFolders, QStringList{QFileInfo(mountPoint).canonicalFilePath()});

    // While a mount from the page runs, the row's "Mount Now" and folder button are disabled.
    const MonitoredShare other = shareAt(QStringLiteral("smb://far/x"));
    ASSERT_TRUE(views.shareMonitor.upsertShare(other));
    GatedShares gated;
    views.agent.context.platform.shares = &gated;
    gated.answer.start();
    auto task = view->mountNow(other);
    test::settle();
    EXPECT_TRUE(view->mountingShareIds().contains(other.id));
    QWidget *row = rowOf(other, false);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->findChild<QPushButton *>(QStringLiteral("mountNowButton"))->isEnabled());
    EXPECT_FALSE(row->findChild<QToolButton *>(QStringLiteral("openButton"))->isEnabled());
    gated.answer.addResult(false);
    gated.answer.finish();
    test::runTask(std::move(task));
    EXPECT_FALSE(view->mountingShareIds().contains(other.id));
    row = rowOf(other, false);
    EXPECT_TRUE(row->findChild<QPushButton *>(QStringLiteral("mountNowButton"))->isEnabled());
}

} // namespace
} // namespace vigilex
