// Whether an answer the network layer finished without an error came whole, over scripted replies.
#include "httpreply/WholeAnswer.h"
#include "support/ScriptedNetwork.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using vigilex::httpreply::isCutShort;
using vigilex::test::ScriptedAnswer;
using vigilex::test::ScriptedNetworkManager;

namespace {

// head sends a HEAD request instead of a GET. cutShort is the result isCutShort must give for the
// case.
struct Case
{
    const char *name;
    ScriptedAnswer answer;
    bool head = false;
    bool cutShort;
};

} // namespace

TEST(WholeAnswer, OnlyABodyShorterThanItsAnnouncedLengthIsCutShort)
{
    const QByteArray ten = "0123456789";
    // For example, "one byte missing" delivers 9 of 10 announced bytes and is cut short. A chunked
    // answer, a joined list of lengths, a HEAD answer, 204 and 304 are never cut short, whatever
    // their length header says.
    const Case cases[] = {
        {"whole", ScriptedAnswer::withLength(200, ten, 10), false, false},
        {"half of the announced length", ScriptedAnswer::withLength(200, ten.left(5), 10), false, true},
        {"one byte missing", ScriptedAnswer::withLength(200, ten.left(9), 10), false, true},
        {"nothing of it", ScriptedAnswer::withLength(200, {}, 10), false, true},
        {"an error status cut short", ScriptedAnswer::withLength(404, ten.left(5), 10), false, true},
        {"an error status whole", ScriptedAnswer::withLength(500, ten, 10), false, false},
        {"an empty body announced as empty", ScriptedAnswer::withLength(200, {}, 0), false, false},
        {"no length: ends with its connection", {200, {}, ten.left(5)}, false, false},
        {"chunks beside a length",
         {200, {{"Transfer-Encoding", "chunked"}, {"Content-Length", "10"}}, ten.left(5)},
         false,
         false},
        {"lengths joined along a redirect", {200, {{"Content-Length", "21, 10"}}, ten.left(4)}, false, false},
        {"an answer to HEAD", ScriptedAnswer::withLength(200, {}, 10), true, false},
        {"204 No Content", ScriptedAnswer::withLength(204, {}, 10), false, false},
        {"304 Not Modified", ScriptedAnswer::withLength(304, {}, 10), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNetworkManager manager(c.answer);
        const QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:9/answer")));
        const std::unique_ptr<QNetworkReply> reply(c.head ? manager.head(request) : manager.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(5000));
        // Every case must finish without a network error, because isCutShort is only asked about
        // answers that finished cleanly.
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
        const QByteArray body = reply->readAll();
        // The body must arrive exactly as scripted, so the short bodies reach isCutShort
        // unchanged.
        EXPECT_EQ(body, c.answer.body);
        // isCutShort is given the reply and the number of bytes actually read.
        EXPECT_EQ(isCutShort(*reply, body.size()), c.cutShort);
    }
}
