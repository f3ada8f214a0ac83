#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace vigilex::test {

// Runs one action of this test binary in a child process, to see the program from a process whose
// environment differs (for example a session bus that leads nowhere).
//
// Actions register by name at static initialisation. A child started by runProbe() performs its action once
// the test main has set up (application object and all) and exits before any test runs; what the action
// returns is the child's standard output.
using ProbeAction = std::function<QString(const QString &argument)>;

bool registerProbe(const QString &name, ProbeAction action);

struct ProbeResult
{
    bool finished = false; // the child ran and exited normally with code 0
    QString output;
};

// Starts this binary with `env` plus the probe's name and argument, and waits for it.
ProbeResult runProbe(const QString &name, const QString &argument,
                     QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// The environment of this process with the session bus pointing at nothing.
QProcessEnvironment environmentWithoutSessionBus();

} // namespace vigilex::test
