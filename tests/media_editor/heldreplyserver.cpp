/*
 * Listens on a free loopback port and parks each request once its head has arrived. It replies to
 * none of them until answerAll writes one status and body to every parked socket and closes it.
 * Requests are taken to have no body, so the head ends at the first blank line.
 */
#include "heldreplyserver.h"

HeldReplyServer::HeldReplyServer(QObject* parent) : QObject(parent) {
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  // Port 0 lets the system pick a free port, which baseUrl reads back.
  if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen: %s", qPrintable(m_server.errorString()));
}

QString HeldReplyServer::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1/api/studio").arg(m_server.serverPort());
}

void HeldReplyServer::onReadyRead(QTcpSocket* socket) {
  const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  socket->setProperty("buffer", buffer);
  // The requests here are GETs: the head is the whole request.
  if (!buffer.contains("\r\n\r\n") || socket->property("taken").toBool()) return;
  // Marking the socket stops later bytes on the same connection from parking it a second time.
  socket->setProperty("taken", true);
  // The target is the second word of the request line: "GET /api/studio/media/x HTTP/1.1" gives
  // "/api/studio/media/x".
  m_targets.append(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
  m_waiting.append(socket);
}

void HeldReplyServer::answerAll(int status, const QByteArray& body) {
  // Swapping the list out first answers each parked socket once, and the QPointer check skips
  // sockets already deleted after a disconnect.
  for (const QPointer<QTcpSocket>& socket : std::exchange(m_waiting, {})) {
    if (!socket) continue;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Held\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    socket->disconnectFromHost();
  }
}
