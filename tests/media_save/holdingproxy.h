#pragma once
// An HTTP/1.1 relay on loopback that holds every request until the test
// releases it, then passes it to the real back-end and its reply back: a save
// that lands after its caller gave up waiting, on demand.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

class HoldingProxy final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HoldingProxy)

public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QByteArray body;
  };

  HoldingProxy(QString upstreamHost, quint16 upstreamPort, QObject* parent = nullptr);
  ~HoldingProxy() override;

  quint16 port() const { return m_server.serverPort(); }
  const QList<Request>& requests() const { return m_requests; }
  // Passes on every held request, and every later one at once.
  void release();

private:
  struct Held {
    QPointer<QTcpSocket> client;
    QByteArray raw;
  };

  void onNewConnection();
  void onClientData(QTcpSocket* client);
  void forward(const Held& held);

  QTcpServer m_server;
  QString m_upstreamHost;
  quint16 m_upstreamPort;
  bool m_released = false;
  QList<Request> m_requests;
  QList<Held> m_held;
};
