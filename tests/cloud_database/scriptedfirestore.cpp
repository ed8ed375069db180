/*
 * Listens on a system-chosen loopback port from construction on, and serves HTTP/1.1 requests in
 * order on each connection. Bytes not yet parsed wait in the socket's "buffer" property between
 * readyRead calls. A request is taken once its head and its Content-Length body have both arrived.
 * It is appended to requests() and then handed to the handler, whose reply flags decide how the
 * answer is written: not at all, with a wrong or missing length, byte by byte, or followed by a
 * close.
 */
#include "scriptedfirestore.h"

#include <memory>

#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

namespace velmora::testing {

QByteArray FirestoreRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    // Stored names are lower case, so the lookup lowers `name` first and returns the first match.
    // A missing header and an empty one both give an empty array; hasHeader() tells them apart.
    if (key == name.toLower()) return value;
  }
  return {};
}

bool FirestoreRequest::hasHeader(const QByteArray& name) const {
  for (const auto& entry : headers) {
    if (entry.first == name.toLower()) return true;
  }
  return false;
}

ScriptedFirestore::ScriptedFirestore(QObject* parent) : QObject(parent) {
  // With no handler set, every request gets 200 with "{}".
  m_handler = [](const FirestoreRequest&) { return FirestoreReply::json(200, "{}"); };
  connect(&m_server, &QTcpServer::newConnection, this, &ScriptedFirestore::onNewConnection);
  m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedFirestore::~ScriptedFirestore() = default;

QString ScriptedFirestore::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

void ScriptedFirestore::onNewConnection() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void ScriptedFirestore::onReadyRead(QTcpSocket* socket) {
  // Bytes left over from the previous read come first, so a request split across reads is parsed
  // whole.
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) break;
    // Lines split at '\n' and then trimmed, so both CRLF and bare LF heads parse.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    FirestoreRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // A line without a name before its colon is ignored.
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name == "content-length") length = value.toLongLong();
    }
    // The head stays in the buffer until the whole body is there, and is parsed again on the next
    // read. A head ending at 100 with Content-Length 20 needs 124 bytes.
    if (buffer.size() < headerEnd + 4 + length) break;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    // Recorded before the handler runs, so silent and failing requests count too.
    m_requests.append(request);
    const FirestoreReply reply = m_handler(request);
    // Nothing is written and the connection stays open. Later requests on it are still read and
    // answered.
    if (reply.neverAnswer) continue;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: application/json\r\n";
    if (!reply.withoutLength) {
      // FirestoreReply::cut(10-byte body, 100) promises 90 bytes that never come before the close.
      head += "Content-Length: " +
              QByteArray::number(reply.declaredLength >= 0 ? reply.declaredLength : reply.body.size()) + "\r\n";
    }
    if (reply.closeAfterBody) head += "Connection: close\r\n";
    head += "\r\n";
    // The head goes out at once, then one body byte per tick. The timer is the socket's child, so
    // it dies with the socket.
    if (reply.trickleMs > 0) {
      socket->write(head);
      auto* timer = new QTimer(socket);
      auto sent = std::make_shared<qsizetype>(0);
      connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
        if (*sent >= body.size()) {
          timer->stop();
          return;
        }
        socket->write(body.mid((*sent)++, 1));
      });
      timer->start(reply.trickleMs);
      continue;
    }
    socket->write(head + reply.body);
    if (reply.closeAfterBody) {
      socket->disconnectFromHost();
      // Requests still buffered after a close are dropped.
      break;
    }
  }
  socket->setProperty("buffer", buffer);
}

}  // namespace velmora::testing
