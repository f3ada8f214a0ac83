#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace vigilex {

// What starting a helper came to.
struct HelperStart
{
    bool started = false;
    // Why it did not start (empty when it did).
    QString error;
};

// Starting helper programs that must outlive the application (the self-update's swap script), and the
// command that starts the application again the way it runs now.
class HelperLauncher
{
public:
    virtual ~HelperLauncher() = default;

    // Starts `command` (program, then its arguments, never through a shell) detached from this process and
    // from the service the application may run as, so that it lives on after the application quits.
    // `name` names the helper where the system shows it (letters, digits, "-", "_" and "." only).
    // Resumes once the start is known to have worked or not (a few seconds at most); that the helper's
    // program then runs is for the helper to tell.
    virtual QCoro::Task<HelperStart> startDetached(QString name, QStringList command) = 0;

    // The command (program, then arguments) that starts the application whose executable is
    // `executablePath` again the way this process was started, detached from whatever runs it.
    virtual QStringList relaunchCommand(const QString &executablePath) const = 0;
};

} // namespace vigilex
