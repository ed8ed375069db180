#include "loopbackproxy.h"

#include <QtNetwork/QTcpSocket>

namespace velmora::testing {

LoopbackProxy::LoopbackProxy(const QString& upstream, QObject* parent) : QObject(parent) {
  m_upstreamHost = upstream.section(u':', 0, -2);
  m_upstreamPort = upstream.section(u':', -1).toUShort();
  connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::onNewConnection);
}

LoopbackProxy::~LoopbackProxy() { dropConnections(); }

bool LoopbackProxy::start(quint16 port) {
  if (!m_server.listen(QHostAddress::LocalHost, port ? port : m_port)) return false;
  m_port = m_server.serverPort();
  return true;
}

void LoopbackProxy::stop() {
  m_server.close();
  dropConnections();
}

void LoopbackProxy::dropConnections() {
  const QList<QPointer<QTcpSocket>> sockets = std::exchange(m_sockets, {});
  for (const QPointer<QTcpSocket>& socket : sockets) {
    if (!socket) continue;
    socket->abort();
    socket->deleteLater();
  }
}

QString LoopbackProxy::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

void LoopbackProxy::onNewConnection() {
  while (QTcpSocket* client = m_server.nextPendingConnection()) {
    ++m_accepted;
    auto* upstream = new QTcpSocket(this);
    client->setParent(this);
    m_sockets.append(client);
    m_sockets.append(upstream);
    const QPointer<QTcpSocket> a(client);
    const QPointer<QTcpSocket> b(upstream);
    // Bytes from the client wait in its socket until the upstream connection is up.
    connect(client, &QTcpSocket::readyRead, upstream, [a, b] {
      if (a && b && b->state() == QAbstractSocket::ConnectedState) b->write(a->readAll());
    });
    connect(upstream, &QTcpSocket::connected, client, [a, b] {
      if (a && b) b->write(a->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, client, [a, b] {
      if (a && b) a->write(b->readAll());
    });
    const auto closeBoth = [a, b] {
      if (a) a->disconnectFromHost();
      if (b) b->disconnectFromHost();
    };
    connect(client, &QTcpSocket::disconnected, this, closeBoth);
    connect(upstream, &QTcpSocket::disconnected, this, closeBoth);
    connect(upstream, &QTcpSocket::errorOccurred, this, closeBoth);
    upstream->connectToHost(m_upstreamHost, m_upstreamPort);
  }
}

}  // namespace velmora::testing
