/*
 * Serves a minimal Firestore Listen endpoint over gRPC on a free local port, with TLS when it is
 * given a certificate. The Service answers each added target with fixed target changes. It counts
 * stream starts, added targets and stream ends in a State it shares with the server object.
 * makeTestCertificates produces the PEM texts for the TLS option by running openssl three times.
 */
#include "grpclistenserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <google/firestore/v1/firestore.grpc.pb.h>
#include <grpcpp/grpcpp.h>

namespace velmora::testing {

namespace v1 = google::firestore::v1;

class GrpcListenServer::Service final : public v1::Firestore::Service {
public:
  explicit Service(std::shared_ptr<State> state) : m_state(std::move(state)) {}

  grpc::Status Listen(grpc::ServerContext*, grpc::ServerReaderWriter<v1::ListenResponse, v1::ListenRequest>* stream)
      override {
    // The counters live in the shared State, so the test can read them through the server object.
    ++m_state->begun;
    v1::ListenRequest request;
    while (stream->Read(&request)) {
      // Requests without add_target, such as removals, get no answer.
      if (!request.has_add_target()) continue;
      ++m_state->added;
      const int id = request.add_target().target_id();
      v1::ListenResponse added;
      added.mutable_target_change()->set_target_change_type(v1::TargetChange::ADD);
      added.mutable_target_change()->add_target_ids(id);
      v1::ListenResponse current;
      current.mutable_target_change()->set_target_change_type(v1::TargetChange::CURRENT);
      current.mutable_target_change()->add_target_ids(id);
      // The resume token is built from the id: target 7 gets resume-7.
      current.mutable_target_change()->set_resume_token("resume-" + std::to_string(id));
      v1::ListenResponse consistent;
      consistent.mutable_target_change()->set_target_change_type(v1::TargetChange::NO_CHANGE);
      // A NO_CHANGE with a read time and no target ids marks the whole stream consistent; no
      // document is ever sent.
      consistent.mutable_target_change()->mutable_read_time()->set_seconds(1797000000);
      // A failed write ends the loop, and the stream still counts as ended.
      if (!stream->Write(added) || !stream->Write(current) || !stream->Write(consistent)) break;
    }
    ++m_state->ended;
    return grpc::Status::OK;
  }

private:
  std::shared_ptr<State> m_state;
};

GrpcListenServer::GrpcListenServer(Options options)
    : m_state(std::make_shared<State>()), m_service(std::make_unique<Service>(m_state)) {
  grpc::ServerBuilder builder;
  std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
  // TLS is used only when a certificate is given, paired with keyPem; otherwise the port is
  // plaintext.
  if (!options.certificatePem.empty()) {
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({options.keyPem, options.certificatePem});
    credentials = grpc::SslServerCredentials(tls);
  }
  // Port 0 lets the system pick a free port; gRPC writes the chosen port into m_port at start, or
  // 0 when binding failed.
  builder.AddListeningPort(options.address + ":0", credentials, &m_port);
  for (const auto& [name, value] : options.arguments) builder.AddChannelArgument(name, value);
  builder.RegisterService(m_service.get());
  m_server = builder.BuildAndStart();
}

GrpcListenServer::~GrpcListenServer() {
  // Calls still open after the 2 s deadline are cancelled; a server that failed to build is null
  // and is skipped.
  if (m_server) m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
}

namespace {

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

}  // namespace

TestCertificates makeTestCertificates(const QString& folder, const QString& name) {
  TestCertificates made;
  const QDir dir(folder);
  const QString authorityKey = dir.filePath(name + QStringLiteral("-ca.key"));
  const QString authority = dir.filePath(name + QStringLiteral("-ca.pem"));
  const QString serverKey = dir.filePath(name + QStringLiteral("-server.key"));
  const QString request = dir.filePath(name + QStringLiteral("-server.csr"));
  const QString server = dir.filePath(name + QStringLiteral("-server.pem"));
  const QString extensions = dir.filePath(name + QStringLiteral("-server.ext"));
  QFile ext(extensions);
  if (!ext.open(QIODevice::WriteOnly)) {
    made.problem = QStringLiteral("cannot write %1").arg(extensions);
    return made;
  }
  ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
  ext.close();
  // The steps make a self-signed authority with a P-256 key valid for two days, then a server key
  // and a signing request for localhost, then the server certificate signed by that authority.
  const QList<QStringList> steps{
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
       QStringLiteral("/CN=Velmora test authority ") + name, QStringLiteral("-keyout"), authorityKey,
       QStringLiteral("-out"), authority},
      {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
       QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
       QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), serverKey, QStringLiteral("-out"), request},
      {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
       authority, QStringLiteral("-CAkey"), authorityKey, QStringLiteral("-CAcreateserial"),
       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions,
       QStringLiteral("-out"), server}};
  for (const QStringList& step : steps) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), step);
    // Each step gets 60 s; the first step that fails stops the rest and sets problem to the
    // subcommand and openssl's error output.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
      made.problem = QStringLiteral("openssl %1 failed: %2")
                         .arg(step.first(), QString::fromLocal8Bit(openssl.readAllStandardError()));
      return made;
    }
  }
  // A file that cannot be read here gives an empty PEM string while problem stays empty.
  made.authorityPem = readText(authority);
  made.serverPem = readText(server);
  made.serverKeyPem = readText(serverKey);
  return made;
}

}  // namespace velmora::testing
