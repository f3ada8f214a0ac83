#include "tools/fleet-dev-server/FleetDevServer.h"

#include <httplib.h>
#include <gtest/gtest.h>

using vigilex::devserver::FleetDevServer;

TEST(FleetDevServerSmoke, StartsAndRecords)
{
    FleetDevServer server;
    const int port = server.start();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/api/policies?x=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].query.toStdString(), "x=1");
}
