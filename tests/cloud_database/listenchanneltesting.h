#pragma once
// What the tests of the Listen channel against a server of their own share:
// the channel's warnings as logged (gRPC's threads may log too), what the
// channel tells its owner, and a channel to a host with a fixed token.

#include <memory>

#include <QtCore/QMutex>
#include <QtCore/QStringList>

#include "firestorelistenchannel.h"

namespace velmora::testing {

// Records the warnings of velmora.cloud.listen while it lives.
class ListenWarnings {
public:
  ListenWarnings() : m_previous(qInstallMessageHandler(record)) {
    const QMutexLocker lock(&mutex());
    lines().clear();
  }
  ~ListenWarnings() { qInstallMessageHandler(m_previous); }
  ListenWarnings(const ListenWarnings&) = delete;
  ListenWarnings& operator=(const ListenWarnings&) = delete;
  QStringList all() const {
    const QMutexLocker lock(&mutex());
    return lines();
  }

private:
  static QMutex& mutex() {
    static QMutex instance;
    return instance;
  }
  static QStringList& lines() {
    static QStringList instance;
    return instance;
  }
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtWarningMsg || qstrcmp(context.category, "velmora.cloud.listen") != 0) return;
    const QMutexLocker lock(&mutex());
    lines().append(message);
  }
  QtMessageHandler m_previous;
};

struct ChannelEvents {
  int documents = 0;
  int unusable = 0;
  int channelFailures = 0;
  cloud::ListenChannel::Handlers handlers() {
    cloud::ListenChannel::Handlers handlers;
    handlers.onDocument = [this](const QString&, const cloud::DocumentSnapshot&) { ++documents; };
    handlers.onUnusable = [this](const cloud::CloudError&) { ++unusable; };
    handlers.onChannelFailed = [this](const cloud::CloudError&) { ++channelFailures; };
    return handlers;
  }
};

// A channel of database demo-velmora whose streams carry `token`.
inline std::unique_ptr<cloud::FirestoreListenChannel> channelTo(const QString& host, ChannelEvents& events,
                                                                const QString& token = {}) {
  return std::make_unique<cloud::FirestoreListenChannel>(
      host, QStringLiteral("projects/demo-velmora/databases/(default)"),
      [token]() -> QCoro::Task<QString> {
        const QString copy = token;  // GCC 12 moves from a co_return'ed lvalue
        co_return copy;
      },
      events.handlers());
}

}  // namespace velmora::testing
