// footprint-pair: pairs this machine (its serial as the agent reads it, in the same environment) for one
// photographer account with a fleet secret the development fleet server issued, as the settings window's
// pairing field does. The secret is read from standard input, never from the arguments.
//
//   footprint-pair <base URL> <account> < secret
//
// Exit status 0 when paired, with "serial <serial>" (the serial it paired) on standard output; otherwise 1 with
// the reason on standard error.

#include "core/AppLog.h"
#include "core/KeychainStore.h"
#include "core/MachineSerial.h"
#include "fleet/FleetSecretManager.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("Usage: footprint-pair <base URL> <account> < secret\n", stderr);
        return 2;
    }
    const QString baseURL = QString::fromLocal8Bit(argv[1]);
    const QString account = QString::fromLocal8Bit(argv[2]);
    const QString secret = QTextStream(stdin).readLine().trimmed();
    if (secret.isEmpty()) {
        std::fputs("footprint-pair: no secret on standard input\n", stderr);
        return 2;
    }

    // The program's Keychain and this machine's serial, as the program itself pairs.
    const QString serial = vigilex::machineSerialNumber();
    vigilex::FleetSecretManager secrets(
        baseURL, vigilex::Clock::system(), [serial] { return serial; },
        vigilex::KeychainStore::forBundle(vigilex::AppLog::bundleIdentifier()));
    int status = 1;
    // Queued, so that the event loop sees the end also when the pairing finished before it began.
    const auto finish = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    secrets.pair(secret, account, QStringLiteral("com.morvane.QUAV-Vigilex"), QStringLiteral("1.0.0"))
        .then([&status, finish, serial](const vigilex::FleetSecretManager::PairResult &result) {
            if (result.success) {
                status = 0;
                std::printf("serial %s\n", serial.toUtf8().constData());
            } else {
                std::fprintf(stderr, "footprint-pair: %s\n", result.message.toLocal8Bit().constData());
            }
            finish();
        });
    // The pairing's own requests give up within a minute; this is only the last resort.
    QTimer::singleShot(std::chrono::seconds(120), qApp, [] {
        std::fputs("footprint-pair: no answer\n", stderr);
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return status;
}
