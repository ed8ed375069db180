/*
 * Implements the cloud document database in memory for screen tests. Listeners registered through
 * listenDocument and listenQuery are kept in one list and receive snapshots or errors only when
 * the test calls a deliver method. The Sub handle returned to the caller marks its listener
 * removed when destroyed. Direct writes are appended to writes, and setting writeFailure makes
 * them fail after being recorded. Reads, deletes, queries and transactions fail with an
 * unavailable error.
 */
#pragma once
// A document database without a service behind it, for screen tests: the
// snapshots of its streams are delivered when the test says so, and the
// direct writes are recorded. Operations a test does not use fail.

#include <memory>
#include <vector>

#include <QtCore/QPointer>

#include "cloud/database.h"

namespace velmora::testing {

class FakeDocumentDatabase final : public cloud::DocumentDatabase {
public:
  // One recorded setDocument call, with the merge flag taken from its options.
  struct Write {
    QString path;
    cloud::Value data;
    bool merge = false;
  };

  QString autoId() const override { return QStringLiteral("fake-auto-id"); }
  // The co_return makes this a coroutine, so the throw reaches the caller as a failed task when it
  // is awaited, not at call time.
  QCoro::Task<cloud::DocumentSnapshot> getDocument(const QString&) override {
    throw unavailable();
    co_return cloud::DocumentSnapshot{};
  }
  // The write is recorded before writeFailure is checked, so a test also sees failed writes in
  // writes.
  QCoro::Task<void> setDocument(const QString& path, const cloud::Value& data, cloud::SetOptions options) override {
    writes.push_back({path, data, options.merge});
    if (writeFailure) throw *writeFailure;
    co_return;
  }
  QCoro::Task<void> deleteDocument(const QString&) override {
    throw unavailable();
    co_return;
  }
  QCoro::Task<cloud::QuerySnapshot> getQuery(const cloud::Query&) override {
    throw unavailable();
    co_return cloud::QuerySnapshot{};
  }
  std::unique_ptr<cloud::WriteBatch> batch() override { return nullptr; }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)>) override {
    throw unavailable();
    co_return;
  }

  // Nothing is delivered on subscribing; the caller sees data only after deliverDocument or
  // deliverError.
  cloud::SubscriptionPtr listenDocument(const QString& path, QObject* context,
                                        std::function<void(const cloud::DocumentSnapshot&)> onSnapshot,
                                        std::function<void(const cloud::CloudError&)> onError) override {
    auto listener = std::make_shared<Listener>();
    listener->context = context;
    listener->path = path;
    listener->onDocument = std::move(onSnapshot);
    listener->onError = std::move(onError);
    m_listeners.push_back(listener);
    return std::make_unique<Sub>(listener);
  }
  cloud::SubscriptionPtr listenQuery(const cloud::Query& query, QObject* context,
                                     std::function<void(const cloud::QuerySnapshot&)> onSnapshot,
                                     std::function<void(const cloud::CloudError&)> onError) override {
    auto listener = std::make_shared<Listener>();
    listener->context = context;
    listener->query = query;
    listener->onQuery = std::move(onSnapshot);
    listener->onError = std::move(onError);
    m_listeners.push_back(listener);
    return std::make_unique<Sub>(listener);
  }

  // Deliveries to every live listener of that kind.
  void deliverDocument(const cloud::DocumentSnapshot& snapshot) {
    // live() returns a fresh copy, so a callback that drops its subscription or subscribes again
    // does not disturb this loop.
    for (const auto& l : live()) {
      if (l->onDocument) l->onDocument(snapshot);
    }
  }
  void deliverQuery(const cloud::QuerySnapshot& snapshot) {
    for (const auto& l : live()) {
      if (l->onQuery) l->onQuery(snapshot);
    }
  }
  void deliverError(const cloud::CloudError& error) {
    for (const auto& l : live()) {
      if (l->onError) l->onError(error);
    }
  }
  int liveListeners() const { return int(live().size()); }
  // The query of the last listener that asked for one.
  std::optional<cloud::Query> lastQuery() const {
    for (auto it = m_listeners.rbegin(); it != m_listeners.rend(); ++it) {
      // Sub's destructor clears onQuery, so removed listeners are matched by their flag to keep a
      // dropped query findable.
      if ((*it)->onQuery || (*it)->removed) return (*it)->query;
    }
    return std::nullopt;
  }
  std::optional<QString> lastDocumentPath() const {
    for (auto it = m_listeners.rbegin(); it != m_listeners.rend(); ++it) {
      // Only document listeners set a path, and removed ones stay in the list, so this also
      // reports a dropped subscription.
      if (!(*it)->path.isEmpty()) return (*it)->path;
    }
    return std::nullopt;
  }

  std::vector<Write> writes;
  std::optional<cloud::CloudError> writeFailure;

private:
  // Shared between m_listeners and its Sub; it outlives the subscription, so records of past
  // listeners stay readable.
  struct Listener {
    QPointer<QObject> context;
    QString path;
    cloud::Query query;
    std::function<void(const cloud::DocumentSnapshot&)> onDocument;
    std::function<void(const cloud::QuerySnapshot&)> onQuery;
    std::function<void(const cloud::CloudError&)> onError;
    bool removed = false;
  };
  struct Sub final : cloud::Subscription {
    explicit Sub(std::shared_ptr<Listener> l) : listener(std::move(l)) {}
    // Clearing the callbacks releases whatever they captured as soon as the subscription ends.
    ~Sub() override {
      listener->removed = true;
      listener->onDocument = {};
      listener->onQuery = {};
      listener->onError = {};
    }
    std::shared_ptr<Listener> listener;
  };
  std::vector<std::shared_ptr<Listener>> live() const {
    std::vector<std::shared_ptr<Listener>> out;
    for (const auto& l : m_listeners) {
      // The QPointer turns null once the context object is deleted, which stops delivery to a
      // destroyed screen without unsubscribing.
      if (!l->removed && l->context) out.push_back(l);
    }
    return out;
  }
  static cloud::CloudError unavailable() {
    return cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"), QStringLiteral("fake"));
  }

  std::vector<std::shared_ptr<Listener>> m_listeners;
};

// A document of a snapshot from a JSON text of its fields.
inline cloud::DocumentSnapshot documentOf(const QString& collection, const QString& id, const char* json,
                                          bool exists = true) {
  cloud::DocumentSnapshot snapshot;
  snapshot.id = id;
  snapshot.path = collection + QLatin1Char('/') + id;
  snapshot.exists = exists;
  // With exists false the JSON is ignored and data is an empty object; the path joins collection
  // and id, as in staff_roles/uid-9.
  snapshot.data = exists ? cloud::Value::parse(json) : cloud::Value::object();
  return snapshot;
}

}  // namespace velmora::testing
