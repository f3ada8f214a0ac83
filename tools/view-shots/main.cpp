// view-shots <view-name> <out.png> [--dark] [--theme-icons] [--width <px>]
// view-shots --list
//
// Renders one console view, filled with fixture data, to a PNG: offscreen (QT_QPA_PLATFORM=offscreen)
// or under Xvfb. Fixture data lives in memory only; nothing of the user's settings is read or written.
#include "agent/telemetry/SystemPermissions.h"
#include "console/commands/RemoteMessageView.h"
#include "console/credentials/AddSeasonSheet.h"
#include "console/credentials/CredentialSchedulesTab.h"
#include "console/credentials/CredentialSetsTab.h"
#include "console/credentials/CredentialSheet.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/permissions/PermissionHelpWindow.h"
#include "core/Clock.h"
#include "core/FleetSettingsStore.h"
#include "platform/FileAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>

using namespace vigilex;

namespace {

struct Shot
{
    QString description;
    std::function<QWidget *()> make;
    QSize size; // empty: the view's size hint
};

// --- Fixture data -------------------------------------------------------------------------------------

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

// A manager over memory only, with two sets and two seasons (or nothing when `empty`).
morvane::CredentialManager *fixtureManager(QObject *owner, bool empty)
{
    auto *manager =
        new morvane::CredentialManager(std::make_shared<morvane::MemoryCredentialStorage>(), nullptr, owner);
    // Tests from the sheet go to a port where nothing listens: they fail at once.
    manager->setPartnerUploadOrigin(QStringLiteral("http://127.0.0.1:9"));
    if (empty) {
        return manager;
    }
    manager->upsertSet(fixtureSet(QStringLiteral("Summer_2026"), QStringLiteral("summer-studio"),
                                  QStringLiteral("AB-CD-1234"), QStringLiteral("summer-downloads"),
                                  QStringLiteral("EFGH5678"), std::nullopt, std::nullopt, QStringLiteral("kx5-2")));
    manager->upsertSet(fixtureSet(QStringLiteral("Winter Gala"), QStringLiteral("gala-watermark"),
                                  QStringLiteral("WG-26-0001"), QStringLiteral("gala-dl"), std::nullopt, std::nullopt,
                                  std::nullopt, QStringLiteral("kx5")));
    manager->addSchedule(
        morvane::CredentialSchedule(QStringLiteral("Summer_2026"), 6, 1, 8, 31, 5, true, std::nullopt));
    manager->addSchedule(morvane::CredentialSchedule(QStringLiteral("Winter Gala"), 12, 1, 2, 28, 3, false, 2026));
    manager->addSchedule(morvane::CredentialSchedule(QStringLiteral("Old name"), 0, 5, 13, 40, 1, false, std::nullopt));
    return manager;
}

// A view together with the fixture manager it shows; the manager goes with the view.
template<typename View, typename... Args> QWidget *withManager(bool empty, Args... args)
{
    auto *holder = new QObject;
    auto *manager = fixtureManager(holder, empty);
    QWidget *view = new View(manager, args...);
    holder->setParent(view);
    return view;
}

void waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

QWidget *credentialSheet(bool editing, bool failedTest, const QString &badLocation = QStringLiteral("EFG 567"))
{
    auto *holder = new QObject;
    auto *manager = fixtureManager(holder, false);
    std::optional<morvane::CredentialSet> existing;
    if (editing) {
        existing = manager->currentSets().first();
    }
    auto *sheet = new CredentialSheet(existing, manager, {});
    holder->setParent(sheet);
    if (failedTest) {
        auto *testButton = sheet->findChild<QPushButton *>(QStringLiteral("testButton"));
        testButton->click();
        auto *status = sheet->findChild<QLabel *>(QStringLiteral("testStatusLabel"));
        waitFor([status] { return status->text() != QLatin1String("Testing..."); }, 5000);
    } else if (editing) {
        // Show the location check on the second pipeline.
        sheet->findChild<QPushButton *>(QStringLiteral("segment1"))->click();
        sheet->findChild<QLineEdit *>(QStringLiteral("locationField"))->setText(badLocation);
    }
    return sheet;
}

QWidget *symbolSheet()
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    grid->setSpacing(6);
    const QStringList names = kit::symbolNames();
    const QList<QColor> colours{QColor(), kit::systemBlue(), kit::systemGreen(), kit::systemOrange(), kit::systemRed()};
    constexpr int kColumns = 4;
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(2, 2, 2, 2);
        row->addWidget(new kit::SymbolLabel(names[i], colours[i % colours.size()], 22));
        auto *label = new QLabel(names[i]);
        label->setFont(kit::textFont(kit::TextStyle::caption));
        row->addWidget(label, 1);
        grid->addWidget(cell, i / kColumns, i % kColumns);
    }
    return sheet;
}

// The symbols of the tray and the credential views, large enough to judge their drawing.
QWidget *largeSymbolSheet()
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    const QStringList names{"shield.checkered",
                            "exclamationmark.triangle.fill",
                            "checkmark.circle.fill",
                            "xmark.circle.fill",
                            "clock.fill",
                            "clock.badge.exclamationmark.fill",
                            "exclamationmark.circle.fill",
                            "nosign",
                            "questionmark.circle.fill",
                            "arrow.clockwise",
                            "folder.badge.questionmark",
                            "doc.badge.plus",
                            "circle",
                            "circle.inset.filled",
                            "pencil",
                            "trash",
                            "desktopcomputer",
                            "bell",
                            "gearshape",
                            "arrow.triangle.2.circlepath"};
    constexpr int kColumns = 5;
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QVBoxLayout;
        cell->addWidget(new kit::SymbolLabel(names[i], QColor(), 60), 0, Qt::AlignHCenter);
        auto *label = new QLabel(names[i]);
        label->setFont(kit::textFont(kit::TextStyle::caption));
        cell->addWidget(label, 0, Qt::AlignHCenter);
        grid->addLayout(cell, i / kColumns, i % kColumns);
    }
    return sheet;
}

RemoteMessage fixtureMessage(bool dismissable)
{
    return RemoteMessage{
        12, dismissable ? std::optional<QString>() : std::optional<QString>(QStringLiteral("Venue closing")),
        dismissable ? QStringLiteral("Lunch for the crew is ready in the back room. Please take turns "
                                     "so that one station stays open.")
                    : QStringLiteral("Please pack up the printers before 22:00."),
        dismissable, QDateTime(QDate(2026, 3, 2), QTime(12, 40), QTimeZone::utc())};
}

// File access in which every app bundle refuses the test write and the Desktop cannot be read.
class FixtureFiles final : public FileAccess
{
public:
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
    int createEmptyFile(const QString &path) override { return path.contains(QLatin1String("Kiosk")) ? EROFS : EACCES; }
    int removeFile(const QString &) override { return 0; }
};

// The permission help over fixture findings (no file of the user is read).
QWidget *permissionHelp()
{
    struct Fixture
    {
        QTemporaryDir dir;
        UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
        FleetSettingsStore settings{defaults, Clock::system()};
        FixtureFiles files;
        AgentContext context;
    };
    static Fixture fixture;
    fixture.context.clock = &Clock::system();
    fixture.context.settings = &fixture.settings;
    fixture.context.platform.files = &fixture.files;
    fixture.context.paths.applications = QStringLiteral("/Applications");
    fixture.context.paths.userApplications = QStringLiteral("/home/anna/Applications");
    fixture.context.paths.desktop = QStringLiteral("/home/anna/Desktop");
    fixture.context.paths.documents = QStringLiteral("/home/anna/Documents");
    fixture.context.paths.shared = QStringLiteral("/Users/Shared");
    auto *permissions = new SystemPermissions(fixture.context);
    permissions->check();
    auto *window = new PermissionHelpWindow(*permissions, SystemPermissions::appManagementAnchor);
    permissions->setParent(window);
    return window;
}

std::map<QString, Shot> &shots()
{
    static std::map<QString, Shot> all = {
        {QStringLiteral("symbols"), {QStringLiteral("every symbol of the icon table"), symbolSheet, QSize()}},
        {QStringLiteral("symbols-large"),
         {QStringLiteral("the tray's and credential views' symbols, large"), largeSymbolSheet, QSize()}},
        {QStringLiteral("credential-sets-tab"),
         {QStringLiteral("credential sets tab, single mode, two sets"),
          [] {
              return withManager<CredentialSetsTab>(false, CredentialSetsTab::SelectionMode::single, true,
                                                    CredentialSetsTab::GrantDesktopAccess{});
          },
          QSize(640, 720)}},
        {QStringLiteral("credential-sets-tab-multi"),
         {QStringLiteral("credential sets tab, multi mode, two sets"),
          [] {
              return withManager<CredentialSetsTab>(false, CredentialSetsTab::SelectionMode::multi, true,
                                                    CredentialSetsTab::GrantDesktopAccess{});
          },
          QSize(640, 640)}},
        {QStringLiteral("credential-sets-tab-empty"),
         {QStringLiteral("credential sets tab without sets, Desktop access not granted"),
          [] {
              return withManager<CredentialSetsTab>(true, CredentialSetsTab::SelectionMode::single, false,
                                                    CredentialSetsTab::GrantDesktopAccess([] { return false; }));
          },
          QSize(640, 420)}},
        {QStringLiteral("credential-sheet"),
         {QStringLiteral("credential sheet editing a set, second pipeline, bad location"),
          [] { return credentialSheet(true, false); }, QSize()}},
        {QStringLiteral("credential-sheet-long-message"),
         {QStringLiteral("credential sheet with the longest location message"),
          [] { return credentialSheet(true, false, QStringLiteral("ABCD 123")); }, QSize()}},
        {QStringLiteral("credential-sheet-add"),
         {QStringLiteral("credential sheet adding a set"), [] { return credentialSheet(false, false); }, QSize()}},
        {QStringLiteral("credential-sheet-test-failed"),
         {QStringLiteral("credential sheet after a failed connection test"), [] { return credentialSheet(true, true); },
          QSize()}},
        {QStringLiteral("seasons"),
         {QStringLiteral("seasons tab with three seasons"), [] { return withManager<CredentialSchedulesTab>(false); },
          QSize(560, 460)}},
        {QStringLiteral("seasons-empty"),
         {QStringLiteral("seasons tab without seasons"), [] { return withManager<CredentialSchedulesTab>(true); },
          QSize(560, 260)}},
        {QStringLiteral("remote-message"),
         {QStringLiteral("administrator message, dismissable, without title"),
          [] { return new RemoteMessageView(fixtureMessage(true), [] {}); }, QSize()}},
        {QStringLiteral("remote-message-locked"),
         {QStringLiteral("administrator message, locked, with title"),
          [] { return new RemoteMessageView(fixtureMessage(false), [] {}); }, QSize()}},
        {QStringLiteral("permission-help"),
         {QStringLiteral("permission help: refused bundles and an unreadable Desktop"), permissionHelp,
          QSize(620, 640)}},
        {QStringLiteral("add-season-sheet"),
         {QStringLiteral("add-season sheet, one-year season"),
          [] {
              auto *sheet = new AddSeasonSheet({QStringLiteral("Summer_2026"), QStringLiteral("Winter Gala")},
                                               QDate::currentDate().year(), {});
              sheet->findChild<QCheckBox *>(QStringLiteral("recurringSwitch"))->setChecked(false);
              return sheet;
          },
          QSize()}},
    };
    return all;
}

void applyDarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(48, 48, 50));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    // The bevel shades a dark desktop theme gives, so frames and dividers are drawn as there.
    p.setColor(QPalette::Light, QColor(72, 72, 75));
    p.setColor(QPalette::Midlight, QColor(60, 60, 63));
    p.setColor(QPalette::Mid, QColor(34, 34, 36));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, QColor(10, 10, 12));
    QApplication::setPalette(p);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QApplication::arguments().mid(1);
    bool dark = false;
    bool themeIcons = false;
    int width = 0;
    for (int i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--dark")) {
            dark = true;
            args.removeAt(i);
        } else if (args[i] == QLatin1String("--theme-icons")) {
            themeIcons = true;
            args.removeAt(i);
        } else if (args[i] == QLatin1String("--width") && i + 1 < args.size()) {
            width = args[i + 1].toInt();
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (args.value(0) == QLatin1String("--list")) {
        for (const auto &[name, shot] : shots()) {
            out << name << "\t" << shot.description << "\n";
        }
        return 0;
    }
    if (args.size() != 2 || !shots().count(args[0])) {
        err << "usage: view-shots <view-name> <out.png> [--dark] [--theme-icons] [--width <px>]\n"
               "       view-shots --list\n";
        return 2;
    }
    if (dark) {
        applyDarkPalette();
    } else {
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    kit::setThemeIconsEnabled(themeIcons);

    const Shot &shot = shots().at(args[0]);
    std::unique_ptr<QWidget> view(shot.make());
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->setAutoFillBackground(true);
    QSize size = shot.size.isEmpty() ? view->sizeHint().expandedTo(view->minimumSizeHint()) : shot.size;
    if (width > 0) {
        size.setWidth(width);
        if (view->hasHeightForWidth()) {
            size.setHeight(view->heightForWidth(width));
        }
    }
    view->resize(size);
    view->show();
    QApplication::processEvents();
    QApplication::processEvents();
    const QPixmap picture = view->grab();
    if (!picture.save(args[1], "PNG")) {
        err << "could not write " << args[1] << "\n";
        return 1;
    }
    out << "wrote " << args[1] << " (" << picture.width() << "x" << picture.height() << ")\n";
    return 0;
}
