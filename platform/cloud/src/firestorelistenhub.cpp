/*
 * Fans out snapshot streams of documents and queries to listeners, sharing one watch per distinct
 * document path or query key among all its listeners. While listening, each watch is a target on a
 * single Listen channel and the channel's callbacks feed snapshots in; otherwise a timer polls,
 * with batched document reads, solo reads for documents a batch refuses, and one run per query.
 * Every read and channel message takes a rising sequence number, and a watch ignores any result
 * older than the one it last applied, so slow reads cannot overwrite newer data. Work triggered by
 * new listeners or writes is gathered and flushed on a zero-delay timer. Since listener callbacks
 * may remove listeners or destroy the hub, loops iterate over copies of ids and keys and check a
 * QPointer to the hub after each call.
 */
#include "firestorelistenhub.h"

#include <algorithm>
#include <limits>

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include "firestoreclient.h"
#include "firestorecodec.h"
#include "listenchannelloader.h"

namespace cloud {

namespace {

// Two documents are the same when existence, path and data all match; this is what stops unchanged
// re-reads from reaching listeners.
bool sameDocument(const DocumentSnapshot& a, const DocumentSnapshot& b) {
  return a.exists == b.exists && a.path == b.path && a.data == b.data;
}

bool sameSnapshot(const DocumentSnapshot& a, const DocumentSnapshot& b) { return sameDocument(a, b); }

// Equal only with the same number of documents, pairwise the same in order, so a reordering counts
// as a change.
bool sameSnapshot(const QuerySnapshot& a, const QuerySnapshot& b) {
  return std::equal(a.docs.begin(), a.docs.end(), b.docs.begin(), b.docs.end(), sameDocument);
}

// Errors that a batched read gets when one of its documents is refused or
// invalid; the others may still read on their own.
bool isPerDocumentError(const QString& code) {
  return code == u"permission-denied" || code == u"invalid-argument" || code == u"not-found" ||
         code == u"failed-precondition";
}

// Removes every occurrence of `id`, not just the first.
void eraseId(std::vector<quint64>& ids, quint64 id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); }

Q_LOGGING_CATEGORY(lcStreams, "velmora.cloud.streams")

// Keys of the channel's targets: documents and queries apart.
QString documentKey(const QString& path) { return u'd' + path; }
// The one-character prefix lets the channel callbacks tell documents from queries by the first
// character and recover the key with mid(1); for example, path "a/b" becomes target "da/b".
QString queryTargetKey(const QString& key) { return u'q' + key; }

}  // namespace

// The timer is a child of the hub and is not started here; updateTimer starts it once there are
// listeners and the hub is not listening.
FirestoreListenHub::FirestoreListenHub(FirestoreClient& client)
    : m_client(client), m_timer(new QTimer(this)), m_interval(FirestoreClient::kDefaultPollInterval) {
  m_timer->setInterval(m_interval);
  connect(m_timer, &QTimer::timeout, this, &FirestoreListenHub::poll);
}

FirestoreListenHub::~FirestoreListenHub() = default;

// Example: 0 ms becomes 1 ms. The channel, if one exists, takes the same value as its retry
// interval.
void FirestoreListenHub::setInterval(std::chrono::milliseconds interval) {
  // A QTimer interval is an int of milliseconds.
  m_interval = std::clamp(interval, std::chrono::milliseconds{1},
                          std::chrono::milliseconds{std::numeric_limits<int>::max()});
  m_timer->setInterval(m_interval);
  if (m_channel) m_channel->setRetryInterval(m_interval);
}

// Made lazily. Once creation has failed, the reason is kept in m_noChannel and every later call
// repeats noChannel instead of trying again.
ListenChannel* FirestoreListenHub::channel() {
  if (m_channel) return m_channel.get();
  if (m_noChannel) {
    noChannel(*m_noChannel);
    return nullptr;
  }
  ListenChannel::Handlers handlers;
  handlers.onDocument = [this](const QString& key, const DocumentSnapshot& snapshot) {
    const QString path = key.mid(1);
    // While a write of this path is under way, only the newest channel snapshot is kept; it
    // replaces any earlier one and is applied by releaseHeld.
    if (m_writingDocuments.contains(path)) {
      m_heldDocuments[path] = snapshot;
      return;
    }
    m_heldDocuments.erase(path);
    // A fresh sequence number outranks every read issued before it, so a REST read still in flight
    // from before is dropped when it lands.
    applyDocument(path, m_nextSequence++, snapshot);
  };
  handlers.onQuery = [this](const QString& key, const QuerySnapshot& snapshot) {
    const QString queryKey = key.mid(1);
    const auto watch = m_queries.find(queryKey);
    // A query is held only if its watch is known and its collection is being written. An unknown
    // key falls through to applyQuery, which ignores it.
    if (watch != m_queries.end() && m_writingCollections.contains(watch->second.collection)) {
      m_heldQueries[queryKey] = snapshot;
      return;
    }
    m_heldQueries.erase(queryKey);
    applyQuery(queryKey, m_nextSequence++, snapshot);
  };
  handlers.onTargetFailed = [this](const QString& key, const CloudError& error) {
    // The prefix set by documentKey or queryTargetKey decides which kind of watch fails.
    if (key.startsWith(u'd')) {
      failDocument(key.mid(1), m_nextSequence++, error);
    } else {
      failQuery(key.mid(1), m_nextSequence++, error);
    }
  };
  // Failure of the whole channel reaches every stream, while unusable and usable only switch
  // between polling and listening.
  handlers.onChannelFailed = [this](const CloudError& error) { failEveryStream(error); };
  handlers.onUnusable = [this](const CloudError& error) { fallBackToPolling(error); };
  handlers.onUsable = [this] { returnToListen(); };
  QString problem;
  // The channel is given a function that reads the client's ID token, rather than a token value.
  m_channel = makeListenChannel(m_client.emulatorHost(), m_client.databaseName(),
                                [client = &m_client] { return client->idToken(); }, std::move(handlers), &problem);
  // Remembered for the hub's lifetime; channel() never retries after this.
  if (!m_channel) {
    m_noChannel = firestore::makeError(QStringLiteral("unavailable"),
                                       QStringLiteral("The Listen channel cannot be had: %1.").arg(problem));
    noChannel(*m_noChannel);
    return nullptr;
  }
  m_channel->setRetryInterval(m_interval);
  // Only Automatic may fall back; with Listen pinned the channel reports failures instead.
  m_channel->setFallbackAllowed(m_transport == StreamTransport::Automatic);
  if (m_listenOpenTimeout) m_channel->setOpenTimeout(*m_listenOpenTimeout);
  return m_channel.get();
}

// In Automatic mode this falls back to polling, which m_fellBack makes happen only once; with
// Listen pinned, every stream gets the error.
void FirestoreListenHub::noChannel(const CloudError& error) {
  if (m_transport == StreamTransport::Automatic) {
    fallBackToPolling(error);
    return;
  }
  // Pinned to Listen: the streams hear of it, once the caller that is making
  // one has it.
  QTimer::singleShot(0, this, [this, error] { failEveryStream(error); });
}

// Paths and keys are copied first because error callbacks may remove listeners and erase watches,
// which would break iteration over the maps.
void FirestoreListenHub::failEveryStream(const CloudError& error) {
  const QPointer<FirestoreListenHub> self(this);
  QStringList paths;
  for (const auto& [path, watch] : m_documents) paths.append(path);
  QStringList keys;
  for (const auto& [key, watch] : m_queries) keys.append(key);
  for (const QString& path : paths) {
    failDocument(path, m_nextSequence++, error);
    if (!self) return;
  }
  for (const QString& key : keys) {
    failQuery(key, m_nextSequence++, error);
    if (!self) return;
  }
}

// The counters of the channel being dropped are folded into the running totals first, so the count
// methods keep counting across channels.
void FirestoreListenHub::dropChannel() {
  if (!m_channel) return;
  m_pastListenRequests += m_channel->counters().streamsOpened + m_channel->counters().requestsSent;
  m_pastListenDocuments += m_channel->counters().documentsReceived;
  m_pastListenStreams += m_channel->counters().streamsOpened;
  // It may be calling us right now: let it go once its call has returned.
  m_channel.release()->disposeLater();
}

// Totals over every channel this hub has made, the current one included; requests are streams
// opened plus requests sent.
quint64 FirestoreListenHub::listenRequestCount() const {
  return m_pastListenRequests +
         (m_channel ? m_channel->counters().streamsOpened + m_channel->counters().requestsSent : 0);
}

quint64 FirestoreListenHub::listenStreamCount() const {
  return m_pastListenStreams + (m_channel ? m_channel->counters().streamsOpened : 0);
}

quint64 FirestoreListenHub::listenDocumentCount() const {
  return m_pastListenDocuments + (m_channel ? m_channel->counters().documentsReceived : 0);
}

// Used only in log messages; with no emulator host, the public service host is reported.
QString FirestoreListenHub::channelHost() const {
  return m_client.emulatorHost().isEmpty() ? QStringLiteral("firestore.googleapis.com") : m_client.emulatorHost();
}

// readEverything makes every stream get an immediate REST read rather than wait for the first poll
// tick, and it starts the timer.
void FirestoreListenHub::fallBackToPolling(const CloudError& error) {
  if (m_fellBack) return;
  m_fellBack = true;
  // Told once per switch; the host is no secret, the token never appears
  // here. The channel goes on trying meanwhile.
  qCInfo(lcStreams).noquote() << QStringLiteral(
                                     "The database's Listen channel at %1 does not answer (%2); snapshot streams "
                                     "poll over REST every %3 ms until it does.")
                                     .arg(channelHost(), error.code())
                                     .arg(m_interval.count());
  readEverything();
}

// Nothing is read here: the channel brings the snapshots, and updateTimer stops polling because
// listening() is now true.
void FirestoreListenHub::returnToListen() {
  if (!m_fellBack) return;
  m_fellBack = false;
  qCInfo(lcStreams).noquote() << QStringLiteral(
                                     "The database's Listen channel at %1 answers; snapshot streams ride on it again.")
                                     .arg(channelHost());
  updateTimer();
}

// Marks every watched document and query to be read in the next flush.
void FirestoreListenHub::readEverything() {
  for (const auto& [path, watch] : m_documents) m_pendingDocuments.insert(path);
  for (const auto& [key, watch] : m_queries) m_pendingQueries.insert(key);
  scheduleFlush();
  updateTimer();
}

// Going to Polling re-reads everything only if the streams were riding on the channel; if they
// were already polling after a fallback, the timer is running and nothing else is needed.
void FirestoreListenHub::setTransport(StreamTransport transport) {
  if (transport == m_transport) return;
  const bool wasListening = listening();
  m_transport = transport;
  if (transport == StreamTransport::Polling) {
    m_fellBack = false;
    dropChannel();
    if (wasListening) readEverything();
    return;
  }
  // With a channel already there, m_fellBack mirrors whether that channel is unusable right now,
  // and the timer follows.
  if (m_channel) {
    m_channel->setFallbackAllowed(transport == StreamTransport::Automatic);
    m_fellBack = m_channel->unusable();
    updateTimer();
    return;
  }
  // No channel yet: the first channel() call creates it, and each existing watch is subscribed as
  // a target. If the channel cannot be had, each call returns null.
  for (const auto& [path, watch] : m_documents) {
    if (ListenChannel* listen = channel()) listen->listenDocument(documentKey(path), path);
  }
  for (const auto& [key, watch] : m_queries) {
    if (ListenChannel* listen = channel()) listen->listenQuery(queryTargetKey(key), watch.query);
  }
  updateTimer();
}

void FirestoreListenHub::setListenOpenTimeout(std::chrono::milliseconds timeout) {
  m_listenOpenTimeout = timeout;
  if (m_channel) m_channel->setOpenTimeout(timeout);
}

void FirestoreListenHub::credentialsChanged() {
  if (m_channel) m_channel->credentialsChanged();
}

// Polls only when not listening and at least one listener exists; for example, removing the last
// listener while polling stops the timer.
void FirestoreListenHub::updateTimer() {
  const bool needed = !listening() && (!m_documentListeners.empty() || !m_queryListeners.empty());
  if (needed && !m_timer->isActive()) m_timer->start();
  if (!needed && m_timer->isActive()) m_timer->stop();
}

// When the context is destroyed, its listener is removed. The returned connection is kept so an
// explicit removeListener can cut it.
QMetaObject::Connection FirestoreListenHub::watchContext(quint64 id, QObject* context) {
  if (!context) return {};
  return connect(context, &QObject::destroyed, this, [this, id] { removeListener(id); });
}

// Ids start at 1 and only increase, so a 0 id is never handed out. The watch for the path is
// created by operator[] when its first listener arrives.
quint64 FirestoreListenHub::addDocumentListener(const QString& documentPath, QObject* context,
                                                std::function<void(const DocumentSnapshot&)> onSnapshot,
                                                std::function<void(const CloudError&)> onError) {
  const QString path = firestore::checkedDocumentPath(documentPath);
  const quint64 id = m_nextId++;
  DocumentListener& listener = m_documentListeners[id];
  listener.path = path;
  listener.delivery.context = context;
  listener.delivery.hasContext = context != nullptr;
  listener.delivery.onError = std::move(onError);
  listener.onSnapshot = std::move(onSnapshot);
  DocumentWatch& watch = m_documents[path];
  watch.listeners.push_back(id);
  listener.delivery.contextGone = watchContext(id, context);
  // Only the first listener of a path opens a channel target; later ones share it.
  if (watch.listeners.size() == 1 && m_transport != StreamTransport::Polling) {
    if (ListenChannel* listen = channel()) listen->listenDocument(documentKey(path), path);
  }
  // The first snapshot comes from the latest read of the document when there
  // is one, else from a read made at once (together with the other new streams).
  m_newDocuments.insert(path);
  scheduleFlush();
  updateTimer();
  return id;
}

quint64 FirestoreListenHub::addQueryListener(const Query& query, QObject* context,
                                             std::function<void(const QuerySnapshot&)> onSnapshot,
                                             std::function<void(const CloudError&)> onError) {
  const QString key = firestore::queryKey(query);
  const quint64 id = m_nextId++;
  QueryListener& listener = m_queryListeners[id];
  listener.key = key;
  listener.delivery.context = context;
  listener.delivery.hasContext = context != nullptr;
  listener.delivery.onError = std::move(onError);
  listener.onSnapshot = std::move(onSnapshot);
  QueryWatch& watch = m_queries[key];
  // The query and its collection are taken from the first listener; later listeners with the same
  // key reuse them.
  if (watch.listeners.empty()) {
    watch.query = query;
    watch.collection = firestore::checkedCollectionPath(query.collectionPath);
  }
  watch.listeners.push_back(id);
  listener.delivery.contextGone = watchContext(id, context);
  if (watch.listeners.size() == 1 && m_transport != StreamTransport::Polling) {
    if (ListenChannel* listen = channel()) listen->listenQuery(queryTargetKey(key), query);
  }
  m_newQueries.insert(key);
  scheduleFlush();
  updateTimer();
  return id;
}

// An unknown id, for example one already removed, changes nothing but the timer check. Removing a
// watch's last listener closes its target and erases the watch, along with its latest snapshot.
void FirestoreListenHub::removeListener(quint64 id) {
  if (const auto it = m_documentListeners.find(id); it != m_documentListeners.end()) {
    const auto watch = m_documents.find(it->second.path);
    if (watch != m_documents.end()) {
      eraseId(watch->second.listeners, id);
      if (watch->second.listeners.empty()) {
        if (m_channel) m_channel->unlisten(documentKey(watch->first));
        m_documents.erase(watch);
      }
    }
    // Stops the context's destroyed signal from calling removeListener again for an id that no
    // longer exists.
    disconnect(it->second.delivery.contextGone);
    m_documentListeners.erase(it);
  } else if (const auto query = m_queryListeners.find(id); query != m_queryListeners.end()) {
    const auto watch = m_queries.find(query->second.key);
    if (watch != m_queries.end()) {
      eraseId(watch->second.listeners, id);
      if (watch->second.listeners.empty()) {
        if (m_channel) m_channel->unlisten(queryTargetKey(watch->first));
        m_queries.erase(watch);
      }
    }
    disconnect(query->second.delivery.contextGone);
    m_queryListeners.erase(query);
  }
  updateTimer();
}

// Marks the written document's own watch and every query whose collection equals the parent
// collection of a written path.
void FirestoreListenHub::refreshAfterWrite(const QStringList& documentPaths) {
  // On the Listen channel the change arrives by itself.
  if (listening()) return;
  for (const QString& path : documentPaths) {
    if (m_documents.count(path)) m_pendingDocuments.insert(path);
    const QString collection = firestore::parentCollectionOf(path);
    for (auto& [key, watch] : m_queries) {
      if (watch.collection == collection) m_pendingQueries.insert(key);
    }
  }
  if (!m_pendingDocuments.isEmpty() || !m_pendingQueries.isEmpty()) scheduleFlush();
}

// Counted per path and per collection so that overlapping writes nest; snapshots stay held until
// the last of them ends.
void FirestoreListenHub::beginWrite(const QStringList& documentPaths) {
  for (const QString& path : documentPaths) {
    ++m_writingDocuments[path];
    ++m_writingCollections[firestore::parentCollectionOf(path)];
  }
}

void FirestoreListenHub::endWrite(const QStringList& documentPaths) {
  // Drops a key when its count reaches zero; a key that is not counted is ignored.
  const auto release = [](QHash<QString, int>& counts, const QString& key) {
    const auto found = counts.find(key);
    if (found != counts.end() && --found.value() <= 0) counts.erase(found);
  };
  for (const QString& path : documentPaths) {
    release(m_writingDocuments, path);
    release(m_writingCollections, firestore::parentCollectionOf(path));
  }
  // After the writer's own continuation, which runs as soon as this returns.
  if (!m_heldDocuments.empty() || !m_heldQueries.empty()) QTimer::singleShot(0, this, &FirestoreListenHub::releaseHeld);
}

// Releases only what no write still covers; the rest waits for a later endWrite. Paths and keys
// are collected first, and each entry is looked up again, because applying one snapshot may run
// callbacks that change the maps.
void FirestoreListenHub::releaseHeld() {
  const QPointer<FirestoreListenHub> self(this);
  QStringList paths;
  for (const auto& [path, snapshot] : m_heldDocuments) {
    if (!m_writingDocuments.contains(path)) paths.append(path);
  }
  for (const QString& path : paths) {
    const auto held = m_heldDocuments.find(path);
    if (held == m_heldDocuments.end()) continue;
    const DocumentSnapshot snapshot = std::move(held->second);
    m_heldDocuments.erase(held);
    applyDocument(path, m_nextSequence++, snapshot);
    if (!self) return;
  }
  QStringList keys;
  for (const auto& [key, snapshot] : m_heldQueries) {
    const auto watch = m_queries.find(key);
    // A held query whose watch is gone is released too, and applyQuery then ignores it.
    if (watch == m_queries.end() || !m_writingCollections.contains(watch->second.collection)) keys.append(key);
  }
  for (const QString& key : keys) {
    const auto held = m_heldQueries.find(key);
    if (held == m_heldQueries.end()) continue;
    const QuerySnapshot snapshot = std::move(held->second);
    m_heldQueries.erase(held);
    applyQuery(key, m_nextSequence++, snapshot);
    if (!self) return;
  }
}

// Coalesces: any number of adds or writes in one event-loop turn lead to one flush, so new streams
// share batch reads.
void FirestoreListenHub::scheduleFlush() {
  if (m_flushScheduled) return;
  m_flushScheduled = true;
  QTimer::singleShot(0, this, &FirestoreListenHub::flushPending);
}

// Serving passes the watch's own applied sequence, which applyRead accepts as equal. Listeners
// that already have that snapshot are skipped as unchanged, while a new listener has mustDeliver
// set and gets it. For example, with applied = 9, a third listener receives the snapshot of read 9
// again.
void FirestoreListenHub::flushPending() {
  m_flushScheduled = false;
  const QPointer<FirestoreListenHub> self(this);

  // New streams of a document or query already read are served from that
  // read; everything else is read now.
  const QSet<QString> serveDocuments = std::exchange(m_newDocuments, {});
  QSet<QString> readDocuments = std::exchange(m_pendingDocuments, {});
  for (const QString& path : serveDocuments) {
    if (readDocuments.contains(path)) continue;
    const auto watch = m_documents.find(path);
    if (watch == m_documents.end()) continue;
    if (!watch->second.latest) {
      // Listening: the target's first snapshot from the channel will deliver it.
      if (!listening()) readDocuments.insert(path);  // else its target's first snapshot comes
      continue;
    }
    const DocumentSnapshot latest = *watch->second.latest;
    applyDocument(path, watch->second.applied, latest);
    if (!self) return;
  }
  const QSet<QString> serveQueries = std::exchange(m_newQueries, {});
  QSet<QString> readQueries = std::exchange(m_pendingQueries, {});
  for (const QString& key : serveQueries) {
    if (readQueries.contains(key)) continue;
    const auto watch = m_queries.find(key);
    if (watch == m_queries.end()) continue;
    if (!watch->second.latest) {
      if (!listening()) readQueries.insert(key);
      continue;
    }
    const QuerySnapshot latest = *watch->second.latest;
    applyQuery(key, watch->second.applied, latest);
    if (!self) return;
  }

  // While listening, nothing is read over REST; the sets cleared above are simply dropped.
  if (listening()) return;
  QStringList paths;
  for (const QString& path : readDocuments) {
    if (m_documents.count(path)) paths.append(path);
  }
  // Paths whose watch is gone are skipped. The rest are sorted and chunked; for example, 250 paths
  // give batches of 100, 100 and 50.
  paths.sort();
  for (qsizetype start = 0; start < paths.size(); start += kBatchChunk) {
    readBatch(paths.mid(start, kBatchChunk), false);
  }
  for (const QString& key : readQueries) startQuery(key);
}

// No batch is polled while a previous poll batch is still out, so slow reads do not pile up. Solo
// documents and queries are each skipped while their own read is in flight.
void FirestoreListenHub::poll() {
  QStringList batched;
  QStringList solo;
  if (m_batchPollsInFlight == 0) {
    for (const auto& [path, watch] : m_documents) {
      if (!watch.solo) {
        batched.append(path);
      } else if (!watch.soloInFlight) {
        solo.append(path);
      }
    }
  }
  QStringList keys;
  for (const auto& [key, watch] : m_queries) {
    if (!watch.inFlight) keys.append(key);
  }
  for (qsizetype start = 0; start < batched.size(); start += kBatchChunk) {
    readBatch(batched.mid(start, kBatchChunk), true);
  }
  for (const QString& path : solo) readSolo(path);
  for (const QString& key : keys) startQuery(key);
}

// Sequence numbers are taken before the await, so a result applied later cannot be beaten by an
// older read. Results are matched to paths by index, up to the shorter of the two lists.
QCoro::Task<void> FirestoreListenHub::readBatch(QStringList paths, bool fromPoll) {
  const QPointer<FirestoreListenHub> self(this);
  std::vector<quint64> sequences;
  sequences.reserve(static_cast<size_t>(paths.size()));
  for (const QString& path : paths) {
    const quint64 sequence = m_nextSequence++;
    if (const auto watch = m_documents.find(path); watch != m_documents.end()) watch->second.issued = sequence;
    sequences.push_back(sequence);
  }
  if (fromPoll) ++m_batchPollsInFlight;
  std::vector<firestore::ReadDocument> documents;
  std::optional<CloudError> error;
  try {
    auto reading = m_client.readDocuments(paths);
    documents = co_await std::move(reading);
  } catch (const CloudError& failure) {
    error = failure;
  } catch (const std::exception& failure) {
    error = firestore::makeError(QStringLiteral("unknown"), QString::fromLocal8Bit(failure.what()));
  }
  // If the hub was destroyed during the await, nothing of it is touched.
  if (!self) co_return;
  if (fromPoll) --m_batchPollsInFlight;

  if (!error) {
    for (size_t i = 0; i < documents.size() && i < sequences.size(); ++i) {
      applyDocument(paths[static_cast<qsizetype>(i)], sequences[i], documents[i].snapshot);
      if (!self) co_return;
    }
    co_return;
  }
  // A batch of more than one path turns each of its documents into a solo read, and the batch's
  // error is not delivered. A single-path batch fails directly below.
  if (paths.size() > 1 && isPerDocumentError(error->code())) {
    // Find out which documents fail: each is read on its own from now on
    // until it reads again.
    for (const QString& path : paths) {
      const auto watch = m_documents.find(path);
      if (watch == m_documents.end()) continue;
      watch->second.solo = true;
      if (!watch->second.soloInFlight) readSolo(path);
    }
    co_return;
  }
  // Any other error fails each path with the sequence issued for it, so an error older than newer
  // data is ignored.
  for (size_t i = 0; i < sequences.size(); ++i) {
    failDocument(paths[static_cast<qsizetype>(i)], sequences[i], *error);
    if (!self) co_return;
  }
}

// A successful read clears solo, so the document rejoins the batch on the next poll; a failure
// keeps it solo.
QCoro::Task<void> FirestoreListenHub::readSolo(QString path) {
  const QPointer<FirestoreListenHub> self(this);
  const auto found = m_documents.find(path);
  if (found == m_documents.end()) co_return;
  const quint64 sequence = m_nextSequence++;
  found->second.issued = sequence;
  found->second.soloInFlight = true;
  std::vector<firestore::ReadDocument> documents;
  std::optional<CloudError> error;
  try {
    QStringList paths{path};
    auto reading = m_client.readDocuments(std::move(paths));
    documents = co_await std::move(reading);
  } catch (const CloudError& failure) {
    error = failure;
  } catch (const std::exception& failure) {
    error = firestore::makeError(QStringLiteral("unknown"), QString::fromLocal8Bit(failure.what()));
  }
  if (!self) co_return;
  // The watch is looked up again because it may have been erased during the await.
  const auto watch = m_documents.find(path);
  if (watch == m_documents.end()) co_return;
  watch->second.soloInFlight = false;
  if (error) {
    failDocument(path, sequence, *error);
  } else {
    watch->second.solo = false;
    applyDocument(path, sequence, documents.front().snapshot);
  }
}

// Any number of requests made during one run collapse into a single rerun after it ends.
void FirestoreListenHub::startQuery(const QString& key) {
  const auto watch = m_queries.find(key);
  if (watch == m_queries.end()) return;
  if (watch->second.inFlight) {
    watch->second.rerun = true;
    return;
  }
  readQuery(key);
}

// The query is copied before the await because the watch may be erased meanwhile. rerun is cleared
// as the run starts, so only requests made during this run trigger another.
QCoro::Task<void> FirestoreListenHub::readQuery(QString key) {
  const QPointer<FirestoreListenHub> self(this);
  auto found = m_queries.find(key);
  if (found == m_queries.end()) co_return;
  const quint64 sequence = m_nextSequence++;
  found->second.issued = sequence;
  found->second.inFlight = true;
  found->second.rerun = false;
  const Query query = found->second.query;
  QuerySnapshot snapshot;
  std::optional<CloudError> error;
  try {
    auto reading = m_client.runQuery(query);
    snapshot = co_await std::move(reading);
  } catch (const CloudError& failure) {
    error = failure;
  } catch (const std::exception& failure) {
    error = firestore::makeError(QStringLiteral("unknown"), QString::fromLocal8Bit(failure.what()));
  }
  if (!self) co_return;
  const auto watch = m_queries.find(key);
  if (watch == m_queries.end()) co_return;
  watch->second.inFlight = false;
  // Read before delivery, because callbacks may erase the watch.
  const bool rerun = watch->second.rerun;
  if (error) {
    failQuery(key, sequence, *error);
  } else {
    applyQuery(key, sequence, snapshot);
  }
  if (!self) co_return;
  if (rerun) startQuery(key);
}

// A listener given no context is always deliverable; one given a context is deliverable only while
// that context lives.
bool FirestoreListenHub::deliverable(const Delivery& delivery) {
  return !delivery.hasContext || !delivery.context.isNull();
}

// The same error code twice in a row is reported once; a different code is reported again.
// mustDeliver makes the next successful read reach the listener even if it is unchanged.
void FirestoreListenHub::deliverError(Delivery& delivery, const CloudError& error) {
  delivery.mustDeliver = true;
  if (delivery.errorCode == error.code()) return;
  delivery.errorCode = error.code();
  if (!deliverable(delivery) || !delivery.onError) return;
  // The callback is copied because calling it may remove the listener and destroy the stored
  // function.
  const auto onError = delivery.onError;
  onError(error);
}

// A sequence lower than the applied one is stale and ignored, while an equal one is accepted for
// serving new streams. Example: read 5 is issued, channel snapshot 7 is applied, then read 5 lands
// and is dropped.
template <typename Watches, typename Listeners, typename Snapshot>
void FirestoreListenHub::applyRead(Watches& watches, Listeners& listeners, const QString& key, quint64 sequence,
                                   const Snapshot& snapshot) {
  const auto watch = watches.find(key);
  if (watch == watches.end() || sequence < watch->second.applied) return;
  watch->second.applied = sequence;
  watch->second.latest = snapshot;
  const QPointer<FirestoreListenHub> self(this);
  const std::vector<quint64> ids = watch->second.listeners;
  for (const quint64 id : ids) {
    const auto it = listeners.find(id);
    if (it == listeners.end()) continue;
    auto& listener = it->second;
    // Unchanged snapshots are skipped unless an error or a first delivery is due.
    if (!listener.delivery.mustDeliver && listener.last && sameSnapshot(*listener.last, snapshot)) continue;
    listener.last = snapshot;
    // State is updated even when the listener cannot be called, so a context that is gone does not
    // cause later redeliveries.
    listener.delivery.mustDeliver = false;
    listener.delivery.errorCode.clear();
    if (!deliverable(listener.delivery) || !listener.onSnapshot) continue;
    const auto onSnapshot = listener.onSnapshot;
    onSnapshot(snapshot);
    if (!self) return;
  }
}

// Clearing latest makes new streams read afresh instead of being served data older than the error.
template <typename Watches, typename Listeners>
void FirestoreListenHub::failRead(Watches& watches, Listeners& listeners, const QString& key, quint64 sequence,
                                  const CloudError& error) {
  const auto watch = watches.find(key);
  if (watch == watches.end() || sequence < watch->second.applied) return;
  watch->second.applied = sequence;
  watch->second.latest.reset();
  const QPointer<FirestoreListenHub> self(this);
  const std::vector<quint64> ids = watch->second.listeners;
  for (const quint64 id : ids) {
    const auto it = listeners.find(id);
    if (it == listeners.end()) continue;
    deliverError(it->second.delivery, error);
    if (!self) return;
  }
}

void FirestoreListenHub::applyDocument(const QString& path, quint64 sequence, const DocumentSnapshot& snapshot) {
  applyRead(m_documents, m_documentListeners, path, sequence, snapshot);
}

void FirestoreListenHub::failDocument(const QString& path, quint64 sequence, const CloudError& error) {
  failRead(m_documents, m_documentListeners, path, sequence, error);
}

void FirestoreListenHub::applyQuery(const QString& key, quint64 sequence, const QuerySnapshot& snapshot) {
  applyRead(m_queries, m_queryListeners, key, sequence, snapshot);
}

void FirestoreListenHub::failQuery(const QString& key, quint64 sequence, const CloudError& error) {
  failRead(m_queries, m_queryListeners, key, sequence, error);
}

}  // namespace cloud
