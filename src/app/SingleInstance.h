#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace vigilex {

// One running application per user: the first launch holds a lock file and listens on a local socket
// beside it; a later launch finds the lock taken, asks the first one to show its main window and exits.
// A lock left by a process that died is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Lock and socket live in `folder` (a private folder of this user).
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The folder the program uses: its private runtime folder.
    static QString defaultFolder();

    // True when this process is now the one instance (and listens for others). False when another
    // instance holds the lock; `notifyRunningInstance` then tells it to come forward.
    bool acquire();
    // Asks the running instance to show its main window. True when it answered.
    bool notifyRunningInstance(int timeoutMs = 3000) const;

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // Another launch asked this instance to show its main window.
    void activationRequested();

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace vigilex
