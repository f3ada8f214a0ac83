#include "support/QtMessageCapture.h"
#include "support/QtPrinters.h"

#include <QMutex>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include <thread>

using namespace vigilex;

namespace {

// The handler in place before a capture, recording what reaches it.
QMutex outerMessagesLock;
QStringList outerMessages;

void recordOuterMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QMutexLocker lock(&outerMessagesLock);
    outerMessages << message;
}

} // namespace

TEST(QtMessageCapture, TakesEveryThreadsMessagesAndPassesOnThoseArrivingAfterItEnded)
{
    const QtMessageHandler before = qInstallMessageHandler(&recordOuterMessage);
    QtMessageHandler handlerInPlace = nullptr;
    {
        test::QtMessageCapture capture;
        std::thread([] { qWarning("from another thread"); }).join();
        qWarning("from this thread");
        // The handler Qt calls while the capture lives: a message from another thread can have taken it on its
        // way just before the capture ends, and reach it just after.
        handlerInPlace = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(handlerInPlace);
        EXPECT_EQ(capture.messages(),
                  (QStringList{QStringLiteral("from another thread"), QStringLiteral("from this thread")}));
    }
    handlerInPlace(QtWarningMsg, QMessageLogContext(), QStringLiteral("on its way"));
    qInstallMessageHandler(before);

    const QMutexLocker lock(&outerMessagesLock);
    EXPECT_EQ(outerMessages, (QStringList{QStringLiteral("from another thread"), QStringLiteral("from this thread"),
                                          QStringLiteral("on its way")}));
}
