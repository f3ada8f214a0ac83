#include "platform/linux/X11WindowFacts.h"
#include "support/Async.h"
#include "support/PingWindowProcess.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// A probe of a window that answers returns as soon as the answer comes; its limit only needs to allow a
// busy machine (sanitizer builds run side by side) to schedule the helper.
constexpr auto kAnswerLimit = 10s;

// A private X server shared by the tests of this suite.
class X11WindowFactsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new test::XvfbServer;
        if (!server->start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server) << "Xvfb did not start"; }

    static QString helper() { return QStringLiteral(VIGILEX_PING_WINDOW); }

    static inline test::XvfbServer *server = nullptr;
};

TEST_F(X11WindowFactsTest, AWindowThatAnswersIsRespondingAndAStoppedOneIsHung)
{
    test::PingWindowProcess app;
    ASSERT_TRUE(app.start(helper(), server->environment()));
    X11WindowFacts facts(server->display());
    EXPECT_EQ(facts.topLevelWindows(app.pid()), std::vector<WindowFacts::WindowId>{app.window()});
    EXPECT_TRUE(facts.isConnected());

    EXPECT_TRUE(test::runTask(facts.probeResponding(app.pid(), kAnswerLimit)));
    app.stop();
    EXPECT_FALSE(test::runTask(facts.probeResponding(app.pid(), 1s)));
    app.resume();
    EXPECT_TRUE(test::runTask(facts.probeResponding(app.pid(), kAnswerLimit)));
}

TEST_F(X11WindowFactsTest, OverlappingProbesEachGetTheirOwnAnswer)
{
    test::PingWindowProcess alive;
    test::PingWindowProcess stopped;
    ASSERT_TRUE(alive.start(helper(), server->environment()));
    ASSERT_TRUE(stopped.start(helper(), server->environment()));
    stopped.stop();
    X11WindowFacts facts(server->display());
    std::optional<bool> first, second;
    auto probe = [&](qint64 pid, std::optional<bool> &into, std::chrono::milliseconds limit) -> QCoro::Task<> {
        into = co_await facts.probeResponding(pid, limit);
    };
    auto a = probe(stopped.pid(), first, 1s);
    auto b = probe(alive.pid(), second, kAnswerLimit);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }, 20000));
    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
}

// Whether any client of the display watches the root window's substructure (every top-level window that
// any program maps, moves or closes).
bool rootSubstructureWatched(const QByteArray &display)
{
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    const bool watched = attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    std::free(attributes);
    xcb_disconnect(connection);
    return watched;
}

TEST_F(X11WindowFactsTest, TheRootIsWatchedOnlyWhileAProbeWaits)
{
    test::PingWindowProcess app;
    ASSERT_TRUE(app.start(helper(), server->environment()));
    X11WindowFacts facts(server->display());
    EXPECT_EQ(facts.topLevelWindows(app.pid()).size(), 1u);
    EXPECT_FALSE(rootSubstructureWatched(server->display()));

    // A hung app: the probe waits for its full limit, watching the root for the answer meanwhile.
    app.stop();
    std::optional<bool> responding;
    auto probe = [&]() -> QCoro::Task<> { responding = co_await facts.probeResponding(app.pid(), 1s); };
    auto waiting = probe();
    EXPECT_TRUE(rootSubstructureWatched(server->display()));
    ASSERT_TRUE(test::waitUntil([&] { return responding.has_value(); }, 10000));
    EXPECT_FALSE(*responding);
    EXPECT_FALSE(rootSubstructureWatched(server->display()));

    // An answered probe leaves the root alone afterwards too.
    app.resume();
    EXPECT_TRUE(test::runTask(facts.probeResponding(app.pid(), kAnswerLimit)));
    EXPECT_FALSE(rootSubstructureWatched(server->display()));
}

TEST_F(X11WindowFactsTest, NoWindowOrNoPingSupportCountsAsResponding)
{
    X11WindowFacts facts(server->display());
    EXPECT_TRUE(facts.topLevelWindows(::getpid()).empty());
    EXPECT_TRUE(test::runTask(facts.probeResponding(::getpid(), 1s)));
    EXPECT_FALSE(facts.activate(::getpid()));

    test::PingWindowProcess app;
    ASSERT_TRUE(app.start(helper(), server->environment(), {QStringLiteral("--no-ping")}));
    app.stop();
    // The window's properties may reach the server a moment after the helper reports its window.
    EXPECT_TRUE(test::waitUntil([&] { return facts.topLevelWindows(app.pid()).size() == 1u; }));
    EXPECT_TRUE(test::runTask(facts.probeResponding(app.pid(), 1s)));
}

TEST_F(X11WindowFactsTest, FrontmostProcessAndActivation)
{
    test::PingWindowProcess app;
    ASSERT_TRUE(app.start(helper(), server->environment()));
    X11WindowFacts facts(server->display());
    EXPECT_EQ(facts.frontmostPid(), std::nullopt); // no window manager has named an active window

    // Stand in for a window manager: name the app's window active on the root window.
    xcb_connection_t *connection = xcb_connect(server->display().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char *name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_TRUE(atom);
    const xcb_window_t window = app.window();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // round trip
    xcb_disconnect(connection);

    EXPECT_EQ(facts.frontmostPid(), app.pid());
    EXPECT_TRUE(facts.activate(app.pid()));
}

TEST(X11WindowFactsWithoutDisplay, AnswersAsWithoutAWindowSystem)
{
    X11WindowFacts facts(QByteArray(":9999"));
    EXPECT_EQ(facts.frontmostPid(), std::nullopt);
    EXPECT_TRUE(facts.topLevelWindows(1).empty());
    EXPECT_TRUE(test::runTask(facts.probeResponding(1, 1s)));
    EXPECT_FALSE(facts.activate(1));
    EXPECT_FALSE(facts.isConnected());
}

} // namespace
} // namespace vigilex
