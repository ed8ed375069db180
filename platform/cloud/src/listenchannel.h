#pragma once
// The Listen channel of one database client, as the client's snapshot
// streams see it (FirestoreListenHub). The channel itself and the gRPC chain
// beneath it (FirestoreListenChannel) may live in a library of their own that
// is opened when the first stream is about to open (listenchannelloader.h),
// so this side names nothing of gRPC.

#include <chrono>
#include <functional>
#include <map>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"

namespace cloud {

class ListenChannel {
public:
  // Answers the ID token for a new stream (empty: none); may throw CloudError.
  using TokenSource = std::function<QCoro::Task<QString>()>;
  struct Handlers {
    std::function<void(const QString& key, const DocumentSnapshot&)> onDocument;
    std::function<void(const QString& key, const QuerySnapshot&)> onQuery;
    std::function<void(const QString& key, const CloudError&)> onTargetFailed;
    std::function<void(const CloudError&)> onChannelFailed;
    std::function<void(const CloudError&)> onUnusable;
    std::function<void()> onUsable;
  };
  struct Counters {
    quint64 streamsOpened = 0;
    quint64 requestsSent = 0;       // AddTarget and RemoveTarget messages
    quint64 responsesReceived = 0;
    quint64 documentsReceived = 0;  // document changes, deletes and removals
    // Streams opened again, by cause ("unparsable", "no answer", "new
    // credentials", or the code the stream ended with).
    std::map<QString, quint64> reopenCauses;
    quint64 connectionsRenewed = 0;
  };

  ListenChannel() = default;
  ListenChannel(const ListenChannel&) = delete;
  ListenChannel& operator=(const ListenChannel&) = delete;
  virtual ~ListenChannel() = default;

  virtual void listenDocument(const QString& key, const QString& documentPath) = 0;
  virtual void listenQuery(const QString& key, const Query& query) = 0;
  virtual void unlisten(const QString& key) = 0;
  // The signed-in account or its token changed: re-open with the new token
  // when it differs from the stream's.
  virtual void credentialsChanged() = 0;
  // How often a refused target is asked for again.
  virtual void setRetryInterval(std::chrono::milliseconds interval) = 0;
  // False: failures are never told as onUnusable (only onChannelFailed).
  virtual void setFallbackAllowed(bool allowed) = 0;
  // How long a new stream may take to answer before it is taken as failed.
  virtual void setOpenTimeout(std::chrono::milliseconds timeout) = 0;
  virtual bool unusable() const = 0;
  virtual const Counters& counters() const = 0;
  // Deletes the channel once the event loop is back (it may be calling its
  // owner right now).
  virtual void disposeLater() = 0;
};

}  // namespace cloud
