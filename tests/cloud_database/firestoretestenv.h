#pragma once
// Shared pieces of the database tests: where the emulator runs, a prefix that
// keeps one run's collections apart from others', and clients acting as the
// emulator's owner (who passes every security rule) or as nobody.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include "core/awaittask.h"
#include "firestoreclient.h"

namespace velmora::testing {

// Runs `task` in a nested event loop and answers its result or rethrows its
// exception (QCoro::waitFor of QCoro 0.8 loses the exception and never returns).
template <typename T>
T await(QCoro::Task<T> task) {
  return awaitResult(std::move(task));
}

inline QString firestoreEmulatorHost() {
  const QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
  return host.isEmpty() ? QStringLiteral("127.0.0.1:8080") : host;
}

inline QString firestoreProjectId() { return QStringLiteral("demo-velmora"); }

// "t<time><random>_": collections of this run start with it.
inline QString uniqueRunPrefix() {
  return QStringLiteral("t%1%2_")
      .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
      .arg(QRandomGenerator::global()->bounded(100000));
}

// The Firestore emulator treats the bearer token "owner" as an administrator
// that no security rule refuses.
inline std::unique_ptr<cloud::FirestoreClient> ownerClient(const QString& host = firestoreEmulatorHost()) {
  return std::make_unique<cloud::FirestoreClient>(firestoreProjectId(), host,
                                                  []() -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
}

inline std::unique_ptr<cloud::FirestoreClient> anonymousClient(const QString& host = firestoreEmulatorHost()) {
  return std::make_unique<cloud::FirestoreClient>(firestoreProjectId(), host, cloud::FirestoreClient::IdTokenProvider{});
}

// Empty when the emulator answers a read through `client`; else what the
// test run is missing.
inline QString emulatorProblem(cloud::FirestoreClient& client) {
  try {
    await(client.getDocument(QStringLiteral("probe/probe")));
  } catch (const cloud::CloudError& error) {
    return QStringLiteral("The Firestore emulator at %1 does not answer (%2); start devstack/stack.sh.")
        .arg(firestoreEmulatorHost(), error.message());
  }
  return {};
}

// A document that `writer` changes after the writes under test, listened to
// through `reader`: once its change has arrived, whatever those writes were
// going to report has arrived too (in the same batched read, or earlier on
// the same Listen stream). For checks that something was not reported.
class StreamMarker {
public:
  StreamMarker(cloud::DocumentDatabase& writer, cloud::DocumentDatabase& reader, QString path)
      : m_writer(writer), m_path(std::move(path)) {
    await(m_writer.setDocument(m_path, cloud::Value{{"n", ++m_round}}));
    m_subscription = reader.listenDocument(m_path, &m_context, [this](const cloud::DocumentSnapshot& snapshot) {
      if (snapshot.exists) m_seen = snapshot.data.value("n", 0);
    });
  }
  // Waits for the marker's first snapshot; false when it did not come in time.
  bool ready(int timeoutMs) { return QTest::qWaitFor([this] { return m_seen == m_round; }, timeoutMs); }
  // Changes the marker and waits until the reader has seen the change.
  bool pass(int timeoutMs) {
    await(m_writer.setDocument(m_path, cloud::Value{{"n", ++m_round}}));
    return ready(timeoutMs);
  }

private:
  cloud::DocumentDatabase& m_writer;
  QString m_path;
  QObject m_context;
  cloud::SubscriptionPtr m_subscription;
  int m_round = 0;
  int m_seen = -1;
};

}  // namespace velmora::testing
