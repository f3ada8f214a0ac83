#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace vigilex::test {

// A partner upload service on 127.0.0.1 that holds each request until the test answers it, so a test
// can decide when and how every connection test ends. Real HTTP over loopback.
class PartnerStub : public QObject
{
public:
    PartnerStub()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const size_t index = m_requests.size();
                m_requests.push_back(Request{socket, {}});
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, index] {
                    Request &request = m_requests[index];
                    if (request.socket) {
                        request.data += request.socket->readAll();
                    }
                });
            }
        });
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // Requests whose body has fully arrived.
    int completeRequests() const
    {
        int count = 0;
        for (const Request &request : m_requests) {
            count += isComplete(request.data) ? 1 : 0;
        }
        return count;
    }
    QByteArray request(size_t index) const { return m_requests.at(index).data; }

    // Answers request `index` with status 200 and `body`, then closes the connection.
    void answer(size_t index, const QByteArray &body)
    {
        QTcpSocket *socket = m_requests.at(index).socket;
        if (!socket) {
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->flush();
        socket->disconnectFromHost();
    }

private:
    struct Request
    {
        QPointer<QTcpSocket> socket;
        QByteArray data;
    };

    static bool isComplete(const QByteArray &data)
    {
        const qsizetype headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return false;
        }
        const QByteArray headers = data.left(headerEnd).toLower();
        const qsizetype at = headers.indexOf("content-length:");
        if (at < 0) {
            return true;
        }
        const qsizetype lineEnd = headers.indexOf("\r\n", at);
        const qint64 length = headers.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
        return data.size() - (headerEnd + 4) >= length;
    }

    QTcpServer m_server;
    std::vector<Request> m_requests;
};

} // namespace vigilex::test
