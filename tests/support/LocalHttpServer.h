#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace Velora::Test {

// A tiny HTTP/1.1 server on 127.0.0.1 that answers GETs from a table of paths and records
// every path asked for.
class LocalHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray location;
        // Announce more than is sent and keep the connection open.
        bool stall = false;
        // Send no Content-Length; the body ends when the connection closes.
        bool unknownLength = false;
        // Send the body in this many pieces, 200 ms apart (a slow link).
        int pieces = 1;
    };

    bool start();
    QString baseAddress() const;
    void setResponse(const QString& path, const Response& response) { m_responses.insert(path, response); }
    void clear();
    QStringList requests() const { return m_requests; }

private:
    void serve();
    void sendPieces(QTcpSocket* socket, const Response& response, int piece);

    QHash<QString, Response> m_responses;
    QStringList m_requests;
};

} // namespace Velora::Test
