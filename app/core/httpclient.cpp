#include "httpclient.h"

#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include "errors.h"

namespace velmora {

namespace {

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

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
  // Redirects are replies like any other status: the callers decide.
  m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::close() {
  if (m_closed)
    return;
  m_closed = true;
  // Requests still running end with a connection error.
  const QList<QNetworkReply*> running = m_manager->findChildren<QNetworkReply*>();
  for (QNetworkReply* reply : running)
    reply->abort();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  if (m_closed)
    throw ConnectionError(QStringLiteral("The HTTP client is closed."));

  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  for (const auto& [name, value] : request.headers)
    networkRequest.setRawHeader(name, value);

  QNetworkReply* reply = request.body ? m_manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                      : m_manager->sendCustomRequest(networkRequest, request.method);
  QPointer<QNetworkReply> guard(reply);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

  const bool finished = co_await qCoro(reply).waitForFinished(request.timeout);
  if (!guard)
    throw ConnectionError(QStringLiteral("The HTTP client was closed."));
  if (!finished) {
    // Stop waiting at once; a late reply is dropped with the aborted request.
    reply->abort();
    throw TimeoutError(QStringLiteral("The request to %1 timed out after %2 ms.")
                           .arg(request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                           .arg(request.timeout.count()));
  }

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Transport and proxy failures (codes below 200) are errors even when a status
  // line had arrived: the body is incomplete.
  const bool transportFailure = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || transportFailure)
    throw ConnectionError(reply->errorString());

  HttpResponse response;
  response.status = status.toInt();
  response.body = reply->readAll();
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

QCoro::Task<HttpResponse> HttpClient::sendOnce(HttpRequest request) {
  HttpClient client;
  co_return co_await client.send(std::move(request));
}

}  // namespace velmora
