#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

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
    };

    bool start();
    QString baseAddress() const;
    void setResponse(const QString& path, const Response& response) { m_responses.insert(path, response); }
    void clear();
    QStringList requests() const { return m_requests; }

private:
    void serve();

    QHash<QString, Response> m_responses;
    QStringList m_requests;
};

} // namespace Velora::Test
