#include "app/InterpretedPatterns.h"
#include "app/ProgramContext.h"
#include "app/QUAVVigilexApp.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "console/base/ViewEnvironment.h"
#include "console/kit/ConsoleStyle.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "platform/MainBundle.h"
#include "platform/WorkPool.h"

#include <QApplication>

#include <malloc.h>

int main(int argc, char **argv)
{
    // Buffers of 128 KiB and more (a speed test's half megabyte, a download's chunks) are mapped apart and given
    // back to the system when freed. Left to itself, glibc raises that threshold after the first such buffer
    // and later ones stay in the heap for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The program's other threads (network, D-Bus, painting, file work) allocate little and seldom. They share the
    // main heap instead of each keeping a heap of its own, whose touched pages stay resident (about 0.2 MB
    // together).
    mallopt(M_ARENA_MAX, 1);
    vigilex::interpretRegularExpressions();
    QApplication app(argc, argv);
    vigilex::limitPaintPool(2);
    QApplication::setApplicationName(QStringLiteral("QUAV Vigilex"));
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationVersion(vigilex::MainBundle::shortVersionOrDefault());
    QApplication::setStyle(new vigilex::kit::ConsoleStyle);
    QApplication::setQuitOnLastWindowClosed(false);
    vigilex::AppLog::setBundleIdentifier(vigilex::MainBundle::identifier().value_or(QString()));

    // A second launch shows the first instance's main window and ends.
    vigilex::SingleInstance instance(vigilex::SingleInstance::defaultFolder());
    if (!instance.acquire()) {
        instance.notifyRunningInstance();
        return 0;
    }

    vigilex::TerminationSignals termination;
    QObject::connect(&termination, &vigilex::TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::exit(0); });

    // What every service uses, built once before any of them.
    vigilex::ProgramContext program;
    vigilex::ServiceHost services(program.context());
    vigilex::QUAVVigilexApp vigilexApp(services);
    QObject::connect(&instance, &vigilex::SingleInstance::activationRequested, &vigilexApp,
                     [&vigilexApp] { vigilexApp.openWindow(vigilex::WindowId::main); });
    vigilexApp.launch();
    return QApplication::exec();
}
