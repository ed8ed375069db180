/*
 * Keeps one gRPC Listen stream open for all document and query targets registered by caller keys,
 * and reopens it after failures. Each key maps to a Spec and a wire target id, while m_targets
 * holds resume tokens and turns responses into outcomes and snapshots. open() fetches a token,
 * builds the stream and sends an add for every live target. The stream calls onResponse,
 * onUnparsable and onDone with the generation it was opened under, and each of them drops calls
 * from an older generation. Failures go through streamFailed, which schedules a jittered back-off
 * and chooses whether handlers hear onUnusable or onChannelFailed.
 */
#include "firestorelistenchannel.h"

#include <algorithm>

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <google/protobuf/util/json_util.h>
#include <grpcpp/grpcpp.h>

#include "firestorecodec.h"
#include "firestorelistenstream.h"
#include "idtokenclaims.h"
#include "listenresponsesummary.h"

namespace cloud {

namespace v1 = google::firestore::v1;

namespace {

// Debug lines (stream opens, response summaries, stream ends) stay off unless the category is
// enabled; warnings show by default.
Q_LOGGING_CATEGORY(lcListen, "velmora.cloud.listen", QtWarningMsg)

constexpr const char* kPublicTarget = "firestore.googleapis.com:443";
// Largest message read, as for the REST replies.
constexpr int kMaxMessageBytes = 32 * 1024 * 1024;
// Keep-alive pings on an idle connection find a dead peer (a vanished proxy,
// a suspended laptop's network) within about a minute and a quarter.
constexpr int kKeepAliveMs = 60000;
constexpr int kKeepAliveTimeoutMs = 15000;
// HTTP/2's smallest allowed maximum frame size; the constructor explains why frames are held to
// it.
constexpr int kMaxFrameBytes = 16384;
// Set up front because bandwidth probing, which would otherwise grow the window, is turned off.
constexpr int kStreamWindowBytes = 4 * 1024 * 1024;

// The system's root certificates as one PEM text.
std::string systemRootCertificates() {
  // Concatenated PEM of every system CA; empty if the system reports none.
  std::string pem;
  for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
    pem += certificate.toPem().toStdString();
  }
  return pem;
}

// Whose token it is: the account id of an ID token, else the text itself
// (the emulator's "owner"), empty without a token.
QString accountOf(const QString& token) {
  if (token.isEmpty()) return {};
  if (const std::optional<Value> claims = decodeIdTokenClaims(token)) {
    // "user_id" is tried before "sub"; a claim that is missing or not a string falls through to
    // the next, and if neither is usable the whole token text counts as the account.
    for (const char* key : {"user_id", "sub"}) {
      const auto found = claims->find(key);
      if (found != claims->end() && found->is_string()) return QString::fromStdString(found->get<std::string>());
    }
  }
  return token;
}

}  // namespace

// Keeps target, credentials and arguments so connect() can rebuild the channel later with the same
// settings.
struct FirestoreListenChannel::Wire {
  std::string target;
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  grpc::ChannelArguments arguments;
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<FirestoreListenStream::Stub> stub;

  // A channel of its own, on a connection of its own.
  void connect() {
    // Replaces channel and stub; with the local subchannel pool set, the new channel opens its own
    // connection instead of reusing the old one.
    channel = grpc::CreateCustomChannel(target, credentials, arguments);
    stub = std::make_unique<FirestoreListenStream::Stub>(channel);
  }
};

FirestoreListenChannel::FirestoreListenChannel(const QString& emulatorHost, QString databaseName,
                                               TokenSource tokenSource, Handlers handlers, QObject* parent)
    : QObject(parent),
      m_databaseName(std::move(databaseName)),
      m_tokenSource(std::move(tokenSource)),
      m_handlers(std::move(handlers)),
      m_wire(std::make_unique<Wire>()),
      m_targets(m_databaseName),
      m_reopenTimer(new QTimer(this)),
      m_openTimer(new QTimer(this)),
      m_retryTimer(new QTimer(this)),
      m_reopenLogTimer(new QTimer(this)) {
  // No stream is opened here: the first listenDocument or listenQuery starts one through
  // ensureOpen.
  grpc::ChannelArguments arguments;
  // Channels do not share connections: a new channel is a new connection.
  arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  // Frames of HTTP/2's smallest limit, 16 KiB. gRPC otherwise raises the
  // limit it offers with its bandwidth estimate (towards 16 MiB - 1 on a fast
  // link), and then nearly any 24-bit length passes: a frame header read
  // from bytes garbled on the way is taken at its word, and a "frame" of an
  // unknown type is skipped whole, with everything the server sends
  // meanwhile, without an error, while the call waits. Under 16 KiB nearly
  // every such header fails the connection at once. The estimate is what
  // raises the limit, so it is off; the window it would have grown is set
  // as large from the start.
  arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_FRAME_SIZE, kMaxFrameBytes);
  arguments.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, kStreamWindowBytes);
  // 32 MiB; larger messages fail the stream.
  arguments.SetMaxReceiveMessageSize(kMaxMessageBytes);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, kKeepAliveMs);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, kKeepAliveTimeoutMs);
  // gRPC's own reconnection waits no longer than ours.
  arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, int(kInitialBackoff.count()));
  // Initial and minimum are both 250 ms and the maximum is 30 s, the same bounds scheduleReopen
  // uses.
  arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, int(kInitialBackoff.count()));
  arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, int(kMaxBackoff.count()));
  QString host = emulatorHost.trimmed();
  const bool secureEmulator = host.startsWith(QStringLiteral("https://"));
  if (const qsizetype scheme = host.indexOf(QStringLiteral("://")); scheme >= 0) host = host.mid(scheme + 3);
  while (host.endsWith(u'/')) host.chop(1);
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  std::string target;
  // An empty host means the public service; an https emulator gets TLS with the same system roots.
  if (host.isEmpty() || secureEmulator) {
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = systemRootCertificates();
    credentials = grpc::SslCredentials(options);
    target = host.isEmpty() ? std::string(kPublicTarget) : host.toStdString();
  } else {
    // An emulator is reached directly, never through a proxy of the system.
    arguments.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    credentials = grpc::InsecureChannelCredentials();
    target = host.toStdString();
  }
  m_wire->target = std::move(target);
  m_wire->credentials = std::move(credentials);
  // Copied in so every later connect() reuses these arguments.
  m_wire->arguments = arguments;
  m_wire->connect();

  m_reopenTimer->setSingleShot(true);
  // ensureOpen does nothing while this single-shot timer runs, so the back-off gates every reopen,
  // including one triggered by a new listen.
  connect(m_reopenTimer, &QTimer::timeout, this, &FirestoreListenChannel::ensureOpen);
  m_openTimer->setSingleShot(true);
  m_openTimer->setInterval(kOpenTimeout);
  // closeStream bumps the generation first, so late callbacks from the silent stream are ignored.
  // With answered false, streamFailed reports onUnusable or onChannelFailed.
  connect(m_openTimer, &QTimer::timeout, this, [this] {
    closeStream();
    renewConnection();
    streamFailed(firestore::makeError(QStringLiteral("deadline-exceeded"),
                                      QStringLiteral("The database did not answer on its Listen channel in time.")),
                 false, QStringLiteral("no answer"));
  });
  m_reopenLogTimer->setSingleShot(true);
  connect(m_reopenLogTimer, &QTimer::timeout, this, &FirestoreListenChannel::logReopens);
  // Repeating, not single-shot: retryRefused runs every interval until no refused target is
  // waiting.
  m_retryTimer->setInterval(std::chrono::milliseconds{2000});
  connect(m_retryTimer, &QTimer::timeout, this, &FirestoreListenChannel::retryRefused);
}

// Cancels a live stream before the members it calls back into are destroyed.
FirestoreListenChannel::~FirestoreListenChannel() { closeStream(); }

void FirestoreListenChannel::setRetryInterval(std::chrono::milliseconds interval) {
  // Kept between 1 ms and 24 h; for example, 0 becomes 1 ms.
  m_retryTimer->setInterval(std::clamp(interval, std::chrono::milliseconds{1}, std::chrono::milliseconds{86400000}));
}

void FirestoreListenChannel::setFallbackAllowed(bool allowed) {
  m_fallbackAllowed = allowed;
  // Clearing the flag means no onUsable will follow for an onUnusable already reported.
  if (!allowed) m_unusable = false;
}

void FirestoreListenChannel::setOpenTimeout(std::chrono::milliseconds timeout) {
  m_openTimer->setInterval(std::clamp(timeout, std::chrono::milliseconds{1}, std::chrono::milliseconds{86400000}));
}

void FirestoreListenChannel::registerTarget(const QString& key, Spec& spec, std::string resumeToken) {
  // Each registration, including re-registration after a reset or refusal, takes a fresh id from a
  // counter that only grows.
  spec.targetId = m_nextTargetId++;
  m_keyOfTarget[spec.targetId] = key;
  if (spec.isQuery) {
    m_targets.addQuery(spec.targetId, *spec.query, std::move(resumeToken));
  } else {
    m_targets.addDocument(spec.targetId, spec.documentPath, std::move(resumeToken));
  }
}

void FirestoreListenChannel::listenDocument(const QString& key, const QString& documentPath) {
  // A duplicate key is ignored: the first registration's path or query stays.
  if (m_specs.count(key)) return;
  Spec& spec = m_specs[key];
  spec.documentPath = documentPath;
  registerTarget(key, spec, {});
  // With no stream, open() sends the adds for every spec; ensureOpen starts one if none is open or
  // opening.
  if (m_stream) sendAdd(spec);
  ensureOpen();
}

void FirestoreListenChannel::listenQuery(const QString& key, const Query& query) {
  if (m_specs.count(key)) return;
  Spec& spec = m_specs[key];
  spec.isQuery = true;
  spec.query = query;
  registerTarget(key, spec, {});
  if (m_stream) sendAdd(spec);
  ensureOpen();
}

void FirestoreListenChannel::unlisten(const QString& key) {
  const auto found = m_specs.find(key);
  if (found == m_specs.end()) return;
  // An id of 0 means refused or ended: nothing is on the wire or in m_targets to remove.
  if (const int id = found->second.targetId; id != 0) {
    if (m_stream) sendRemove(id);
    m_targets.remove(id);
    m_keyOfTarget.erase(id);
  }
  m_specs.erase(found);
}

void FirestoreListenChannel::send(v1::ListenRequest request) {
  // Without a stream the request is dropped uncounted; open() re-adds every target anyway.
  if (!m_stream) return;
  ++m_counters.requestsSent;
  m_stream->send(std::move(request));
}

void FirestoreListenChannel::sendAdd(const Spec& spec) {
  v1::ListenRequest request;
  request.set_database(m_databaseName.toStdString());
  v1::Target* target = request.mutable_add_target();
  target->set_target_id(spec.targetId);
  // A held token makes the server resume the target; without one it sends the full state.
  if (const std::string token = m_targets.resumeToken(spec.targetId); !token.empty()) {
    target->set_resume_token(token);
  }
  if (spec.isQuery) {
    v1::Target::QueryTarget* query = target->mutable_query();
    const QString parent = firestore::queryParentPath(*spec.query);
    // Example: database "projects/p/databases/(default)" with parent "rooms/r1" gives
    // "projects/p/databases/(default)/documents/rooms/r1"; an empty parent gives ".../documents".
    query->set_parent((m_databaseName + QStringLiteral("/documents") + (parent.isEmpty() ? QString() : u'/' + parent))
                          .toStdString());
    // The REST form of the query is the protocol's JSON form of the message.
    const std::string json = firestore::encodeRunQuery(*spec.query)["structuredQuery"].dump();
    if (!google::protobuf::util::JsonStringToMessage(json, query->mutable_structured_query()).ok()) return;
  } else {
    target->mutable_documents()->add_documents(
        firestore::documentName(m_databaseName, spec.documentPath).toStdString());
  }
  send(std::move(request));
}

void FirestoreListenChannel::sendRemove(int targetId) {
  v1::ListenRequest request;
  request.set_database(m_databaseName.toStdString());
  request.set_remove_target(targetId);
  send(std::move(request));
}

bool FirestoreListenChannel::hasLiveTarget() const {
  // Ended specs do not keep the stream open; a refused spec (id 0, not ended) still does, so it
  // can be retried.
  return std::any_of(m_specs.begin(), m_specs.end(), [](const auto& entry) { return !entry.second.ended; });
}

void FirestoreListenChannel::ensureOpen() {
  // Only one open at a time, and none while the back-off runs or when nothing is listened to.
  if (m_stream || m_opening || m_reopenTimer->isActive() || !hasLiveTarget()) return;
  // The new generation makes callbacks from any earlier stream or open stale.
  open(++m_generation);
}

QCoro::Task<void> FirestoreListenChannel::open(quint64 generation) {
  // The channel may be deleted while the token is awaited.
  const QPointer<FirestoreListenChannel> self(this);
  m_opening = true;
  QString token;
  std::optional<CloudError> failure;
  if (m_tokenSource) {
    try {
      auto reading = m_tokenSource();
      token = co_await std::move(reading);
    } catch (const CloudError& error) {
      failure = error;
    } catch (const std::exception& error) {
      failure = firestore::makeError(QStringLiteral("unauthenticated"), QString::fromLocal8Bit(error.what()));
    }
  }
  // A closeStream or newer open during the await bumped the generation, so this attempt is
  // dropped.
  if (!self || generation != m_generation) co_return;
  m_opening = false;
  if (failure) {
    // No token to be had (the identity service is out of reach, say): a
    // failure of this attempt, not a sign that the channel is unusable.
    ++m_failures;
    // A token failure backs off and reports onChannelFailed, but is not counted as a reopen.
    scheduleReopen();
    m_targets.markAllChanged();
    if (m_handlers.onChannelFailed) m_handlers.onChannelFailed(*failure);
    co_return;
  }
  // Every target was unlistened during the await: stay closed.
  if (!hasLiveTarget()) co_return;

  const QString account = accountOf(token);
  // Resume tokens are dropped only when a later stream has another account; for example, a
  // sign-out gives an empty account after a user's, and every target starts afresh.
  if (m_counters.streamsOpened > 0 && account != m_streamAccount) m_targets.forgetAll();
  m_streamAccount = account;
  m_streamToken = token;

  std::vector<std::pair<std::string, std::string>> metadata;
  metadata.emplace_back("google-cloud-resource-prefix", m_databaseName.toStdString());
  metadata.emplace_back("x-goog-request-params",
                        "database=" + QUrl::toPercentEncoding(m_databaseName).toStdString());
  // No authorization header without a token, as with an emulator.
  if (!token.isEmpty()) metadata.emplace_back("authorization", "Bearer " + token.toStdString());
  // m_answered is per stream, and m_targets is restarted before any response of the new stream.
  m_answered = false;
  m_targets.restart();
  FirestoreListenStream::Handlers handlers;
  // Each handler carries this stream's generation, so it is ignored once the stream is closed or
  // replaced.
  handlers.onResponse = [this, generation](v1::ListenResponse&& response, std::string&& wire) {
    onResponse(generation, std::move(response), std::move(wire));
  };
  handlers.onUnparsable = [this, generation](std::vector<int>&& targetIds) {
    onUnparsable(generation, std::move(targetIds));
  };
  handlers.onDone = [this, generation](const grpc::Status& status) { onDone(generation, status); };
  m_stream = std::make_unique<FirestoreListenStream>(*m_wire->stub, m_wire->channel, metadata, this,
                                                     std::move(handlers));
  ++m_counters.streamsOpened;
  qCDebug(lcListen) << "stream" << generation << "opened with" << m_specs.size() << "targets";
  for (const auto& [key, spec] : m_specs) {
    // Every target with a live id is re-added, from its resume token if one is held.
    if (spec.targetId != 0) sendAdd(spec);
  }
  // Refused targets are asked for again on a new stream too.
  retryRefused();
  // Started after the adds; the first response stops it.
  m_openTimer->start();
}

void FirestoreListenChannel::closeStream() {
  // Bumping the generation drops queued callbacks of the cancelled stream and abandons an open
  // still awaiting its token.
  ++m_generation;
  m_opening = false;
  m_streamUnparsable = false;
  m_openTimer->stop();
  if (m_stream) {
    m_stream->cancel();
    m_stream.reset();
  }
}

QString FirestoreListenChannel::keyOfTarget(int targetId) const {
  const auto found = m_keyOfTarget.find(targetId);
  // Unknown ids give an empty key; response handling skips results with one.
  return found == m_keyOfTarget.end() ? QString() : found->second;
}

void FirestoreListenChannel::onResponse(quint64 generation, v1::ListenResponse&& response, std::string&& wire) {
  if (generation != m_generation) return;
  const QPointer<FirestoreListenChannel> self(this);
  // After onUnusable, the first answer is told as onUsable before any data. The handler may delete
  // or close the channel, hence the check.
  if (m_unusable) {
    m_unusable = false;
    if (m_handlers.onUsable) m_handlers.onUsable();
    if (!self || generation != m_generation) return;
  }
  m_answered = true;
  m_everAnswered = true;
  // One answer ends the failure run, so the next back-off starts at 250 ms.
  m_failures = 0;
  m_openTimer->stop();
  ++m_counters.responsesReceived;
  qCDebug(lcListen).noquote() << "stream" << generation << firestore::summarizeListenResponse(response);
  FirestoreWatchTargets::Outcome outcome = m_targets.apply(response, wire);
  m_counters.documentsReceived += quint64(outcome.documentsReceived);
  // Handled like an unparsable response: it counts against the named targets, and the DATA_LOSS
  // end closes the stream, renews the connection and backs off.
  if (outcome.protocolError) {
    // A response this client cannot follow: the stream ends as one that
    // does not parse does, and a new one resumes from the tokens held.
    qCWarning(lcListen).noquote() << QStringLiteral("Listen stream ended: %1").arg(*outcome.protocolError);
    onUnparsable(generation, std::move(outcome.protocolErrorTargets));
    onDone(generation, grpc::Status(grpc::StatusCode::DATA_LOSS, outcome.protocolError->toStdString()));
    return;
  }
  // Once every target is current, the unparsable counts reset, and with them the back-off they
  // lengthened.
  if (outcome.consistent && m_targets.allCurrent()) {
    // Every target is whole again: what failed to parse before is behind us.
    m_unparsableRun = 0;
    for (auto& [key, spec] : m_specs) spec.unparsable = 0;
  }

  // A reset target is removed and re-registered under a new id with no resume token, so the server
  // sends it whole again.
  for (const int id : outcome.resets) {
    const QString key = keyOfTarget(id);
    const auto spec = m_specs.find(key);
    if (spec == m_specs.end()) continue;
    sendRemove(id);
    m_targets.remove(id);
    m_keyOfTarget.erase(id);
    registerTarget(key, spec->second, {});
    sendAdd(spec->second);
  }
  // Removed by the server unasked: asked for again, from its resume token.
  for (const int id : outcome.readds) {
    const auto spec = m_specs.find(keyOfTarget(id));
    if (spec != m_specs.end()) sendAdd(spec->second);
  }
  std::vector<std::pair<QString, CloudError>> failed;
  for (const FirestoreWatchTargets::Failure& failure : outcome.failures) {
    const QString key = keyOfTarget(failure.targetId);
    m_keyOfTarget.erase(failure.targetId);
    const auto spec = m_specs.find(key);
    if (spec == m_specs.end()) continue;
    // The spec is kept, so retryRefused gives it a new id later.
    spec->second.targetId = 0;  // asked for again every retry interval
    failed.emplace_back(key, failure.error);
    if (!m_retryTimer->isActive()) m_retryTimer->start();
  }

  // Handlers run only after all state is updated. Each may unlisten, reopen or delete the channel,
  // so the check after each call stops the loop.
  for (const auto& [key, error] : failed) {
    if (!m_handlers.onTargetFailed) break;
    m_handlers.onTargetFailed(key, error);
    if (!self || generation != m_generation) return;
  }
  for (const FirestoreWatchTargets::DocumentResult& result : outcome.documents) {
    const QString key = keyOfTarget(result.targetId);
    // Skips targets removed earlier in this pass.
    if (key.isEmpty() || !m_handlers.onDocument) continue;
    m_handlers.onDocument(key, result.snapshot);
    if (!self || generation != m_generation) return;
  }
  for (const FirestoreWatchTargets::QueryResult& result : outcome.queries) {
    const QString key = keyOfTarget(result.targetId);
    if (key.isEmpty() || !m_handlers.onQuery) continue;
    m_handlers.onQuery(key, result.snapshot);
    if (!self || generation != m_generation) return;
  }
}

void FirestoreListenChannel::onUnparsable(quint64 generation, std::vector<int>&& targetIds) {
  if (generation != m_generation) return;
  // Marks the stream so onDone treats its end as unparsable. Each response counts once per target:
  // ids {3, 1, 3} become {1, 3}, and each gets +1.
  m_streamUnparsable = true;
  std::sort(targetIds.begin(), targetIds.end());
  targetIds.erase(std::unique(targetIds.begin(), targetIds.end()), targetIds.end());
  for (const int id : targetIds) {
    const auto spec = m_specs.find(keyOfTarget(id));
    if (spec != m_specs.end()) ++spec->second.unparsable;
  }
}

void FirestoreListenChannel::onDone(quint64 generation, const grpc::Status& status) {
  if (generation != m_generation) return;
  qCDebug(lcListen) << "stream" << generation << "ended:" << int(status.error_code())
                    << QString::fromStdString(status.error_message());
  const bool answered = m_answered;
  // Both are read before closeStream clears them.
  const bool unparsable = std::exchange(m_streamUnparsable, false);
  closeStream();
  if (unparsable) {
    // A longer run doubles the back-off, just as repeated failures do.
    ++m_unparsableRun;
    renewConnection();
    // false means a handler deleted the channel.
    if (!endUnreadableTargets()) return;
  }
  // With nothing left to listen to, no reopen is scheduled and no failure reported.
  if (!hasLiveTarget()) return;  // nothing to listen to: stay closed until there is
  // A clean end from the server is reported as UNAVAILABLE.
  const int code = status.ok() ? int(grpc::StatusCode::UNAVAILABLE) : int(status.error_code());
  const QString message = status.ok() ? QStringLiteral("The database ended its Listen channel.")
                                      : QString::fromStdString(status.error_message());
  const CloudError error = errorFromStatusCode(code, message);
  // The cause names the reopen in the counters and logs.
  streamFailed(error, answered, unparsable ? QStringLiteral("unparsable") : error.code());
}

bool FirestoreListenChannel::endUnreadableTargets() {
  QStringList ended;
  for (auto& [key, spec] : m_specs) {
    // With kUnparsableLimit 3, the third unparsable response in a row naming a target ends it.
    if (spec.ended || spec.unparsable < kUnparsableLimit) continue;
    spec.ended = true;
    if (spec.targetId != 0) {
      m_targets.remove(spec.targetId);
      m_keyOfTarget.erase(spec.targetId);
      spec.targetId = 0;
    }
    ended.append(key);
  }
  const CloudError error =
      firestore::makeError(QStringLiteral("data-loss"),
                           QStringLiteral("The database keeps sending data for this stream that cannot be read."));
  const QPointer<FirestoreListenChannel> self(this);
  for (const QString& key : ended) {
    if (!m_handlers.onTargetFailed) break;
    m_handlers.onTargetFailed(key, error);
    if (!self) return false;
  }
  return true;
}

void FirestoreListenChannel::streamFailed(const CloudError& error, bool answered, const QString& cause) {
  ++m_failures;
  scheduleReopen();
  countReopen(cause);
  // Before any stream has answered, with fallback allowed, the caller hears only onUnusable, once
  // until an answer comes.
  if (!m_everAnswered && m_fallbackAllowed) {
    // Never answered yet: the caller polls meanwhile, and hears of it once.
    if (m_unusable) return;
    m_unusable = true;
    if (m_handlers.onUnusable) m_handlers.onUnusable(error);
    return;
  }
  // A healthy stream that broke off is simply opened again; a stream that
  // fails before it answered means the channel is down: every target hears.
  if (answered) return;
  // Targets are marked changed before every target hears onChannelFailed.
  m_targets.markAllChanged();
  if (m_handlers.onChannelFailed) m_handlers.onChannelFailed(error);
}

void FirestoreListenChannel::renewConnection() {
  ++m_counters.connectionsRenewed;
  m_wire->connect();
}

void FirestoreListenChannel::countReopen(const QString& cause) {
  ++m_counters.reopenCauses[cause];
  ++m_unloggedReopens[cause];
  const auto now = std::chrono::steady_clock::now();
  // The first reopen is logged at once. Example: logged at t = 0 s and a reopen at t = 20 s sets
  // the timer to 40 s; reopens before then only add to the counts.
  if (!m_reopensLoggedAt || now - *m_reopensLoggedAt >= kReopenLogInterval) {
    logReopens();
  } else if (!m_reopenLogTimer->isActive()) {
    m_reopenLogTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kReopenLogInterval -
                                                                                  (now - *m_reopensLoggedAt)));
  }
}

void FirestoreListenChannel::logReopens() {
  // The timer may fire after an immediate log has already emptied the map.
  if (m_unloggedReopens.empty()) return;
  quint64 total = 0;
  QStringList causes;
  for (const auto& [cause, count] : m_unloggedReopens) {
    total += count;
    // Gives text like "no answer 2, unavailable 1", with causes in the map's key order.
    causes.append(QStringLiteral("%1 %2").arg(cause).arg(count));
  }
  qCWarning(lcListen).noquote() << QStringLiteral("Listen stream opened again %1 times (%2)")
                                       .arg(total)
                                       .arg(causes.join(QStringLiteral(", ")));
  m_unloggedReopens.clear();
  m_reopensLoggedAt = std::chrono::steady_clock::now();
}

void FirestoreListenChannel::scheduleReopen() {
  // Example: 1 failure gives 0 doublings (250 ms); 4 failures give 2000 ms. From 8 on, 250 << 7 =
  // 32000 is capped at 30000. A count of 0 clamps to 0 doublings.
  const int doublings = std::min(std::max(m_failures, m_unparsableRun) - 1, 16);
  const std::chrono::milliseconds base =
      std::min(std::chrono::milliseconds(kInitialBackoff.count() << std::max(doublings, 0)), kMaxBackoff);
  // generateDouble is in [0, 1), so 2000 ms becomes 1000 ms up to just under 3000 ms.
  const double jitter = 0.5 + QRandomGenerator::global()->generateDouble();  // 0.5 .. 1.5
  m_reopenTimer->start(std::chrono::milliseconds(qint64(double(base.count()) * jitter)));
}

void FirestoreListenChannel::retryRefused() {
  bool waiting = false;
  for (auto& [key, spec] : m_specs) {
    // Only refused targets (id 0, not ended) are retried.
    if (spec.targetId != 0 || spec.ended) continue;
    if (!m_stream) {
      waiting = true;
      continue;
    }
    registerTarget(key, spec, {});
    sendAdd(spec);
  }
  // The timer stops once nothing waits; a later refusal in onResponse starts it again.
  if (!waiting) m_retryTimer->stop();
}

// Runs as a detached coroutine.
void FirestoreListenChannel::credentialsChanged() { checkCredentials(); }

QCoro::Task<void> FirestoreListenChannel::checkCredentials() {
  const QPointer<FirestoreListenChannel> self(this);
  // Only the latest check acts; earlier ones return after their await.
  const quint64 check = ++m_credentialChecks;
  QString token;
  if (m_tokenSource) {
    try {
      auto reading = m_tokenSource();
      token = co_await std::move(reading);
    } catch (...) {
      co_return;  // no token to be had now: the stream stays as it is
    }
  }
  if (!self || check != m_credentialChecks) co_return;
  // With no stream open or opening, the next open fetches a token itself.
  if (!m_stream && !m_opening) co_return;  // the next stream asks for the token anyway
  // An open still in progress is restarted even with the same token, so the new stream uses the
  // fresh one.
  if (m_stream && token == m_streamToken) co_return;
  const bool reopening = m_stream != nullptr;
  closeStream();
  // Clearing the failure run and the pending back-off lets ensureOpen open at once. Only the
  // replacement of a live stream counts as a reopen.
  m_failures = 0;
  m_reopenTimer->stop();
  if (reopening) countReopen(QStringLiteral("new credentials"));
  ensureOpen();
}

}  // namespace cloud
