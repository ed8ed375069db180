// The Listen channel where the build has no gRPC (Windows): it never opens.
// The first target it is asked for tells the hub that the channel cannot be
// used, and the hub polls over REST from then on; where falling back is not
// allowed, every ask fails on the channel instead.

#include <QtCore/QTimer>

#include "firestorecodec.h"
#include "firestorelistenchannel.h"

namespace cloud {

// Neither a stream nor a wire ever exists here.
class FirestoreListenStream {};
struct FirestoreListenChannel::Wire {};

FirestoreWatchTargets::FirestoreWatchTargets(QString databaseName) : m_databaseName(std::move(databaseName)) {}

FirestoreListenChannel::FirestoreListenChannel(const QString&, QString databaseName, TokenSource tokenSource,
                                               Handlers handlers, QObject* parent)
    : QObject(parent),
      m_databaseName(std::move(databaseName)),
      m_tokenSource(std::move(tokenSource)),
      m_handlers(std::move(handlers)),
      m_targets(m_databaseName) {}

FirestoreListenChannel::~FirestoreListenChannel() = default;

void FirestoreListenChannel::listenDocument(const QString& key, const QString& documentPath) {
  Spec& spec = m_specs[key];
  spec.documentPath = documentPath;
  ensureOpen();
}

void FirestoreListenChannel::listenQuery(const QString& key, const Query& query) {
  Spec& spec = m_specs[key];
  spec.isQuery = true;
  spec.query = query;
  ensureOpen();
}

void FirestoreListenChannel::unlisten(const QString& key) { m_specs.erase(key); }

void FirestoreListenChannel::credentialsChanged() {}

void FirestoreListenChannel::setRetryInterval(std::chrono::milliseconds) {}

void FirestoreListenChannel::setFallbackAllowed(bool allowed) {
  m_fallbackAllowed = allowed;
  if (!allowed) m_unusable = false;
}

void FirestoreListenChannel::setOpenTimeout(std::chrono::milliseconds) {}

void FirestoreListenChannel::ensureOpen() {
  if (m_unusable || m_opening) return;
  // Told on the event loop, as a real stream's failure would be.
  m_opening = true;
  QTimer::singleShot(0, this, [this] {
    m_opening = false;
    const CloudError error = firestore::makeError(
        QStringLiteral("unavailable"), QStringLiteral("This build of the console has no Listen channel."));
    if (m_fallbackAllowed) {
      m_unusable = true;
      if (m_handlers.onUnusable) m_handlers.onUnusable(error);
    } else if (m_handlers.onChannelFailed) {
      m_handlers.onChannelFailed(error);
    }
  });
}

}  // namespace cloud
