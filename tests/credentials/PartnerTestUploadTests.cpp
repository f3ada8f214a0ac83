// The partner test-connection upload against a loopback HTTP server.

#include "credentials/CredentialTestKit.h"
#include "support/Async.h"
#include "support/ScriptedNetwork.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace morvane;
using namespace morvane::test;
using namespace std::chrono_literals;
using vigilex::test::runTask;

namespace {

// One parsed request as the loopback server saw it, kept so that tests can compare the exact bytes
// the manager sent.
struct ReceivedRequest
{
    // Trimmed of its trailing CR, for example "POST /upload/ HTTP/1.1".
    QByteArray requestLine;
    // Values are trimmed, and a repeated header keeps only its last value because QMap::insert
    // replaces an existing key.
    QMap<QByteArray, QByteArray> headers; // lower-case names
    // Exactly Content-Length bytes after the blank line; any bytes beyond that count are ignored.
    QByteArray body;
};

// A minimal HTTP/1.1 server on 127.0.0.1: records every complete request and answers each with the
// configured status and body, or never answers when `silent`. An answer may also end after its status
// line, headers and the first half of its body: closed there, or stalled there.
class LoopbackUploadServer : public QObject
{
public:
    // complete sends the whole body and closes. closedMidBody sends half the body and then closes.
    // stalledMidBody sends half the body and leaves the socket open, so the client waits until its
    // own timeout.
    enum class Ending { complete, closedMidBody, stalledMidBody };

    // Text after "HTTP/1.1 " in the reply. It is set independently of the body, so a test can pair
    // any status with any body.
    QByteArray status = "200 OK";
    // Content-Length always announces the full size of this body, even when only half of it is
    // written.
    QByteArray answer = "<?xml version=\"1.0\"?><result>OK</result>";
    // The request is still recorded, but no reply is written and the socket stays open, which
    // drives the client's timeout path.
    bool silent = false;
    Ending ending = Ending::complete;
    // Appended in arrival order, and only once a request's headers and announced body have fully
    // arrived.
    QList<ReceivedRequest> requests;

    LoopbackUploadServer()
    {
        // Port 0 lets the system pick a free port, which origin() reads back. EXPECT is used
        // because gtest's fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Loops until no connection is pending, because one newConnection signal can stand for
            // several queued connections.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each connection has its own buffer, which is kept alive by the lambda's capture
                // for as long as the socket's connection exists.
                auto buffer = std::make_shared<QByteArray>();
                // Using the socket as the context object drops this connection when the socket is
                // deleted.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // Reparses the whole accumulated buffer on every read, so handle returns early
                    // until the request is complete.
                    handle(socket, *buffer);
                });
                // Frees sockets once the peer disconnects. A stalled socket stays open until the
                // client drops it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Has no path. The manager appends "/upload/" itself, as the origin table test shows.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void handle(QTcpSocket *socket, const QByteArray &buffer)
    {
        // Without the blank line, the headers are not yet complete.
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        ReceivedRequest request;
        // Splitting on '\n' leaves a '\r' on each line, which the trimmed() calls remove:
        // "Content-Length: 42\r" gives the key "content-length" and the value "42".
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        request.requestLine = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // colon > 0 skips lines with no colon and lines that start with one.
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        // A missing or non-numeric Content-Length converts to 0, so a request without a body is
        // complete at the blank line.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // The 4 is the length of "\r\n\r\n". For example, with headerEnd 100, a buffer of 150
        // bytes and a length of 60, only 46 body bytes are present, so the code waits for more.
        if (buffer.size() - headerEnd - 4 < length) {
            return;
        }
        // Takes exactly the announced length, even if the client sent more bytes.
        request.body = buffer.mid(headerEnd + 4, length);
        requests.append(request);
        // Recorded before this check, so silent tests can still count the request.
        if (silent) {
            return;
        }
        // The default 40-byte answer announces 40 bytes but sends only its first 20 when the
        // ending is not complete.
        const QByteArray sent = ending == Ending::complete ? answer : answer.left(answer.size() / 2);
        // Connection: close plus the full announced length means a half-sent body is visibly
        // shorter than promised.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " +
                      QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + sent);
        // Only the stalled ending keeps the socket open. The complete and closedMidBody endings
        // both close after writing.
        if (ending != Ending::stalledMidBody) {
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
};

// Returns whatever follows the prefix's length even when the prefix check fails, so the later
// comparisons still run and report.
QByteArray boundaryOf(const ReceivedRequest &request)
{
    const QByteArray contentType = request.headers.value("content-type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    // The actual header goes into the failure message.
    EXPECT_TRUE(contentType.startsWith(prefix)) << contentType.toStdString();
    return contentType.mid(prefix.size());
}

// clang-format off
QByteArray expectedBody(const QByteArray &boundary, const QByteArray &account, const QByteArray &location,
                        const QByteArray &keyPassword = "7d41b3e6")
{
    // Exact bytes of the multipart body: CRLF around the part, LF and tabs inside the XML, and a
    // closing boundary ending in "--". The default keyPassword equals the manager's default
    // setting, as checked in the key password test.
    return "--" + boundary + "\r\n"
           "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
           "Content-Type: text/xml\r\n"
           "\r\n"
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
           "<data>\n"
           "\t<account>" + account + "</account>\n"
           "\t<code>TEST_CONNECTION</code>\n"
           "\t<client>TEST</client>\n"
           "\t<locationid>" + location + "</locationid>\n"
           "\t<keypw>" + keyPassword + "</keypw>\n"
           "</data>"
           "\r\n--" + boundary + "--\r\n";
}
// clang-format on

class PartnerUploadTest : public CredentialTest
{
protected:
    // Runs after the fixture's members are built, so server is already listening when its origin
    // is read.
    PartnerUploadTest()
    {
        manager = makeManager();
        // A loopback http origin is accepted. The origin table test shows that plain http is
        // refused elsewhere.
        EXPECT_TRUE(manager->setPartnerUploadOrigin(server.origin()));
    }

    // Drives the coroutine to completion and returns its result, so each test reads as sequential
    // code.
    CredentialManager::TestResult test(const QString &account, const QString &location)
    {
        return runTask(manager->testConnection(account, location));
    }

    // Declared before manager, so it is constructed first and destroyed last, after the manager is
    // gone.
    LoopbackUploadServer server;
    // Held by unique_ptr so that a test can destroy the manager while one of its tasks is still
    // pending.
    std::unique_ptr<CredentialManager> manager;
};

} // namespace

// One upload checked end to end: request line, boundary shape, escaped body, absent cookie, and
// the audit text.
TEST_F(PartnerUploadTest, SendsTheDocumentByteForByteWithXmlEscaping)
{
    const CredentialManager::TestResult result = test(QStringLiteral("Ann & <Co>"), QStringLiteral("it's \"AB\"-1234"));
    EXPECT_EQ(result, (CredentialManager::TestResult{true, std::nullopt}));
    // ASSERT, because the next line indexes requests[0].
    ASSERT_EQ(server.requests.size(), 1);
    const ReceivedRequest &request = server.requests[0];
    EXPECT_EQ(request.requestLine, QByteArray("POST /upload/ HTTP/1.1"));
    const QByteArray boundary = boundaryOf(request);
    // Upper-case hex in groups of 8-4-4-4-12, with no braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(QString::fromLatin1(boundary))
                    .hasMatch())
        << boundary.toStdString();
    // Escaping traced: "Ann & <Co>" becomes "Ann &amp; &lt;Co&gt;", and in the location an
    // apostrophe becomes &apos; and quotes become &quot;.
    EXPECT_EQ(request.body, expectedBody(boundary, "Ann &amp; &lt;Co&gt;", "it&apos;s &quot;AB&quot;-1234"));
    // The upload carries no cookie header.
    EXPECT_FALSE(request.headers.contains("cookie"));

    // The audit message carries the pair as typed.
    const std::vector<AuditRecord> expected = {
        {"credentialSetTested", QStringLiteral("Test passed for Ann & <Co>/it's \"AB\"-1234")}};
    // Exactly one record, and it uses the unescaped account and location.
    EXPECT_EQ(audits, expected);

    // A second test makes a new boundary.
    test(QStringLiteral("a"), QStringLiteral("b"));
    // Both tests went to the same server, so the second request is at index 1.
    ASSERT_EQ(server.requests.size(), 2);
    // Each upload makes a fresh boundary, so two successive ones differ.
    EXPECT_NE(boundaryOf(server.requests[1]), boundary);
    // The second body is built with its own boundary, not the first one.
    EXPECT_EQ(server.requests[1].body, expectedBody(boundaryOf(server.requests[1]), "a", "b"));
}

// The HTTP status is ignored; only the answer body decides between passed, invalid credentials and
// unexpected.
TEST_F(PartnerUploadTest, ClassifiesTheAnswerBodyWhateverTheStatus)
{
    struct Case
    {
        QByteArray status;
        QByteArray body;
        std::optional<QString> error; // nothing: success
    };
    // Worked cases: a 500 with "<result>ok</result>" still passes; "ACCESS DENIED", "Invalid
    // Account", "Unauthorized" and "invalid login" all read as invalid credentials; an empty body
    // or an HTML 404 page is unexpected.
    const Case cases[] = {
        {"200 OK", "<RESULT>1</RESULT>", std::nullopt},
        {"200 OK", "<?xml version=\"1.0\"?><status>fine</status>", std::nullopt},
        {"500 Internal Server Error", "<result>ok</result>", std::nullopt},
        {"200 OK", "<?xml version=\"1.0\"?><error>ACCESS DENIED</error>", QStringLiteral("Invalid credentials")},
        {"200 OK", "<result>Invalid Account</result>", QStringLiteral("Invalid credentials")},
        {"401 Unauthorized", "Unauthorized", QStringLiteral("Invalid credentials")},
        {"200 OK", "invalid login", QStringLiteral("Invalid credentials")},
        {"200 OK", "", QStringLiteral("Unexpected response")},
        {"200 OK", "\xff\xfe<result>ok</result>", QStringLiteral("Unexpected response")},
        {"404 Not Found", "<html>not here</html>", QStringLiteral("Unexpected response")},
    };
    // The same server and manager serve every case, so each iteration resets the status, the body
    // and the audit list.
    for (const Case &c : cases) {
        // Labels any failure with the case's body.
        SCOPED_TRACE(c.body.toStdString());
        server.status = c.status;
        server.answer = c.body;
        // Cleared so that each case expects exactly its own single record.
        audits.clear();
        const CredentialManager::TestResult result = test(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
        // Success holds exactly when the case lists no error.
        EXPECT_EQ(result.success, !c.error.has_value());
        EXPECT_EQ(result.error, c.error);
        // A failed test's audit text is the fixed prefix followed by the error, as in "Test failed
        // for acct/ABCD1234: Invalid credentials".
        const QString message = c.error ? QStringLiteral("Test failed for acct/ABCD1234: ") + *c.error
                                        : QStringLiteral("Test passed for acct/ABCD1234");
        const std::vector<AuditRecord> expected = {{"credentialSetTested", message}};
        EXPECT_EQ(audits, expected);
    }
}

TEST_F(PartnerUploadTest, NoAnswerWithinTheTimeOutReadsConnectionTimedOut)
{
    // The server records the request and never replies.
    server.silent = true;
    // Shortens the wait so the timeout path finishes in about 300 ms.
    manager->setTestConnectionTimeout(300ms);
    const CredentialManager::TestResult result = test(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
    EXPECT_EQ(result, (CredentialManager::TestResult{false, QStringLiteral("Connection timed out")}));
    // The request arrived in full, so the timeout here comes from waiting for the answer, not from
    // sending.
    EXPECT_EQ(server.requests.size(), 1);
    const std::vector<AuditRecord> expected = {
        {"credentialSetTested", QStringLiteral("Test failed for acct/ABCD1234: Connection timed out")}};
    EXPECT_EQ(audits, expected);
}

// Both broken endings are checked under success and error statuses, to show the half body is never
// classified.
TEST_F(PartnerUploadTest, AnAnswerThatFailsAfterItsStatusLineIsATransportFailure)
{
    using Ending = LoopbackUploadServer::Ending;
    struct Case
    {
        Ending ending;
        QByteArray status;
    };
    // The half of the body that arrives ("<?xml ver...") would read as a success on its own.
    server.answer = "<?xml version=\"1.0\"?><result>OK</result>";
    // Bounds the stalled cases, which end only by the timer.
    manager->setTestConnectionTimeout(300ms);
    // The 500 and 404 statuses show that the status code does not turn the failure into an answer
    // classification.
    const Case cases[] = {
        {Ending::closedMidBody, "200 OK"},
        {Ending::closedMidBody, "500 Internal Server Error"},
        {Ending::stalledMidBody, "200 OK"},
        {Ending::stalledMidBody, "404 Not Found"},
    };
    for (const Case &c : cases) {
        // The label carries both the status and the ending, because the statuses repeat across
        // cases.
        SCOPED_TRACE(testing::Message() << c.status.toStdString()
                                        << (c.ending == Ending::closedMidBody ? " closed" : " stalled"));
        // The server's settings persist between iterations, so each case sets them again.
        server.ending = c.ending;
        server.status = c.status;
        audits.clear();
        const CredentialManager::TestResult result = test(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
        EXPECT_FALSE(result.success);
        // ASSERT, because the branches below dereference the error.
        ASSERT_TRUE(result.error.has_value());
        // A stalled socket never closes, so only the client's timer ends the exchange.
        if (c.ending == Ending::stalledMidBody) {
            EXPECT_EQ(*result.error, QStringLiteral("Connection timed out"));
        } else {
            // The network layer's own text for the broken connection.
            EXPECT_FALSE(result.error->isEmpty());
            // The closed case's text must match none of the manager's own result texts, which
            // shows it came from the broken connection.
            for (const char *answerText : {"Connection timed out", "Unexpected response", "Invalid credentials"}) {
                EXPECT_NE(*result.error, QLatin1String(answerText));
            }
        }
        // The audit repeats whichever error text the result carried.
        const std::vector<AuditRecord> expected = {
            {"credentialSetTested", QStringLiteral("Test failed for acct/ABCD1234: ") + *result.error}};
        EXPECT_EQ(audits, expected);
    }
}

TEST_F(PartnerUploadTest, AnAnswerShorterThanItsLengthFailsThoughTheNetworkLayerFinishedIt)
{
    // The answers finish without an error, as the network layer finishes one it found closed mid-body. The
    // half that arrives ("<?xml ver...") would read as a success on its own.
    using vigilex::test::ScriptedAnswer;
    // 40 bytes, so half is its first 20.
    const QByteArray whole = "<?xml version=\"1.0\"?><result>OK</result>";
    const QByteArray half = whole.left(whole.size() / 2);
    struct Case
    {
        const char *name;
        ScriptedAnswer answer;
        CredentialManager::TestResult result;
    };
    // withLength announces the whole size. The two cut-short cases therefore fall 20 bytes short
    // and fail with "Connection closed" regardless of status. The case without an announced length
    // passes on its 20 bytes.
    const Case cases[] = {
        {"200 whole", ScriptedAnswer::withLength(200, whole, whole.size()), {true, std::nullopt}},
        {"200 cut short",
         ScriptedAnswer::withLength(200, half, whole.size()),
         {false, QStringLiteral("Connection closed")}},
        {"500 cut short",
         ScriptedAnswer::withLength(500, half, whole.size()),
         {false, QStringLiteral("Connection closed")}},
        {"200 without a length", {200, {}, half}, {true, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Captures c by reference; the factory builds a ScriptedNetworkManager over this case's
        // answer, so nothing reaches the loopback server.
        manager->setNetworkFactory([&c] { return new vigilex::test::ScriptedNetworkManager(c.answer); });
        audits.clear();
        // A whole answer passes, and a cut-short one fails even though the network layer reported
        // no error.
        EXPECT_EQ(test(QStringLiteral("acct"), QStringLiteral("ABCD1234")), c.result);
        const QString message = c.result.error ? QStringLiteral("Test failed for acct/ABCD1234: ") + *c.result.error
                                               : QStringLiteral("Test passed for acct/ABCD1234");
        const std::vector<AuditRecord> expected = {{"credentialSetTested", message}};
        EXPECT_EQ(audits, expected);
    }
    // Every exchange went through the scripted network.
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(PartnerUploadTest, TransportErrorCarriesTheErrorText)
{
    // The probe takes a free port, and leaving the block destroys it, so the origin names a port
    // with no listener.
    QString closedOrigin;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedOrigin = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    // The origin is accepted even though nothing listens there, because the check is on form only.
    ASSERT_TRUE(manager->setPartnerUploadOrigin(closedOrigin));
    const CredentialManager::TestResult result = test(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_FALSE(result.error->isEmpty());
    // The failure comes from the connection, not the timer.
    EXPECT_NE(*result.error, QStringLiteral("Connection timed out"));
    // Exactly one audit, unlike the refusals for empty input, which record none.
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].message, QStringLiteral("Test failed for acct/ABCD1234: ") + *result.error);
}

TEST_F(PartnerUploadTest, EmptyFieldsAreRefusedBeforeSendingButBlanksAreSent)
{
    // A null QString counts as empty.
    EXPECT_EQ(test(QString(), QStringLiteral("ABCD1234")),
              (CredentialManager::TestResult{false, QStringLiteral("Account and location required")}));
    EXPECT_EQ(test(QStringLiteral("acct"), QString()).error, QStringLiteral("Account and location required"));
    // Both refusals happen before any request is sent and before any audit is recorded.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(audits.empty());

    // Whitespace-only fields are not empty, so they pass the check and are sent untrimmed.
    test(QStringLiteral(" "), QStringLiteral("\t"));
    ASSERT_EQ(server.requests.size(), 1);
    // The space and the tab appear verbatim in the XML.
    EXPECT_EQ(server.requests[0].body, expectedBody(boundaryOf(server.requests[0]), " ", "\t"));
}

TEST_F(PartnerUploadTest, KeyPasswordIsASettingWithTheServiceDefault)
{
    // The default applies while nothing has been set.
    EXPECT_EQ(manager->partnerKeyPassword(), QStringLiteral("7d41b3e6"));
    ASSERT_TRUE(manager->setPartnerKeyPassword(QStringLiteral("0badc0de")));
    // A manager made afterwards sees the new value, so the setting lives in the shared store
    // rather than in one instance.
    EXPECT_EQ(makeManager()->partnerKeyPassword(), QStringLiteral("0badc0de"));
    test(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
    ASSERT_EQ(server.requests.size(), 1);
    // The body's keypw element carries the set value.
    EXPECT_EQ(server.requests[0].body, expectedBody(boundaryOf(server.requests[0]), "acct", "ABCD1234", "0badc0de"));
    // The password never reaches the audit log.
    ASSERT_EQ(audits.size(), 1u);
    // Only the account and location appear in the audit text.
    EXPECT_FALSE(audits[0].message.contains(QStringLiteral("0badc0de")));

    // Setting an empty string reverts to the default rather than storing an empty password.
    ASSERT_TRUE(manager->setPartnerKeyPassword(QString()));
    EXPECT_EQ(manager->partnerKeyPassword(), QStringLiteral("7d41b3e6"));
}

TEST_F(PartnerUploadTest, OriginIsASettingThatMustBeHttpsExceptForLoopback)
{
    const std::pair<const char *, const char *> table[] = {
        {"https://upload.example.com", "https://upload.example.com/upload/"},
        {"https://upload.example.com:8443/", "https://upload.example.com:8443/upload/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/upload/"},
        {"http://localhost:9", "http://localhost:9/upload/"},
        {"http://[::1]:9", "http://[::1]:9/upload/"},
        {"http://upload.example.com", nullptr},
        {"http://10.0.0.5", nullptr},
        {"ftp://upload.example.com", nullptr},
        {"https://user:pw@upload.example.com", nullptr},
        {"https://upload.example.com/other/", nullptr},
        {"https://upload.example.com/?x=1", nullptr},
        {"not a url", nullptr},
        {"", nullptr},
    };
    for (const auto &[origin, url] : table) {
        SCOPED_TRACE(origin);
        // Static, so the table checks the rule without any manager or store; a refused origin
        // gives nullopt.
        const std::optional<QUrl> result = CredentialManager::partnerUploadURL(QString::fromUtf8(origin));
        if (url) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->toString(), QString::fromUtf8(url));
        } else {
            EXPECT_EQ(result, std::nullopt);
        }
    }

    // Made while the loopback origin is still stored.
    auto fresh = makeManager();
    storage->remove(CredentialManager::keyPrefix + CredentialManager::partnerUploadOriginKey);
    // After the key is removed the getter reports the default, so it reads the store on each call.
    EXPECT_EQ(fresh->partnerUploadOrigin(), CredentialManager::defaultPartnerUploadOrigin);
    // The default origin itself passes the same rule.
    EXPECT_TRUE(CredentialManager::partnerUploadURL(fresh->partnerUploadOrigin()).has_value());
    // A refused set returns false and leaves the stored origin unchanged.
    EXPECT_FALSE(fresh->setPartnerUploadOrigin(QStringLiteral("http://upload.example.com")));
    EXPECT_EQ(fresh->partnerUploadOrigin(), CredentialManager::defaultPartnerUploadOrigin);

    // A plain-http origin written into the store by other means is refused at use.
    storage->setString(CredentialManager::keyPrefix + CredentialManager::partnerUploadOriginKey,
                       QStringLiteral("http://upload.example.com"));
    // The origin is checked again when a test runs; a refused one yields "Invalid upload URL" with
    // no request and no audit.
    EXPECT_EQ(test(QStringLiteral("acct"), QStringLiteral("ABCD1234")),
              (CredentialManager::TestResult{false, QStringLiteral("Invalid upload URL")}));
    EXPECT_TRUE(audits.empty());
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(PartnerUploadTest, ManagerGoingAwayDuringATestIsSafe)
{
    server.silent = true;
    manager->setTestConnectionTimeout(300ms);
    // The task is held rather than run to completion, so it can outlive the manager.
    QCoro::Task<CredentialManager::TestResult> task = manager->testConnection(QStringLiteral("a"), QStringLiteral("b"));
    // Pumps events until the request reaches the server, so the upload is in flight before the
    // manager goes away.
    ASSERT_TRUE(vigilex::test::waitUntil([this] { return !server.requests.isEmpty(); }));
    // Destroys the manager while the task is still waiting on a silent server.
    manager.reset();
    // The task still ends, with the timeout text.
    EXPECT_EQ(runTask(std::move(task)).error, QStringLiteral("Connection timed out"));
    // A test that ends after its manager is gone records no audit.
    EXPECT_TRUE(audits.empty());
}
