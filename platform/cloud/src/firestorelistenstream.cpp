#include "firestorelistenstream.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <QtCore/QMetaObject>

namespace cloud {

namespace v1 = google::firestore::v1;

namespace {
// How long cancel() waits for gRPC to let go of a cancelled call.
constexpr std::chrono::seconds kCancelWait{3};
}  // namespace

class ListenReactor;

// Shared by the Qt side and the reactor; owns the reactor, which keeps the
// link alive until its OnDone.
struct FirestoreListenStream::Link {
  std::recursive_mutex mutex;
  std::condition_variable_any finishedChanged;
  QObject* receiver = nullptr;  // null once cancelled
  bool finished = false;        // OnDone ran
  bool cancelled = false;       // set by cancel(); the Qt thread drops what was posted before
  Handlers handlers;
  std::deque<v1::ListenRequest> writes;
  bool writing = false;
  std::unique_ptr<ListenReactor> reactor;
};

constexpr const char* kListenMethod = "/google.firestore.v1.Firestore/Listen";

class ListenReactor final : public grpc::ClientBidiReactor<v1::ListenRequest, grpc::ByteBuffer> {
public:
  explicit ListenReactor(const std::shared_ptr<FirestoreListenStream::Link>& link)
      : m_selfWeak(link), m_self(link), m_link(link.get()) {}

  grpc::ClientContext& context() { return m_context; }

  void start(FirestoreListenStream::Stub& stub, std::shared_ptr<grpc::Channel> channel) {
    m_channel = std::move(channel);
    stub.PrepareBidiStreamingCall(&m_context, kListenMethod, grpc::StubOptions(), this);
    StartRead(&m_response);
    StartCall();
  }

  // With the link's mutex held.
  void startNextWrite() {
    FirestoreListenStream::Link& link = *m_link;
    if (link.writing || link.writes.empty() || link.finished) return;
    link.writing = true;
    StartWrite(&link.writes.front());
  }

  void OnReadDone(bool ok) override {
    if (!ok) return;  // the call is ending; OnDone follows
    std::vector<grpc::Slice> slices;
    std::string wire;
    if (m_response.Dump(&slices).ok()) {
      for (const grpc::Slice& slice : slices) wire.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    m_response.Clear();
    v1::ListenResponse response;
    // A response that does not parse is dropped (the stream goes on).
    if (response.ParseFromString(wire)) {
      post([response = std::move(response), wire = std::move(wire)](FirestoreListenStream::Link& link) mutable {
        if (link.handlers.onResponse) link.handlers.onResponse(std::move(response), std::move(wire));
      });
    }
    StartRead(&m_response);
  }

  void OnWriteDone(bool ok) override {
    std::lock_guard lock(m_link->mutex);
    m_link->writing = false;
    if (!m_link->writes.empty()) m_link->writes.pop_front();
    if (ok) startNextWrite();
  }

  void OnDone(const grpc::Status& status) override {
    std::shared_ptr<FirestoreListenStream::Link> keep = std::move(m_self);
    {
      std::lock_guard lock(keep->mutex);
      keep->finished = true;
      postLocked(*keep, [status](FirestoreListenStream::Link& link) {
        if (link.handlers.onDone) link.handlers.onDone(status);
      });
      keep->finishedChanged.notify_all();
    }
    // `keep` may hold the last reference to the link, which owns this
    // reactor: nothing of it is touched after this point.
  }

private:
  template <typename F>
  void post(F&& deliver) {
    std::lock_guard lock(m_link->mutex);
    postLocked(*m_link, std::forward<F>(deliver));
  }

  // Hands `deliver` to the Qt thread; there it runs unless the stream was
  // cancelled in between.
  template <typename F>
  void postLocked(FirestoreListenStream::Link& link, F&& deliver) {
    if (!link.receiver) return;
    std::weak_ptr<FirestoreListenStream::Link> weak = m_selfWeak;
    QMetaObject::invokeMethod(
        link.receiver,
        [weak, deliver = std::forward<F>(deliver)]() mutable {
          const std::shared_ptr<FirestoreListenStream::Link> alive = weak.lock();
          if (!alive || alive->cancelled) return;
          deliver(*alive);
        },
        Qt::QueuedConnection);
  }

  std::weak_ptr<FirestoreListenStream::Link> m_selfWeak;
  std::shared_ptr<FirestoreListenStream::Link> m_self;  // released in OnDone
  FirestoreListenStream::Link* m_link = nullptr;
  std::shared_ptr<grpc::Channel> m_channel;
  grpc::ClientContext m_context;
  grpc::ByteBuffer m_response;
};

FirestoreListenStream::FirestoreListenStream(Stub& stub, std::shared_ptr<grpc::Channel> channel,
                                             const std::vector<std::pair<std::string, std::string>>& metadata,
                                             QObject* receiver, Handlers handlers)
    : m_link(std::make_shared<Link>()) {
  m_link->receiver = receiver;
  m_link->handlers = std::move(handlers);
  auto reactor = std::make_unique<ListenReactor>(m_link);
  for (const auto& [name, value] : metadata) reactor->context().AddMetadata(name, value);
  ListenReactor* started = reactor.get();
  std::lock_guard lock(m_link->mutex);
  m_link->reactor = std::move(reactor);
  started->start(stub, std::move(channel));
}

FirestoreListenStream::~FirestoreListenStream() { cancel(); }

void FirestoreListenStream::send(v1::ListenRequest request) {
  std::lock_guard lock(m_link->mutex);
  if (m_link->finished || m_link->cancelled) return;
  m_link->writes.push_back(std::move(request));
  m_link->reactor->startNextWrite();
}

void FirestoreListenStream::cancel() {
  std::unique_lock lock(m_link->mutex);
  if (m_link->cancelled) return;
  m_link->cancelled = true;
  m_link->receiver = nullptr;
  if (m_link->finished) return;
  m_link->reactor->context().TryCancel();
  m_link->finishedChanged.wait_for(lock, kCancelWait, [this] { return m_link->finished; });
}

}  // namespace cloud
