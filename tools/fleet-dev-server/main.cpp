// fleet-dev-server: the development and test fleet server on 127.0.0.1, everything in memory.
//
//   fleet-dev-server [--port N] [--issue-secret ACCOUNT]... [--no-auth]
//                    [--demo-machines N [--demo-seed S] [--demo-locations N]]
//                    [--idle-timeout S] [--reply-delay METHOD PATH MS]... [--publish-update BUNDLE_ID VERSION ZIP]...
//
// Prints each secret it issues once, then one line per request (never a secret). Stops on
// SIGINT or SIGTERM.

#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Used when --port is absent; the parser also accepts 0, which per the usage text picks a free
// port.
constexpr int kDefaultPort = 8787;

// Serializes whole lines on stdout, since printLine is also installed as the server's logger and
// may be called from threads other than main.
std::mutex outputMutex;

void printLine(const QString &line)
{
    // Encoded before locking, so only the write itself is serialized.
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(outputMutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed after every line so a reader on a pipe sees each line at once rather than when
    // stdio's buffer fills.
    std::fflush(stdout);
}

void printUsage(std::FILE *to)
{
    std::fputs("Usage: fleet-dev-server [--port N] [--issue-secret ACCOUNT]... [--no-auth]\n"
               "                        [--demo-machines N [--demo-seed S] [--demo-locations N]]\n"
               "                        [--publish-update BUNDLE_ID VERSION ZIP]...\n"
               "\n"
               "A development and test fleet server on 127.0.0.1. It keeps everything in memory\n"
               "and is not meant for production.\n"
               "\n"
               "  --port N                listen on port N (default 8787; 0 picks a free port)\n"
               "  --issue-secret ACCOUNT  issue a fleet secret for the photographer account and\n"
               "                          print it (may be repeated)\n"
               "  --no-auth               answer requests that carry no fleet key\n"
               "  --demo-machines N       simulate N machines in several locations that report\n"
               "                          and carry out the commands queued for them\n"
               "  --demo-seed S           the seed of the simulated fleet (default 1)\n"
               "  --demo-locations N      spread the simulated machines over N locations (default:\n"
               "                          one per 40 machines, at least 3)\n"
               "  --reply-delay METHOD PATH MS\n"
               "                          answer every METHOD request to PATH (\"device_command\")\n"
               "                          MS milliseconds late (may be repeated)\n"
               "  --publish-update BUNDLE_ID VERSION ZIP\n"
               "                          serve the zip file as a package and list it in\n"
               "                          \"app_updates\" as that app's release (may be repeated)\n"
               "  --idle-timeout S        close a connection that idles S seconds between requests\n"
               "                          (default 75, as production servers keep them)\n",
               to);
}

} // namespace

// Parses every option first, then configures the server, issues secrets and starts the demo before
// listening, publishes packages, and finally blocks until a stop signal.
int main(int argc, char **argv)
{
    // Defaults the options override; demoMachines 0 starts no simulated fleet, and demoLocations 0
    // leaves the location count to the server.
    int port = kDefaultPort;
    QStringList accounts;
    bool requireAuth = true;
    int idleTimeout = 75;
    // One --reply-delay triple, kept until the server exists to receive it.
    struct Delay
    {
        QString method;
        QString path;
        int ms = 0;
    };
    std::vector<Delay> delays;
    int demoMachines = 0;
    quint64 demoSeed = 1;
    int demoLocations = 0;
    // One --publish-update triple; the zip is read only after the server is listening.
    struct Release
    {
        QString bundleId;
        QString version;
        QString zip;
    };
    std::vector<Release> releases;

    // An option with a value consumes it with ++i; when the value is missing, hasValue is false
    // and the option falls through to the unknown-or-incomplete branch, so a trailing --port exits
    // with status 2.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        }
        if (arg == QLatin1String("--port") && hasValue) {
            bool ok = false;
            // toInt fails on text that is not a decimal integer, so --port abc is refused; 0
            // passes the range check.
            port = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                std::fprintf(stderr, "fleet-dev-server: invalid port: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--issue-secret") && hasValue) {
            accounts << QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--demo-machines") && hasValue) {
            bool ok = false;
            // Zero passes and simply starts no demo, through the demoMachines > 0 test below.
            demoMachines = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || demoMachines < 0 || demoMachines > 1000000) {
                std::fprintf(stderr, "fleet-dev-server: invalid number of demo machines: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--demo-seed") && hasValue) {
            bool ok = false;
            // Any unsigned 64-bit value is a valid seed; non-numeric text fails toULongLong.
            demoSeed = QString::fromLocal8Bit(argv[++i]).toULongLong(&ok);
            if (!ok) {
                std::fprintf(stderr, "fleet-dev-server: invalid demo seed: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--demo-locations") && hasValue) {
            bool ok = false;
            demoLocations = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            // Unlike the machine count, an explicit location count must be at least 1; only
            // leaving the option out keeps it 0.
            if (!ok || demoLocations < 1 || demoLocations > 1000000) {
                std::fprintf(stderr, "fleet-dev-server: invalid number of demo locations: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--publish-update") && i + 3 < argc) {
            releases.push_back({QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2]),
                                QString::fromLocal8Bit(argv[i + 3])});
            i += 3;
        } else if (arg == QLatin1String("--idle-timeout") && hasValue) {
            bool ok = false;
            idleTimeout = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || idleTimeout < 1 || idleTimeout > 3600) {
                std::fprintf(stderr, "fleet-dev-server: invalid idle timeout: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--no-auth")) {
            requireAuth = false;
        } else if (arg == QLatin1String("--reply-delay") && i + 3 < argc) {
            const QString method = QString::fromLocal8Bit(argv[i + 1]);
            const QString path = QString::fromLocal8Bit(argv[i + 2]);
            bool ok = false;
            const int ms = QString::fromLocal8Bit(argv[i + 3]).toInt(&ok);
            // i is advanced before the check, so the error message below shows the MS argument
            // rather than the option name.
            i += 3;
            // Delays above 600000 ms, ten minutes, are refused.
            if (!ok || ms < 0 || ms > 600000) {
                std::fprintf(stderr, "fleet-dev-server: invalid reply delay: %s\n", argv[i]);
                return 2;
            }
            delays.push_back({method, path, ms});
        } else {
            // No value was consumed on this path, so argv[i] is the option itself, for example
            // "--port" when its value is missing.
            std::fprintf(stderr, "fleet-dev-server: unknown or incomplete option: %s\n", argv[i]);
            printUsage(stderr);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // With both signals blocked, Ctrl-C no longer ends the process by its default action; the only
    // way out is the sigwait at the end.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vigilex::devserver::FleetDevServer server;
    // All settings go in before start(), and the logger only after listening, so the lines printed
    // up to then come from this function alone.
    server.setRequireAuth(requireAuth);
    server.setIdleConnectionTimeout(std::chrono::seconds(idleTimeout));
    for (const Delay &delay : delays) {
        server.setReplyDelay(delay.method, delay.path, std::chrono::milliseconds(delay.ms));
    }
    for (const QString &account : accounts) {
        // Issued before listening, so the printed secret already exists when the first request
        // arrives.
        const auto issued = server.issueSecret(account);
        printLine(QStringLiteral("Issued fleet secret for account \"%1\": id %2, secret %3")
                      .arg(account, QString::number(issued.id), issued.secret));
    }

    if (demoMachines > 0) {
        vigilex::devserver::FleetDevServer::DemoOptions options;
        options.machines = demoMachines;
        options.seed = demoSeed;
        options.locations = demoLocations;
        // The location count printed is the one startDemo reports, not the option's value, which
        // may be 0.
        const auto demo = server.startDemo(options);
        printLine(QStringLiteral("Demo fleet: %1 machines in %2 locations (seed %3)")
                      .arg(demo.serials.size())
                      .arg(demo.locations)
                      .arg(demoSeed));
    }

    // A negative result means listening failed; the message shows the requested port, which is 0
    // when a free port was asked for.
    const int bound = server.start(port);
    if (bound < 0) {
        std::fprintf(stderr, "fleet-dev-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // Published only after listening; an unreadable zip ends the program with status 2 even though
    // the server is already running.
    QJsonArray updates;
    for (const Release &release : releases) {
        QFile zip(release.zip);
        if (!zip.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fleet-dev-server: cannot read %s\n", qPrintable(release.zip));
            return 2;
        }
        const QString url = server.publishPackage(QFileInfo(release.zip).fileName(), zip.readAll());
        updates.append(QJsonObject{{QStringLiteral("bundle_id"), release.bundleId},
                                   {QStringLiteral("version"), release.version},
                                   {QStringLiteral("download_url"), url}});
    }
    // Without any --publish-update the server's app updates are left as they were rather than set
    // to an empty array.
    if (!updates.isEmpty()) {
        server.setAppUpdates(updates);
    }
    // From here on each request is printed as a line, through the same lock as the lines above.
    server.setLogger(printLine);
    printLine(QStringLiteral("Development fleet server (in memory, not for production) listening on %1")
                  .arg(server.baseUrl()));

    int received = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives; received is filled with the signal's
    // number.
    sigwait(&stopSignals, &received);
    printLine(QStringLiteral("Stopping"));
    // Everything is in memory: end at once rather than wait for clients' idle connections to time out.
    std::_Exit(0);
}
