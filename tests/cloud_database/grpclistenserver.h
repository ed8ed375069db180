#pragma once
// A Listen server of the test's own, in this process (grpc++ with the
// database's service stub) on a loopback port: it answers every AddTarget
// with ADD, CURRENT and a global NO_CHANGE (an empty snapshot), and then
// stays quiet, as the database does while nothing changes. Plaintext or TLS
// (a certificate and key of the test's own); its HTTP/2 ping policy is
// gRPC's default unless the test sets channel arguments (to scale the
// intervals down).

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QString>

namespace grpc {
class Server;
}

namespace velmora::testing {

class GrpcListenServer {
public:
  struct Options {
    std::string certificatePem;  // empty: plaintext
    std::string keyPem;
    std::vector<std::pair<std::string, int>> arguments;
    std::string address = "127.0.0.1";  // listens on this address, port chosen by the system
  };
  explicit GrpcListenServer(Options options);
  ~GrpcListenServer();
  GrpcListenServer(const GrpcListenServer&) = delete;
  GrpcListenServer& operator=(const GrpcListenServer&) = delete;

  int port() const { return m_port; }
  // Listen calls begun so far, and those that ended.
  int callsBegun() const { return m_state->begun; }
  int callsEnded() const { return m_state->ended; }
  int targetsAdded() const { return m_state->added; }

  struct State {
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    std::atomic<int> added{0};
  };

private:
  class Service;
  std::shared_ptr<State> m_state;
  std::unique_ptr<Service> m_service;
  std::unique_ptr<grpc::Server> m_server;
  int m_port = 0;
};

// A private certificate authority and a server certificate it signed for
// "localhost" and 127.0.0.1, made with the openssl tool into `folder`.
struct TestCertificates {
  QString authorityPem;   // the authority's certificate
  QString serverPem;
  QString serverKeyPem;
  QString problem;        // why they could not be made; empty when made
};
TestCertificates makeTestCertificates(const QString& folder, const QString& name);

}  // namespace velmora::testing
