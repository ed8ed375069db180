// The Windows build's cloud clients on the production path, run under Wine
// inside the local stack's TLS front (run-tls-under-wine.sh): the public
// services' names, REST through Schannel, the Listen channel over TLS.
//
//   velmora_tls_probe.exe PROJECT EMAIL PASSWORD_FILE
//
// Signs in (identitytoolkit.googleapis.com), renews the ID token
// (securetoken.googleapis.com), writes and reads a fresh document over REST
// (firestore.googleapis.com), opens a document stream on it, changes it and
// waits for the change, then deletes it. Prints one line per step and, last,
// how the change came:
//
//   transport: listen   on the Listen channel, no HTTP request but the
//                       change's own write between the two snapshots
//   transport: poll     by polling over REST
//   transport: mixed    anything else
//
// Exits 0 once every step worked, 1 when one failed or the change did not
// arrive within 60 s, 2 on wrong arguments. The kit's warnings and stream
// notes go to standard error.

#include <cstdio>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>

#include <qcoro/qcorotask.h>

#include "cloud/errors.h"
#include "firestoreclient.h"
#include "probeoutput.h"
#include "identityrestclient.h"

namespace {

using wineprobe::g_fellBack;
using wineprobe::printLine;

QCoro::Task<int> probe(QString project, QString email, QString password) {
  cloud::IdentityRestClient identity(QStringLiteral("demo-velmora-api-key"), QString());
  cloud::UserPtr user;
  try {
    user = co_await identity.signInWithEmailAndPassword(email, password);
    printLine(QStringLiteral("sign-in: ok"));
    const QString renewed = co_await user->getIdToken(true);
    printLine(renewed.isEmpty() ? QStringLiteral("renewal: no token") : QStringLiteral("renewal: ok"));
    if (renewed.isEmpty()) co_return 1;
  } catch (const std::exception& error) {
    printLine(QStringLiteral("sign-in failed: %1").arg(QString::fromUtf8(error.what())));
    co_return 1;
  }

  cloud::FirestoreClient client(project, QString(), [user]() -> QCoro::Task<QString> {
    co_return co_await user->getIdToken(false);
  });
  const QString path = QStringLiteral("tls_checks/wine%1%2")
                           .arg(QDateTime::currentMSecsSinceEpoch())
                           .arg(QRandomGenerator::global()->bounded(100000));
  try {
    // (GCC 12 cannot take a braced initialiser inside a co_await expression.)
    const cloud::Value first = {{"n", 1}};
    co_await client.setDocument(path, first);
    const cloud::DocumentSnapshot read = co_await client.getDocument(path);
    if (!read.exists || read.data.value("n", 0) != 1) {
      printLine(QStringLiteral("rest: the document read back is not the one written"));
      co_return 1;
    }
    printLine(QStringLiteral("rest: ok"));
  } catch (const std::exception& error) {
    printLine(QStringLiteral("rest failed: %1").arg(QString::fromUtf8(error.what())));
    co_return 1;
  }

  int result = -1;
  quint64 requestsAtFirst = 0;
  std::optional<QCoro::Task<void>> change;
  QEventLoop waiting;
  QObject context;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &context, [&] {
    printLine(QStringLiteral("the change did not arrive within 60 s"));
    result = 1;
    waiting.quit();
  });
  deadline.start(60000);
  auto subscription = client.listenDocument(
      path, &context,
      [&](const cloud::DocumentSnapshot& snapshot) {
        const int n = snapshot.exists ? snapshot.data.value("n", 0) : 0;
        printLine(QStringLiteral("snapshot: n=%1 listen=%2 http=%3").arg(n).arg(client.streamsListen() ? 1 : 0).arg(
            client.httpRequestCount()));
        if (n == 1 && requestsAtFirst == 0) {
          requestsAtFirst = client.httpRequestCount();
          change.emplace(client.setDocument(path, cloud::Value{{"n", 2}}));
        } else if (n == 2 && result < 0) {
          // The change's own write is the one request expected in between.
          const quint64 between = client.httpRequestCount() - requestsAtFirst - 1;
          const bool listen = client.streamsListen() && between == 0 && client.listenStreamCount() > 0 && !g_fellBack;
          const bool poll = !client.streamsListen() && between > 0;
          printLine(QStringLiteral("transport: %1")
                        .arg(listen ? QStringLiteral("listen") : poll ? QStringLiteral("poll") : QStringLiteral("mixed")));
          result = 0;
          waiting.quit();
        }
      },
      [&](const cloud::CloudError& error) {
        printLine(QStringLiteral("stream error: %1").arg(QString::fromUtf8(error.what())));
        result = 1;
        waiting.quit();
      });
  if (result < 0) waiting.exec();
  subscription.reset();
  try {
    co_await client.deleteDocument(path);
  } catch (const std::exception&) {
  }
  co_return result;
}

}  // namespace

int main(int argc, char** argv) {
  wineprobe::captureMessages();
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: velmora_tls_probe PROJECT EMAIL PASSWORD_FILE\n");
    return 2;
  }
  QFile passwordFile(arguments.at(3));
  if (!passwordFile.open(QIODevice::ReadOnly)) return 2;
  const QString password = QString::fromUtf8(passwordFile.readAll()).trimmed();
  int code = 1;
  QCoro::Task<int> running = probe(arguments.at(1), arguments.at(2), password);
  running.then([&code](int result) {
    code = result;
    QCoreApplication::exit(result);
  });
  QCoreApplication::exec();
  return code;
}
