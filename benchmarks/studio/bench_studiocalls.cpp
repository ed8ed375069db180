// Sequential studio calls at the speed of the link: rounds of N searches
// (GET /media/search, the media library's first page) through searchMedia and
// the application's shared HTTP client, each round followed by N of the same
// requests from a Node client with a keep-alive agent (keepaliveclient.js),
// one connection each, against the same back-end stand-in in the same run.
// Then the same for uploads: N PUT /media/<id> with a body of --upload-bytes
// that is not JSON, which the back-end reads whole and refuses (400), so a
// request written in more than one piece is timed without storing anything.
// Prints each side's per-call median and 95th percentile over all rounds, the
// median time of a round, and the ratio of the medians.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

#include "benchkit.h"
#include "core/awaittask.h"
#include "core/cloudservices.h"
#include "core/fakeidentity.h"
#include "core/httpclient.h"
#include "core/seededpasswords.h"
#include "core/settings.h"
#include "core/studioclient.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// An unset variable and one set to an empty string both give the fallback.
QString env(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// Nearest rank by index: the value at floor(p × n) in sorted order, clamped to the last one; with
// 100 values, p 0.95 picks index 95 and p 0.5 picks index 50, the upper of the two middle values.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

QString signInAdmin() {
  const QString auth = env("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
  const cloud::Value body{{"email", "admin@velmora.test"},
                          {"password", velmora::testing::seededPassword(QStringLiteral("admin")).toStdString()},
                          {"returnSecureToken", true}};
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=any").arg(auth));
  request.headers = {{"Content-Type", "application/json"}};
  request.body = QByteArray::fromStdString(body.dump());
  const HttpResponse reply = velmora::testing::awaitResult(HttpClient::sendOnce(request));
  if (reply.status != 200) {
    std::fprintf(stderr, "sign-in failed (%d): is the stack started and its environment set?\n", reply.status);
    std::exit(2);
  }
  return QString::fromStdString(cloud::Value::parse(reply.body.toStdString()).at("idToken").get<std::string>());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("calls"), QStringLiteral("Sequential calls per round."), QStringLiteral("N"), QStringLiteral("100")});
  parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds of each side."), QStringLiteral("N"), QStringLiteral("5")});
  parser.addOption({QStringLiteral("upload-bytes"), QStringLiteral("Body size of the uploads (0: none)."), QStringLiteral("N"),
                    QStringLiteral("40960")});
  parser.process(app);
  // A value that is not a number reads as 0, so calls and rounds fall back to 1, and an upload
  // size of 0 or less turns the upload comparison off.
  const int calls = std::max(1, parser.value(QStringLiteral("calls")).toInt());
  const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());
  const int uploadBytes = std::max(0, parser.value(QStringLiteral("upload-bytes")).toInt());

  const QString base = env("VELMORA_STUDIO_API_BASE_URL", QStringLiteral("http://127.0.0.1:8787/api/studio"));
  velmora::testing::useStudioAt(base);
  // The token must exist before the fake user is made, since the user carries it.
  const QString token = signInAdmin();
  velmora::testing::FakeIdentityClient identity;
  identity.setUser(std::make_shared<velmora::testing::FakeUser>(QStringLiteral("seed-admin"),
                                                                QStringLiteral("admin@velmora.test"), token));
  // Undone at the end with setCloudServices(nullptr, nullptr).
  setCloudServices(&identity, nullptr);

  // The URL searchMedia(0, false, "") asks for.
  const QString url = base + QStringLiteral("/media/search?q=&limit=50&offset=0&ongoing_only=false");
  const QString uploadUrl = base + QStringLiteral("/media/bench-upload");
  QProcess node;
  // The Node client gets the search URL, the upload URL and the token as arguments, and is then
  // driven one line at a time through its standard input.
  node.start(QStringLiteral("node"), {QStringLiteral(KEEPALIVE_CLIENT_SCRIPT), url, uploadUrl, token});
  if (!node.waitForStarted()) {
    std::fprintf(stderr, "node did not start\n");
    return 2;
  }
  // Asks for a round with "N" or "upload N BYTES" (for example "upload 100 40960") and expects one
  // line back: a JSON array of per-call times in ms; no output for 120 s, or anything but an
  // array, ends the program with status 2.
  const auto nodeRound = [&](int count, int bytes) {
    node.write((bytes > 0 ? "upload " + QByteArray::number(count) + ' ' + QByteArray::number(bytes) : QByteArray::number(count)) + '\n');
    QByteArray line;
    // The answer can come in several reads, so they are joined until the line ends with a newline.
    while (!line.endsWith('\n')) {
      if (!node.waitForReadyRead(120000)) {
        std::fprintf(stderr, "node client: no answer\n");
        std::exit(2);
      }
      line += node.readAllStandardOutput();
    }
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isArray()) {
      std::fprintf(stderr, "node client: %s\n", line.constData());
      std::exit(2);
    }
    std::vector<double> times;
    for (const QJsonValue& value : document.array()) times.push_back(value.toDouble());
    return times;
  };

  // Item count of the last search made, printed after the search comparison.
  int items = 0;
  // The upload request is built once and sent `count` times; each call has its own timer, and the
  // time is taken before the status check so the check is not counted.
  const auto ourRound = [&](int count, int bytes) {
    std::vector<double> times;
    HttpRequest upload;
    upload.method = "PUT";
    upload.url = QUrl(uploadUrl);
    upload.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
    upload.body = QByteArray(bytes, 'x');
    for (int i = 0; i < count; ++i) {
      QElapsedTimer timer;
      timer.start();
      if (bytes > 0) {
        const HttpResponse reply = velmora::testing::awaitResult(HttpClient::sendOnce(upload));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The body is not JSON, so 400 is the only status accepted; anything else stops the run.
        if (reply.status != 400) {
          std::fprintf(stderr, "upload: status %d\n", reply.status);
          std::exit(2);
        }
        continue;
      }
      const cloud::Value reply = velmora::testing::awaitResult(searchMedia(0, false, QString()));
      times.push_back(double(timer.nsecsElapsed()) / 1e6);
      // A reply with no "items" counts as zero items.
      items = int(reply.value("items", cloud::Value::array()).size());
    }
    return times;
  };

  // Warm-up: both connections open, the back-end's caches filled.
  ourRound(5, 0);
  nodeRound(5, 0);
  // Each round runs our calls, then Node's; CPU time is read only around our round, so ourCpu
  // covers the console alone; per-call times are pooled over all rounds, and a round's time is the
  // sum of its call times.
  const auto compare = [&](const char* what, int bytes) {
    std::vector<double> ours, theirs, ourRounds, theirRounds;
    double ourCpu = 0;
    for (int r = 0; r < rounds; ++r) {
      const double cpuBefore = bench::cpuSeconds();
      const std::vector<double> a = ourRound(calls, bytes);
      ourCpu += bench::cpuSeconds() - cpuBefore;
      const std::vector<double> b = nodeRound(calls, bytes);
      ours.insert(ours.end(), a.begin(), a.end());
      theirs.insert(theirs.end(), b.begin(), b.end());
      double sumA = 0, sumB = 0;
      for (const double t : a) sumA += t;
      for (const double t : b) sumB += t;
      ourRounds.push_back(sumA);
      theirRounds.push_back(sumB);
    }
    std::printf("\n%s: %d rounds of %d sequential calls, interleaved\n", what, rounds, calls);
    std::printf("  %-26s per call: median %6.2f ms, p95 %6.2f ms; a round: median %8.1f ms\n", "console",
                percentile(ours, 0.5), percentile(ours, 0.95), percentile(ourRounds, 0.5));
    std::printf("  %-26s per call: median %6.2f ms, p95 %6.2f ms; a round: median %8.1f ms\n", "node keep-alive client",
                percentile(theirs, 0.5), percentile(theirs, 0.95), percentile(theirRounds, 0.5));
    // Total CPU over all calls: 0.5 s over 5 rounds of 100 calls prints 1.00 ms.
    std::printf("  console CPU per call (all its threads): %.2f ms\n", ourCpu * 1000 / (rounds * calls));
    // Above 1x means the console took longer than the Node client.
    std::printf("  ratio of medians: per call %.2fx, a round %.2fx\n", percentile(ours, 0.5) / percentile(theirs, 0.5),
                percentile(ourRounds, 0.5) / percentile(theirRounds, 0.5));
  };
  compare("searches (searchMedia, GET)", 0);
  std::printf("  (%d items a reply)\n", items);
  if (uploadBytes > 0) compare(qPrintable(QStringLiteral("uploads (PUT, %1-byte body, refused)").arg(uploadBytes)), uploadBytes);
  // Closing its input lets the Node client finish before the wait.
  node.closeWriteChannel();
  node.waitForFinished();

  setCloudServices(nullptr, nullptr);
  return 0;
}
