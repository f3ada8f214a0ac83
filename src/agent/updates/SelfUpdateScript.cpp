/*
 * Provides the swap script's text from the program's resources, read once and then kept, and
 * builds the command line that runs it with this process's id, the bundle paths, the backup and
 * the relaunch command.
 */
#include "agent/updates/SelfUpdateScript.h"

#include <QFile>

// The resource lives in a static library: its registration must be pulled in by name.
static void initSelfUpdateScriptResource()
{
    Q_INIT_RESOURCE(SelfUpdateScript);
}

namespace vigilex::SelfUpdateScript {

QByteArray text()
{
    static const QByteArray contents = [] {
        initSelfUpdateScriptResource();
        QFile file(QStringLiteral(":/updates/self_update.sh"));
        // A resource that cannot be opened yields empty bytes. Because the value is a static, it
        // stays empty for the life of the process.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return contents;
}

QStringList command(const QString &scriptPath, const Arguments &arguments)
{
    QStringList command = {QStringLiteral("/bin/sh"),
                           scriptPath,
                           QString::number(arguments.pid),
                           arguments.newBundle,
                           arguments.targetBundle,
                           arguments.stagingFolder,
                           arguments.backup,
                           arguments.executableName};
    // The relaunch command goes last, after the six fixed arguments, so it may hold any number of
    // words.
    command << arguments.relaunch;
    return command;
}

} // namespace vigilex::SelfUpdateScript
