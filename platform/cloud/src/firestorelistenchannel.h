#pragma once
// The Listen channel of one database client: one long-lived gRPC stream
// (google.firestore.v1.Firestore/Listen) that carries every document and
// query target of the client's snapshot streams.
//
// Targets are named by the caller's keys; on the wire each has a target id
// of this channel. The stream is opened when the first target is listened
// to, with the ID token of the moment ("authorization: Bearer ..."), and kept
// open. A dropped stream is opened again after a bounded, jittered
// exponential back-off and every target resumes from its resume token; a
// stream that fails again before the server answered anything is reported to
// every target (onChannelFailed, once per failure). A response that does not
// parse ends its stream the same way: the messages after it could not be
// told apart any more, and the connection beneath it is dropped for a new
// one: its HTTP/2 frames may have passed while the messages inside them were
// cut in the wrong places (bytes lost or added on the way), and a stream
// opened on it would wait for a message that never ends. The same goes for a
// stream that does not answer in time. A response that does not parse
// counts against the targets it names: a target named by kUnparsableLimit
// of them in a row (a document the protocol's parser refuses, sent again on
// every new stream) ends with a "data-loss" error and is not asked for
// again; the others go on. Reopenings after such responses back off as
// failures do, until every target is CURRENT again. Reopenings are counted
// by cause and logged at most once a minute. A target that the server
// removes with a cause (a refusal by the security rules, say) is reported on
// that target alone and asked for again every retry interval. A new ID token
// (renewal, another account, sign-out) re-opens the stream with it; another
// account starts every target afresh.
//
// While no stream of the channel has ever answered (the peer does not speak
// HTTP/2, a proxy refuses it, nothing listens, or the first answer is merely
// slow), a failed stream is told as onUnusable, once until a stream answers:
// the caller polls meanwhile. The channel keeps opening streams with its
// back-off, and the first answer is told as onUsable before anything else.
//
// Every connection attempt may take as long as a stream may take to answer
// (kOpenTimeout); the back-off only spaces the attempts. The host's
// addresses come from the system's resolver (through Qt), as REST's do.
// Each failure is logged once at warning with gRPC's own text, an untrusted
// certificate and a TLS peer without HTTP/2 (ALPN) named as such; never the
// token.
//
// Emulator: plaintext to the host, never through a proxy. Public service:
// firestore.googleapis.com:443 over TLS with the roots REST trusts
// (listenroots.h).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "firestorewatchtargets.h"
#include "listenchannel.h"

class QTimer;

namespace grpc {
class Channel;
class Status;
}  // namespace grpc
namespace google::firestore::v1 {
class ListenRequest;
class ListenResponse;
}  // namespace google::firestore::v1

namespace cloud {

class FirestoreListenStream;

class FirestoreListenChannel final : public QObject, public ListenChannel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FirestoreListenChannel)

public:
  using TokenSource = ListenChannel::TokenSource;
  using Handlers = ListenChannel::Handlers;
  using Counters = ListenChannel::Counters;

  // Back-off of re-opening: 250 ms doubling up to 30 s, each +-50 %.
  static constexpr std::chrono::milliseconds kInitialBackoff{250};
  static constexpr std::chrono::milliseconds kMaxBackoff{30000};
  // A stream that has not answered within this time is taken as failed.
  static constexpr std::chrono::milliseconds kOpenTimeout{10000};
  // Keep-alive pings on an idle connection find a dead peer (a vanished
  // proxy, a suspended laptop's network). A server keeping gRPC's default
  // policy takes a ping without data from it no closer than 5 minutes and
  // ends the connection after its third early one ("too_many_pings"; the
  // Firestore emulator did so at a minute); the official SDKs ping after
  // 30 s, which Google's front ends accept, and rely on gRPC sending at
  // most two pings while nothing else is sent. Here a ping follows 6
  // minutes of silence (a minute's margin for timers on a loaded machine),
  // with gRPC's 20 s for its answer, and gRPC's limit of two as they do.
  static constexpr std::chrono::milliseconds kKeepAliveTime{360000};
  static constexpr std::chrono::milliseconds kKeepAliveTimeout{20000};
  // Responses naming one target that may fail to parse in a row before that
  // target ends with an error.
  static constexpr int kUnparsableLimit = 3;
  // Reopenings are logged at most this often.
  static constexpr std::chrono::milliseconds kReopenLogInterval{60000};

  // `emulatorHost` "host:port", empty for the public service.
  FirestoreListenChannel(const QString& emulatorHost, QString databaseName, TokenSource tokenSource,
                         Handlers handlers, QObject* parent = nullptr);
  ~FirestoreListenChannel() override;
  // The channel as a ListenChannelMaker makes it (listenchannelloader.h).
  static ListenChannel* make(const QString& emulatorHost, const QString& databaseName, TokenSource tokenSource,
                             Handlers handlers);

  void listenDocument(const QString& key, const QString& documentPath) override;
  void listenQuery(const QString& key, const Query& query) override;
  void unlisten(const QString& key) override;
  void credentialsChanged() override;
  void setRetryInterval(std::chrono::milliseconds interval) override;
  void setFallbackAllowed(bool allowed) override;
  void setOpenTimeout(std::chrono::milliseconds timeout) override;
  bool unusable() const override { return m_unusable; }
  const Counters& counters() const override { return m_counters; }
  void disposeLater() override { deleteLater(); }
  // Keep-alive pings (kKeepAliveTime, kKeepAliveTimeout unless set): for
  // tests that scale time down.
  void setKeepAlive(std::chrono::milliseconds time, std::chrono::milliseconds timeout);

private:
  struct Spec {
    bool isQuery = false;
    QString documentPath;
    std::optional<Query> query;
    int targetId = 0;     // on the wire; 0 while refused (waiting to retry)
    bool ended = false;   // ended with an error for good: not asked for again
    int unparsable = 0;   // responses naming it that did not parse, in a row
  };

  bool hasLiveTarget() const;
  void ensureOpen();
  QCoro::Task<void> open(quint64 generation);
  void closeStream();
  void registerTarget(const QString& key, Spec& spec, std::string resumeToken);
  void sendAdd(const Spec& spec);
  void sendRemove(int targetId);
  void send(google::firestore::v1::ListenRequest request);
  void onResponse(quint64 generation, google::firestore::v1::ListenResponse&& response, std::string&& wire);
  void onDone(quint64 generation, const grpc::Status& status);
  void onUnparsable(quint64 generation, std::vector<int>&& targetIds);
  void streamFailed(const CloudError& error, bool answered, const QString& cause);
  void logFailure(int code, QString text);
  bool endUnreadableTargets();
  void countReopen(const QString& cause);
  void logReopens();
  void renewConnection();
  void scheduleReopen();
  void retryRefused();
  QString keyOfTarget(int targetId) const;
  QCoro::Task<void> checkCredentials();

  QString m_databaseName;
  TokenSource m_tokenSource;
  Handlers m_handlers;
  struct Wire;  // the gRPC channel and its stub
  std::unique_ptr<Wire> m_wire;
  std::unique_ptr<FirestoreListenStream> m_stream;
  FirestoreWatchTargets m_targets;
  std::map<QString, Spec> m_specs;
  std::map<int, QString> m_keyOfTarget;
  int m_nextTargetId = 1;
  quint64 m_generation = 0;     // of the stream being opened or open
  bool m_opening = false;
  bool m_answered = false;      // the current stream has answered
  bool m_everAnswered = false;  // any stream of this channel has answered
  bool m_unusable = false;
  bool m_fallbackAllowed = true;
  int m_failures = 0;           // streams failed in a row
  int m_unparsableRun = 0;      // streams ended by a response that does not parse, since all targets were CURRENT
  bool m_streamUnparsable = false;  // the current stream ended on a response that does not parse
  std::map<QString, quint64> m_unloggedReopens;  // by cause, since the last log
  std::optional<std::chrono::steady_clock::time_point> m_reopensLoggedAt;
  QTimer* m_reopenLogTimer = nullptr;
  QString m_streamToken;
  QString m_streamAccount;
  quint64 m_credentialChecks = 0;
  QTimer* m_reopenTimer = nullptr;
  QTimer* m_openTimer = nullptr;
  QTimer* m_retryTimer = nullptr;
  QString m_loggedFailure;  // gRPC's text of the failure last logged, until a stream answers
  Counters m_counters;
};

}  // namespace cloud
