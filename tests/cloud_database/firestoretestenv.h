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

}  // namespace velmora::testing
