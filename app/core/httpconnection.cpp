/*
 * Reads HTTP/1.x replies off one TCP socket with a line-driven state machine. send() resets the
 * per-reply state and writes the request. onReadyRead() gathers socket bytes into m_buffer, and
 * consumeBuffer() walks the status line, the headers and then the body as startBody() frames it:
 * by declared length, in chunks followed by trailers, or until the peer closes. complete() and
 * fail() end a reply by emitting finished() or failed(), and a slot may delete the connection, so
 * callers check a QPointer before touching members again.
 */
#include "httpconnection.h"

#include <algorithm>

#include <QtCore/QPointer>
#include <QtNetwork/QTcpSocket>

namespace velmora {

namespace {

// Far above the header block of any service this console talks to.
constexpr qint64 kMaxHeaderBytes = 256 * 1024;

// A case-insensitive match of one comma-separated item, with `token` given in lower case, e.g.
// "Keep-Alive, Upgrade" holds "keep-alive".
bool hasToken(const QByteArray& list, const QByteArray& token) {
  for (const QByteArray& item : list.split(','))
    if (item.trimmed().toLower() == token)
      return true;
  return false;
}

}  // namespace

HttpConnection::HttpConnection(QString host, quint16 port, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_socket(new QTcpSocket(this)) {
  connect(m_socket, &QTcpSocket::connected, this,
          [this] { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
  connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
  connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
  connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // A peer's close is handled when the socket reports it disconnected (a
    // reply that ends at the close is complete).
    if (error != QAbstractSocket::RemoteHostClosedError)
      fail(m_socket->errorString());
  });
}

HttpConnection::~HttpConnection() {
  // No signal from a socket that goes with us.
  m_socket->disconnect(this);
}

// An HTTP/1.0 status line or a "close" token clears m_keepAlive, and so does surplus data or an
// until-close body.
bool HttpConnection::isReusable() const {
  return m_state == State::idle && m_keepAlive && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Resets every per-reply field so that nothing of the last reply shows in this one.
void HttpConnection::send(const QByteArray& wire, bool noBody) {
  m_state = State::statusLine;
  m_framing = Framing::none;
  m_noBody = noBody;
  m_receivedAnything = false;
  m_status = 0;
  m_headerBytes = 0;
  m_headers.clear();
  m_body.clear();
  if (m_socket->state() == QAbstractSocket::UnconnectedState)
    m_socket->connectToHost(m_host, m_port);
  // Written in one piece when the connection is up (at once when it already is).
  m_socket->write(wire);
}

// Only a connection in the middle of a reply emits failed(); failing an idle or closed one just
// aborts the socket.
void HttpConnection::fail(const QString& reason) {
  const bool running = m_state != State::idle && m_state != State::closed;
  m_state = State::closed;
  m_keepAlive = false;
  m_socket->abort();
  if (running)
    Q_EMIT failed(reason);
}

// Names are stored in lower case, so the lookup lowers `name`; an absent header gives an empty
// value, and two "via" lines "a" and "b" give "a, b".
QByteArray HttpConnection::header(const QByteArray& name) const {
  const QByteArray key = name.toLower();
  QByteArray value;
  bool found = false;
  for (const auto& [headerName, headerValue] : m_headers) {
    if (headerName != key)
      continue;
    if (found)
      value += ", ";
    value += headerValue;
    found = true;
  }
  return value;
}

void HttpConnection::onReadyRead() {
  m_buffer += m_socket->readAll();
  if (m_buffer.isEmpty())
    return;
  if (m_state == State::idle || m_state == State::closed) {
    // Bytes nobody asked for: the connection cannot be trusted with another request.
    m_buffer.clear();
    m_keepAlive = false;
    m_socket->abort();
    return;
  }
  m_receivedAnything = true;
  consumeBuffer();
}

// A reply may still sit unread when the peer closes, so it is parsed first; the QPointer catches a
// slot that deleted this connection meanwhile.
void HttpConnection::onDisconnected() {
  m_keepAlive = false;
  if (m_socket->bytesAvailable() > 0) {
    QPointer<HttpConnection> self(this);
    onReadyRead();
    if (!self)
      return;
  }
  // With neither a length nor chunks, the peer's close is what ends the body, so this is a normal
  // finish.
  if (m_state == State::body && m_framing == Framing::untilClose) {
    complete();
    return;
  }
  if (m_state == State::idle || m_state == State::closed) {
    m_state = State::closed;
    return;
  }
  // m_receivedAnything tells a reply cut short from a connection closed before any answer.
  fail(m_receivedAnything ? QStringLiteral("The connection closed before the whole reply arrived.")
                          : QStringLiteral("The remote host closed the connection."));
}

bool HttpConnection::consumeBuffer() {
  QPointer<HttpConnection> self(this);
  while (!m_buffer.isEmpty() || m_state == State::body) {
    switch (m_state) {
      case State::statusLine:
      case State::headers:
      case State::chunkSize:
      case State::chunkEnd:
      case State::trailers: {
        // All these states are framed by lines; a partial line waits for more bytes unless it
        // would push this reply's line bytes past kMaxHeaderBytes.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
          if (m_headerBytes + m_buffer.size() > kMaxHeaderBytes) {
            fail(QStringLiteral("The reply's header is too long."));
            return false;
          }
          return true;
        }
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        // Counts every line of the reply, chunk-size lines and trailers included; only send()
        // resets it.
        m_headerBytes += end + 1;
        if (line.endsWith('\r'))
          line.chop(1);
        if (m_state == State::statusLine) {
          // "HTTP/1.1 200 OK"
          const QList<QByteArray> parts = line.split(' ');
          bool ok = false;
          const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
          if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(QStringLiteral("The server's reply is not HTTP."));
            return false;
          }
          m_status = status;
          // HTTP/1.1 stays open unless startBody() finds "close"; HTTP/1.0 closes unless it finds
          // "keep-alive".
          m_keepAlive = !line.startsWith("HTTP/1.0");
          m_state = State::headers;
        } else if (m_state == State::headers) {
          if (!line.isEmpty()) {
            if (!parseHeaderLine(line))
              return false;
            continue;
          }
          if (m_status >= 100 && m_status < 200) {
            // An interim answer ("100 Continue"): the real one follows.
            m_headers.clear();
            m_state = State::statusLine;
            continue;
          }
          const bool bodyFollows = startBody();
          if (m_state == State::closed)
            return false;
          // Listeners may read status() and header() now, and may also fail or delete the
          // connection, hence the checks after it.
          Q_EMIT headersReceived();
          if (!self || m_state == State::closed)
            return false;
          if (!bodyFollows) {
            complete();
            return false;
          }
        } else if (m_state == State::chunkSize) {
          bool ok = false;
          // The hex size before any extension, e.g. "1a;name=x" gives 26; a size of 0 marks the
          // last chunk.
          const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
          if (!ok || size < 0) {
            fail(QStringLiteral("The server's reply is not HTTP."));
            return false;
          }
          if (size == 0) {
            m_state = State::trailers;
          } else {
            m_remaining = size;
            m_state = State::chunkData;
          }
        } else if (m_state == State::chunkEnd) {
          // The line ending a chunk's data; its content is not checked.
          m_state = State::chunkSize;
        } else if (line.isEmpty()) {  // the end of the trailers
          complete();
          return false;
        }
        break;
      }
      case State::body:
      case State::chunkData: {
        if (m_buffer.isEmpty())
          return true;
        // With 10 bytes of declared length left and 25 buffered, it takes 10 and leaves 15, which
        // complete() then treats as surplus.
        const qint64 take = m_framing == Framing::untilClose ? m_buffer.size() : std::min<qint64>(m_remaining, m_buffer.size());
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        // A listener may fail() the connection mid-body, so the state is checked after the signal.
        Q_EMIT bodyReceived(m_body.size());
        if (!self || m_state == State::closed)
          return false;
        if (m_framing == Framing::untilClose)
          return true;
        if (m_remaining == 0) {
          if (m_state == State::chunkData) {
            m_state = State::chunkEnd;
          } else {
            complete();
            return false;
          }
        }
        break;
      }
      case State::idle:
      case State::closed:
        return true;
    }
  }
  return true;
}

bool HttpConnection::parseHeaderLine(const QByteArray& line) {
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0) {
    fail(QStringLiteral("The server's reply is not HTTP."));
    return false;
  }
  m_headers.emplace_back(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  return true;
}

// Order: Connection tokens, then replies without a body, then chunked ahead of Content-Length;
// with neither, the body runs until the close.
bool HttpConnection::startBody() {
  const QByteArray connection = header("connection");
  if (hasToken(connection, "close"))
    m_keepAlive = false;
  else if (hasToken(connection, "keep-alive"))
    m_keepAlive = true;
  if (m_noBody || m_status == 204 || m_status == 304) {
    m_framing = Framing::none;
    return false;
  }
  if (hasToken(header("transfer-encoding"), "chunked")) {
    m_framing = Framing::chunked;
    m_state = State::chunkSize;
    return true;
  }
  const QByteArray length = header("content-length");
  if (!length.isEmpty()) {
    bool ok = false;
    m_remaining = length.toLongLong(&ok);
    if (!ok || m_remaining < 0) {
      fail(QStringLiteral("The server's reply is not HTTP."));
      return false;
    }
    m_framing = Framing::length;
    m_state = State::body;
    return m_remaining > 0;
  }
  m_framing = Framing::untilClose;
  m_keepAlive = false;
  m_state = State::body;
  return true;
}

// The state turns idle before finished() so a listener can reuse the connection; leftover bytes
// rule out reuse.
void HttpConnection::complete() {
  m_state = State::idle;
  ++m_replies;
  if (!m_buffer.isEmpty())
    m_keepAlive = false;  // more than was asked for
  m_buffer.clear();
  if (!m_keepAlive)
    m_socket->disconnectFromHost();
  Q_EMIT finished();
}

}  // namespace velmora
