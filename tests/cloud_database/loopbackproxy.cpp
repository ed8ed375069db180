/*
 * Each accepted client gets its own upstream socket to the real server, and both are tracked in
 * m_sockets so that dropConnections() can abort them. Client bytes always pass through raw. Server
 * bytes also pass raw unless the client opened with the HTTP/2 preface. In that case they gather
 * in a per-connection buffer and leave only as whole frames, through passFrames() and then
 * withGarbage(), or wait for releaseResponses() while holding. The one-shot settings (shorten,
 * replace, garbage) belong to the proxy, not to a connection, so whichever connection's frames
 * come next use them up.
 */
#include "loopbackproxy.h"

#include <memory>
#include <optional>

#include <QtNetwork/QTcpSocket>

namespace velmora::testing {

LoopbackProxy::LoopbackProxy(const QString& upstream, QObject* parent) : QObject(parent) {
  m_upstreamHost = upstream.section(u':', 0, -2);
  m_upstreamPort = upstream.section(u':', -1).toUShort();
  connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::onNewConnection);
}

LoopbackProxy::~LoopbackProxy() { dropConnections(); }

bool LoopbackProxy::start(quint16 port) {
  // Port 0 reuses the port of the previous start, so start() after stop() listens where clients
  // already point. Only the very first start with 0 lets the system choose.
  if (!m_server.listen(QHostAddress::LocalHost, port ? port : m_port)) return false;
  m_port = m_server.serverPort();
  return true;
}

void LoopbackProxy::stop() {
  m_server.close();
  dropConnections();
}

void LoopbackProxy::dropConnections() {
  // The list is emptied before any socket is aborted, so the connections that follow are tracked
  // afresh. Sockets deleted meanwhile show up as null QPointers and are skipped.
  const QList<QPointer<QTcpSocket>> sockets = std::exchange(m_sockets, {});
  for (const QPointer<QTcpSocket>& socket : sockets) {
    if (!socket) continue;
    socket->abort();
    socket->deleteLater();
  }
}

QByteArray LoopbackProxy::passFrames(QByteArray& pending) {
  constexpr qsizetype kHeader = 9;  // length (24 bits), type, flags, stream id
  QByteArray out;
  // Only whole frames leave. A partial tail stays in `pending` for the next read: 20 bytes whose
  // header announces a 30-byte payload give an empty result.
  while (pending.size() >= kHeader) {
    const auto byte = [&](qsizetype i) { return quint32(quint8(pending[i])); };
    const qsizetype length = qsizetype(byte(0) << 16 | byte(1) << 8 | byte(2));
    if (pending.size() < kHeader + length) break;
    // In the HTTP/2 frame header, type 0 is DATA and flag 0x8 is PADDED. A padded frame is never
    // shortened, because its pad-length byte comes before the message.
    const bool data = byte(3) == 0x0;
    const bool padded = (byte(4) & 0x8) != 0;
    QByteArray frame = pending.left(kHeader + length);
    pending.remove(0, kHeader + length);
    // A DATA frame that starts with a whole message: uncompressed flag, then
    // the message's length.
    if (m_shortenNext && data && !padded && length > 5 && frame[kHeader] == 0) {
      const auto at = [&](qsizetype i) { return quint32(quint8(frame[kHeader + i])); };
      const quint32 declared = at(1) << 24 | at(2) << 16 | at(3) << 8 | at(4);
      // The change applies only when the whole message lies in this frame. With a 30-byte payload
      // and a declared length of 25, 25+5 <= 30 holds, so the prefix becomes 20. The client then
      // takes 20 bytes as the message and reads the next 5 as a new prefix.
      if (declared > 5 && qsizetype(declared) + 5 <= length) {
        const quint32 shorter = declared - 5;
        for (int i = 0; i < 4; ++i) frame[kHeader + 1 + i] = char(shorter >> (8 * (3 - i)) & 0xff);
        m_shortenNext = false;
        m_shortened = true;
      }
    }
    if (data && !m_replaceFrom.isEmpty()) {
      // The search starts after the frame header, so header bytes never match. Only the first
      // match in the first DATA frame that holds one is replaced.
      if (const qsizetype at = frame.indexOf(m_replaceFrom, kHeader); at >= 0) {
        frame.replace(at, m_replaceFrom.size(), m_replaceTo);
        m_replaceFrom.clear();
      }
    }
    if (data && !m_spoil.isEmpty()) {
      // The needle stays set, so every DATA frame that contains it is spoiled, every time the
      // server sends it.
      for (qsizetype at = frame.indexOf(m_spoil, kHeader); at >= 0; at = frame.indexOf(m_spoil, at)) {
        frame.replace(at, m_spoil.size(), QByteArray(m_spoil.size(), char(0xff)));
      }
    }
    out += frame;
  }
  return out;
}

void LoopbackProxy::releaseResponses() {
  m_holding = false;
  // Each release writes whatever whole frames its connection holds. An entry whose client is gone
  // does nothing, and a partial frame stays buffered.
  const QList<std::function<void()>> releases = m_releases;
  for (const auto& release : releases) release();
}

void LoopbackProxy::injectGarbage(QByteArray garbage, qint64 after) {
  m_garbage = std::move(garbage);
  m_garbageAfter = after;
}

QByteArray LoopbackProxy::withGarbage(QByteArray frames) {
  if (m_garbage.isEmpty()) return frames;
  // m_garbageAfter counts down across batches. With `after` at 100, a 60-byte batch passes
  // untouched and leaves 40. The next batch gets the garbage at offset 40, which may fall inside a
  // frame.
  if (m_garbageAfter >= frames.size()) {
    m_garbageAfter -= frames.size();
    return frames;
  }
  frames.insert(m_garbageAfter, std::exchange(m_garbage, {}));
  m_garbageAfter = 0;
  return frames;
}

QString LoopbackProxy::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

void LoopbackProxy::onNewConnection() {
  // One signal may stand for several connections, so all pending ones are taken.
  while (QTcpSocket* client = m_server.nextPendingConnection()) {
    ++m_accepted;
    auto* upstream = new QTcpSocket(this);
    client->setParent(this);
    m_sockets.append(client);
    m_sockets.append(upstream);
    const QPointer<QTcpSocket> a(client);
    const QPointer<QTcpSocket> b(upstream);
    // An HTTP/2 client starts with its preface; the server's frames are then
    // passed on whole, so that a message's length can be changed.
    auto http2 = std::make_shared<std::optional<bool>>();
    // `pending` is shared by the server readyRead handler and this connection's release entry.
    auto pending = std::make_shared<QByteArray>();
    const auto toUpstream = [a, b, http2] {
      if (!a || !b) return;
      // The choice is made once, from the first three client bytes. A TLS client begins with a
      // handshake record instead, so its connection stays raw and no frame feature reaches it.
      if (!http2->has_value() && a->bytesAvailable() >= 3) *http2 = a->peek(3) == "PRI";
      b->write(a->readAll());
    };
    // Bytes from the client wait in its socket until the upstream connection is up.
    connect(client, &QTcpSocket::readyRead, upstream, [b, toUpstream] {
      // This is connected with `upstream` as context, so it stops once the upstream socket is
      // gone. Before the connection is up, `connected` does the flush.
      if (b && b->state() == QAbstractSocket::ConnectedState) toUpstream();
    });
    connect(upstream, &QTcpSocket::connected, client, toUpstream);
    connect(upstream, &QTcpSocket::readyRead, client, [this, a, b, http2, pending] {
      if (!a || !b) return;
      // Until the client's first bytes decide, value_or(false) passes server bytes through raw.
      if (!http2->value_or(false)) {
        a->write(b->readAll());
        return;
      }
      pending->append(b->readAll());
      // While holding, bytes only pile up in `pending` until releaseResponses().
      if (!m_holding) a->write(withGarbage(passFrames(*pending)));
    });
    m_releases.append([this, a, pending] {
      if (a) a->write(withGarbage(passFrames(*pending)));
    });
    // Either side closing, or the upstream connect failing, closes both ends.
    const auto closeBoth = [a, b] {
      if (a) a->disconnectFromHost();
      if (b) b->disconnectFromHost();
    };
    connect(client, &QTcpSocket::disconnected, this, closeBoth);
    connect(upstream, &QTcpSocket::disconnected, this, closeBoth);
    connect(upstream, &QTcpSocket::errorOccurred, this, closeBoth);
    upstream->connectToHost(m_upstreamHost, m_upstreamPort);
  }
}

}  // namespace velmora::testing
