#pragma once
// Snapshot streams of one FirestoreClient.
//
// By default they ride on the database's Listen channel
// (FirestoreListenChannel): one gRPC stream for the client, one target per
// distinct document or query, changes pushed by the server. A new stream of a
// document or query already current is served at once from its latest
// snapshot; writes need no refresh, their changes arrive over the channel.
// While that channel has never answered (a peer or proxy without HTTP/2, or
// a first answer that is slow in coming), the hub polls, and says so once in
// the log; the channel keeps trying meanwhile, and when it answers the
// streams ride on it again (told once too). The transport may also be
// pinned (setTransport). The channel is made when the first stream is
// about to open; where it cannot be had at all (its library is missing,
// listenchannelloader.h), the streams poll as they do while it does not
// answer (or, with Listen pinned, each stream hears of it).
//
// Polling: every document stream of the client joins one :batchGet per poll interval
// (chunked when many documents are listened to); a document that the batch
// cannot read (a refusal by the security rules, say) is read on its own until
// it reads again, so one refused stream does not fail the others. Each
// distinct query is run once per interval, shared by all its streams. A new
// stream gets its first snapshot as soon as it is read (or at once from the
// latest read of the same document or query); writes made through the client
// refresh the affected streams right after they complete. Listeners hear only
// of changes of existence or data, and of errors (once per failure, after
// which the next successful read is delivered even when unchanged).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "streamtransport.h"

class QTimer;

namespace cloud {

class FirestoreClient;
class ListenChannel;


class FirestoreListenHub final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FirestoreListenHub)

public:
  // Documents per :batchGet.
  static constexpr qsizetype kBatchChunk = 100;

  explicit FirestoreListenHub(FirestoreClient& client);
  ~FirestoreListenHub() override;

  // The poll interval; on the Listen channel, how often a refused stream
  // asks again.
  void setInterval(std::chrono::milliseconds interval);
  std::chrono::milliseconds interval() const { return m_interval; }

  void setTransport(StreamTransport transport);
  StreamTransport transport() const { return m_transport; }
  // True while the streams ride on the Listen channel.
  bool listening() const { return m_transport != StreamTransport::Polling && !m_fellBack; }
  // The signed-in account or its ID token changed.
  void credentialsChanged();
  // How long a new Listen stream may take to answer (10 s unless set).
  void setListenOpenTimeout(std::chrono::milliseconds timeout);
  // Requests and documents of the Listen channel (streams opened, targets
  // added and removed; document messages received).
  quint64 listenRequestCount() const;
  quint64 listenDocumentCount() const;
  quint64 listenStreamCount() const;

  quint64 addDocumentListener(const QString& documentPath, QObject* context,
                              std::function<void(const DocumentSnapshot&)> onSnapshot,
                              std::function<void(const CloudError&)> onError);
  quint64 addQueryListener(const Query& query, QObject* context,
                           std::function<void(const QuerySnapshot&)> onSnapshot,
                           std::function<void(const CloudError&)> onError);
  void removeListener(quint64 id);

  // Re-reads at once the streams of these documents and the queries over
  // their collections (polling).
  void refreshAfterWrite(const QStringList& documentPaths);
  // A write of these documents through the client is under way: snapshots of
  // their streams (and of queries over their collections) that the Listen
  // channel brings meanwhile are held until the write has ended and its
  // caller has heard so.
  void beginWrite(const QStringList& documentPaths);
  void endWrite(const QStringList& documentPaths);

  qsizetype documentStreamCount() const { return static_cast<qsizetype>(m_documentListeners.size()); }
  qsizetype queryStreamCount() const { return static_cast<qsizetype>(m_queryListeners.size()); }

private:
  struct Delivery {
    QPointer<QObject> context;
    bool hasContext = false;
    QMetaObject::Connection contextGone;
    bool mustDeliver = true;  // first snapshot, or the first after an error
    QString errorCode;        // code of the error last reported, empty when fine
    std::function<void(const CloudError&)> onError;
  };
  struct DocumentListener {
    QString path;
    Delivery delivery;
    std::function<void(const DocumentSnapshot&)> onSnapshot;
    std::optional<DocumentSnapshot> last;
  };
  struct QueryListener {
    QString key;
    Delivery delivery;
    std::function<void(const QuerySnapshot&)> onSnapshot;
    std::optional<QuerySnapshot> last;
  };
  struct DocumentWatch {
    std::vector<quint64> listeners;
    quint64 issued = 0;   // sequence number of the latest read started
    quint64 applied = 0;  // sequence number of the latest read applied
    bool solo = false;    // read on its own, outside the batch
    bool soloInFlight = false;
    std::optional<DocumentSnapshot> latest;
  };
  struct QueryWatch {
    Query query;
    QString collection;
    std::vector<quint64> listeners;
    quint64 issued = 0;
    quint64 applied = 0;
    bool inFlight = false;
    bool rerun = false;  // run again when the running read ends (a write happened)
    std::optional<QuerySnapshot> latest;
  };

  void updateTimer();
  // The Listen channel, made when first needed; null when it cannot be had
  // (its library is missing: the streams poll, or fail when Listen is pinned).
  ListenChannel* channel();
  void noChannel(const CloudError& error);
  // Every stream hears of `error` (once per failure).
  void failEveryStream(const CloudError& error);
  void dropChannel();
  void fallBackToPolling(const CloudError& error);
  void returnToListen();
  QString channelHost() const;
  void readEverything();
  void scheduleFlush();
  void flushPending();
  void poll();
  QCoro::Task<void> readBatch(QStringList paths, bool fromPoll);
  QCoro::Task<void> readSolo(QString path);
  QCoro::Task<void> readQuery(QString key);
  void applyDocument(const QString& path, quint64 sequence, const DocumentSnapshot& snapshot);
  void failDocument(const QString& path, quint64 sequence, const CloudError& error);
  void applyQuery(const QString& key, quint64 sequence, const QuerySnapshot& snapshot);
  void failQuery(const QString& key, quint64 sequence, const CloudError& error);
  template <typename Watches, typename Listeners, typename Snapshot>
  void applyRead(Watches& watches, Listeners& listeners, const QString& key, quint64 sequence, const Snapshot& snapshot);
  template <typename Watches, typename Listeners>
  void failRead(Watches& watches, Listeners& listeners, const QString& key, quint64 sequence, const CloudError& error);
  void startQuery(const QString& key);
  QMetaObject::Connection watchContext(quint64 id, QObject* context);
  // False when the listener must not be called (gone, or its context is gone).
  static bool deliverable(const Delivery& delivery);
  void deliverError(Delivery& delivery, const CloudError& error);

  FirestoreClient& m_client;
  StreamTransport m_transport = StreamTransport::Automatic;
  bool m_fellBack = false;  // polling while the Listen channel has not answered
  std::optional<std::chrono::milliseconds> m_listenOpenTimeout;
  std::unique_ptr<ListenChannel> m_channel;
  std::optional<CloudError> m_noChannel;  // why there is no channel for good (its library cannot be had)
  quint64 m_pastListenRequests = 0;
  quint64 m_pastListenDocuments = 0;
  quint64 m_pastListenStreams = 0;
  QTimer* m_timer = nullptr;
  std::chrono::milliseconds m_interval;
  quint64 m_nextId = 1;
  quint64 m_nextSequence = 1;
  std::unordered_map<quint64, DocumentListener> m_documentListeners;
  std::unordered_map<quint64, QueryListener> m_queryListeners;
  std::map<QString, DocumentWatch> m_documents;
  std::map<QString, QueryWatch> m_queries;
  QSet<QString> m_newDocuments;      // with a new stream: serve the latest read, else read
  QSet<QString> m_newQueries;
  QSet<QString> m_pendingDocuments;  // to read at once (after a write)
  QSet<QString> m_pendingQueries;
  bool m_flushScheduled = false;
  QHash<QString, int> m_writingDocuments;    // paths being written, with their writes' count
  QHash<QString, int> m_writingCollections;
  std::map<QString, DocumentSnapshot> m_heldDocuments;
  std::map<QString, QuerySnapshot> m_heldQueries;
  void releaseHeld();
  int m_batchPollsInFlight = 0;
};

}  // namespace cloud
