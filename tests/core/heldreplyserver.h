#pragma once
// An HTTP/1.1 server on 127.0.0.1 that records every request and answers it
// when the test says so: at once through the answer function, or later with
// release(). For replies that must arrive in an order the test chooses (an
// older page after a newer one, a reply that lands after the form moved on).

#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace velmora::testing {

class HeldReplyServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HeldReplyServer)

public:
  struct Request {
    QByteArray method;
    QByteArray target;  // path and query as sent
  };
  struct Reply {
    int status = 200;
    QByteArray body = "{}";
  };
  // Answers a request at once, or holds it (nullopt) until release().
  using AnswerFunction = std::function<std::optional<Reply>(const Request&)>;

  explicit HeldReplyServer(QObject* parent = nullptr);

  QString baseUrl() const;  // "http://127.0.0.1:<port>/api/studio"
  void setAnswer(AnswerFunction answer) { m_answer = std::move(answer); }
  const QList<Request>& requests() const { return m_requests; }
  // Requests whose target starts with `prefix`, in arrival order.
  QList<int> requestsTo(const QByteArray& prefix) const;
  // Answers the held request number `index` (of requests()).
  void release(int index, const Reply& reply);
  // Answers every request still held with `reply`.
  void releaseAll(const Reply& reply);
  bool isHeld(int index) const;

private:
  void onReadyRead(QTcpSocket* socket);
  static void send(QTcpSocket* socket, const Reply& reply);

  QTcpServer m_server;
  AnswerFunction m_answer;
  QList<Request> m_requests;
  QList<QPointer<QTcpSocket>> m_held;  // per request: its socket while held
};

}  // namespace velmora::testing
