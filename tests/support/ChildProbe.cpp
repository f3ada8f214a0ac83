/*
 * Lets a test run a named action inside a fresh copy of this test binary started with an
 * environment of its choosing, and read back the action's answer. registerProbe() fills a
 * name-to-action map during static initialisation. runProbe() starts the binary with the probe's
 * name and argument in two environment variables. In that child, a Google Test global environment
 * reads them in SetUp(), runs the action, writes a marker and then the answer to standard output,
 * and exits before any test runs. The parent keeps only what follows the marker.
 */
#include "support/ChildProbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace vigilex::test {
namespace {

const char *const probeNameVariable = "VIGILEX_TEST_PROBE";
const char *const probeArgumentVariable = "VIGILEX_TEST_PROBE_ARGUMENT";
// Separates the probe's answer from what the test main printed before it.
const QByteArray answerMarker = "\n--probe-answer--\n";

std::map<QString, ProbeAction> &actions()
{
    // A function-local static is built on first use, so the map exists even when registerProbe()
    // is called from another file's static initialiser.
    static std::map<QString, ProbeAction> registered;
    return registered;
}

// Runs before the first test, once the test main has created the application.
class ProbeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString name = qEnvironmentVariable(probeNameVariable);
        // In an ordinary test run neither variable is set, so SetUp() returns and the tests run as
        // usual.
        if (name.isEmpty())
            return;
        const auto found = actions().find(name);
        // An unregistered name exits with a non-zero code, so runProbe() reports finished as false
        // with no output.
        if (found == actions().end())
            std::_Exit(3);
        const QByteArray output = answerMarker + found->second(qEnvironmentVariable(probeArgumentVariable)).toUtf8();
        std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stdout);
        // std::_Exit skips normal shutdown, including the flushing of stdio buffers, so the answer
        // must be flushed by hand first.
        std::fflush(stdout);
        std::_Exit(0);
    }
};

// The lambda runs during static initialisation and registers the environment before the test main
// calls RUN_ALL_TESTS; Google Test takes ownership of the pointer.
[[maybe_unused]] const bool environmentAdded = [] {
    ::testing::AddGlobalTestEnvironment(new ProbeEnvironment);
    return true;
}();

} // namespace

bool registerProbe(const QString &name, ProbeAction action)
{
    // Registering a name again replaces the earlier action; the returned true lets callers use the
    // call to initialise a static.
    actions()[name] = std::move(action);
    return true;
}

ProbeResult runProbe(const QString &name, const QString &argument, QProcessEnvironment env)
{
    env.insert(QString::fromLatin1(probeNameVariable), name);
    env.insert(QString::fromLatin1(probeArgumentVariable), argument);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // Any one test, so that the test main reaches the environment set-up.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=*")});
    ProbeResult result;
    // On timeout the child is killed and the default result is returned, with finished false and
    // output empty.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    const QByteArray output = child.readAllStandardOutput();
    // The last marker is taken, so for the output "init\n--probe-answer--\nok" the answer is "ok".
    const qsizetype marker = output.lastIndexOf(answerMarker);
    // A clean exit still counts as unfinished if no marker was printed.
    result.finished = result.finished && marker >= 0;
    if (marker >= 0)
        result.output = QString::fromUtf8(output.mid(marker + answerMarker.size()));
    return result;
}

QProcessEnvironment environmentWithoutSessionBus()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the session bus at a socket path that does not exist, so the child cannot connect to
    // a session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vigilex-no-bus"));
    return env;
}

} // namespace vigilex::test
