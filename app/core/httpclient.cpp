#include "httpclient.h"

#include <algorithm>
#include <coroutine>
#include <limits>

#include <zlib.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtCore/QStringDecoder>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslError>

#include "errors.h"
#include "httpconnection.h"

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcHttp, "velmora.http", QtWarningMsg)

// A request that got no whole reply, once, with the transport's own reason
// (for TLS, Qt's handshake errors): the thrown error keeps the caller's text.
// `where` is the URL without user info and query; the reason names the URL
// only in that form.
void logTransportFailure(const HttpRequest& request, const QString& where, QString reason) {
  const QString full = request.url.toString();
  if (!full.isEmpty() && full != where)
    reason.replace(full, where);
  qCWarning(lcHttp).noquote().nospace() << request.method << " " << where << " failed: " << reason;
}

// Splits "type/subtype; name=value; ..." into the lower-cased media type and
// the charset parameter (unquoted, lower case), if any.
std::pair<QByteArray, QByteArray> splitContentType(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  QByteArray mediaType = parts.value(0).trimmed().toLower();
  QByteArray charset;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts.at(i).trimmed();
    const qsizetype eq = parameter.indexOf('=');
    if (eq < 0)
      continue;
    if (parameter.left(eq).trimmed().toLower() != "charset")
      continue;
    QByteArray value = parameter.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      value = value.mid(1, value.size() - 2);
    charset = value.toLower();
  }
  return {mediaType, charset};
}

QString decodeStrict(QStringDecoder& decoder, const QByteArray& bytes, const QByteArray& charset) {
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw FormatError(QStringLiteral("The reply body is not valid %1 text.").arg(QString::fromLatin1(charset)));
  return text;
}

QString tooLargeText(const QString& where, qint64 maxBytes) {
  const QString size = maxBytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(maxBytes / (1024 * 1024))
                                                     : QStringLiteral("%1 bytes").arg(maxBytes);
  return QStringLiteral("The reply from %1 is larger than %2.").arg(where, size);
}

bool overOwnConnection(const QUrl& url) {
  return url.scheme() == u"http" && url.userInfo().isEmpty() && !url.host().isEmpty();
}

bool isHeaderSafe(const QByteArray& bytes) {
  return !bytes.contains('\r') && !bytes.contains('\n') && !bytes.contains('\0');
}

bool hasHeader(const HttpRequest& request, const QByteArray& name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// The request line, headers and body as they go on the wire. Adds Host, the
// body's length and, unless the caller names encodings, an offer of gzip and
// deflate (`offersCompression`), as Qt's client does.
QByteArray wireRequest(const HttpRequest& request, bool* offersCompression) {
  QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (!target.startsWith('/'))
    target.prepend('/');
  if (request.method.isEmpty() || !isHeaderSafe(request.method) || request.method.contains(' ') ||
      !isHeaderSafe(target) || target.contains(' '))
    throw FormatError(QStringLiteral("The request to %1 cannot be written.").arg(request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
  QByteArray host = request.url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':'))
    host = '[' + host + ']';
  const int port = request.url.port(80);
  if (port != 80)
    host += ':' + QByteArray::number(port);

  QByteArray wire = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto& [name, value] : request.headers) {
    if (name.isEmpty() || name.contains(':') || !isHeaderSafe(name) || !isHeaderSafe(value))
      throw FormatError(QStringLiteral("The header \"%1\" cannot be sent.").arg(QString::fromLatin1(name.left(64))));
    wire += name + ": " + value + "\r\n";
  }
  *offersCompression = !hasHeader(request, "Accept-Encoding");
  if (*offersCompression)
    wire += "Accept-Encoding: gzip, deflate\r\n";
  const bool sendsLength = request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sendsLength && !hasHeader(request, "Content-Length"))
    wire += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
  wire += "\r\n";
  if (request.body)
    wire += *request.body;
  return wire;
}

// A gzip, zlib or raw deflate body inflated, at most `maxBytes` + 1 bytes of
// it; nullopt when it is not one.
std::optional<QByteArray> inflated(const QByteArray& compressed, qint64 maxBytes, bool raw) {
  z_stream stream{};
  if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS + 32) != Z_OK)
    return std::nullopt;
  const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  stream.avail_in = uInt(compressed.size());
  QByteArray out;
  char piece[64 * 1024];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    const int result = inflate(&stream, Z_NO_FLUSH);
    out.append(piece, qsizetype(sizeof piece - stream.avail_out));
    if (out.size() > maxBytes)
      return out;
    if (result == Z_STREAM_END)
      return out;
    if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0))
      return std::nullopt;
  }
}

}  // namespace

QString HttpResponse::text() const {
  const auto [mediaType, charset] = splitContentType(contentType);
  if (charset.isEmpty()) {
    if (mediaType == "application/json") {
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      return decodeStrict(utf8, body, "UTF-8");
    }
    return QString::fromLatin1(body);
  }
  const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(charset.constData());
  if (!encoding || *encoding == QStringConverter::Latin1 || *encoding == QStringConverter::System)
    return QString::fromLatin1(body);  // unknown charsets read as Latin-1
  QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
  return decodeStrict(decoder, body, charset);
}

static HttpClient::RequestObserver& requestObserver() {
  static HttpClient::RequestObserver observer;
  return observer;
}

// One request waiting for its end: the reply's end, the deadline, a reply
// that grows too large, or the client's destruction, whichever comes first.
struct HttpClient::PendingCall {
  enum class End { running, finished, failed, deadline, tooLarge, clientGone };

  End end = End::running;
  std::coroutine_handle<> waiter;
  HttpClient* client = nullptr;
  QTimer deadline;  // also the context of the call's connections: they end with it

  void finish(End how) {
    if (end != End::running)
      return;
    end = how;
    resume();
  }

  // The client is being destroyed: the caller resumes from the event loop,
  // never from inside the destructor of whatever owns the client.
  void abandon() {
    if (end != End::running)
      return;
    end = End::clientGone;
    client = nullptr;
    deadline.stop();
    QMetaObject::invokeMethod(&deadline, [this] { resume(); }, Qt::QueuedConnection);
  }

  void resume() {
    if (std::coroutine_handle<> handle = std::exchange(waiter, {}))
      handle.resume();
  }

  struct Awaiter {
    PendingCall* call;
    bool await_ready() const noexcept { return call->end != End::running; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
  // Redirects are replies like any other status: the callers decide.
  m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() {
  for (PendingCall* call : std::exchange(m_pending, {}))
    call->abandon();
}

void HttpClient::setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes > 0 ? bytes : kMaxReplyBytes; }

void HttpClient::setRequestObserver(RequestObserver observer) { requestObserver() = std::move(observer); }

void HttpClient::close() {
  if (m_closed)
    return;
  m_closed = true;
  // Requests still running end with a connection error.
  const QList<QNetworkReply*> running = m_manager->findChildren<QNetworkReply*>();
  for (QNetworkReply* reply : running)
    reply->abort();
  for (HttpConnection* connection : findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly))
    connection->fail(QStringLiteral("The HTTP client was closed."));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  if (m_closed)
    throw ConnectionError(QStringLiteral("The HTTP client is closed."));
  if (requestObserver())
    requestObserver()(request);
  QCoro::Task<HttpResponse> running =
      overOwnConnection(request.url) ? sendOverConnection(std::move(request)) : sendOverManager(std::move(request));
  HttpResponse response = co_await std::move(running);
  co_return response;
}

HttpConnection* HttpClient::takeConnection(const QString& host, quint16 port) {
  HttpConnection* found = nullptr;
  std::erase_if(m_idle, [&](HttpConnection* connection) {
    if (!connection->isReusable()) {
      connection->deleteLater();
      return true;
    }
    if (found || connection->host() != host || connection->port() != port)
      return false;
    found = connection;
    return true;
  });
  return found ? found : new HttpConnection(host, port, this);
}

QCoro::Task<HttpResponse> HttpClient::sendOverConnection(HttpRequest request) {
  using End = PendingCall::End;
  const QString where = request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
  bool offersCompression = false;
  const QByteArray wire = wireRequest(request, &offersCompression);
  const bool noBody = request.method == "HEAD";
  const qint64 maxBytes = m_maxReplyBytes;
  const QDeadlineTimer deadline = request.timeout.count() > 0 ? QDeadlineTimer(request.timeout, Qt::PreciseTimer)
                                                               : QDeadlineTimer(QDeadlineTimer::Forever);
  const QString host = request.url.host();
  const quint16 port = quint16(request.url.port(80));

  // A connection kept alive may have been closed by the server just as the
  // request went out: such a failure, before any byte of the reply, is tried
  // once more on a new connection.
  for (int attempt = 0;; ++attempt) {
    QPointer<HttpConnection> connection = takeConnection(host, port);
    const bool reused = connection->hasCarriedAReply();
    PendingCall call;
    call.client = this;
    m_pending.push_back(&call);
    const auto unregister = qScopeGuard([&call, &connection] {
      if (call.client)
        std::erase(call.client->m_pending, &call);
      if (!connection)
        return;
      if (call.client && call.end == End::finished && connection->isReusable()) {
        call.client->m_idle.push_back(connection);
      } else {
        // A caller that went away, or a call that failed: the connection ends with it.
        connection->disconnect(&call.deadline);
        connection->fail(QString());
        connection->deleteLater();
      }
    });
    QString failure;
    QObject* context = &call.deadline;
    connect(&call.deadline, &QTimer::timeout, context, [&call] { call.finish(End::deadline); });
    connect(connection, &HttpConnection::finished, context, [&call] { call.finish(End::finished); });
    connect(connection, &HttpConnection::failed, context, [&call, &failure](const QString& reason) {
      failure = reason;
      call.finish(End::failed);
    });
    connect(connection, &HttpConnection::headersReceived, context, [&call, &connection, maxBytes] {
      bool ok = false;
      const qint64 declared = connection->header("Content-Length").toLongLong(&ok);
      if (ok && declared > maxBytes)
        call.finish(End::tooLarge);
    });
    connect(connection, &HttpConnection::bodyReceived, context, [&call, maxBytes](qint64 received) {
      if (received > maxBytes)
        call.finish(End::tooLarge);
    });
    if (!deadline.isForever()) {
      call.deadline.setSingleShot(true);
      call.deadline.setTimerType(Qt::PreciseTimer);
      call.deadline.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max())));
    }
    connection->send(wire, noBody);

    co_await call.wait();
    call.deadline.stop();

    switch (call.end) {
      case End::clientGone:
        throw ConnectionError(QStringLiteral("The HTTP client was destroyed before the reply from %1 arrived.").arg(where));
      case End::deadline:
        logTransportFailure(request, where, QStringLiteral("no whole reply within %1 ms").arg(request.timeout.count()));
        throw TimeoutError(QStringLiteral("The request to %1 timed out after %2 ms.").arg(where).arg(request.timeout.count()));
      case End::tooLarge:
        throw FormatError(tooLargeText(where, maxBytes));
      case End::failed:
        if (attempt == 0 && reused && connection && !connection->receivedAnything() && !m_closed)
          continue;
        if (!failure.isEmpty() && !m_closed)
          logTransportFailure(request, where, failure);
        throw ConnectionError(failure.isEmpty() ? QStringLiteral("The HTTP client was closed.") : failure);
      case End::running:
      case End::finished:
        break;
    }
    if (!connection)
      throw ConnectionError(QStringLiteral("The HTTP client was closed."));

    HttpResponse response;
    response.status = connection->status();
    response.contentType = connection->header("Content-Type");
    response.body = connection->takeBody();
    const QByteArray encoding = connection->header("Content-Encoding").trimmed().toLower();
    if (offersCompression && (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") &&
        !response.body.isEmpty()) {
      std::optional<QByteArray> plain = inflated(response.body, maxBytes, false);
      if (!plain && encoding == "deflate")
        plain = inflated(response.body, maxBytes, true);
      if (!plain)
        throw ConnectionError(QStringLiteral("The reply from %1 could not be decompressed.").arg(where));
      response.body = std::move(*plain);
    }
    if (response.body.size() > maxBytes)
      throw FormatError(tooLargeText(where, maxBytes));
    co_return response;
  }
}

QCoro::Task<HttpResponse> HttpClient::sendOverManager(HttpRequest request) {
  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  // Credentials one caller gave (user info in a URL) are never sent along
  // with another caller's request to the same host.
  networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  for (const auto& [name, value] : request.headers)
    networkRequest.setRawHeader(name, value);

  QNetworkReply* reply = request.body ? m_manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                      : m_manager->sendCustomRequest(networkRequest, request.method);
  QPointer<QNetworkReply> guard(reply);
  QStringList tlsErrors;
  connect(reply, &QNetworkReply::sslErrors, reply, [&tlsErrors](const QList<QSslError>& errors) {
    for (const QSslError& error : errors)
      tlsErrors.append(error.errorString());
  });
  const auto release = qScopeGuard([&guard] {
    if (guard)
      guard->deleteLater();
  });

  using End = PendingCall::End;
  PendingCall call;
  call.client = this;
  m_pending.push_back(&call);
  const auto unregister = qScopeGuard([&call] {
    if (call.client)
      std::erase(call.client->m_pending, &call);
  });
  QObject* context = &call.deadline;
  connect(&call.deadline, &QTimer::timeout, context, [&call] { call.finish(End::deadline); });
  connect(reply, &QNetworkReply::finished, context, [&call] { call.finish(End::finished); });
  const qint64 maxBytes = m_maxReplyBytes;
  connect(reply, &QNetworkReply::metaDataChanged, context, [&call, reply, maxBytes] {
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > maxBytes)
      call.finish(End::tooLarge);
  });
  connect(reply, &QNetworkReply::downloadProgress, context, [&call, maxBytes](qint64 received, qint64) {
    if (received > maxBytes)
      call.finish(End::tooLarge);
  });
  if (reply->isFinished())
    call.finish(End::finished);
  if (request.timeout.count() > 0) {
    // One shot from now: bytes arriving do not move it.
    call.deadline.setSingleShot(true);
    call.deadline.setTimerType(Qt::PreciseTimer);
    call.deadline.start(int(std::min<qint64>(request.timeout.count(), std::numeric_limits<int>::max())));
  }

  auto writing = call.wait();
  co_await std::move(writing);
  call.deadline.stop();

  const QString where = request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
  switch (call.end) {
    case End::clientGone:
      throw ConnectionError(QStringLiteral("The HTTP client was destroyed before the reply from %1 arrived.").arg(where));
    case End::deadline:
      // Stop waiting at once; a late reply is dropped with the aborted request.
      if (guard)
        guard->abort();
      logTransportFailure(request, where, QStringLiteral("no whole reply within %1 ms").arg(request.timeout.count()));
      throw TimeoutError(QStringLiteral("The request to %1 timed out after %2 ms.").arg(where).arg(request.timeout.count()));
    case End::tooLarge:
      if (guard)
        guard->abort();
      throw FormatError(tooLargeText(where, maxBytes));
    case End::running:
    case End::finished:
    case End::failed:
      break;
  }
  if (!guard)
    throw ConnectionError(QStringLiteral("The HTTP client was closed."));

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Transport and proxy failures (codes below 200) are errors even when a status
  // line had arrived: the body is incomplete.
  const bool transportFailure = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || transportFailure) {
    if (!m_closed) {
      QString reason = reply->errorString();
      for (const QString& tls : std::as_const(tlsErrors)) {
        if (!reason.contains(tls))
          reason += QStringLiteral("; ") + tls;
      }
      logTransportFailure(request, where, reason);
    }
    throw ConnectionError(reply->errorString());
  }

  HttpResponse response;
  response.status = status.toInt();
  response.body = reply->readAll();
  if (response.body.size() > maxBytes)
    throw FormatError(tooLargeText(where, maxBytes));
  // The transport may end a reply at a closed connection without an error;
  // a body shorter than its declared length is incomplete. (Decompressed
  // replies carry no Content-Length any more.)
  const QVariant declaredLength = reply->header(QNetworkRequest::ContentLengthHeader);
  const bool mayHaveBody = request.method != "HEAD" && response.status >= 200 && response.status != 204 &&
                           response.status != 304;
  if (declaredLength.isValid() && mayHaveBody && response.body.size() < declaredLength.toLongLong())
    throw ConnectionError(QStringLiteral("The connection closed before the whole reply arrived."));
  response.contentType = reply->rawHeader("Content-Type");
  co_return response;
}

namespace {

thread_local QPointer<HttpClient> t_sharedClient;

// The application's own client goes while the application is still whole:
// its network manager stops a thread of its own, which must not be left
// delivering events while the application is being taken down.
void deleteApplicationClient() { delete t_sharedClient.data(); }

}  // namespace

HttpClient& HttpClient::shared() {
  QPointer<HttpClient>& client = t_sharedClient;
  if (!client) {
    client = new HttpClient;
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) {
      // Calls still running at quit end with an error while the event loop
      // and their callers are still there; the client goes with the application.
      client->setParent(application);
      connect(application, &QCoreApplication::aboutToQuit, client, &HttpClient::close);
      qAddPostRoutine(deleteApplicationClient);
    } else if (QThread* thread = QThread::currentThread(); thread && application) {
      connect(thread, &QThread::finished, client, &QObject::deleteLater);
    }
  }
  return *client;
}

QCoro::Task<HttpResponse> HttpClient::sendOnce(HttpRequest request) {
  auto reading = shared().send(std::move(request));
  co_return co_await std::move(reading);
}

}  // namespace velmora
