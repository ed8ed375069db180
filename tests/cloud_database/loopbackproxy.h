#pragma once
// A TCP proxy on 127.0.0.1 in front of a real server, to cut connections on
// demand: dropConnections() closes every connection at once (the client sees
// its stream break off), stop() also stops accepting until start() again on
// the same port (the server seems gone for a while). On HTTP/2 connections,
// shortenNextMessage() makes the length prefix of the next gRPC message the
// server sends five bytes short, as a peer that writes a wrong length does:
// the client's framing of every message after it is lost.
// holdResponses() keeps what the server sends on HTTP/2 connections until
// releaseResponses() (a server slow to answer). injectGarbage() puts bytes
// into what the server sends on HTTP/2 connections, `after` bytes from now
// (0: before the next frame), as a faulty link or middlebox does.
// spoilMessagesContaining() overwrites those bytes with 0xff in every DATA
// frame that holds them, lengths kept: a message the client's parser refuses
// every time the server sends it.

#include <functional>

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
  void holdResponses() { m_holding = true; }
  void releaseResponses();
  void injectGarbage(QByteArray garbage, qint64 after = 0);
  bool injected() const { return m_garbage.isEmpty(); }
  void spoilMessagesContaining(QByteArray needle) { m_spoil = std::move(needle); }
  // The first server message bytes equal to `from` become `to` (as long).
  void replaceOnce(QByteArray from, QByteArray to) {
    m_replaceFrom = std::move(from);
    m_replaceTo = std::move(to);
  }
  bool replaced() const { return m_replaceFrom.isEmpty(); }
  QString host() const;  // "127.0.0.1:<port>"
  int connectionsAccepted() const { return m_accepted; }

private:
  void onNewConnection();
  // Server-to-client bytes of an HTTP/2 connection, whole frames at a time.
  QByteArray passFrames(QByteArray& pending);
  // Frames passed on, with the garbage put in where it is due.
  QByteArray withGarbage(QByteArray frames);

  QString m_upstreamHost;
  quint16 m_upstreamPort = 0;
  quint16 m_port = 0;
  QTcpServer m_server;
  QList<QPointer<QTcpSocket>> m_sockets;
  int m_accepted = 0;
  bool m_shortenNext = false;
  bool m_shortened = false;
  bool m_holding = false;
  QList<std::function<void()>> m_releases;  // per HTTP/2 connection: pass on what was held
  QByteArray m_garbage;
  QByteArray m_spoil;
  QByteArray m_replaceFrom;
  QByteArray m_replaceTo;
  qint64 m_garbageAfter = 0;
};

}  // namespace velmora::testing
