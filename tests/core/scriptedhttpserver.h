#pragma once
// An HTTP/1.1 server on 127.0.0.1 that answers from a script and records
// every request exactly as it arrived: for the replies a real back-end will
// not give on demand (refusals, malformed bodies, silence, dropped
// connections).

#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QTcpServer>

class QTcpSocket;

namespace velmora::testing {

struct RecordedRequest {
  QByteArray method;
  QByteArray target;  // the request-target as sent: path and query, still encoded
  QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case, in arrival order
  QByteArray body;

  QByteArray header(const QByteArray& name) const;  // empty when absent
  bool hasHeader(const QByteArray& name) const;
};

struct ScriptedReply {
  int status = 200;
  QByteArray contentType = "application/json";  // empty: no Content-Type header
  QByteArray body = "{}";
  QList<std::pair<QByteArray, QByteArray>> extraHeaders;
  bool neverAnswer = false;       // keep the connection open and say nothing
  bool dropConnection = false;    // close the connection without a reply
  std::optional<QByteArray> raw;  // sent as it stands instead of a built reply
  int dripIntervalMs = 0;         // > 0: the head at once, then the body in pieces, one per interval
  int dripPieceBytes = 1;         // the size of each piece (a raw reply is sent in pieces from its start)

  static ScriptedReply json(int status, QByteArray body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }
  static ScriptedReply withType(int status, QByteArray contentType, QByteArray body) {
    ScriptedReply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
  }
  static ScriptedReply silent() {
    ScriptedReply reply;
    reply.neverAnswer = true;
    return reply;
  }
};

class ScriptedHttpServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScriptedHttpServer)

public:
  explicit ScriptedHttpServer(QObject* parent = nullptr);
  ~ScriptedHttpServer() override;

  quint16 port() const;
  QString origin() const;   // "http://127.0.0.1:<port>"
  QString baseUrl() const;  // origin() + "/api/studio"

  // Replies are used in order; when none is left the default answers.
  void enqueue(const ScriptedReply& reply) { m_script.append(reply); }
  void setDefaultReply(const ScriptedReply& reply) { m_default = reply; }
  // Requests whose target starts with `targetPrefix` get `reply`, always, ahead
  // of the ordered script (for requests whose arrival order is not fixed).
  void setReplyFor(const QByteArray& targetPrefix, const ScriptedReply& reply) {
    m_routes.append({targetPrefix, reply});
  }
  void reset();

  const QList<RecordedRequest>& requests() const { return m_requests; }
  int requestCount() const { return int(m_requests.size()); }
  // TCP connections accepted since the server started or was last reset.
  int connectionCount() const { return m_connectionCount; }
  // Replies written to the end (a dripped one once its last piece is out).
  int repliesWritten() const { return m_repliesWritten; }
  RecordedRequest lastRequest() const { return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last(); }

private:
  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const ScriptedReply& reply);

  QTcpServer m_server;
  QList<ScriptedReply> m_script;
  QList<std::pair<QByteArray, ScriptedReply>> m_routes;
  ScriptedReply m_default;
  QList<RecordedRequest> m_requests;
  int m_connectionCount = 0;
  int m_repliesWritten = 0;
};

}  // namespace velmora::testing
