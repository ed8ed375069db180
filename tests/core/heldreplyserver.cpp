/*
 * Accepts connections, splits each socket's byte stream into requests at the blank line ending
 * each head, and records method and target for each one. For every request the answer function
 * either gives a reply, written at once with a null slot appended to m_held, or returns nullopt,
 * and the socket is stored in that slot instead. m_held therefore has one entry per entry of
 * m_requests, at the same index. release() and releaseAll() later write a reply to a held socket
 * and clear its slot, so each held request is answered at most once.
 */
#include "heldreplyserver.h"

namespace velmora::testing {

HeldReplyServer::HeldReplyServer(QObject* parent) : QObject(parent) {
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    // One newConnection signal may cover several connections, so the queue is drained until it
    // returns null.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
      // Once the socket is deleted, the QPointer in its m_held slot turns null, so a later
      // release() finds nothing to answer.
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  // Port 0 lets the system pick a free port; baseUrl() reads the chosen one back.
  if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("held-reply server: cannot listen on 127.0.0.1");
}

QString HeldReplyServer::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1/api/studio").arg(m_server.serverPort());
}

QList<int> HeldReplyServer::requestsTo(const QByteArray& prefix) const {
  QList<int> out;
  for (int i = 0; i < m_requests.size(); ++i)
    if (m_requests[i].target.startsWith(prefix)) out.append(i);
  return out;
}

void HeldReplyServer::releaseAll(const Reply& reply) {
  for (int i = 0; i < m_held.size(); ++i) release(i, reply);
}

// A slot counts as held only while its socket pointer is non-null: answered slots are set to
// nullptr and deleted sockets turn null by themselves.
bool HeldReplyServer::isHeld(int index) const { return index < m_held.size() && m_held[index]; }

void HeldReplyServer::release(int index, const Reply& reply) {
  if (!isHeld(index)) return;
  send(m_held[index], reply);
  m_held[index] = nullptr;
}

void HeldReplyServer::onReadyRead(QTcpSocket* socket) {
  // Requests without a body (GET, DELETE): the head is the whole request.
  QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
  for (;;) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) break;
    const QByteArray head = buffer.left(end);
    // Drops the head and its four terminator bytes; whatever follows is the start of the next
    // request.
    buffer.remove(0, end + 4);
    const QList<QByteArray> first = head.split('\n').value(0).trimmed().split(' ');
    Request request{first.value(0), first.value(1)};
    m_requests.append(request);
    // Without an answer function every request gets a default Reply, status 200 with body "{}".
    const std::optional<Reply> reply = m_answer ? m_answer(request) : std::optional<Reply>(Reply{});
    if (reply) {
      send(socket, *reply);
      m_held.append(nullptr);
    } else {
      m_held.append(socket);
    }
  }
  // Bytes after the last complete head are kept on the socket and put in front of its next read.
  socket->setProperty("pending", buffer);
}

void HeldReplyServer::send(QTcpSocket* socket, const Reply& reply) {
  if (!socket) return;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
  out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
  out += reply.body;
  socket->write(out);
  socket->flush();
}

}  // namespace velmora::testing
