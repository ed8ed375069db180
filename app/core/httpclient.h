#pragma once
// HTTP client of the application: one request at a time per call, with a
// time-out of its own. One shared client per thread (shared()) keeps its
// connections alive, so calls to one host reuse them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velmora {

class HttpConnection;

struct HttpResponse {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  // The body decoded as text: UTF-8 for "application/json" without a charset,
  // else the charset the content type names, else Latin-1.
  QString text() const;
};

struct HttpRequest {
  QByteArray method;  // "GET", "PUT", "POST", "DELETE"
  QUrl url;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
  // A deadline for the whole request, from sending to the last byte of the
  // reply (not an inactivity timer: a server that trickles bytes does not
  // hold the call open).
  std::chrono::milliseconds timeout{30000};
};

// Throws TimeoutError when the time-out expires first (the request is aborted),
// ConnectionError for the transport's failures (refused, dropped, name lookup,
// closed or destroyed client), FormatError for a reply larger than
// kMaxReplyBytes (the request is aborted as soon as that is known). Any HTTP
// status is a reply, not an error.
class HttpClient final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HttpClient)

public:
  // The largest reply body accepted: far above any reply of the services this
  // console talks to (a media document is below 1 MB of JSON).
  static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

  explicit HttpClient(QObject* parent = nullptr);
  // Requests still running end with a ConnectionError; their callers resume
  // from the event loop, after the client is gone.
  ~HttpClient() override;

  QCoro::Task<HttpResponse> send(HttpRequest request);
  // After close() every send fails with ConnectionError.
  void close();
  bool isClosed() const { return m_closed; }
  // A lower limit for this client's replies (0 or less: kMaxReplyBytes).
  void setMaxReplyBytes(qint64 bytes);

  // This thread's shared client, made on first use. In the application's
  // thread it closes when the application is about to quit (running calls end
  // with a ConnectionError) and is destroyed with the application; in another
  // thread it is destroyed when that thread finishes. Do not close it or lower
  // its reply limit: every caller of the thread uses it.
  static HttpClient& shared();
  // A request through this thread's shared client (connections are reused).
  static QCoro::Task<HttpResponse> sendOnce(HttpRequest request);

  // Shown every request as it is sent (tests read the configured deadline);
  // an empty function removes the observer.
  using RequestObserver = std::function<void(const HttpRequest&)>;
  static void setRequestObserver(RequestObserver observer);

private:
  struct PendingCall;

  // Plain http:// without user info goes over this client's own kept-alive
  // connections (HttpConnection); the rest over Qt's network access manager.
  QCoro::Task<HttpResponse> sendOverConnection(HttpRequest request);
  QCoro::Task<HttpResponse> sendOverManager(HttpRequest request);
  // An idle connection to the host and port, else a new one.
  HttpConnection* takeConnection(const QString& host, quint16 port);

  QNetworkAccessManager* m_manager;
  std::vector<PendingCall*> m_pending;
  std::vector<HttpConnection*> m_idle;
  qint64 m_maxReplyBytes = kMaxReplyBytes;
  bool m_closed = false;
};

}  // namespace velmora
