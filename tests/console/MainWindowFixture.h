#pragma once

// The main window as the application makes it (ContentView in a window), over the development fleet server:
// the fixture of the tests that choose sidebar rows as a user does.

#include "ConsoleTestHelpers.h"
#include "console/shell/ContentView.h"
#include "console/shell/Sidebar.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace vigilex::test {

class MainWindowTest : public HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
    }

    // The main window, shown and loaded from the server until the roster lists `machines` machines.
    std::unique_ptr<QWidget> openWindow(std::size_t machines)
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ContentView(views->environment(), window.get());
        layout->addWidget(view);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(waitUntil([this, machines] { return views->roster.machines().size() == machines; }));
        settle();
        return window;
    }

    // A click on a row of the sidebar, as a user makes it.
    void click(const QModelIndex &index)
    {
        ASSERT_TRUE(index.isValid());
        QTreeView *list = view->sidebar()->list();
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    QModelIndex rowOf(const SidebarSelection &selection) const { return view->sidebar()->model()->indexOf(selection); }

    devserver::FleetDevServer server;
    std::unique_ptr<ViewHarness> views;
    ContentView *view = nullptr;
};

} // namespace vigilex::test
