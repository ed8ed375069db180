#pragma once
// One HTTP request of the cloud clients, sent and read to its end under the
// limits a client sets:
// - a deadline for the whole request, from sending to the last byte of the
//   reply (Qt's transfer time-out restarts on every byte received, so a peer
//   trickling one byte a second would hold a request open for ever);
// - a cap on the size of the reply, checked against the announced length as
//   soon as the headers arrive and against the bytes received as they come;
// - a reply cut short (the connection closed before the announced length)
//   counts as a connection failure even when the part received looks whole;
// - a request whose network manager is destroyed (its client is gone) ends
//   as cancelled instead of leaving the awaiting caller suspended.

#include <chrono>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <qcoro/qcorotask.h>

class QLoggingCategory;
class QNetworkAccessManager;

namespace cloud {

struct HttpExchange {
  enum class Outcome {
    Answered,    // a whole HTTP reply: `status` and `body`
    Unreachable, // no HTTP answer (refused, dropped, unknown host, TLS)
    Cut,         // the reply ended before its announced length
    TimedOut,    // the deadline ran out
    TooLarge,    // the reply is larger than the cap
    Cancelled,   // the network manager went away
  };

  struct Limits {
    std::chrono::milliseconds deadline{30000};
    qint64 maxReplyBytes = 32 * 1024 * 1024;
  };

  Outcome outcome = Outcome::Unreachable;
  int status = 0;
  QByteArray body;
  // The network layer's description of a failure, with the TLS errors of the
  // handshake when Qt reported them apart.
  QString errorText;

  // Sends a `method` request, with `body` when `hasBody`, and reads the reply
  // within `limits`. Never throws for what the peer does.
  static QCoro::Task<HttpExchange> send(QNetworkAccessManager* network, QNetworkRequest request,
                                        QByteArray method, QByteArray body, bool hasBody, Limits limits);

  // Writes a warning on `category` when the request to `url` got no whole
  // reply (unreachable, cut, timed out, too large; not when cancelled): the
  // scheme, host and path, never the query (it holds the API key) or user
  // info, and the transport's reason.
  void logFailure(const QLoggingCategory& category, const QUrl& url, Limits limits) const;
};

}  // namespace cloud
