/*
 * Talks to the document database over its REST protocol and hands snapshot streams to a
 * FirestoreListenHub that the client owns. Every request goes through call(): it gets the ID token
 * through idToken(), builds the URL from the base URL, the database name and an already encoded
 * path, and sends it through HttpExchange under the request timeout and the reply cap. It then
 * maps each failed outcome to a database error code, retries once with a renewed token on a 401,
 * and parses the reply with a bounded depth. Reads, queries, writes and transactions build on
 * call(), and commitWrites tells the hub when a write starts and ends.
 */
#include "firestoreclient.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkRequest>

#include <qcoro/qcorotimer.h>

#include "boundedjson.h"
#include "firestorelistenersubscription.h"
#include "firestorelistenhub.h"
#include "firestoretransaction.h"
#include "firestorewritebatch.h"
#include "httpexchange.h"

namespace cloud {

namespace {

Q_LOGGING_CATEGORY(lcFirestore, "velmora.cloud.firestore", QtWarningMsg)

constexpr const char* kPublicBaseUrl = "https://firestore.googleapis.com";

QString baseUrlFor(const QString& emulatorHost) {
  const QString host = emulatorHost.trimmed();
  if (host.isEmpty()) return QString::fromLatin1(kPublicBaseUrl);
  QString url = host.contains(QStringLiteral("://")) ? host : QStringLiteral("http://") + host;
  while (url.endsWith(u'/')) url.chop(1);
  return url;
}

// Each segment is encoded on its own, so the slashes between segments stay separators while other
// reserved characters are escaped: "users/a b" gives "users/a%20b". A separator is added only
// after something was encoded, so a leading empty segment vanishes: "/a" gives "a".
QByteArray encodedDocumentPath(const QString& path) {
  QByteArray encoded;
  for (const QString& segment : path.split(u'/')) {
    if (!encoded.isEmpty()) encoded += '/';
    encoded += QUrl::toPercentEncoding(segment);
  }
  return encoded;
}

}  // namespace

// m_databaseName reads m_projectId, which works only because m_projectId is declared, and so
// initialised, before it. emulatorHost is never moved from, so it can be read again.
FirestoreClient::FirestoreClient(QString projectId, QString emulatorHost, IdTokenProvider idTokenProvider,
                                 QObject* parent)
    : QObject(parent),
      m_projectId(std::move(projectId)),
      m_baseUrl(baseUrlFor(emulatorHost)),
      m_databaseName(QStringLiteral("projects/%1/databases/(default)").arg(m_projectId)),
      m_emulatorHost(emulatorHost.trimmed()),
      m_idTokenProvider(std::move(idTokenProvider)),
      m_network(new QNetworkAccessManager(this)) {
  // An emulator is reached directly, never through a proxy of the system.
  if (!emulatorHost.trimmed().isEmpty()) m_network->setProxy(QNetworkProxy::NoProxy);
  m_hub = std::make_unique<FirestoreListenHub>(*this);
}

// m_hub is a member, so it is destroyed before the QObject base deletes its child m_network; the
// hub goes while the network manager still exists.
FirestoreClient::~FirestoreClient() = default;

void FirestoreClient::setPollInterval(std::chrono::milliseconds interval) { m_hub->setInterval(interval); }

std::chrono::milliseconds FirestoreClient::pollInterval() const { return m_hub->interval(); }

void FirestoreClient::setListenOpenTimeout(std::chrono::milliseconds timeout) { m_hub->setListenOpenTimeout(timeout); }

// Draws 20 characters from the 62 letters and digits with the system generator. bounded(62)
// answers 0 to 61, never the terminating zero, which gives 62^20, about 7e35, possible ids.
QString FirestoreClient::autoId() const {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  id.reserve(20);
  QRandomGenerator* random = QRandomGenerator::system();
  for (int i = 0; i < 20; ++i) id.append(QLatin1Char(kAlphabet[random->bounded(62)]));
  return id;
}

void FirestoreClient::setStreamTransport(StreamTransport transport) { m_hub->setTransport(transport); }

StreamTransport FirestoreClient::streamTransport() const { return m_hub->transport(); }

bool FirestoreClient::streamsListen() const { return m_hub->listening(); }

void FirestoreClient::credentialsChanged() { m_hub->credentialsChanged(); }

// Adds the client's own HTTP requests to the requests the hub counts on the Listen channel;
// documentReadCount below sums its documents the same way.
quint64 FirestoreClient::requestCount() const { return m_requestCount + m_hub->listenRequestCount(); }

quint64 FirestoreClient::listenStreamCount() const { return m_hub->listenStreamCount(); }

quint64 FirestoreClient::documentReadCount() const { return m_documentsRead + m_hub->listenDocumentCount(); }

QCoro::Task<QString> FirestoreClient::idToken() {
  if (!m_idTokenProvider) co_return QString();
  // The provider is called through a copy held in the coroutine frame rather than through the
  // member for as long as its token is awaited.
  const IdTokenProvider provider = m_idTokenProvider;
  QString token;
  std::optional<CloudError> tokenFailure;
  try {
    auto reading = provider();
    token = co_await std::move(reading);
  } catch (const CloudError& error) {
    // A provider may already speak in database codes; an identity failure
    // means the request cannot be made as the signed-in user.
    if (error.plugin() == QLatin1String(firestore::kPluginName)) {
      tokenFailure = error;
    } else {
      // A connection failure of the identity service becomes "unavailable", like any broken
      // connection, and every other identity failure becomes "unauthenticated".
      tokenFailure = firestore::makeError(error.code() == u"network-request-failed" ? QStringLiteral("unavailable")
                                                                                   : QStringLiteral("unauthenticated"),
                                          error.message());
    }
  } catch (const std::exception& error) {
    tokenFailure = firestore::makeError(QStringLiteral("unauthenticated"), QString::fromLocal8Bit(error.what()));
  }
  if (tokenFailure) throw *tokenFailure;
  co_return token;
}

QCoro::Task<Value> FirestoreClient::call(QByteArray method, QString pathAndQuery, std::optional<Value> body,
                                         QDeadlineTimer deadline) {
  // The client may be deleted while this coroutine is suspended. The guard is checked before each
  // attempt and after each reply, and a gone client ends the call as "cancelled".
  const QPointer<FirestoreClient> self(this);
  auto reading = idToken();
  QString token = co_await std::move(reading);
  // Runs at most twice: the first pass has renewed false, and the only way round again is the
  // continue after a token renewal, which sets it true.
  for (bool renewed = false;; renewed = true) {
    if (!self) throw firestore::makeError(QStringLiteral("cancelled"), QStringLiteral("The database client is gone."));
    std::chrono::milliseconds timeout = m_requestTimeout;
    if (!deadline.isForever()) {
      // Rounded up, so a deadline 0.4 ms away leaves 1 ms instead of counting as passed. With
      // 1,500 ms left and the 30 s default timeout, the request gets 1,500 ms.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
      if (left.count() <= 0) {
        throw firestore::makeError(QStringLiteral("deadline-exceeded"),
                                   QStringLiteral("The database did not answer in time."));
      }
      timeout = std::min(timeout, left);
    }

    // pathAndQuery is appended as it stands and parsed as an encoded URL, so document segments
    // must be percent-encoded by the caller, as runQuery does with encodedDocumentPath.
    QNetworkRequest request(QUrl::fromEncoded(
        (m_baseUrl + QStringLiteral("/v1/") + m_databaseName).toUtf8() + pathAndQuery.toUtf8(), QUrl::StrictMode));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QByteArray payload;
    if (body) {
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
      // Produces compact JSON that keeps non-ASCII text as UTF-8; invalid UTF-8 in a string
      // becomes U+FFFD instead of making dump throw.
      payload = QByteArray::fromStdString(body->dump(-1, ' ', false, Value::error_handler_t::replace));
    }
    // Counted per attempt, before the outcome is known, so a failed request and the resend after a
    // 401 each count.
    ++m_requestCount;
    const HttpExchange::Limits limits{timeout, m_maxReplyBytes};
    auto sending = HttpExchange::send(m_network, request, method, payload, body.has_value(), limits);
    const HttpExchange exchange = co_await std::move(sending);
    exchange.logFailure(lcFirestore(), request.url(), limits);
    // Only an answered exchange goes on; its HTTP status is judged below, after a possible token
    // renewal.
    switch (exchange.outcome) {
      case HttpExchange::Outcome::Cancelled:
        throw firestore::makeError(QStringLiteral("cancelled"), QStringLiteral("The database client is gone."));
      case HttpExchange::Outcome::TimedOut:
        throw firestore::makeError(QStringLiteral("deadline-exceeded"),
                                   QStringLiteral("The database did not answer in time."));
      case HttpExchange::Outcome::TooLarge:
        throw firestore::makeError(
            QStringLiteral("resource-exhausted"),
            QStringLiteral("The database reply is larger than %1 bytes; it was not read.").arg(m_maxReplyBytes));
      case HttpExchange::Outcome::Cut:
        throw firestore::makeError(QStringLiteral("unavailable"),
                                   QStringLiteral("The connection to the database broke off: %1").arg(exchange.errorText));
      case HttpExchange::Outcome::Unreachable:
        throw firestore::makeError(QStringLiteral("unavailable"),
                                   QStringLiteral("The database could not be reached: %1").arg(exchange.errorText));
      case HttpExchange::Outcome::Answered:
        break;
    }
    if (!self) throw firestore::makeError(QStringLiteral("cancelled"), QStringLiteral("The database client is gone."));
    // The token was refused (revoked or expired before its time): renewed
    // once, the request goes out again with the new token.
    if (exchange.status == 401 && !renewed && !token.isEmpty() && m_idTokenRenewal) {
      const IdTokenProvider renewal = m_idTokenRenewal;
      QString fresh;
      try {
        auto renewing = renewal();
        fresh = co_await std::move(renewing);
      } catch (...) {
        // The refusal below stands; a renewal refused for good has ended the session.
      }
      // An empty renewal, whether the provider failed, found no user or answered nothing, leaves
      // the 401 to be reported below.
      if (!fresh.isEmpty()) {
        token = fresh;
        // Going round sets renewed, so a second 401 with the new token is reported instead of
        // renewed again; the deadline is checked anew first.
        continue;
      }
    }
    // A 401 that was not renewed ends here too, like any status outside 200 to 299, with the error
    // read from the reply body.
    if (exchange.status < 200 || exchange.status > 299) throw firestore::errorFromReply(exchange.status, exchange.body);

    // Uses the default depth cap, so a 2xx reply that is empty, not JSON or nested deeper than
    // kMaxReplyDepth fails as "unknown".
    std::optional<Value> parsed = parseBoundedJson(exchange.body);
    if (!parsed) {
      throw firestore::makeError(QStringLiteral("unknown"), QStringLiteral("The database sent a reply that is not JSON."));
    }
    co_return std::move(*parsed);
  }
}

QCoro::Task<void> FirestoreClient::commitWrites(Value writes, QDeadlineTimer deadline) {
  // Taken before writes is moved into the body.
  const QStringList written = firestore::writtenDocumentPaths(writes, m_databaseName);
  const QPointer<FirestoreClient> self(this);
  Value body = Value::object();
  body["writes"] = std::move(writes);
  // The writer hears that its write completed before its streams show it,
  // as with polling, even when the Listen channel brings the change first.
  m_hub->beginWrite(written);
  // The failure is kept instead of thrown so that endWrite runs whether or not the commit
  // succeeded; a malformed reply thrown inside the try is kept the same way.
  std::exception_ptr failure;
  try {
    auto calling = call("POST", QStringLiteral("/documents:commit"), std::move(body), deadline);
    const Value reply = co_await std::move(calling);
    // A commit is confirmed by its commit time; anything else (a list, an
    // empty object from a proxy) says nothing about whether the writes landed.
    const auto commitTime = reply.is_object() ? reply.find("commitTime") : reply.end();
    if (!reply.is_object() || commitTime == reply.end() || !commitTime->is_string()) throw firestore::malformedReply();
    if (const auto results = reply.find("writeResults"); results != reply.end() && !results->is_array()) {
      throw firestore::malformedReply();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The hub belongs to the client, so it is touched only while the client exists. Only a confirmed
  // commit refreshes the streams, and the failure is rethrown either way.
  if (self) {
    m_hub->endWrite(written);
    if (!failure) m_hub->refreshAfterWrite(written);
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::vector<firestore::ReadDocument>> FirestoreClient::readDocuments(QStringList paths,
                                                                                 QDeadlineTimer deadline) {
  Value names = Value::array();
  for (const QString& path : paths) names.push_back(firestore::documentName(m_databaseName, path).toStdString());
  const QString databaseName = m_databaseName;
  Value body = Value::object();
  body["documents"] = std::move(names);
  auto calling = call("POST", QStringLiteral("/documents:batchGet"), std::move(body), deadline);
  const Value reply = co_await std::move(calling);

  if (!reply.is_array()) throw firestore::malformedReply();
  // Entries are keyed by path so the answer can follow the order of paths whatever order the reply
  // uses; a later entry for the same path replaces an earlier one.
  QHash<QString, firestore::ReadDocument> byPath;
  for (const Value& entry : reply) {
    if (!entry.is_object()) throw firestore::malformedReply();
    // Only a found document counts as read. A missing one becomes a missing snapshot, an entry
    // with an error fails the whole read, and an entry with none of the three keys is passed over.
    if (const auto found = entry.find("found"); found != entry.end()) {
      firestore::ReadDocument read = firestore::decodeDocument(*found, databaseName);
      ++m_documentsRead;
      byPath.insert(read.snapshot.path, std::move(read));
    } else if (const auto missing = entry.find("missing"); missing != entry.end()) {
      if (!missing->is_string()) throw firestore::malformedReply();
      const QString path = firestore::documentPathOf(databaseName, QString::fromStdString(missing->get<std::string>()));
      // A missing name that documentPathOf cannot turn into a path of this database, answering an
      // empty path, is refused as malformed.
      if (path.isEmpty()) throw firestore::malformedReply();
      byPath.insert(path, firestore::missingDocument(path));
    } else if (entry.contains("error")) {
      // The error came inside a successful reply, so it is read with status 200.
      throw firestore::errorFromReplyValue(200, entry);
    }
  }
  std::vector<firestore::ReadDocument> documents;
  documents.reserve(static_cast<size_t>(paths.size()));
  // The answer follows paths, duplicates included: asking for [a, a] gives two copies built from
  // a's single reply entry.
  for (const QString& path : paths) {
    const auto it = byPath.constFind(path);
    // A document the reply does not speak of is not known to be missing.
    if (it == byPath.constEnd()) {
      throw firestore::makeError(QStringLiteral("unknown"),
                                 QStringLiteral("The database did not answer for document \"%1\".").arg(path));
    }
    documents.push_back(*it);
  }
  co_return documents;
}

QCoro::Task<QuerySnapshot> FirestoreClient::runQuery(Query query) {
  const Value body = firestore::encodeRunQuery(query);
  const QString parent = firestore::queryParentPath(query);
  const QString databaseName = m_databaseName;
  // A query under a document is sent to that document with each segment encoded, so parent
  // "users/u1" gives "/documents/users/u1:runQuery".
  const QString target = parent.isEmpty()
                             ? QStringLiteral("/documents:runQuery")
                             : QStringLiteral("/documents/") + QString::fromLatin1(encodedDocumentPath(parent)) +
                                   QStringLiteral(":runQuery");
  auto calling = call("POST", target, body);
  const Value reply = co_await std::move(calling);
  if (!reply.is_array()) throw firestore::malformedReply();
  QuerySnapshot snapshot;
  // Entries without a document add nothing, while an entry that carries an error fails the whole
  // query.
  for (const Value& entry : reply) {
    if (!entry.is_object()) throw firestore::malformedReply();
    if (const auto document = entry.find("document"); document != entry.end()) {
      snapshot.docs.push_back(firestore::decodeDocument(*document, databaseName).snapshot);
    } else if (entry.contains("error")) {
      throw firestore::errorFromReplyValue(200, entry);
    }
  }
  // Counted only once the whole reply has decoded, so a query that fails part-way adds nothing.
  m_documentsRead += snapshot.docs.size();
  co_return snapshot;
}

QCoro::Task<DocumentSnapshot> FirestoreClient::getDocument(const QString& documentPath) {
  // The path is checked before anything is sent. readDocuments answers exactly one entry per path
  // or throws, so front() always exists.
  const QString path = firestore::checkedDocumentPath(documentPath);
  QStringList paths{path};
  auto reading = readDocuments(std::move(paths));
  std::vector<firestore::ReadDocument> documents = co_await std::move(reading);
  co_return std::move(documents.front().snapshot);
}

QCoro::Task<void> FirestoreClient::setDocument(const QString& documentPath, const Value& data, SetOptions options) {
  // A single write is committed on its own, bounded only by the request timeout; deleteDocument
  // works the same way.
  Value writes = Value::array(
      {firestore::makeSetWrite(m_databaseName, firestore::checkedDocumentPath(documentPath), data, options)});
  auto writing = commitWrites(std::move(writes));
  co_await std::move(writing);
}

QCoro::Task<void> FirestoreClient::deleteDocument(const QString& documentPath) {
  Value writes =
      Value::array({firestore::makeDeleteWrite(m_databaseName, firestore::checkedDocumentPath(documentPath))});
  auto writing = commitWrites(std::move(writes));
  co_await std::move(writing);
}

QCoro::Task<QuerySnapshot> FirestoreClient::getQuery(const Query& query) {
  // The query is checked (its filter values may nest too deep to copy
  // safely) and copied before the first suspension: the caller's object need
  // not outlive the call.
  firestore::encodeRunQuery(query);
  Query copy = query;
  auto reading = runQuery(std::move(copy));
  co_return co_await std::move(reading);
}

std::unique_ptr<WriteBatch> FirestoreClient::batch() { return std::make_unique<FirestoreWriteBatch>(this); }

QCoro::Task<void> FirestoreClient::runTransaction(std::function<QCoro::Task<void>(Transaction&)> body) {
  const QPointer<FirestoreClient> self(this);
  // One deadline for every attempt and wait: retried unanswered requests
  // must not add up to minutes.
  const QDeadlineTimer deadline(m_requestTimeout, Qt::PreciseTimer);
  std::chrono::milliseconds backoff{0};
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    {
      // Each attempt gets a fresh transaction with the shared deadline; it is destroyed at the end
      // of this block, before any wait.
      FirestoreTransaction transaction(*this, deadline);
      try {
        auto running = body(transaction);
        co_await std::move(running);
        auto committing = transaction.commit();
        co_await std::move(committing);
        co_return;
      } catch (const CloudError& error) {
        // Only the database's own errors with a code that isRetryableTransactionError accepts, and
        // attempts left, are tried again. Any other CloudError is rethrown at once, and other
        // exception types are not caught here.
        const bool ours = error.plugin() == QLatin1String(firestore::kPluginName);
        if (!ours || attempt >= kTransactionAttempts || !firestore::isRetryableTransactionError(error.code())) {
          throw;
        }
        failure = std::current_exception();
      }
    }
    // A client deleted during the attempt or the wait ends the loop, and the call then fails as
    // "cancelled".
    if (!self) break;
    std::chrono::milliseconds wait{0};
    if (backoff.count() > 0) {
      const double jitter = 0.5 + QRandomGenerator::global()->generateDouble();  // 0.5 .. 1.5
      wait = std::chrono::milliseconds(static_cast<qint64>(backoff.count() * jitter));
    }
    // No time left for another attempt: the last attempt's error stands.
    if (deadline.remainingTimeAsDuration() <= wait) std::rethrow_exception(failure);
    if (wait.count() > 0) {
      co_await QCoro::sleepFor(wait);
      if (!self) break;
    }
    // Backoff goes 0, 1,000, 1,500, 2,250 ms, so the waits before attempts two to five are 0 and
    // about 1,000, 1,500 and 2,250 ms, each scaled by 0.5 to 1.5. Five attempts never reach the 60
    // s cap.
    backoff = backoff.count() == 0 ? kTransactionBackoff
                                   : std::min(std::chrono::milliseconds(backoff.count() * 3 / 2),
                                              std::chrono::milliseconds{60000});
  }
  throw firestore::makeError(QStringLiteral("cancelled"), QStringLiteral("The database client is gone."));
}

SubscriptionPtr FirestoreClient::listenDocument(const QString& documentPath, QObject* context,
                                                std::function<void(const DocumentSnapshot&)> onSnapshot,
                                                std::function<void(const CloudError&)> onError) {
  // The hub registers the listener and answers its id; the returned subscription names the
  // listener by the hub and that id, as in listenQuery below.
  const quint64 id = m_hub->addDocumentListener(documentPath, context, std::move(onSnapshot), std::move(onError));
  return std::make_unique<FirestoreListenerSubscription>(m_hub.get(), id);
}

SubscriptionPtr FirestoreClient::listenQuery(const Query& query, QObject* context,
                                             std::function<void(const QuerySnapshot&)> onSnapshot,
                                             std::function<void(const CloudError&)> onError) {
  const quint64 id = m_hub->addQueryListener(query, context, std::move(onSnapshot), std::move(onError));
  return std::make_unique<FirestoreListenerSubscription>(m_hub.get(), id);
}

}  // namespace cloud
