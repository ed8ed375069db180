#include "firestorelistenstream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

#include "firestorewiredocument.h"

namespace cloud {

namespace v1 = google::firestore::v1;

class ListenReactor;

// Shared by the Qt side and the reactor; owns the reactor, which keeps the
// link alive until its OnDone.
struct FirestoreListenStream::Link {
  std::recursive_mutex mutex;
  std::condition_variable_any finishedChanged;
  QObject* receiver = nullptr;  // null once cancelled
  bool ending = false;          // the call's read failed: no write is started any more
  bool unparsable = false;      // a response did not parse: the call was cancelled for it
  bool finished = false;        // OnDone ran
  bool cancelled = false;       // set by cancel(); the Qt thread drops what was posted before
  Handlers handlers;
  std::deque<v1::ListenRequest> writes;
  bool writing = false;
  std::unique_ptr<ListenReactor> reactor;
};

namespace {

// What a call leaves when it ends: its link (and with it the reactor, whose
// ClientContext holds the channel too) and its channel, let go of in that
// order.
struct CallRemains {
  std::shared_ptr<grpc::Channel> channel;
  std::shared_ptr<FirestoreListenStream::Link> link;
};

// Carries a call's remains to the Qt thread, which deletes the event once it
// was delivered (a queued functor would not do: whichever thread drops the
// last reference to it destroys it, and that can be the poster's).
class CallRemainsEvent final : public QEvent {
public:
  explicit CallRemainsEvent(CallRemains remains) : QEvent(type()), m_remains(std::move(remains)) {}
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }

private:
  CallRemains m_remains;
};

// gRPC polls the completion queue of callback calls on threads that belong
// to that queue, and the queue goes when the last channel using it goes. A
// channel let go of on one of those threads would take the thread's own
// queue away from under it, so what an ended call holds is let go of on
// the Qt thread. With no application left there is no such thread; the
// process is ending then and the remains are kept for good.
void releaseOnQtThread(CallRemains remains) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) {
    static std::mutex keptMutex;
    static auto* kept = new std::vector<CallRemains>;
    std::lock_guard lock(keptMutex);
    kept->push_back(std::move(remains));
    return;
  }
  QCoreApplication::postEvent(application, new CallRemainsEvent(std::move(remains)));
}

}  // namespace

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
    // Writes are started from the Qt thread, outside the reactions: the hold
    // keeps the call (and the object gRPC writes through) alive until the
    // read fails, which every end of the call brings about.
    AddHold();
    StartCall();
  }

  // With the link's mutex held.
  void startNextWrite() {
    FirestoreListenStream::Link& link = *m_link;
    if (link.writing || link.writes.empty() || link.ending || link.finished) return;
    link.writing = true;
    StartWrite(&link.writes.front());
  }

  void OnReadDone(bool ok) override {
    if (!ok) {
      // The call is ending. Once no write can be started any more, the hold
      // goes, and OnDone follows when the writes under way have finished.
      {
        std::lock_guard lock(m_link->mutex);
        m_link->ending = true;
      }
      RemoveHold();
      return;
    }
    std::vector<grpc::Slice> slices;
    std::string wire;
    if (m_response.Dump(&slices).ok()) {
      for (const grpc::Slice& slice : slices) wire.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    m_response.Clear();
    v1::ListenResponse response;
    if (!response.ParseFromString(wire)) {
      // A response holds one field that spans all of it, so a message that
      // does not parse most often means its length on the wire was wrong (or
      // bytes were lost or added on the way), and every message after it is
      // cut in the wrong place. (The emulator has been seen to write such a
      // length under load; the stream then waited for a message billions of
      // bytes long.) It may also be a message the parser refuses whole, such
      // as a document nested too deeply, which comes again on a new stream:
      // the owner hears which targets it names. The call ends here, and the
      // owner opens a new one from the resume tokens of the responses before.
      post([ids = firestore::targetIdsNamedIn(wire)](FirestoreListenStream::Link& link) mutable {
        if (link.handlers.onUnparsable) link.handlers.onUnparsable(std::move(ids));
      });
      {
        std::lock_guard lock(m_link->mutex);
        m_link->unparsable = true;
      }
      m_context.TryCancel();
      StartRead(&m_response);  // fails, and with it goes the hold
      return;
    }
    post([response = std::move(response), wire = std::move(wire)](FirestoreListenStream::Link& link) mutable {
      if (link.handlers.onResponse) link.handlers.onResponse(std::move(response), std::move(wire));
    });
    StartRead(&m_response);
  }

  void OnWriteDone(bool ok) override {
    std::lock_guard lock(m_link->mutex);
    m_link->writing = false;
    if (!m_link->writes.empty()) m_link->writes.pop_front();
    if (ok) startNextWrite();
  }

  void OnDone(const grpc::Status& ended) override {
    CallRemains remains{std::move(m_channel), std::move(m_self)};
    {
      std::lock_guard lock(remains.link->mutex);
      remains.link->finished = true;
      const grpc::Status status =
          remains.link->unparsable
              ? grpc::Status(grpc::StatusCode::DATA_LOSS, "The database sent a Listen response that does not parse.")
              : ended;
      postLocked(*remains.link, [status](FirestoreListenStream::Link& link) {
        if (link.handlers.onDone) link.handlers.onDone(status);
      });
      remains.link->finishedChanged.notify_all();
    }
    // The link owns this reactor, and the Qt thread may let go of it at
    // once: nothing of the reactor is touched after this point.
    releaseOnQtThread(std::move(remains));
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

void FirestoreListenStream::cancel(std::chrono::milliseconds waitForEnd) {
  std::unique_lock lock(m_link->mutex);
  if (m_link->cancelled) return;
  m_link->cancelled = true;
  m_link->receiver = nullptr;
  if (m_link->finished) return;
  m_link->reactor->context().TryCancel();
  m_link->finishedChanged.wait_for(lock, waitForEnd, [this] { return m_link->finished; });
}

}  // namespace cloud
