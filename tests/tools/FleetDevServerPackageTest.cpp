// Update packages published on the development fleet server, fetched over real HTTP without a key.
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

using vigilex::devserver::FleetDevServer;

TEST(DevServerPackages, PublishedPackagesAreServedAsTheyWerePublished)
{
    FleetDevServer server;
    const int port = server.start();
    ASSERT_GT(port, 0);
    // The length is given explicitly so that the embedded zero byte and the bytes after it are
    // kept; the served body must equal all 24 bytes.
    const QByteArray bytes("PK\x03\x04 not really a zip \x00\xff", 24);
    // The returned URL keeps the name unencoded, while the GET below percent-encodes the spaces
    // and brackets. The server must therefore decode the request path before looking up the
    // package.
    EXPECT_EQ(server.publishPackage(QStringLiteral("Tether 2 [beta].zip"), bytes),
              QStringLiteral("http://127.0.0.1:%1/packages/Tether 2 [beta].zip").arg(port));
    server.publishPackage(QStringLiteral("page.zip"), "<html></html>", QStringLiteral("text/html"));
    // Auth is turned on only after publishing, and the GETs below carry no key, so /packages/
    // paths are served without one.
    server.setRequireAuth(true);

    httplib::Client client("127.0.0.1", port);
    const auto zip = client.Get("/packages/Tether%202%20%5Bbeta%5D.zip");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->status, 200);
    EXPECT_EQ(QByteArray::fromStdString(zip->body), bytes);
    EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");
    const auto page = client.Get("/packages/page.zip");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    const auto missing = client.Get("/packages/other.zip");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The request is counted once, under its decoded path.
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("/packages/page.zip")), 1);
}
