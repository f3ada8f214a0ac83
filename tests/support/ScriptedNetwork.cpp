/*
 * Replays a fixed ScriptedAnswer as a QNetworkReply, with no socket. Each step queues the next one
 * on the event loop: status and headers, the first half of the body, the rest, then finished.
 * readData hands out only bytes that have arrived, as tracked by m_arrived and m_read. An abort
 * makes any steps still queued do nothing.
 */
#include "support/ScriptedNetwork.h"

#include <QMetaObject>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

namespace vigilex::test {

ScriptedAnswer ScriptedAnswer::withLength(int status, QByteArray body, qint64 announced)
{
    // Only the header carries the length, so a test can announce 100 bytes and bring 40.
    return {status, {{"Content-Length", QByteArray::number(announced)}}, std::move(body)};
}

ScriptedReply::ScriptedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                             ScriptedAnswer answer, QObject *parent)
    : QNetworkReply(parent), m_answer(std::move(answer))
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    // Unbuffered: QIODevice keeps no buffer of its own, so bytesAvailable and readData alone
    // decide what can be read.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    play(0);
}

void ScriptedReply::play(int step)
{
    QMetaObject::invokeMethod(
        this,
        [this, step] {
            if (isFinished()) {
                return;
            }
            switch (step) {
            case 0:
                setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_answer.status);
                for (const auto &[name, value] : m_answer.headers) {
                    setRawHeader(name, value);
                }
                Q_EMIT metaDataChanged();
                break;
            case 1:
            case 2: {
                // For a 5-byte body, step 1 makes 2 bytes arrive and step 2 the other 3; a step
                // that adds nothing emits no readyRead, as both do for an empty body.
                const qint64 half = m_answer.body.size() / 2;
                const qint64 before = m_arrived;
                m_arrived = step == 1 ? half : m_answer.body.size();
                if (m_arrived > before) {
                    Q_EMIT readyRead();
                }
                break;
            }
            default:
                setFinished(true);
                Q_EMIT finished();
                return;
            }
            play(step + 1);
        },
        Qt::QueuedConnection);
}

void ScriptedReply::abort()
{
    if (isFinished()) {
        return;
    }
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    Q_EMIT errorOccurred(QNetworkReply::OperationCanceledError);
    Q_EMIT finished();
}

qint64 ScriptedReply::bytesAvailable() const
{
    // Body bytes that have arrived but are not yet read, plus anything QIODevice itself still
    // holds.
    return m_arrived - m_read + QNetworkReply::bytesAvailable();
}

qint64 ScriptedReply::readData(char *data, qint64 maxSize)
{
    // Never past what has arrived, so a reader cannot see the second half before step 2.
    const qint64 count = std::min(maxSize, m_arrived - m_read);
    std::memcpy(data, m_answer.body.constData() + m_read, static_cast<size_t>(count));
    m_read += count;
    return count;
}

QNetworkReply *ScriptedNetworkManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                     QIODevice * /*outgoingData*/)
{
    return new ScriptedReply(operation, request, m_answer, this);
}

} // namespace vigilex::test
