/*
 * Tests seed and inspect state directly through the public map, counters and failure switches
 * between steps. Direct writes and batch commits go through apply, which records each path, and
 * then call notify at once; a new stream only gets its first snapshot queued on its context's
 * event loop. Each held batch commit parks on a Gate until releaseCommits resumes them all.
 * Listeners never leave the list; dropping a subscription only marks its listener inactive, and
 * openStreams counts the active ones.
 */
#pragma once
// A document database held in memory for the panels' screen tests: plain
// sets, merges, deletes, batches and snapshot streams, with failures and
// held commits on demand. Streams deliver their first snapshot from the
// event loop and every change after a write, as the real client does.

#include <map>
#include <memory>
#include <optional>

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "messagesink.h"

namespace testing_admin {

using cloud::Value;

class MemoryDatabase final : public cloud::DocumentDatabase {
public:
  // Keyed by full path such as "genre_sections/Action"; the map's path order is the order a query
  // returns before sorting.
  std::map<QString, Value> documents;
  // Set: every write (set, delete, commit) fails with it.
  std::optional<cloud::CloudError> writeFailure;
  // Set: every read (get, query) fails with it.
  std::optional<cloud::CloudError> readFailure;
  // True: commits wait until releaseCommits().
  bool holdCommits = false;
  // Raised once per batch commit that gets past its hold, even when writeFailure then throws;
  // direct sets and deletes leave it alone.
  int commits = 0;
  QStringList writtenPaths;  // in order, every set and delete

  // Ids run auto1, auto2 and so on from the first call on this database; m_ids is mutable because
  // autoId is const.
  QString autoId() const override { return QStringLiteral("auto%1").arg(++m_ids); }

  QCoro::Task<cloud::DocumentSnapshot> getDocument(const QString& path) override {
    // Thrown inside the coroutine, so the error reaches whoever awaits the task.
    if (readFailure) throw *readFailure;
    co_return snapshotOf(path);
  }
  QCoro::Task<void> setDocument(const QString& path, const Value& data, cloud::SetOptions options) override {
    if (writeFailure) throw *writeFailure;
    apply(path, data, options.merge);
    notify();
    co_return;
  }
  QCoro::Task<void> deleteDocument(const QString& path) override {
    if (writeFailure) throw *writeFailure;
    // Erasing an absent path does nothing, yet the path is still recorded and streams are still
    // notified.
    documents.erase(path);
    writtenPaths.append(path);
    notify();
    co_return;
  }
  QCoro::Task<cloud::QuerySnapshot> getQuery(const cloud::Query& query) override {
    if (readFailure) throw *readFailure;
    co_return run(query);
  }

  class Batch final : public cloud::WriteBatch {
  public:
    explicit Batch(MemoryDatabase* db) : m_db(db) {}
    void set(const QString& path, const Value& data, cloud::SetOptions options) override {
      m_ops.push_back({path, data, options.merge, false});
    }
    void remove(const QString& path) override { m_ops.push_back({path, Value(), false, true}); }
    QCoro::Task<void> commit() override {
      MemoryDatabase* db = m_db;
      // Copied before any suspension: a held commit resumes later, when the batch object may be
      // gone, so the body reads only these locals.
      const auto ops = m_ops;
      if (db->holdCommits) {
        // Shared by m_gates and this frame, so the gate lives on after releaseCommits drops its
        // list, until this commit resumes.
        auto gate = std::make_shared<Gate>();
        db->m_gates.push_back(gate);
        // A named awaiter of plain pointers: GCC 12 destroys a braced
        // awaiter temporary twice.
        GateAwaiter awaiter{gate.get()};
        co_await awaiter;
      }
      // Counted before the failure check, so a failing commit still counts; writeFailure is read
      // only after the hold, so a failure set while held applies at release.
      ++db->commits;
      if (db->writeFailure) throw *db->writeFailure;
      // Ops apply in queue order, so a remove then a set of one path leaves the set's document.
      for (const Op& op : ops) {
        if (op.remove) {
          db->documents.erase(op.path);
          db->writtenPaths.append(op.path);
        } else {
          db->apply(op.path, op.data, op.merge);
        }
      }
      // One notify for the whole batch, so a stream sees all of its writes in one snapshot.
      db->notify();
    }

  private:
    struct Op {
      QString path;
      Value data;
      bool merge;
      bool remove;
    };
    MemoryDatabase* m_db;
    std::vector<Op> m_ops;
  };

  std::unique_ptr<cloud::WriteBatch> batch() override { return std::make_unique<Batch>(this); }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)>) override {
    // Every transaction fails as unimplemented, so only direct and batch writes can succeed here.
    throw cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unimplemented"), QString());
    co_return;
  }

  cloud::SubscriptionPtr listenDocument(const QString& path, QObject* context,
                                        std::function<void(const cloud::DocumentSnapshot&)> onSnapshot,
                                        std::function<void(const cloud::CloudError&)> onError) override {
    auto listener = std::make_shared<Listener>();
    listener->context = context;
    listener->documentPath = path;
    listener->onDocument = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return add(listener);
  }
  cloud::SubscriptionPtr listenQuery(const cloud::Query& query, QObject* context,
                                     std::function<void(const cloud::QuerySnapshot&)> onSnapshot,
                                     std::function<void(const cloud::CloudError&)> onError) override {
    auto listener = std::make_shared<Listener>();
    listener->context = context;
    listener->query = query;
    listener->onQuery = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return add(listener);
  }

  // Tells every open stream of an error.
  void failStreams(const cloud::CloudError& error) {
    for (auto& l : m_listeners) {
      if (l->context && l->onError) l->onError(error);
    }
  }
  // Delivers the current data to every open stream.
  void notify() {
    for (auto& l : m_listeners) deliver(l);
  }
  void releaseCommits() {
    // Moved out first, so heldCommits reads zero and a commit held while this loop resumes others
    // goes into the fresh list rather than the one being walked.
    auto gates = std::move(m_gates);
    for (auto& gate : gates) {
      gate->open = true;
      // resume runs the rest of that commit's body right here, before the next gate opens.
      if (gate->waiter) gate->waiter.resume();
    }
  }
  int heldCommits() const { return int(m_gates.size()); }
  int openStreams() const {
    int n = 0;
    // Listeners stay in the list after their subscription is dropped, so only the active flag
    // tells open streams apart.
    for (auto& l : m_listeners) n += l->active ? 1 : 0;
    return n;
  }

private:
  struct Listener {
    // A QPointer, so a deleted context reads as null and deliver stops calling into it.
    QPointer<QObject> context;
    bool active = true;
    QString documentPath;
    std::optional<cloud::Query> query;
    std::function<void(const cloud::DocumentSnapshot&)> onDocument;
    std::function<void(const cloud::QuerySnapshot&)> onQuery;
    std::function<void(const cloud::CloudError&)> onError;
  };
  struct Sub final : cloud::Subscription {
    explicit Sub(std::shared_ptr<Listener> l) : listener(std::move(l)) {}
    // Only marks the listener; the shared pointer keeps it alive for the list and for a first
    // delivery still queued.
    ~Sub() override { listener->active = false; }
    std::shared_ptr<Listener> listener;
  };
  struct Gate {
    bool open = false;
    std::coroutine_handle<> waiter;
  };
  struct GateAwaiter {
    Gate* gate;
    // A gate already open lets the commit pass without suspending.
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) { gate->waiter = h; }
    void await_resume() const noexcept {}
  };

  cloud::SubscriptionPtr add(const std::shared_ptr<Listener>& listener) {
    m_listeners.push_back(listener);
    // Queued on the context, so the first snapshot arrives from the event loop after the caller
    // holds the subscription; later snapshots come from notify.
    QMetaObject::invokeMethod(
        listener->context.data(), [this, listener] { deliver(listener); }, Qt::QueuedConnection);
    return std::make_unique<Sub>(listener);
  }

  void deliver(const std::shared_ptr<Listener>& l) {
    if (!l->active || !l->context) return;
    if (l->onDocument) l->onDocument(snapshotOf(l->documentPath));
    if (l->onQuery && l->query) l->onQuery(run(*l->query));
  }

  static Value stored(const Value& value) {
    // The server-time marker is stored as a fixed 1'700'000'000'000'000 µs, that is 1,700,000,000
    // s, so tests can compare it exactly.
    if (cloud::isServerTimestamp(value)) return cloud::timestampFromMicros(1'700'000'000'000'000);
    return value;
  }

  void apply(const QString& path, const Value& data, bool merge) {
    writtenPaths.append(path);
    Value& doc = documents[path];
    // Without merge, or over a non-object, the document starts empty; merge replaces only the
    // top-level fields it names, so {a:1,b:2} merged with {b:3} gives {a:1,b:3}, while a plain set
    // gives {b:3}.
    if (!merge || !doc.is_object()) doc = Value::object();
    for (auto it = data.begin(); it != data.end(); ++it) doc[it.key()] = stored(it.value());
  }

  cloud::DocumentSnapshot snapshotOf(const QString& path) const {
    cloud::DocumentSnapshot snap;
    snap.path = path;
    // The id is the last path segment: "genre_sections/Action" gives "Action".
    snap.id = path.section(QLatin1Char('/'), -1);
    const auto it = documents.find(path);
    snap.exists = it != documents.end();
    // A missing document yields exists false with default data.
    if (snap.exists) snap.data = it->second;
    return snap;
  }

  cloud::QuerySnapshot run(const cloud::Query& query) const {
    cloud::QuerySnapshot result;
    const QString prefix = query.collectionPath + QLatin1Char('/');
    for (const auto& [path, data] : documents) {
      // Direct children only: with prefix "genre_sections/", "genre_sections/a" is kept and
      // "genre_sections/a/b" is skipped.
      if (!path.startsWith(prefix) || path.mid(prefix.size()).contains(QLatin1Char('/'))) continue;
      bool keep = true;
      // A document lacking any ordered field is left out, so a query ordered on "order" drops a
      // row that has none.
      for (const auto& order : query.orders) keep = keep && data.contains(order.field.toStdString());
      if (keep) result.docs.push_back(snapshotOf(path));
    }
    if (!query.orders.empty()) {
      const std::string field = query.orders.front().field.toStdString();
      const bool descending = query.orders.front().descending;
      // Only the first order sorts; the stable sort keeps tied rows in path order.
      std::stable_sort(result.docs.begin(), result.docs.end(),
                       [&](const cloud::DocumentSnapshot& a, const cloud::DocumentSnapshot& b) {
                         return descending ? b.data.at(field) < a.data.at(field) : a.data.at(field) < b.data.at(field);
                       });
    }
    // The limit cuts after sorting, so it keeps the first rows of the sorted result.
    if (query.limitCount && result.docs.size() > size_t(*query.limitCount)) result.docs.resize(size_t(*query.limitCount));
    return result;
  }

  mutable int m_ids = 0;
  std::vector<std::shared_ptr<Listener>> m_listeners;
  std::vector<std::shared_ptr<Gate>> m_gates;
};

// A message sink that records what it is told.
class RecordingSink final : public velmora::MessageSink {
public:
  // Only reported by isShown; messages are recorded whatever its value.
  bool shown = true;
  QStringList messages;
  bool isShown() const override { return shown; }
  void showMessage(const QString& text) override { messages.append(text); }
};

}  // namespace testing_admin
