/*
 * Relays HTTP requests on loopback: each complete request read from a client is recorded, then
 * either held or, after release, sent over a fresh upstream connection. The whole upstream reply
 * goes back to the client once upstream closes, and the client connection is then closed. Requests
 * are cut out of a per-client buffer kept in a dynamic property, so requests that arrive in pieces
 * or several at once are both handled.
 */
#include "holdingproxy.h"


HoldingProxy::HoldingProxy(QString upstreamHost, quint16 upstreamPort, QObject* parent)
    : QObject(parent), m_upstreamHost(std::move(upstreamHost)), m_upstreamPort(upstreamPort) {
  connect(&m_server, &QTcpServer::newConnection, this, &HoldingProxy::onNewConnection);
  // Port 0 lets the system pick a free port, read back through port(); a proxy that cannot listen
  // stops the test run at once.
  if (!m_server.listen(QHostAddress::LocalHost, 0)) {
    qFatal("proxy cannot listen: %s", qPrintable(m_server.errorString()));
  }
}

HoldingProxy::~HoldingProxy() = default;

void HoldingProxy::release() {
  m_released = true;
  // Swapping the list out first leaves m_held empty and forwards the held requests in the order
  // they arrived.
  const QList<Held> held = std::exchange(m_held, {});
  for (const Held& request : held) {
    forward(request);
  }
}

void HoldingProxy::onNewConnection() {
  while (QTcpSocket* client = m_server.nextPendingConnection()) {
    client->setParent(this);
    connect(client, &QTcpSocket::readyRead, this, [this, client] { onClientData(client); });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
  }
}

void HoldingProxy::onClientData(QTcpSocket* client) {
  // Bytes left over from the last read are kept in the socket's buffer property and joined with
  // the new ones.
  QByteArray buffer = client->property("buffer").toByteArray() + client->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
      break;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    qsizetype contentLength = 0;
    QByteArray headers;
    // Starts at 1 to skip the request line; every header but Connection is copied, and Connection:
    // close is added later so upstream ends its reply by closing, which is how forward knows the
    // reply is complete.
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
      if (name == "content-length") {
        contentLength = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
      }
      if (name != "connection") {
        headers += line + "\r\n";
      }
    }
    // Waits for the whole body: with the blank line at offset 100 and Content-Length 20, at least
    // 124 bytes must be buffered.
    if (buffer.size() < headerEnd + 4 + contentLength) {
      break;
    }
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    const QByteArray body = buffer.mid(headerEnd + 4, contentLength);
    // Every request is recorded whether held or not, so a test can count what clients sent.
    m_requests.append({requestLine.value(0), requestLine.value(1), body});
    const Held held{client, lines.first().trimmed() + "\r\n" + headers + "Connection: close\r\n\r\n" + body};
    buffer.remove(0, headerEnd + 4 + contentLength);
    if (m_released) {
      forward(held);
    } else {
      m_held.append(held);
    }
  }
  client->setProperty("buffer", buffer);
}

void HoldingProxy::forward(const Held& held) {
  auto* upstream = new QTcpSocket(this);
  auto reply = std::make_shared<QByteArray>();
  const QPointer<QTcpSocket> client = held.client;
  connect(upstream, &QTcpSocket::connected, upstream, [upstream, raw = held.raw] { upstream->write(raw); });
  connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, reply] { reply->append(upstream->readAll()); });
  // The reply is sent on only when upstream closes; a client that went away meanwhile, tracked by
  // the QPointer, gets nothing.
  connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, reply, client] {
    reply->append(upstream->readAll());
    if (client) {
      client->write(*reply);
      client->disconnectFromHost();
    }
    upstream->deleteLater();
  });
  upstream->connectToHost(m_upstreamHost, m_upstreamPort);
}
