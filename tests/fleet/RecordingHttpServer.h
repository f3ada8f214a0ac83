#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <vector>

namespace vigilex::test {

// A loopback HTTP server that keeps every request's raw bytes, for the tests that compare a streamed
// body byte for byte (the dev fleet server hands out multipart bodies parsed). Answers each request
// with one fixed reply. Runs on the test's event loop.
class RecordingHttpServer
{
public:
    struct Request
    {
        QByteArray head; // request line and headers
        QByteArray body;
    };

    RecordingHttpServer(int status, QByteArray body) : m_status(status), m_body(std::move(body))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_server.serverPort()); }
    const std::vector<Request> &requests() const { return m_requests; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:")) {
                length = trimmed.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        m_requests.push_back({head, buffer.mid(headEnd + 4, length)});
        buffer.remove(0, headEnd + 4 + length);
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                      " Reply\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::vector<Request> m_requests;
};

} // namespace vigilex::test
