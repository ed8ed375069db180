#pragma once
// One kept-alive HTTP/1.1 connection over plain TCP, living in the thread of
// the HttpClient that owns it. The request goes out in one write with Nagle's
// algorithm off (a request written in pieces would otherwise wait for the
// peer's delayed acknowledgement), and the reply is read in whole buffers on
// the caller's own event loop, with no hand-off to a network thread.
// One request at a time; the owner puts the connection back in its pool when
// isReusable() says so after finished().

#include <optional>
#include <utility>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

class QTcpSocket;

namespace velmora {

class HttpConnection final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HttpConnection)

public:
  HttpConnection(QString host, quint16 port, QObject* parent = nullptr);
  ~HttpConnection() override;

  const QString& host() const { return m_host; }
  quint16 port() const { return m_port; }
  // No request running, and neither side has ended the connection.
  bool isReusable() const;
  // A reply has come in full over this connection before.
  bool hasCarriedAReply() const { return m_replies > 0; }
  // Any byte of the current reply has arrived.
  bool receivedAnything() const { return m_receivedAnything; }

  // Connects if need be and writes `wire` (request line, headers and body)
  // at once. `noBody`: the reply carries no body whatever its headers say
  // (the answer to HEAD).
  void send(const QByteArray& wire, bool noBody);
  // Ends the connection now; a running request ends with failed(reason).
  void fail(const QString& reason);

  // The reply, once headersReceived() was emitted.
  int status() const { return m_status; }
  // A header of the reply (name in any case); repeated ones joined by ", ".
  QByteArray header(const QByteArray& name) const;
  // The body as sent (not decompressed), complete after finished().
  QByteArray takeBody() { return std::exchange(m_body, {}); }

Q_SIGNALS:
  void headersReceived();
  void bodyReceived(qint64 bytesSoFar);
  void finished();
  void failed(const QString& reason);

private:
  enum class State { idle, statusLine, headers, body, chunkSize, chunkData, chunkEnd, trailers, closed };
  enum class Framing { none, length, chunked, untilClose };

  void onReadyRead();
  void onDisconnected();
  // Consumes what it can of m_buffer; false once the connection failed.
  bool consumeBuffer();
  bool parseHeaderLine(const QByteArray& line);
  // Reads the framing from the headers; false when no body follows.
  bool startBody();
  void complete();

  QString m_host;
  quint16 m_port;
  QTcpSocket* m_socket;
  State m_state = State::idle;
  Framing m_framing = Framing::none;
  bool m_noBody = false;
  bool m_keepAlive = true;
  bool m_receivedAnything = false;
  int m_replies = 0;
  int m_status = 0;
  qint64 m_remaining = 0;  // of the declared length or of the current chunk
  qint64 m_headerBytes = 0;
  QByteArray m_buffer;
  QByteArray m_body;
  std::vector<std::pair<QByteArray, QByteArray>> m_headers;  // names in lower case
};

}  // namespace velmora
