#include "httpexchange.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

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

}  // namespace

QCoro::Task<HttpExchange> HttpExchange::send(QNetworkAccessManager* network, QNetworkRequest request,
                                             QByteArray method, QByteArray body, bool hasBody, Limits limits) {
  struct Flags {
    bool timedOut = false;
    bool tooLarge = false;
  };
  auto flags = std::make_shared<Flags>();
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
