#pragma once
// A library back-end whose replies the test gives, when it wants: every call
// is recorded and waits until the test settles it (or is settled at once by
// the auto reply, when one is set).

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "app/core/studioclient.h"
#include "app/media/medialibrarystate.h"

namespace velmora::testing {

class PendingCall final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PendingCall)

public:
  enum class Kind { search, totals, remove };
  explicit PendingCall(Kind k) : kind(k) {}

  Kind kind;
  int offset = 0;
  bool ongoingOnly = false;
  QString query;
  QString id;

  bool settled = false;
  cloud::Value reply;
  MediaTotals totals;
  std::exception_ptr error;

  void succeed(cloud::Value value = cloud::Value::object()) {
    reply = std::move(value);
    finish();
  }
  void succeedTotals(MediaTotals value) {
    totals = value;
    finish();
  }
  void fail(const QString& message) {
    error = std::make_exception_ptr(StudioApiError(message, 500));
    finish();
  }

Q_SIGNALS:
  void done();

private:
  void finish() {
    if (settled) return;
    settled = true;
    Q_EMIT done();
    // The awaiting coroutine resumes from the event loop: let it run, so the
    // caller sees the settled state at once.
    QCoreApplication::processEvents();
  }
};

using CallPtr = std::shared_ptr<PendingCall>;

namespace detail {
inline QCoro::Task<void> waitSettled(CallPtr call) {
  if (!call->settled) co_await qCoro(call.get(), &PendingCall::done);
  if (call->error) std::rethrow_exception(call->error);
}
inline QCoro::Task<cloud::Value> searchReply(CallPtr call) {
  co_await waitSettled(call);
  co_return call->reply;
}
inline QCoro::Task<MediaTotals> totalsReply(CallPtr call) {
  co_await waitSettled(call);
  co_return call->totals;
}
}  // namespace detail

class FakeLibraryBackend {
public:
  FakeLibraryBackend() = default;
  FakeLibraryBackend(const FakeLibraryBackend&) = delete;
  FakeLibraryBackend& operator=(const FakeLibraryBackend&) = delete;
  // A call the test left unsettled fails now, as the program's requests end
  // at their deadline at the latest. The library state that made it is gone
  // by then (it is declared after the fake) and drops the outcome.
  ~FakeLibraryBackend() {
    for (const CallPtr& call : m_calls) call->fail(QStringLiteral("The test ended before the reply."));
  }

  // Settles a call as soon as it is made, when set.
  std::function<void(PendingCall&)> autoReply;

  MediaLibraryBackend backend() {
    MediaLibraryBackend b;
    b.search = [this](int offset, bool ongoingOnly, QString query) {
      CallPtr call = record(PendingCall::Kind::search);
      call->offset = offset;
      call->ongoingOnly = ongoingOnly;
      call->query = query;
      settleIfAuto(*call);
      return detail::searchReply(call);
    };
    b.totals = [this] {
      CallPtr call = record(PendingCall::Kind::totals);
      settleIfAuto(*call);
      return detail::totalsReply(call);
    };
    b.remove = [this](QString id) {
      CallPtr call = record(PendingCall::Kind::remove);
      call->id = id;
      settleIfAuto(*call);
      return detail::waitSettled(call);
    };
    return b;
  }

  QList<CallPtr> calls(PendingCall::Kind kind) const {
    QList<CallPtr> out;
    for (const CallPtr& c : m_calls)
      if (c->kind == kind) out.append(c);
    return out;
  }
  QList<CallPtr> searches() const { return calls(PendingCall::Kind::search); }
  QList<CallPtr> totalsCalls() const { return calls(PendingCall::Kind::totals); }
  QList<CallPtr> removes() const { return calls(PendingCall::Kind::remove); }
  CallPtr lastSearch() const {
    const auto all = searches();
    return all.isEmpty() ? nullptr : all.last();
  }

private:
  CallPtr record(PendingCall::Kind kind) {
    auto call = std::make_shared<PendingCall>(kind);
    m_calls.append(call);
    return call;
  }
  void settleIfAuto(PendingCall& call) {
    if (autoReply) autoReply(call);
  }

  QList<CallPtr> m_calls;
};

// A search reply of `count` items whose ids are prefix-0, prefix-1, ... from
// `first` on, with the given counts.
inline cloud::Value searchPage(const QString& prefix, int first, int count, int total, bool hasMore) {
  cloud::Value items = cloud::Value::array();
  for (int i = first; i < first + count; ++i) {
    const std::string id = (prefix + QStringLiteral("-%1").arg(i)).toStdString();
    items.push_back({{"id", id}, {"title", "Title " + id}, {"type", "movie"}, {"quality", "HD"}, {"genre", "Drama"}});
  }
  return {{"items", items}, {"total", total}, {"next_offset", first + count}, {"has_more", hasMore}};
}

// The ids of the listed rows.
inline QStringList listedIds(const MediaLibraryState& state) {
  QStringList ids;
  for (const MediaLibraryRow& row : state.items()->rows()) ids << row.id;
  return ids;
}

}  // namespace velmora::testing
