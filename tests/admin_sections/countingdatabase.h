/*
 * Each counter rises before the call is forwarded, so a write that then fails is still counted,
 * and reset() zeroes all three between steps. A batch's set and remove calls count nothing; only
 * its commit adds one to commits, and so does each call to runTransaction, whatever its body
 * writes. Reads and streams pass straight through.
 */
#pragma once
// A document database that forwards everything to another one and counts
// the direct writes: sets, deletes and commits of batches and transactions.

#include <memory>

#include "cloud/database.h"

namespace testing_admin {

class CountingDatabase final : public cloud::DocumentDatabase {
public:
  // The inner database is borrowed, not owned, so it must outlive this wrapper and every batch it
  // hands out.
  explicit CountingDatabase(cloud::DocumentDatabase* inner) : m_inner(inner) {}

  int sets = 0;
  int deletes = 0;
  int commits = 0;
  void reset() { sets = deletes = commits = 0; }

  QString autoId() const override { return m_inner->autoId(); }
  QCoro::Task<cloud::DocumentSnapshot> getDocument(const QString& path) override { return m_inner->getDocument(path); }
  QCoro::Task<void> setDocument(const QString& path, const cloud::Value& data, cloud::SetOptions options) override {
    ++sets;
    return m_inner->setDocument(path, data, options);
  }
  QCoro::Task<void> deleteDocument(const QString& path) override {
    ++deletes;
    return m_inner->deleteDocument(path);
  }
  QCoro::Task<cloud::QuerySnapshot> getQuery(const cloud::Query& query) override { return m_inner->getQuery(query); }

  class Batch final : public cloud::WriteBatch {
  public:
    // The batch keeps a pointer back to its owner to count its commit, so it must not outlive the
    // CountingDatabase that made it.
    Batch(std::unique_ptr<cloud::WriteBatch> inner, CountingDatabase* owner)
        : m_inner(std::move(inner)), m_owner(owner) {}
    void set(const QString& path, const cloud::Value& data, cloud::SetOptions options) override {
      m_inner->set(path, data, options);
    }
    void remove(const QString& path) override { m_inner->remove(path); }
    QCoro::Task<void> commit() override {
      ++m_owner->commits;
      return m_inner->commit();
    }

  private:
    std::unique_ptr<cloud::WriteBatch> m_inner;
    CountingDatabase* m_owner;
  };

  std::unique_ptr<cloud::WriteBatch> batch() override { return std::make_unique<Batch>(m_inner->batch(), this); }
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)> body) override {
    // Counted once per call, before the inner database runs the body.
    ++commits;
    return m_inner->runTransaction(std::move(body));
  }
  cloud::SubscriptionPtr listenDocument(const QString& path, QObject* context,
                                        std::function<void(const cloud::DocumentSnapshot&)> onSnapshot,
                                        std::function<void(const cloud::CloudError&)> onError) override {
    return m_inner->listenDocument(path, context, std::move(onSnapshot), std::move(onError));
  }
  cloud::SubscriptionPtr listenQuery(const cloud::Query& query, QObject* context,
                                     std::function<void(const cloud::QuerySnapshot&)> onSnapshot,
                                     std::function<void(const cloud::CloudError&)> onError) override {
    return m_inner->listenQuery(query, context, std::move(onSnapshot), std::move(onError));
  }

private:
  cloud::DocumentDatabase* m_inner;
};

}  // namespace testing_admin
