#pragma once

#include <QObject>

class QSocketNotifier;

namespace vigilex {

// Turns SIGTERM, SIGINT and SIGHUP into a clean quit of the application (exit code 0), handled on the
// main thread: the signal handler only writes a byte to a socket that the event loop watches.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vigilex
