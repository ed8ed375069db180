#pragma once
// An HTTP/1.1 server on loopback that takes requests and answers none of
// them until the test says so: a reply that arrives late, on demand.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

class HeldReplyServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HeldReplyServer)

public:
  explicit HeldReplyServer(QObject* parent = nullptr);

  QString baseUrl() const;  // "http://127.0.0.1:<port>/api/studio"
  // The request targets received so far (path and query).
  const QList<QByteArray>& targets() const { return m_targets; }
  // Answers every waiting request with `status` and the JSON `body`, then
  // closes its connection.
  void answerAll(int status, const QByteArray& body);

private:
  void onReadyRead(QTcpSocket* socket);

  QTcpServer m_server;
  QList<QByteArray> m_targets;
  QList<QPointer<QTcpSocket>> m_waiting;
};
