#pragma once
// One call of google.firestore.v1.Firestore/Listen, seen from the Qt thread.
//
// gRPC runs the call on its own threads; every response and the end of the
// call are handed to the Qt thread as queued calls on `receiver`, and
// nothing arrives after cancel() or once `receiver` is gone. A response that
// does not parse is told (with the target ids read from its bytes) and
// cancels the call, which then ends with DATA_LOSS. The reactor
// lives until gRPC has finished with it (its OnDone), however early the
// object that started the call lets go of it; cancel() waits (briefly) for
// that end so that a client torn down with a live stream leaves nothing
// running behind.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QObject>

#include <google/firestore/v1/firestore.pb.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/grpcpp.h>

namespace cloud {

class FirestoreListenStream {
public:
  struct Handlers {
    // The response, and its bytes as received.
    std::function<void(google::firestore::v1::ListenResponse&&, std::string&&)> onResponse;
    // A response that does not parse, with the target ids it names as far as
    // they can be read; the call then ends with DATA_LOSS.
    std::function<void(std::vector<int>&&)> onUnparsable;
    std::function<void(const grpc::Status&)> onDone;
  };
  struct Link;
  // Requests typed, responses as bytes (see firestorewiredocument.h).
  using Stub = grpc::TemplatedGenericStub<google::firestore::v1::ListenRequest, grpc::ByteBuffer>;

  // Starts the call with these metadata entries (name, value).
  FirestoreListenStream(Stub& stub, std::shared_ptr<grpc::Channel> channel,
                        const std::vector<std::pair<std::string, std::string>>& metadata, QObject* receiver,
                        Handlers handlers);
  ~FirestoreListenStream();
  FirestoreListenStream(const FirestoreListenStream&) = delete;
  FirestoreListenStream& operator=(const FirestoreListenStream&) = delete;

  // Queued behind the requests not yet written; dropped once the call ended.
  void send(google::firestore::v1::ListenRequest request);
  // Ends the call; no handler runs afterwards. Waits up to `waitForEnd` for
  // gRPC to let go of the call; past that, the call ends on its own threads.
  void cancel(std::chrono::milliseconds waitForEnd = std::chrono::seconds{3});

private:
  std::shared_ptr<Link> m_link;
};

}  // namespace cloud
