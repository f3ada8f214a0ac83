// The administrator message's card and floating window, with the controller and the development fleet
// server behind them; and the real window under Xvfb, in a child process, with its X11 states and a
// screenshot.
#include "console/commands/RemoteMessagePanel.h"
#include "ConsoleTestHelpers.h"
#include "agent/commands/RemoteMessageController.h"
#include "console/commands/RemoteMessageView.h"
#include "console/kit/SymbolLabel.h"
#include "platform/WindowState.h"
#include "platform/linux/X11WindowState.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/ChildProbe.h"
#include "support/TestHome.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vigilex {
namespace {

// Builds a message with a fixed sent time in UTC, so the card's sent label formats the same on
// every run and machine. A title left as nullopt lets the card choose its own heading, as the
// locked case below shows.
RemoteMessage message(qint64 id, const QString &text, bool dismissable, std::optional<QString> title = std::nullopt)
{
    return RemoteMessage{id, std::move(title), text, dismissable,
                         QDateTime(QDate(2026, 3, 2), QTime(8, 45), QTimeZone::utc())};
}

TEST(RemoteMessageView, DismissableAndLockedCards)
{
    // Counts calls to the dismissal callback, so the click below proves that one click runs it
    // exactly once.
    int dismissed = 0;
    RemoteMessageView dismissable(message(1, QStringLiteral("Lunch is ready"), true, QStringLiteral("Crew")),
                                  [&dismissed] { ++dismissed; });
    EXPECT_EQ(dismissable.width(), 420);
    EXPECT_EQ(dismissable.accessibleName(), QStringLiteral("Message from your administrator"));
    EXPECT_EQ(dismissable.titleLabel()->text(), QStringLiteral("Crew"));
    EXPECT_EQ(dismissable.messageLabel()->text(), QStringLiteral("Lunch is ready"));
    EXPECT_EQ(dismissable.sentLabel()->text(), QStringLiteral("Sent Mar 2, 2026, 8:45 AM"));
    auto *symbol = dismissable.findChild<kit::SymbolLabel *>(QStringLiteral("messageSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->symbolName(), QStringLiteral("exclamationmark.bubble.fill"));
    // The symbol name alone would pass even if no image existed for it, so the pixmap is checked
    // as well.
    EXPECT_FALSE(symbol->pixmap().isNull()) << "the symbol is known to the icon table";
    ASSERT_NE(dismissable.dismissButton(), nullptr);
    EXPECT_EQ(dismissable.dismissButton()->text(), QStringLiteral("Dismiss"));
    EXPECT_EQ(dismissable.dismissButton()->accessibleName(), QStringLiteral("Dismiss this message"));
    EXPECT_GE(dismissable.dismissButton()->minimumWidth(), 120);
    // A dismissable card carries the button and no lock notice; the locked card below has the
    // reverse.
    EXPECT_EQ(dismissable.lockNotice(), nullptr);
    dismissable.dismissButton()->click();
    EXPECT_EQ(dismissed, 1);

    // With no title given, the heading falls back to the same text the card uses as its accessible
    // name.
    RemoteMessageView locked(message(2, QStringLiteral("Stay put"), false), [] {});
    EXPECT_EQ(locked.titleLabel()->text(), QStringLiteral("Message from your administrator"));
    EXPECT_EQ(locked.dismissButton(), nullptr);
    ASSERT_NE(locked.lockNotice(), nullptr);
    auto *notice = locked.lockNotice()->findChild<QLabel *>(QStringLiteral("lockNoticeText"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Only your administrator can clear this notice."));
}

// Title and text hold tags, an entity, a link and an image, so any rich-text rendering would
// change the shown text or make a link live.
TEST(RemoteMessageView, MarkupFromTheServerShowsAsLiteralText)
{
    const QString title = QStringLiteral("<b>Heads</b> up &amp; <i>now</i>");
    const QString text = QStringLiteral("<a href=\"https://example.invalid\">click</a><br><img src=x>");
    RemoteMessageView card(message(3, text, true, title), [] {});
    // Each label is checked, the sent label included, so that no label switches to rich or
    // automatic text format.
    for (QLabel *label : {card.titleLabel(), card.messageLabel(), card.sentLabel()}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    EXPECT_EQ(card.titleLabel()->text(), title);
    EXPECT_EQ(card.messageLabel()->text(), text);
    // Plain text would already keep the link inert; this also checks that the label will not open
    // URLs if that format ever changes.
    EXPECT_FALSE(card.messageLabel()->openExternalLinks());
}

// What the panel asks of the window manager, in order.
class RecordingWindowState final : public WindowState
{
public:
    // One call to keepOnAllDesktopsAndAbove, with the widget's visibility at that moment, so the
    // test can tell a call made before showing from one made after.
    struct Request
    {
        NativeWindow window;
        bool mapped;
        bool visible; // whether the widget was shown when asked
    };
    bool keepOnAllDesktopsAndAbove(NativeWindow window, bool mapped) override
    {
        // QWidget::find maps the native id back to its widget; a null result counts as not
        // visible.
        const QWidget *widget = QWidget::find(window);
        requests.push_back({window, mapped, widget && widget->isVisible()});
        // Always reports success, so the panel never takes its failure path here.
        return true;
    }
    std::vector<Request> requests;
};

class RemoteMessagePanelTest : public test::HomeTest
{
protected:
    // Auth is off so the agent reaches the dev server without credentials; the agent needs the
    // server's base URL, so the server starts first, then the agent, then the controller built on
    // the agent's context.
    void SetUp() override
    {
        server.setRequireAuth(false);
        ASSERT_GT(server.start(), 0);
        agent = std::make_unique<test::TestAgent>(home.path(), server.baseUrl());
        controller = std::make_unique<RemoteMessageController>(agent->context);
        // The panel is the controller's presenter: the controller's present and close calls reach
        // the window through it.
        controller->setPresenter(&panel);
    }
    void TearDown() override
    {
        // The controller is released while the server still runs, before the members are torn down
        // in reverse order.
        controller.reset();
        server.stop();
    }

    devserver::FleetDevServer server;
    std::unique_ptr<test::TestAgent> agent;
    // Declared before the panel, because the panel is built with a reference to it and must be
    // destroyed first.
    RecordingWindowState windowState;
    RemoteMessagePanel panel{windowState};
    std::unique_ptr<RemoteMessageController> controller;
};

TEST_F(RemoteMessagePanelTest, TheWindowFloatsWithoutFocusAndADismissalReachesTheServerOnce)
{
    // Queues a real command on the server, so the dismissal has a record to report its result
    // against; its id becomes the message id.
    const qint64 id = server.queueCommand(agent->context.serial, QStringLiteral("show_message"),
                                          QMap<QString, QString>{{QStringLiteral("message"), QStringLiteral("Hi")}});
    controller->present(message(id, QStringLiteral("Break in five minutes"), true));
    RemoteMessageWindow *window = panel.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Masking with flags() checks that every flag the window class asks for is set, whatever other
    // flags Qt adds.
    EXPECT_EQ(window->windowFlags() & RemoteMessageWindow::flags(), RemoteMessageWindow::flags());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->width(), 420);
    // The window manager is asked to keep it on every desktop and above: into the window's properties
    // before it is shown, then of the manager once it is.
    ASSERT_EQ(windowState.requests.size(), 2u);
    EXPECT_EQ(windowState.requests[0].window, window->winId());
    EXPECT_FALSE(windowState.requests[0].mapped);
    EXPECT_FALSE(windowState.requests[0].visible);
    EXPECT_EQ(windowState.requests[1].window, window->winId());
    EXPECT_TRUE(windowState.requests[1].mapped);
    EXPECT_TRUE(windowState.requests[1].visible);
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A tolerance of one pixel allows for integer halving when the window and screen sizes differ
    // in parity.
    EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 1);

    // A second message gets a new window in place of the first.
    controller->present(message(id, QStringLiteral("Break in two minutes"), true));
    test::settle();
    RemoteMessageWindow *second = panel.window();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, window);
    // The new window is counted once among the top-level widgets, and the loop below finds no
    // other message window left over.
    EXPECT_EQ(QApplication::topLevelWidgets().count(second), 1);
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        windows += qobject_cast<RemoteMessageWindow *>(widget) ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);

    // A real mouse click on the second card's button, going the same way a user's dismissal would.
    QTest::mouseClick(second->card()->dismissButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(panel.window(), nullptr);
    // After the dismissal the panel has no window and the controller holds no active message.
    EXPECT_FALSE(controller->activeMessage());
    // The result is posted over the network, so this waits for the POST to arrive instead of
    // assuming it already has.
    ASSERT_TRUE(test::waitUntil(
        [this] { return server.count(QStringLiteral("POST"), QStringLiteral("/api/device_command_result")) == 1; }));
    const auto records = server.commands(agent->context.serial);
    ASSERT_EQ(records.size(), 1u);
    // The single record for the queued command reports success and a result text saying where it
    // was dismissed.
    EXPECT_EQ(records[0].success, true);
    EXPECT_TRUE(records[0].result->startsWith(QStringLiteral("Dismissed on the machine at ")));
    // Checked again after the wait, so a second POST that arrived meanwhile would fail the test.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/api/device_command_result")), 1);
}

// Id 4 has no command behind it on the server; this test only looks at the window.
TEST_F(RemoteMessagePanelTest, ALockedMessageHasNoWayToCloseIt)
{
    controller->present(message(4, QStringLiteral("Until the portal clears it"), false));
    RemoteMessageWindow *window = panel.window();
    ASSERT_NE(window, nullptr);
    // No buttons at all in the window, not only no dismiss button on the card.
    EXPECT_EQ(window->findChildren<QPushButton *>().size(), 0);
    // A close from the window manager (Alt+F4, a panel's close) leaves it on screen: only the controller ends it.
    EXPECT_FALSE(window->close());
    test::settle();
    EXPECT_TRUE(window->isVisible());
    // The panel still holds the same window, so the refused close did not drop or replace it.
    EXPECT_EQ(panel.window(), window);
    // Only the controller's close takes the window down.
    controller->close();
    test::settle();
    EXPECT_EQ(panel.window(), nullptr);
}

// ---- Under Xvfb -------------------------------------------------------------------------------------------

QStringList atomNames(xcb_connection_t *connection, const std::vector<xcb_atom_t> &atoms)
{
    // Resolves one atom per round trip; an atom whose reply fails is dropped, so the list can be
    // shorter than the input.
    QStringList names;
    for (const xcb_atom_t atom : atoms) {
        xcb_get_atom_name_reply_t *reply =
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
        if (reply) {
            names.append(QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)));
            // xcb replies are malloc'd by the library and must be freed by the caller.
            free(reply);
        }
    }
    return names;
}

std::vector<uint32_t> property(xcb_connection_t *connection, xcb_window_t window, const char *name)
{
    // only_if_exists is 1, so asking about a property name no client has interned creates no new
    // atom on the server.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(name)), name), nullptr);
    std::vector<uint32_t> values;
    if (!atom) {
        return values;
    }
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    free(atom);
    if (reply) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // Only 32-bit properties are kept; the byte length is divided by 4 to count values, and
        // any other format yields an empty list.
        if (reply->format == 32) {
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
    }
    return values;
}

// Notes when a widget has painted itself for the first time.
struct FirstPaint : QObject
{
    // The filter is installed on the widget only, so paints of its children are not seen.
    explicit FirstPaint(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            happened = true;
        }
        // Never consumes the event, so the widget still paints as usual.
        return QObject::eventFilter(watched, event);
    }
    bool happened = false;
};

// In a child on an X server: restores the message persisted in the defaults file named by the argument's
// "defaults" (as the program does at start), then answers the window's X11 states and writes a screenshot
// of the screen to "shot".
[[maybe_unused]] const bool xvfbProbe =
    test::registerProbe(QStringLiteral("message-window-x11"), [](const QString &argument) {
        // The argument is a JSON object naming the defaults file and the screenshot path.
        const QJsonObject args = QJsonDocument::fromJson(argument.toUtf8()).object();
        UserDefaults defaults(args.value(QStringLiteral("defaults")).toString());
        FleetSettingsStore settings(defaults, Clock::system());
        // A minimal context: the system clock and settings read from the given defaults file.
        AgentContext context;
        context.clock = &Clock::system();
        context.settings = &settings;
        RemoteMessageController controller(context);
        auto *display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        // Off X11 the native interface is null, and the window state is built with a null
        // connection.
        X11WindowState windowState(display ? display->connection() : nullptr);
        RemoteMessagePanel panel(windowState);
        controller.setPresenter(&panel);
        // Restoring the persisted message presents it through the panel, as at program start, so a
        // window exists only if the file held a message.
        controller.restorePersistedMessage();
        RemoteMessageWindow *window = panel.window();
        if (!window) {
            return QStringLiteral("{\"error\":\"no window\"}");
        }
        FirstPaint painted(window);
        // Waits both for exposure and for a real paint, up to 10 seconds for the paint, so the
        // screenshot is not taken of an unpainted window.
        if (!QTest::qWaitForWindowExposed(window) || !test::waitUntil([&] { return painted.happened; }, 10000)) {
            return QStringLiteral("{\"error\":\"no window\"}");
        }

        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (connection) {
            // The server has done every request sent so far (the painted pixels included) once it answers this.
            free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        const auto id = static_cast<xcb_window_t>(window->winId());
        QJsonArray states;
        QJsonArray types;
        uint32_t desktop = 0;
        if (connection) {
            std::vector<xcb_atom_t> stateAtoms;
            // The state property holds atoms, converted one by one before their names are looked
            // up.
            for (uint32_t value : property(connection, id, "_NET_WM_STATE")) {
                stateAtoms.push_back(value);
            }
            for (const QString &name : atomNames(connection, stateAtoms)) {
                states.append(name);
            }
            std::vector<xcb_atom_t> typeAtoms;
            for (uint32_t value : property(connection, id, "_NET_WM_WINDOW_TYPE")) {
                typeAtoms.push_back(value);
            }
            for (const QString &name : atomNames(connection, typeAtoms)) {
                types.append(name);
            }
            const std::vector<uint32_t> desktops = property(connection, id, "_NET_WM_DESKTOP");
            // An absent desktop property reads as 0.
            desktop = desktops.empty() ? 0 : desktops.front();
        }
        // Window id 0 grabs the whole screen, so the shot includes the empty screen around the
        // card.
        const QPixmap shot = window->screen()->grabWindow(0);
        shot.save(args.value(QStringLiteral("shot")).toString(), "PNG");
        const QRect frame = window->frameGeometry();
        const QRect screen = window->screen()->geometry();
        // The answer is one compact JSON object, which the parent test parses from the child's
        // output.
        return QString::fromUtf8(
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("platform"), QGuiApplication::platformName()},
                    {QStringLiteral("states"), states},
                    {QStringLiteral("types"), types},
                    {QStringLiteral("desktop"), static_cast<double>(desktop)},
                    {QStringLiteral("title"), window->card()->titleLabel()->text()},
                    {QStringLiteral("frame"), QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()}},
                    {QStringLiteral("screen"), QJsonArray{screen.width(), screen.height()}},
                })
                .toJson(QJsonDocument::Compact));
    });

// An X server of its own for one test.
class Xvfb
{
public:
    Xvfb()
    {
        // If Xvfb is not installed, the display stays empty and the test skips.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            return;
        }
        // With -displayfd 1, Xvfb picks a free display number and writes it to its standard
        // output; -nolisten tcp keeps it off the network.
        m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
        if (!m_process.waitForStarted(10000)) {
            return;
        }
        // Waits up to 20 seconds for that line, or stops early if Xvfb exits.
        test::waitUntil([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 20000);
        const QString number = QString::fromLatin1(m_process.readLine()).trimmed();
        if (!number.isEmpty()) {
            // A number such as 3 becomes the display name ":3".
            m_display = QLatin1Char(':') + number;
        }
    }
    ~Xvfb()
    {
        // Asks Xvfb to exit, and kills it if it has not ended within 5 seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

TEST(RemoteMessageWindowX11, APersistedMessageComesBackStickyAboveAllAndCentredAfterARestart)
{
    test::TestHome home;
    Xvfb server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    // What the previous run of the program left in its settings: a locked message with markup in it.
    const QString defaultsPath = home.file(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(defaultsPath);
        FleetSettingsStore(defaults, Clock::system())
            .setActiveRemoteMessage(
                message(9, QStringLiteral("The venue closes at 22:00. Please pack up the <b>printers</b> first."),
                        false, QStringLiteral("<i>Closing</i> time")));
    }
    const QString shot = home.file(QStringLiteral("message-window.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The child talks only to the new server, over xcb, and does not read the host's X authority
    // file.
    env.remove(QStringLiteral("XAUTHORITY"));
    const test::ProbeResult result =
        test::runProbe(QStringLiteral("message-window-x11"),
                       QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("defaults"), defaultsPath},
                                                                   {QStringLiteral("shot"), shot}})
                                             .toJson(QJsonDocument::Compact)),
                       env);
    // A probe that did not finish fails here, with its output shown.
    ASSERT_TRUE(result.finished) << result.output.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.output.toUtf8()).object();
    ASSERT_EQ(answer.value(QStringLiteral("platform")).toString(), QStringLiteral("xcb"))
        << result.output.toStdString();

    const QJsonArray states = answer.value(QStringLiteral("states")).toArray();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << result.output.toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << result.output.toStdString();
    // The desktop value the child read back from the window.
    EXPECT_EQ(answer.value(QStringLiteral("desktop")).toDouble(), 4294967295.0);
    EXPECT_TRUE(answer.value(QStringLiteral("types")).toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")))
        << result.output.toStdString();
    // The markup comes back as literal text after the restart as well.
    EXPECT_EQ(answer.value(QStringLiteral("title")).toString(), QStringLiteral("<i>Closing</i> time"));

    const QJsonArray frame = answer.value(QStringLiteral("frame")).toArray();
    const QJsonArray screen = answer.value(QStringLiteral("screen")).toArray();
    EXPECT_EQ(frame.at(2).toInt(), 420);
    // Checks that the frame's centre meets the screen's centre; with the 1024-pixel screen and a
    // 420-pixel width, x must be 302, since 302 + 210 = 512.
    EXPECT_LE(std::abs(frame.at(0).toInt() + frame.at(2).toInt() / 2 - screen.at(0).toInt() / 2), 1);
    EXPECT_LE(std::abs(frame.at(1).toInt() + frame.at(3).toInt() / 2 - screen.at(1).toInt() / 2), 1);

    // The screenshot shows the card: inside its frame the pixels differ from the empty screen around it.
    QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    const QRect card(frame.at(0).toInt(), frame.at(1).toInt(), frame.at(2).toInt(), frame.at(3).toInt());
    // The pixel at (5, 5) serves as the empty screen's colour; with the card centred, that corner
    // lies outside it.
    const QRgb outside = picture.pixel(5, 5);
    int differing = 0;
    // Samples every fourth pixel, two pixels in from the frame; at 420 wide and x = 302 that is x
    // = 304 to 716, 104 samples per row, so more than 100 differing needs more than one row's
    // worth.
    for (int y = card.top() + 2; y < card.bottom() - 2; y += 4) {
        for (int x = card.left() + 2; x < card.right() - 2; x += 4) {
            differing += picture.pixel(x, y) != outside ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 100);
    // Setting VIGILEX_KEEP_SHOTS to a directory copies the screenshot there for a person to look
    // at.
    if (const QString keep = qEnvironmentVariable("VIGILEX_KEEP_SHOTS"); !keep.isEmpty()) {
        QFile::copy(shot, keep + QStringLiteral("/message-window.png"));
    }
}

} // namespace
} // namespace vigilex
