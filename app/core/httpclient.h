#pragma once
// HTTP client of the application: one request at a time per call, with a
// time-out of its own.

#include <chrono>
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
  std::chrono::milliseconds timeout{30000};
};

// Throws TimeoutError when the time-out expires first (the request is aborted),
// ConnectionError for the transport's failures (refused, dropped, name lookup,
// closed client). Any HTTP status is a reply, not an error.
class HttpClient final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HttpClient)

public:
  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;

  QCoro::Task<HttpResponse> send(HttpRequest request);
  // After close() every send fails with ConnectionError.
  void close();
  bool isClosed() const { return m_closed; }

  // A one-off request through a client made and released around it.
  static QCoro::Task<HttpResponse> sendOnce(HttpRequest request);

private:
  QNetworkAccessManager* m_manager;
  bool m_closed = false;
};

}  // namespace velmora
