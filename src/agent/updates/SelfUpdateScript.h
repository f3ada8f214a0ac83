#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vigilex {

// The swap script that puts a new build of the agent in place once the agent has quit ("self_update.sh",
// shipped as a resource; see the script's own header for what it does). Its contents are fixed; everything
// variable reaches it as arguments.
namespace SelfUpdateScript {

// The script's file name in the staging folder.
inline QString fileName()
{
    return QStringLiteral("self_update.sh");
}
// What the script writes into the staging folder once it has checked its arguments and seen the agent run.
inline QString readyFileName()
{
    return QStringLiteral("swap.ready");
}
// What the agent writes into the staging folder to call the swap off before the script touches anything.
inline QString cancelFileName()
{
    return QStringLiteral("swap.cancel");
}
// The staging folders' names begin so; the script refuses any other staging folder.
inline QString stagingPrefix()
{
    return QStringLiteral("QUAVVigilexSelfUpdate_");
}

// The script's text.
QByteArray text();

struct Arguments
{
    qint64 pid = 0;
    QString newBundle;
    QString targetBundle;
    QString stagingFolder;
    // Empty when there is no backup.
    QString backup;
    // The executable's file name in "Contents/MacOS".
    QString executableName;
    // Program and arguments that start the agent.
    QStringList relaunch;
};

// The command that runs the script at `scriptPath` with `arguments`: "/bin/sh", the script, the six fixed
// arguments, then the relaunch command.
QStringList command(const QString &scriptPath, const Arguments &arguments);

} // namespace SelfUpdateScript
} // namespace vigilex
