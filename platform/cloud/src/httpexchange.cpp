#include "httpexchange.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QSslError>

#include "signalorgone.h"

namespace cloud {

namespace {

// Errors of the connection itself (refused, closed early, time-out, TLS,
// proxy), as opposed to HTTP statuses that Qt also reports as errors.
bool isConnectionError(QNetworkReply::NetworkError error) {
  return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
         error == QNetworkReply::ProtocolFailure;
}

// A QTimer interval cannot exceed an int of milliseconds.
int timerInterval(std::chrono::milliseconds delay) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0,
                                                                     std::numeric_limits<int>::max()));
}

// A network layer's text as it may go into a log: an API key that a URL in it
// carries is cut out.
QString withoutKeys(QString text) {
  static const QRegularExpression key(QStringLiteral("([?&](?:key|access_token|token)=)[^&\\s\"']*"),
                                      QRegularExpression::CaseInsensitiveOption);
  return text.replace(key, QStringLiteral("\\1(hidden)"));
}

}  // namespace

void HttpExchange::logFailure(const QLoggingCategory& category, const QUrl& url, Limits limits) const {
  QString reason;
  switch (outcome) {
    case Outcome::Answered:
    case Outcome::Cancelled:
      return;
    case Outcome::Unreachable:
      reason = errorText;
      break;
    case Outcome::Cut:
      reason = QStringLiteral("the reply broke off: %1").arg(errorText);
      break;
    case Outcome::TimedOut:
      reason = QStringLiteral("no whole reply within %1 ms").arg(limits.deadline.count());
      break;
    case Outcome::TooLarge:
      reason = QStringLiteral("a reply larger than %1 bytes").arg(limits.maxReplyBytes);
      break;
  }
  if (!category.isWarningEnabled()) return;
  QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote().nospace()
      << "request to " << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)
      << " failed: " << withoutKeys(reason);
}

QCoro::Task<HttpExchange> HttpExchange::send(QNetworkAccessManager* network, QNetworkRequest request,
                                             QByteArray method, QByteArray body, bool hasBody, Limits limits) {
  struct Flags {
    bool timedOut = false;
    bool tooLarge = false;
  };
  auto flags = std::make_shared<Flags>();
  auto tlsErrors = std::make_shared<QStringList>();
  QNetworkReply* sent = hasBody ? network->sendCustomRequest(request, method, body)
                                : network->sendCustomRequest(request, method);
  QPointer<QNetworkReply> reply(sent);

  auto* deadline = new QTimer(sent);
  deadline->setSingleShot(true);
  // Not early (a coarse timer may fire 5 % early): a caller whose own
  // deadline this is finds it passed when the request ends.
  deadline->setTimerType(Qt::PreciseTimer);
  QObject::connect(deadline, &QTimer::timeout, sent, [sent, flags] {
    flags->timedOut = true;
    sent->abort();
  });
  deadline->start(timerInterval(limits.deadline));
  QObject::connect(sent, &QNetworkReply::sslErrors, sent, [tlsErrors](const QList<QSslError>& errors) {
    for (const QSslError& error : errors) tlsErrors->append(error.errorString());
  });
  const qint64 cap = limits.maxReplyBytes;
  QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [sent, flags, cap] {
    const QVariant length = sent->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > cap) {
      flags->tooLarge = true;
      sent->abort();
    }
  });
  QObject::connect(sent, &QNetworkReply::downloadProgress, sent, [sent, flags, cap](qint64 received, qint64) {
    if (received > cap && !flags->tooLarge) {
      flags->tooLarge = true;
      sent->abort();
    }
  });

  HttpExchange result;
  if (!sent->isFinished()) {
    const bool alive = co_await SignalOrGone(sent, &QNetworkReply::finished);
    if (!alive || !reply) {
      result.outcome = Outcome::Cancelled;
      co_return result;
    }
  }
  reply->deleteLater();
  deadline->stop();

  result.errorText = reply->errorString();
  for (const QString& tls : std::as_const(*tlsErrors)) {
    if (!result.errorText.contains(tls)) result.errorText += QStringLiteral("; ") + tls;
  }
  const QNetworkReply::NetworkError error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (flags->tooLarge) {
    result.outcome = Outcome::TooLarge;
  } else if (flags->timedOut) {
    result.outcome = Outcome::TimedOut;
  } else if (!status.isValid()) {
    result.outcome = error == QNetworkReply::TimeoutError ? Outcome::TimedOut : Outcome::Unreachable;
  } else if (isConnectionError(error)) {
    result.outcome = Outcome::Cut;
    result.status = status.toInt();
  } else {
    result.status = status.toInt();
    result.body = reply->readAll();
    // Without a content coding the body must have the announced length; with
    // one, Qt has decoded it and the length was that of the coded form.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool coded = !reply->rawHeader("Content-Encoding").isEmpty();
    const bool cutShort = length.isValid() && !coded && result.body.size() < length.toLongLong();
    // A coded body is counted as it arrives; decoded it may be far larger.
    const bool tooLarge = result.body.size() > cap;
    result.outcome = cutShort ? Outcome::Cut : tooLarge ? Outcome::TooLarge : Outcome::Answered;
    if (cutShort || tooLarge) result.body.clear();
  }
  co_return result;
}

}  // namespace cloud
