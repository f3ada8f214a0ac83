#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>

namespace vigilex::test {

// One answer as a script gives it: the status, the headers as sent and the body bytes that arrive. Its reply
// finishes without an error whatever came, as the network layer finishes an answer whose connection it found
// closed while reading the body, also one that announced more than arrived.
struct ScriptedAnswer
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // An answer that announces `announced` bytes ("Content-Length") and brings `body`.
    static ScriptedAnswer withLength(int status, QByteArray body, qint64 announced);
};

// A reply that plays a ScriptedAnswer on the next turns of the event loop: its headers, its body in two pieces
// (each announced by readyRead), then the end. Aborting it ends it as cancelled.
class ScriptedReply : public QNetworkReply
{
public:
    ScriptedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, ScriptedAnswer answer,
                  QObject *parent);

    void abort() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void play(int step);

    ScriptedAnswer m_answer;
    qint64 m_arrived = 0; // body bytes that have arrived
    qint64 m_read = 0;    // body bytes read
};

// A network manager that sends nothing: every request is answered by its script.
class ScriptedNetworkManager : public QNetworkAccessManager
{
public:
    explicit ScriptedNetworkManager(ScriptedAnswer answer, QObject *parent = nullptr)
        : QNetworkAccessManager(parent), m_answer(std::move(answer))
    {
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    ScriptedAnswer m_answer;
};

} // namespace vigilex::test
