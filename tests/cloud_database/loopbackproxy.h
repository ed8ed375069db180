#pragma once
// A TCP proxy on 127.0.0.1 in front of a real server, to cut connections on
// demand: dropConnections() closes every connection at once (the client sees
// its stream break off), stop() also stops accepting until start() again on
// the same port (the server seems gone for a while). On HTTP/2 connections,
// shortenNextMessage() makes the length prefix of the next gRPC message the
// server sends five bytes short, as a peer that writes a wrong length does:
// the client's framing of every message after it is lost.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>

class QTcpSocket;

namespace velmora::testing {

class LoopbackProxy final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LoopbackProxy)

public:
  // `upstream` is "host:port".
  explicit LoopbackProxy(const QString& upstream, QObject* parent = nullptr);
  ~LoopbackProxy() override;

  bool start(quint16 port = 0);
  void stop();
  void dropConnections();
  void shortenNextMessage() { m_shortenNext = true; }
  bool shortened() const { return m_shortened; }
  QString host() const;  // "127.0.0.1:<port>"
  int connectionsAccepted() const { return m_accepted; }

private:
  void onNewConnection();
  // Server-to-client bytes of an HTTP/2 connection, whole frames at a time.
  QByteArray passFrames(QByteArray& pending);

  QString m_upstreamHost;
  quint16 m_upstreamPort = 0;
  quint16 m_port = 0;
  QTcpServer m_server;
  QList<QPointer<QTcpSocket>> m_sockets;
  int m_accepted = 0;
  bool m_shortenNext = false;
  bool m_shortened = false;
};

}  // namespace velmora::testing
