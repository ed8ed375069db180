#pragma once
// Cloud document database client (Cloud Firestore).
//
// Paths are slash-separated and relative to the database root:
// "media/abc", "telegram_accounts/42/devices/d1". Document data is an object
// Value; see cloud/value.h for time stamps and the server-time marker.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/errors.h"
#include "cloud/subscription.h"
#include "cloud/value.h"

namespace cloud {

struct DocumentSnapshot {
  QString path;       // full document path
  QString id;         // last path segment
  bool exists = false;
  Value data = Value::object();  // empty object when the document does not exist
};

struct QuerySnapshot {
  std::vector<DocumentSnapshot> docs;
};

struct Query {
  struct Filter {
    QString field;  // field path, dot-separated
    Value value;    // equality only
  };
  struct Order {
    QString field;
    bool descending = false;
  };

  QString collectionPath;  // "ads", "telegram_accounts/42/devices"
  std::vector<Filter> filters;
  std::vector<Order> orders;
  std::optional<int> limitCount;
  // Field paths (dot-separated) that the read returns of each document; none
  // returns every field. For one-time reads (getQuery) of documents whose
  // other fields are large.
  std::optional<std::vector<QString>> selectedFields;

  explicit Query(QString collection = {}) : collectionPath(std::move(collection)) {}
  Query& whereEqualTo(const QString& field, Value value) {
    filters.push_back({field, std::move(value)});
    return *this;
  }
  Query& orderBy(const QString& field, bool descending = false) {
    orders.push_back({field, descending});
    return *this;
  }
  Query& limit(int count) {
    limitCount = count;
    return *this;
  }
  Query& select(std::vector<QString> fields) {
    selectedFields = std::move(fields);
    return *this;
  }
};

struct SetOptions {
  bool merge = false;
};

// Writes collected and committed atomically.
class WriteBatch {
public:
  virtual ~WriteBatch() = default;
  virtual void set(const QString& documentPath, const Value& data, SetOptions options = {}) = 0;
  virtual void remove(const QString& documentPath) = 0;
  virtual QCoro::Task<void> commit() = 0;
};

// Body of a transaction: reads first, then sets and deletes. The body may run
// more than once (contention retries); writes are committed only at the end.
class Transaction {
public:
  virtual ~Transaction() = default;
  virtual QCoro::Task<DocumentSnapshot> get(const QString& documentPath) = 0;
  virtual void set(const QString& documentPath, const Value& data, SetOptions options = {}) = 0;
  virtual void remove(const QString& documentPath) = 0;
};

class DocumentDatabase {
public:
  virtual ~DocumentDatabase() = default;

  // 20 characters of letters and digits.
  virtual QString autoId() const = 0;

  virtual QCoro::Task<DocumentSnapshot> getDocument(const QString& documentPath) = 0;
  virtual QCoro::Task<void> setDocument(const QString& documentPath, const Value& data, SetOptions options = {}) = 0;
  virtual QCoro::Task<void> deleteDocument(const QString& documentPath) = 0;
  virtual QCoro::Task<QuerySnapshot> getQuery(const Query& query) = 0;

  virtual std::unique_ptr<WriteBatch> batch() = 0;
  // Runs `body` in a transaction, retrying on contention as the SDKs do
  // (up to 5 attempts, all within one request's deadline). Errors thrown by
  // the body end the transaction unchanged.
  virtual QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(Transaction&)> body) = 0;

  // Snapshot streams: the first snapshot as soon as it is read, then every
  // change of the data or of existence; metadata-only changes are not reported.
  // Errors arrive on onError (the stream then stays open and keeps trying).
  virtual SubscriptionPtr listenDocument(const QString& documentPath, QObject* context,
                                         std::function<void(const DocumentSnapshot&)> onSnapshot,
                                         std::function<void(const CloudError&)> onError = {}) = 0;
  virtual SubscriptionPtr listenQuery(const Query& query, QObject* context,
                                      std::function<void(const QuerySnapshot&)> onSnapshot,
                                      std::function<void(const CloudError&)> onError = {}) = 0;
};

}  // namespace cloud
