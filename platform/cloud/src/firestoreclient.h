#pragma once
// The document database over the Cloud Firestore REST protocol (v1).
//
// Requests go to https://firestore.googleapis.com, or to http://<emulator host>
// when one is given, for database "(default)" of the project. Every request
// carries "Authorization: Bearer <ID token>" when the token provider answers a
// non-empty token.
//
// Snapshot streams ride on the database's Listen channel (gRPC, on the same
// host: plaintext to an emulator, TLS to the public service): one stream per
// client that carries every document and query stream and brings only
// changes. While that channel has never answered they poll over REST
// instead, until a Listen stream answers: all document streams of the client share one batched read
// (:batchGet) per poll interval, each query stream runs its query once per
// interval, and a write made through this client refreshes the streams it
// touches as soon as the write completes. The default interval is 2 s
// (kDefaultPollInterval); setPollInterval changes it (on the Listen channel
// it is how often a refused stream asks again). setStreamTransport pins
// either transport.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "firestorecodec.h"
#include "streamtransport.h"

class QNetworkAccessManager;

namespace cloud {

class FirestoreListenHub;

class FirestoreClient final : public QObject, public DocumentDatabase {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FirestoreClient)

public:
  using IdTokenProvider = std::function<QCoro::Task<QString>()>;

  static constexpr std::chrono::milliseconds kDefaultPollInterval{2000};
  // Deadline of one HTTP request, from sending it to the last byte of the
  // reply ("deadline-exceeded" when it runs out).
  static constexpr std::chrono::milliseconds kRequestTimeout{30000};
  // Largest reply read ("resource-exhausted" beyond it; the reply is dropped
  // as soon as its announced length or the bytes received pass the cap). The
  // largest replies the console asks for are a live query of 200 accounts and
  // a read of up to 500 genre sections, documents of a few kilobytes each; a
  // media document's JSON is at most 921,600 bytes (about twice that in the
  // protocol's typed form). 32 MiB holds each of these many times over and
  // refuses a runaway reply before it costs real memory.
  static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;
  // Attempts of a transaction, and the waits between them: none before the
  // second attempt, then 1 s growing by half each time (each +-50 %). The
  // whole transaction, every attempt and wait included, ends within one
  // request timeout (setRequestTimeout): each request gets what is left of
  // it, and no attempt starts once a wait would use it up.
  static constexpr int kTransactionAttempts = 5;
  static constexpr std::chrono::milliseconds kTransactionBackoff{1000};

  // `emulatorHost` is "host:port" of a Firestore emulator, empty for the public
  // service. `idTokenProvider` answers the signed-in user's ID token (empty
  // text: send no Authorization header); it may be empty itself.
  FirestoreClient(QString projectId, QString emulatorHost, IdTokenProvider idTokenProvider,
                  QObject* parent = nullptr);
  // Where a renewed ID token comes from when the database refuses the one
  // sent (401: invalid or expired): the request is sent once more with it. A
  // renewal that fails leaves the refusal as it was.
  void setIdTokenRenewal(IdTokenProvider renewal) { m_idTokenRenewal = std::move(renewal); }
  ~FirestoreClient() override;

  QString projectId() const { return m_projectId; }
  // "http://127.0.0.1:8080" or "https://firestore.googleapis.com".
  QString baseUrl() const { return m_baseUrl; }
  // "projects/<project id>/databases/(default)".
  QString databaseName() const { return m_databaseName; }
  // "host:port" of the emulator, empty for the public service.
  QString emulatorHost() const { return m_emulatorHost; }

  void setPollInterval(std::chrono::milliseconds interval);
  std::chrono::milliseconds pollInterval() const;
  void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
  // How long a new Listen stream may take to answer before it is taken as
  // failed and opened again (10 s unless set).
  void setListenOpenTimeout(std::chrono::milliseconds timeout);
  void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }

  // Transport of the snapshot streams (Automatic unless set); best set
  // before the first stream.
  void setStreamTransport(StreamTransport transport);
  StreamTransport streamTransport() const;
  // True while the snapshot streams ride on the Listen channel.
  bool streamsListen() const;
  // The signed-in account or its ID token changed (sign-in, renewal,
  // sign-out): the Listen channel re-opens with the new token.
  void credentialsChanged();

  // Requests sent so far (for the benchmarks and diagnostics): HTTP
  // requests, plus the Listen channel's stream openings and its requests to
  // add or remove a target.
  quint64 requestCount() const;
  quint64 httpRequestCount() const { return m_requestCount; }
  // Documents received so far: read over REST, and the document messages
  // (changes, deletes, removals) of the Listen channel.
  quint64 documentReadCount() const;
  // Listen streams opened so far (the first, and each re-opening).
  quint64 listenStreamCount() const;

  // The signed-in user's ID token for a request (empty: none); throws
  // CloudError in the database's codes when it cannot be had.
  QCoro::Task<QString> idToken();

  // DocumentDatabase
  QString autoId() const override;
  QCoro::Task<DocumentSnapshot> getDocument(const QString& documentPath) override;
  QCoro::Task<void> setDocument(const QString& documentPath, const Value& data, SetOptions options = {}) override;
  QCoro::Task<void> deleteDocument(const QString& documentPath) override;
  QCoro::Task<QuerySnapshot> getQuery(const Query& query) override;
  std::unique_ptr<WriteBatch> batch() override;
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(Transaction&)> body) override;
  SubscriptionPtr listenDocument(const QString& documentPath, QObject* context,
                                 std::function<void(const DocumentSnapshot&)> onSnapshot,
                                 std::function<void(const CloudError&)> onError = {}) override;
  SubscriptionPtr listenQuery(const Query& query, QObject* context,
                              std::function<void(const QuerySnapshot&)> onSnapshot,
                              std::function<void(const CloudError&)> onError = {}) override;

  // Calls shared by the batch, the transaction and the streams; all throw
  // CloudError.
  //
  // One request: `method` "GET", "POST", ...; `pathAndQuery` follows
  // "/v1/projects/<id>/databases/(default)" (for example "/documents:commit").
  // Answers the parsed JSON reply. The request ends at its own timeout or at
  // `deadline`, whichever comes first ("deadline-exceeded"; at once when the
  // deadline has passed already).
  QCoro::Task<Value> call(QByteArray method, QString pathAndQuery, std::optional<Value> body = {},
                          QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
  // One :commit of Write messages; then the streams of the written documents
  // are refreshed.
  QCoro::Task<void> commitWrites(Value writes, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
  // One :batchGet of document paths; the answer keeps the order of `paths`.
  QCoro::Task<std::vector<firestore::ReadDocument>> readDocuments(
      QStringList paths, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
  // One :runQuery.
  QCoro::Task<QuerySnapshot> runQuery(Query query);

private:
  QString m_projectId;
  QString m_baseUrl;
  QString m_databaseName;  // "projects/<id>/databases/(default)"
  QString m_emulatorHost;
  IdTokenProvider m_idTokenProvider;
  IdTokenProvider m_idTokenRenewal;
  QNetworkAccessManager* m_network = nullptr;
  std::unique_ptr<FirestoreListenHub> m_hub;
  std::chrono::milliseconds m_requestTimeout = kRequestTimeout;
  qint64 m_maxReplyBytes = kMaxReplyBytes;
  quint64 m_requestCount = 0;
  quint64 m_documentsRead = 0;
};

}  // namespace cloud
