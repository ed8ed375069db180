#include "scriptedfirestore.h"

#include <QtNetwork/QTcpSocket>

namespace velmora::testing {

QByteArray FirestoreRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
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
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) break;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    FirestoreRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name == "content-length") length = value.toLongLong();
    }
    if (buffer.size() < headerEnd + 4 + length) break;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    m_requests.append(request);
    const FirestoreReply reply = m_handler(request);
    if (reply.neverAnswer) continue;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
  }
  socket->setProperty("buffer", buffer);
}

}  // namespace velmora::testing
