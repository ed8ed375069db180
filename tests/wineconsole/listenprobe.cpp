// The database client's snapshot stream in the Windows build, run under
// Wine against the local stack's Firestore emulator:
//
//   velmora_listen_probe.exe HOST PROJECT [listen|poll]
//
// It writes a fresh document over REST (a writer of its own, not the client),
// opens a document stream on it through the kit's FirestoreClient, changes
// the document over REST again once the first snapshot is there, and waits
// for the change. `listen` leaves the client's transport at its default
// (Listen, polling only when the channel cannot be opened), `poll` pins REST
// polling. Prints how many root certificates of the system Qt reads (what
// the channel trusts over TLS), what it saw and, last, how the change came:
//
//   transport: listen   the client rode on the Listen channel and sent no
//                       HTTP request between the two snapshots
//   transport: poll     it polled (HTTP requests in between, no Listen)
//   transport: mixed    anything else
//
// Exits 0 once the change arrived, 1 when it did not within 60 s or the
// stream failed, 2 on wrong arguments. The kit's notes on switching between
// the transports (category velmora.cloud.streams) go to standard error.

#include <cstdio>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

#include "cloud/errors.h"
#include "firestoreclient.h"
#include "probeoutput.h"
#include "streamtransport.h"

using wineprobe::g_fellBack;
using wineprobe::printLine;

int main(int argc, char** argv) {
  wineprobe::captureMessages();
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  const QString mode = arguments.size() > 3 ? arguments.at(3) : QStringLiteral("listen");
  if (arguments.size() < 3 || (mode != QLatin1String("listen") && mode != QLatin1String("poll"))) {
    std::fprintf(stderr, "usage: velmora_listen_probe HOST PROJECT [listen|poll]\n");
    return 2;
  }
  const QString host = arguments.at(1);
  const QString project = arguments.at(2);
  const QString documentPath = QStringLiteral("wineprobe/p%1%2")
                                   .arg(QDateTime::currentMSecsSinceEpoch())
                                   .arg(QRandomGenerator::global()->bounded(100000));

  // What the channel would trust on the way to the public service: the
  // system's root certificates as Qt's TLS backend reads them (Schannel here).
  printLine(QStringLiteral("system root certificates: %1").arg(QSslConfiguration::systemCaCertificates().size()));

  // The emulator takes the bearer token "owner" for an administrator.
  cloud::FirestoreClient client(project, host, []() -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
  if (mode == QLatin1String("poll")) client.setStreamTransport(cloud::StreamTransport::Polling);

  // The other writer: plain REST, outside the client and its counters.
  QNetworkAccessManager writer;
  const QUrl documentUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
                             .arg(host, project, documentPath));
  auto write = [&](int n, auto then) {
    QNetworkRequest request(documentUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer owner");
    QNetworkReply* reply = writer.sendCustomRequest(
        request, "PATCH", QStringLiteral(R"({"fields":{"n":{"integerValue":"%1"}}})").arg(n).toUtf8());
    QObject::connect(reply, &QNetworkReply::finished, &application, [reply, n, then] {
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status != 200) {
        printLine(QStringLiteral("REST write of n=%1 failed: HTTP %2 %3").arg(n).arg(status).arg(reply->errorString()));
        QCoreApplication::exit(1);
        return;
      }
      then();
    });
  };

  quint64 requestsAtFirst = 0;
  bool changed = false;
  cloud::SubscriptionPtr subscription;
  auto onSnapshot = [&](const cloud::DocumentSnapshot& snapshot) {
    const int n = snapshot.exists ? snapshot.data.value("n", 0) : 0;
    printLine(QStringLiteral("snapshot: n=%1 listen=%2 http=%3 listen-streams=%4")
                  .arg(n)
                  .arg(client.streamsListen() ? 1 : 0)
                  .arg(client.httpRequestCount())
                  .arg(client.listenStreamCount()));
    if (n == 1 && requestsAtFirst == 0 && !changed) {
      requestsAtFirst = client.httpRequestCount() + 1;  // +1: never 0 once set
      write(2, [] {});
    } else if (n == 2 && !changed) {
      changed = true;
      const quint64 between = client.httpRequestCount() + 1 - requestsAtFirst;
      const bool listen = client.streamsListen() && between == 0 && client.listenStreamCount() > 0 && !g_fellBack;
      const bool poll = !client.streamsListen() && between > 0;
      printLine(QStringLiteral("HTTP requests between the snapshots: %1").arg(between));
      printLine(QStringLiteral("transport: %1")
                    .arg(listen ? QStringLiteral("listen") : poll ? QStringLiteral("poll") : QStringLiteral("mixed")));
      QCoreApplication::exit(0);
    }
  };
  auto onError = [&](const cloud::CloudError& error) {
    printLine(QStringLiteral("stream error: %1").arg(QString::fromUtf8(error.what())));
    QCoreApplication::exit(1);
  };

  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &application, [&] {
    printLine(QStringLiteral("the change did not arrive within 60 s (listen=%1 http=%2 listen-streams=%3)")
                  .arg(client.streamsListen() ? 1 : 0)
                  .arg(client.httpRequestCount())
                  .arg(client.listenStreamCount()));
    QCoreApplication::exit(1);
  });
  deadline.start(60000);

  write(1, [&] { subscription = client.listenDocument(documentPath, &application, onSnapshot, onError); });
  const int code = QCoreApplication::exec();
  subscription.reset();
  return code;
}
