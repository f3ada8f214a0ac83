/*
 * Tests single-instance locking in a run folder: the first instance acquires the lock, and a
 * second fails and instead asks the first to activate, which the first reports through
 * activationRequested. A lock file that names a process that has exited is taken over by the next
 * instance.
 */
#include "app/SingleInstance.h"
#include "support/Async.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

TEST(SingleInstance, ASecondInstanceWakesTheFirstAndStepsBack)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path() + QStringLiteral("/run"));
    ASSERT_TRUE(first.acquire());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&activations] { ++activations; });

    SingleInstance second(dir.path() + QStringLiteral("/run"));
    EXPECT_FALSE(second.acquire());
    // The second launch blocks while it waits for the answer, as it does before its event loop runs.
    QFuture<bool> answered = QtConcurrent::run([&second] { return second.notifyRunningInstance(5000); });
    // Waits up to 10 s for the worker, which allows itself 5 s for an answer.
    EXPECT_TRUE(test::waitUntil([&] { return answered.isFinished(); }, 10000));
    EXPECT_TRUE(answered.result());
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, ALockLeftByADeadProcessIsTakenOver)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/run");
    QProcess gone;
    // The process exits at once, so its pid names no live process.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    {
        SingleInstance probe(folder);
        ASSERT_TRUE(probe.acquire()); // creates the folder
    }
    QFile lock(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Writes the lock as a dead owner would leave it: pid, program name and host name, one per
    // line.
    lock.write(QByteArray::number(deadPid) + "\nquav-vigilex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    SingleInstance next(folder);
    EXPECT_TRUE(next.acquire());
}

} // namespace
} // namespace vigilex
