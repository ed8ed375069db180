#pragma once
// A scripted HTTP peer on loopback for what a real identity service will not
// do on demand: drop the connection, never answer, answer with a proxy's
// error page. Each connection serves one request with the next scripted step.

#include <deque>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace testing {

class ScriptedServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScriptedServer)

public:
  struct Request {
    QByteArray method;
    QByteArray target;                   // path and query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };
  // Reply: the whole answer. Close: drop the connection unanswered. Hang:
  // never answer. Cut: the body under a Content-Length that promises more
  // (`declaredLength`), then the connection closes. Trickle: the headers
  // (with `declaredLength` when given), then the body one byte every
  // `trickleMs`, then the connection closes.
  enum class Action { Reply, Close, Hang, Cut, Trickle };
  struct Step {
    Action action = Action::Reply;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    qint64 declaredLength = -1;
    int trickleMs = 0;
  };

  explicit ScriptedServer(QObject* parent = nullptr);

  QString host() const;  // "127.0.0.1:<port>"
  void enqueue(Step step) { m_steps.push_back(std::move(step)); }
  void reply(int status, QByteArray body, QByteArray contentType = "application/json") {
    enqueue({Action::Reply, status, std::move(contentType), std::move(body)});
  }
  void clearSteps() { m_steps.clear(); }
  const std::vector<Request>& requests() const { return m_requests; }

private:
  void serve(QTcpSocket* socket);

  QTcpServer m_server;
  std::deque<Step> m_steps;
  std::vector<Request> m_requests;
  QMap<QTcpSocket*, QByteArray> m_buffers;
};

// A port on loopback where nothing listens.
quint16 closedPort();

}  // namespace testing
