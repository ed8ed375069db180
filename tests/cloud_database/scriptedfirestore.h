#pragma once
// An HTTP/1.1 server on 127.0.0.1 standing in for the database where a real
// one will not misbehave on demand: each request is recorded and answered by
// a handler that sees it (refusals of one document, 5xx, malformed bodies,
// silence).

#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtNetwork/QTcpServer>

class QTcpSocket;

namespace velmora::testing {

struct FirestoreRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent, still percent-encoded
  QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

struct FirestoreReply {
  int status = 200;
  QByteArray body = "{}";
  bool neverAnswer = false;
  // Misbehaviours of the transfer itself:
  qint64 declaredLength = -1;  // Content-Length sent; -1: the body's own
  bool withoutLength = false;  // no Content-Length: the body ends when the connection closes
  bool closeAfterBody = false; // close the connection once the body is written
  int trickleMs = 0;           // write the body one byte every so many milliseconds

  static FirestoreReply json(int status, QByteArray body) { return {status, std::move(body), false}; }
  static FirestoreReply silent() { return {0, {}, true}; }
  // `body` under a Content-Length that promises more, then the connection closes.
  static FirestoreReply cut(QByteArray body, qint64 declaredLength) {
    FirestoreReply reply{200, std::move(body), false};
    reply.declaredLength = declaredLength;
    reply.closeAfterBody = true;
    return reply;
  }
  static FirestoreReply trickle(QByteArray body, int everyMs) {
    FirestoreReply reply{200, std::move(body), false};
    reply.trickleMs = everyMs;
    return reply;
  }
  // A body of unannounced length, ended by closing the connection.
  static FirestoreReply unannounced(QByteArray body) {
    FirestoreReply reply{200, std::move(body), false};
    reply.withoutLength = true;
    reply.closeAfterBody = true;
    return reply;
  }
};

class ScriptedFirestore final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScriptedFirestore)

public:
  using Handler = std::function<FirestoreReply(const FirestoreRequest&)>;

  explicit ScriptedFirestore(QObject* parent = nullptr);
  ~ScriptedFirestore() override;

  QString host() const;  // "127.0.0.1:<port>"
  void setHandler(Handler handler) { m_handler = std::move(handler); }
  const QList<FirestoreRequest>& requests() const { return m_requests; }
  void clearRequests() { m_requests.clear(); }

private:
  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);

  QTcpServer m_server;
  Handler m_handler;
  QList<FirestoreRequest> m_requests;
};

// A database whose batchGet answers with one stored document, media/m1
// titled "Hello"; any other request is refused.
inline FirestoreReply oneDocumentBatchGet(const FirestoreRequest& request) {
  if (!request.target.endsWith(":batchGet")) return FirestoreReply::json(400, "{}");
  return FirestoreReply::json(
      200, R"([{"found":{"name":"projects/demo-velmora/databases/(default)/documents/media/m1",)"
           R"("fields":{"title":{"stringValue":"Hello"}},"updateTime":"2026-12-16T05:00:00Z"}}])");
}

}  // namespace velmora::testing
