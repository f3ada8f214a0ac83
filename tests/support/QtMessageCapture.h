#pragma once

// Collects the messages handed to Qt's message handler (Qt's own warnings, qDebug and the like) while the
// object lives, from any thread; each is passed on to the handler that was in place, so it still reaches the
// terminal. One capture at a time. A message already on its way to this handler when the capture ends (from
// another thread) is passed on alone.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vigilex::test {

class QtMessageCapture
{
public:
    QtMessageCapture()
    {
        const QMutexLocker lock(&s_mutex);
        s_previous = qInstallMessageHandler(&QtMessageCapture::handle);
        s_current = this;
    }
    ~QtMessageCapture()
    {
        // Under the lock: a message being taken in now is done before this capture goes.
        const QMutexLocker lock(&s_mutex);
        qInstallMessageHandler(s_previous);
        s_current = nullptr;
    }
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    // Every message so far, in order.
    QStringList messages() const
    {
        const QMutexLocker lock(&s_mutex);
        return m_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            const QMutexLocker lock(&s_mutex);
            if (s_current) {
                s_current->m_messages << message;
            }
            previous = s_previous;
        }
        // Outside the lock: the handler passed to may take its own, or log again.
        if (previous) {
            previous(type, context, message);
        }
    }

    // Guards the three below, and every capture's messages.
    static inline QMutex s_mutex;
    static inline QtMessageCapture *s_current = nullptr;
    // The handler in place before the capture; kept after it ends, for messages still on their way.
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_messages;
};

} // namespace vigilex::test
