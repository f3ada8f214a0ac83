#pragma once

// Collects the messages handed to Qt's message handler (Qt's own warnings, qDebug and the like) while the
// object lives; each is passed on to the handler that was in place, so it still reaches the terminal.
// One capture at a time.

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
        s_current = this;
        m_previous = qInstallMessageHandler(&QtMessageCapture::handle);
    }
    ~QtMessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    // Every message so far, in order.
    QStringList messages() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageCapture *capture = s_current;
        if (!capture) {
            return;
        }
        {
            const QMutexLocker lock(&capture->m_mutex);
            capture->m_messages << message;
        }
        if (capture->m_previous) {
            capture->m_previous(type, context, message);
        }
    }

    static inline QtMessageCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

} // namespace vigilex::test
