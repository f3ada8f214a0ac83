// view-shots: the credential views (sets tab, sheet, seasons) over a credential manager in memory.
#include "Areas.h"
#include "ShotRegistry.h"

#include "console/credentials/AddSeasonSheet.h"
#include "console/credentials/CredentialSchedulesTab.h"
#include "console/credentials/CredentialSetsTab.h"
#include "console/credentials/CredentialSheet.h"
#include "credentials/CredentialManager.h"
#include "credentials/CredentialStorage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vigilex::shots {

namespace {

// a1/l1 go to kx5, a2/l2 to kx52 and a3/l3 to kx53; a std::nullopt leaves that account or location
// unset, so fixtures can show partly filled pipelines.
morvane::CredentialSet fixtureSet(const QString &name, std::optional<QString> a1, std::optional<QString> l1,
                                  std::optional<QString> a2, std::optional<QString> l2, std::optional<QString> a3,
                                  std::optional<QString> l3, const QString &selected)
{
    morvane::CredentialSet set;
    set.name = name;
    set.kx5Account = std::move(a1);
    set.kx5Location = std::move(l1);
    set.kx52Account = std::move(a2);
    set.kx52Location = std::move(l2);
    set.kx53Account = std::move(a3);
    set.kx53Location = std::move(l3);
    set.selectedPipeline = selected;
    return set;
}

// The real clock of the shots' managers, for the life of the tool.
morvane::Clock &shotClock()
{
    // A function-local static is made on first call and shared by every manager, so the reference
    // given to CredentialManager stays valid for the whole run.
    static morvane::SystemClock clock;
    return clock;
}

// A manager over memory only, with two sets and two seasons (or nothing when `empty`).
morvane::CredentialManager *fixtureManager(QObject *owner, bool empty)
{
    // Memory storage keeps the fixture away from stored credentials; `owner` is the manager's Qt
    // parent, so the manager is deleted with it.
    auto *manager =
        new morvane::CredentialManager(std::make_shared<morvane::MemoryCredentialStorage>(), shotClock(), owner);
    // Tests from the sheet go to a port where nothing listens: they fail at once.
    manager->setPartnerUploadOrigin(QStringLiteral("http://127.0.0.1:9"));
    // The empty variant returns before any set or schedule is added, for the empty-state shots.
    if (empty) {
        return manager;
    }
    // Summer_2026 has two accounts and two locations with kx5-2 selected; Winter Gala has two
    // accounts and one location with kx5 selected.
    manager->upsertSet(fixtureSet(QStringLiteral("Summer_2026"), QStringLiteral("summer-studio"),
                                  QStringLiteral("AB-CD-1234"), QStringLiteral("summer-downloads"),
                                  QStringLiteral("EFGH5678"), std::nullopt, std::nullopt, QStringLiteral("kx5-2")));
    manager->upsertSet(fixtureSet(QStringLiteral("Winter Gala"), QStringLiteral("gala-watermark"),
                                  QStringLiteral("WG-26-0001"), QStringLiteral("gala-dl"), std::nullopt, std::nullopt,
                                  std::nullopt, QStringLiteral("kx5")));
    manager->addSchedule(
        morvane::CredentialSchedule(QStringLiteral("Summer_2026"), 6, 1, 8, 31, 5, true, std::nullopt));
    manager->addSchedule(morvane::CredentialSchedule(QStringLiteral("Winter Gala"), 12, 1, 2, 28, 3, false, 2026));
    // This schedule names "Old name", which matches neither set upserted above.
    manager->addSchedule(morvane::CredentialSchedule(QStringLiteral("Old name"), 0, 5, 13, 40, 1, false, std::nullopt));
    return manager;
}

// A view together with the fixture manager it shows; the manager goes with the view.
template<typename View, typename... Args> QWidget *withManager(bool empty, Args... args)
{
    // The holder owns the manager before the view exists, because the view's constructor needs the
    // manager; parenting the holder to the view afterwards ties the manager's lifetime to the
    // view.
    auto *holder = new QObject;
    auto *manager = fixtureManager(holder, empty);
    QWidget *view = new View(manager, args...);
    // Without this, the holder and its manager would outlive the view that main() deletes.
    holder->setParent(view);
    return view;
}

// Spins the event loop until the condition holds or ms milliseconds pass; on timeout it returns
// silently and the shot shows whatever state was reached.
void waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        // Each pass processes events for at most 20 ms, so the condition is checked again often.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Three states: adding (editing false), editing with a location typed on the second pipeline, or
// editing after a connection test. failedTest wins over that typing, so badLocation is used only
// when editing without a test.
QWidget *credentialSheet(bool editing, bool failedTest, const QString &badLocation = QStringLiteral("EFG 567"))
{
    auto *holder = new QObject;
    auto *manager = fixtureManager(holder, false);
    std::optional<morvane::CredentialSet> existing;
    if (editing) {
        // The first set in the order currentSets() returns.
        existing = manager->currentSets().first();
    }
    // The same holder arrangement as withManager: the sheet takes the manager by reference, and
    // the holder is parented to the sheet below.
    auto *sheet = new CredentialSheet(existing, *manager, {});
    holder->setParent(sheet);
    if (failedTest) {
        auto *testButton = sheet->findChild<QPushButton *>(QStringLiteral("testButton"));
        testButton->click();
        auto *status = sheet->findChild<QLabel *>(QStringLiteral("testStatusLabel"));
        // The test goes to the port set in fixtureManager; waiting up to 5000 ms lets the label
        // leave "Testing..." before the picture is taken.
        waitFor([status] { return status->text() != QLatin1String("Testing..."); }, 5000);
    } else if (editing) {
        // Show the location check on the second pipeline.
        sheet->findChild<QPushButton *>(QStringLiteral("segment1"))->click();
        // Defaults to "EFG 567"; the long-message shot passes "ABCD 123" instead.
        sheet->findChild<QLineEdit *>(QStringLiteral("locationField"))->setText(badLocation);
    }
    return sheet;
}

} // namespace

void addCredentialShots(ShotRegistry &registry)
{
    registry.add(QStringLiteral("credential-sets-tab"),
                 {QStringLiteral("credential sets tab, single mode, two sets"),
                  [] {
                      // Arguments after `false` pass through withManager's pack to the
                      // constructor: selection mode, a flag that is true here and false in the
                      // empty shot, and a default-constructed GrantDesktopAccess.
                      return withManager<CredentialSetsTab>(false, CredentialSetsTab::SelectionMode::single, true,
                                                            CredentialSetsTab::GrantDesktopAccess{});
                  },
                  QSize(640, 720)});
    registry.add(QStringLiteral("credential-sets-tab-multi"),
                 {QStringLiteral("credential sets tab, multi mode, two sets"),
                  [] {
                      return withManager<CredentialSetsTab>(false, CredentialSetsTab::SelectionMode::multi, true,
                                                            CredentialSetsTab::GrantDesktopAccess{});
                  },
                  QSize(640, 640)});
    registry.add(QStringLiteral("credential-sets-tab-empty"),
                 {QStringLiteral("credential sets tab without sets, Desktop access not granted"),
                  [] {
                      // An empty manager, the flag false and a GrantDesktopAccess callback that
                      // always returns false, matching "Desktop access not granted".
                      return withManager<CredentialSetsTab>(
                          true, CredentialSetsTab::SelectionMode::single, false,
                          CredentialSetsTab::GrantDesktopAccess([] { return false; }));
                  },
                  QSize(640, 420)});
    registry.add(QStringLiteral("credential-sheet"),
                 {QStringLiteral("credential sheet editing a set, second pipeline, bad location"),
                  [] { return credentialSheet(true, false); }, QSize()});
    registry.add(QStringLiteral("credential-sheet-long-message"),
                 {QStringLiteral("credential sheet with the longest location message"),
                  [] { return credentialSheet(true, false, QStringLiteral("ABCD 123")); }, QSize()});
    registry.add(QStringLiteral("credential-sheet-add"), {QStringLiteral("credential sheet adding a set"),
                                                          [] { return credentialSheet(false, false); }, QSize()});
    registry.add(QStringLiteral("credential-sheet-test-failed"),
                 {QStringLiteral("credential sheet after a failed connection test"),
                  [] { return credentialSheet(true, true); }, QSize()});
    // CredentialSchedulesTab takes only the manager, so withManager gets no extra arguments.
    registry.add(QStringLiteral("seasons"),
                 {QStringLiteral("seasons tab with three seasons"),
                  [] { return withManager<CredentialSchedulesTab>(false); }, QSize(560, 460)});
    registry.add(QStringLiteral("seasons-empty"),
                 {QStringLiteral("seasons tab without seasons"),
                  [] { return withManager<CredentialSchedulesTab>(true); }, QSize(560, 260)});
    registry.add(QStringLiteral("add-season-sheet"),
                 {QStringLiteral("add-season sheet, one-year season"),
                  [] {
                      // The sheet gets the two fixture set names directly and no manager; its year
                      // is the current year, so it follows the date of the run.
                      auto *sheet = new AddSeasonSheet({QStringLiteral("Summer_2026"), QStringLiteral("Winter Gala")},
                                                       QDate::currentDate().year(), {});
                      // Unchecking recurringSwitch gives the one-year state the description names.
                      sheet->findChild<QCheckBox *>(QStringLiteral("recurringSwitch"))->setChecked(false);
                      return sheet;
                  },
                  QSize()});
}

} // namespace vigilex::shots
