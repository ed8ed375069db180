/*
 * Accepts connections, counts them, and parses each socket's stream into RecordedRequest values
 * with lower-cased headers and a body of Content-Length bytes. Each complete request is recorded,
 * then answered by the first route whose prefix matches its target, in the order the routes were
 * added; otherwise by the next script entry, otherwise by the default reply. answer() writes the
 * built or raw reply at once, or writes the head and then drips the body from a timer owned by the
 * socket. Bytes not yet forming a complete request wait in the socket's "pending" property until
 * the next read.
 */
#include "scriptedhttpserver.h"

#include <algorithm>
#include <memory>

#include <QtCore/QTimer>

#include <QtCore/QHash>
#include <QtNetwork/QTcpSocket>

namespace velmora::testing {

// Stored names are already lower case, so lower-casing the name asked for makes the lookup
// case-insensitive; with repeated headers the first one wins.
QByteArray RecordedRequest::header(const QByteArray& name) const {
  const QByteArray lower = name.toLower();
  for (const auto& [key, value] : headers) {
    if (key == lower)
      return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
  const QByteArray lower = name.toLower();
  for (const auto& header : headers) {
    if (header.first == lower)
      return true;
  }
  return false;
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent) {
  connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
  if (!m_server.listen(QHostAddress::LocalHost, 0))
    qFatal("scripted server: cannot listen on 127.0.0.1");
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

quint16 ScriptedHttpServer::port() const { return m_server.serverPort(); }

QString ScriptedHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString ScriptedHttpServer::baseUrl() const { return origin() + QStringLiteral("/api/studio"); }

// Clears the script, the routes, the records and the counters, but leaves open connections and
// their pending bytes as they are.
void ScriptedHttpServer::reset() {
  m_script.clear();
  m_routes.clear();
  m_requests.clear();
  m_connectionCount = 0;
  m_repliesWritten = 0;
  m_default = ScriptedReply{};
}

void ScriptedHttpServer::onNewConnection() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    socket->setParent(this);
    ++m_connectionCount;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket* socket) {
  QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
      break;
    // Lines are split on '\n' alone; the trailing '\r' is dropped by trimmed() further down.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines.at(i).trimmed();
      const qsizetype colon = line.indexOf(':');
      // Skips lines with no colon or with an empty name before it.
      if (colon <= 0)
        continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name == "content-length")
        contentLength = value.toLongLong();
    }
    // For example, a head ending at 100 with Content-Length 10 needs 100 + 4 + 10 = 114 bytes;
    // with fewer, the whole buffer, head included, is kept and parsed again on the next read.
    const qsizetype total = headerEnd + 4 + contentLength;
    if (buffer.size() < total)
      break;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    buffer = buffer.mid(total);
    m_requests.append(request);
    std::optional<ScriptedReply> routed;
    for (const auto& [prefix, candidate] : m_routes) {
      if (request.target.startsWith(prefix)) {
        routed = candidate;
        break;
      }
    }
    // Routes take precedence over the script, so script entries are used up only by requests that
    // match no route.
    const ScriptedReply reply = routed ? *routed : m_script.isEmpty() ? m_default : m_script.takeFirst();
    answer(socket, reply);
    // After a silent or dropped reply, no further pipelined requests on this socket are parsed;
    // their bytes stay pending.
    if (reply.neverAnswer || reply.dropConnection)
      break;
  }
  socket->setProperty("pending", buffer);
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const ScriptedReply& reply) {
  if (reply.neverAnswer)
    return;
  if (reply.dropConnection) {
    socket->abort();
    return;
  }
  QByteArray head;
  QByteArray body;
  // A raw reply goes out byte for byte with an empty head, so no status line or Content-Length is
  // added, and dripping starts from its first byte.
  if (reply.raw) {
    body = *reply.raw;
  } else {
    head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    if (!reply.contentType.isEmpty())
      head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders)
      head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    body = reply.body;
  }
  // With no drip interval the whole reply is written at once and counted immediately.
  if (reply.dripIntervalMs <= 0) {
    socket->write(head + body);
    socket->flush();
    ++m_repliesWritten;
    return;
  }
  socket->write(head);
  socket->flush();
  // Parented to the socket, so the timer is destroyed along with the connection.
  auto* drip = new QTimer(socket);
  // A shared counter, so every run of the copied lambda advances the same position.
  auto sent = std::make_shared<qsizetype>(0);
  // At least one byte per tick, so a zero or negative piece size still makes progress.
  const qsizetype piece = std::max(1, reply.dripPieceBytes);
  connect(drip, &QTimer::timeout, socket, [this, socket, drip, sent, body, piece] {
    // Stops once the body is out or the peer is gone; the stopped timer remains until the socket
    // is deleted.
    if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
      drip->stop();
      return;
    }
    socket->write(body.mid(*sent, piece));
    *sent += piece;
    socket->flush();
    // Counted once, on the tick that passes the end: a 5-byte body in 2-byte pieces writes 2, 2
    // and 1 bytes, and sent reaches 6 on the third tick.
    if (*sent >= body.size()) ++m_repliesWritten;
  });
  drip->start(reply.dripIntervalMs);
}

}  // namespace velmora::testing
