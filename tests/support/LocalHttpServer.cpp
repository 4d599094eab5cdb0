/*
 * Serves canned answers over real sockets, driven by the event loop of the thread it lives in.
 * Each connection gathers its request until the header is complete, notes the path, looks up the
 * response and sends the body piece by piece. start() has to succeed before baseAddress() names a
 * usable port.
 */
#include "tests/support/LocalHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace Velora::Test {

bool LocalHttpServer::start()
{
    connect(this, &QTcpServer::newConnection, this, &LocalHttpServer::serve);
    // Port 0 lets the system pick a free one, so servers running side by side do not collide.
    return listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void LocalHttpServer::clear()
{
    m_responses.clear();
    m_requests.clear();
}

void LocalHttpServer::serve()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in several reads, so what came so far stays on the socket until
            // the blank line that ends the header.
            const QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
            socket->setProperty("pending", pending);
            if (!pending.contains("\r\n\r\n"))
                return;
            socket->setProperty("pending", QByteArray());
            // "GET /a HTTP/1.1" splits into three parts, and the second is the path.
            const QList<QByteArray> line = pending.left(pending.indexOf("\r\n")).split(' ');
            const QString path = line.size() > 1 ? QString::fromLatin1(line.at(1)) : QString();
            m_requests.append(path);
            const Response response = m_responses.value(path, Response{404, "missing", {}, false, false});
            QByteArray head =
                "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nConnection: close\r\n";
            if (!response.unknownLength)
                head += "Content-Length: " +
                        QByteArray::number(response.body.size() + (response.stall ? 1 << 20 : 0)) + "\r\n";
            if (!response.location.isEmpty())
                head += "Location: " + response.location + "\r\n";
            socket->write(head + "\r\n");
            sendPieces(socket, response, 0);
        });
    }
}

// The size is rounded up so that the last piece takes the remainder: 10 bytes in 3 pieces go as 4,
// 4 and 2.
void LocalHttpServer::sendPieces(QTcpSocket* socket, const Response& response, int piece)
{
    const int pieces = qMax(1, response.pieces);
    const int size = (response.body.size() + pieces - 1) / pieces;
    socket->write(response.body.mid(piece * size, size));
    socket->flush();
    if (piece + 1 < pieces) {
        // With the socket as context, the timer's call is dropped once the socket is gone. The
        // response is captured by copy, so clear() does not disturb an answer under way.
        QTimer::singleShot(200, socket,
                           [this, socket, response, piece] { sendPieces(socket, response, piece + 1); });
        return;
    }
    if (!response.stall)
        socket->disconnectFromHost();
}

} // namespace Velora::Test
