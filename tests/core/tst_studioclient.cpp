/*
 * Tests the studio HTTP calls against a scripted local server (m_server) and a fake identity
 * client whose user hands out bearer tokens. run() maps each Op to one call with fixed arguments
 * and awaits it into a TaskOutcome, so data-driven cases can cover every operation with one row
 * each. verifyStudioError() checks that an outcome failed with StudioApiError carrying a given
 * message and status. initTestCase() points the studio base at the server and installs the
 * identity once. init() resets the server, signs in uid-1 with token tok-1, makes a fresh
 * HttpClient for media saves and restores the time-out scale, which cleanup() restores too.
 */
#include "tst_studioclient.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

TaskOutcome<void> StudioClientTest::run(Op op) {
  // The lambda is invoked at once. Calls that return a value are wrapped in a coroutine that
  // discards it, so every branch yields Task<void>.
  auto task = [&]() -> QCoro::Task<void> {
    switch (op) {
      case Op::fetchMediaItem: return [] () -> QCoro::Task<void> { co_await fetchMediaItem(QStringLiteral("m1")); }();
      case Op::searchMedia: return [] () -> QCoro::Task<void> { co_await searchMedia(0, false, QStringLiteral("x")); }();
      case Op::fetchMediaStats: return [] () -> QCoro::Task<void> { co_await fetchMediaStats(); }();
      case Op::loadMediaTotals: return [] () -> QCoro::Task<void> { co_await velmora::loadMediaTotals(); }();
      // Returned unwrapped: these calls already yield Task<void>.
      case Op::deleteMediaItem: return deleteMediaItem(QStringLiteral("m1"));
      case Op::putMediaItem:
        // Unlike the other calls, putMediaItem is given its identity client, HTTP client and base
        // URL explicitly.
        return putMediaItem(&m_identity, *m_saveClient, m_server.baseUrl(), QStringLiteral("m1"),
                            Value{{"title", "T"}}, false);
      case Op::createModerator:
        return [] () -> QCoro::Task<void> { co_await createModerator(QStringLiteral("mod@example.com")); }();
      case Op::setStaffAccess: return setStaffAccess(true, QStringLiteral("mod@example.com"), QStringLiteral("u1"));
    }
    // Reached only for an Op value outside the switch; it completes at once with nothing sent.
    return [] () -> QCoro::Task<void> { co_return; }();
  }();
  return awaitTask(std::move(task));
}

// Adds one row per Op, named by opName(). The calling _data slot must declare the "op" column
// first.
void StudioClientTest::addAllOps() {
  for (Op op : {Op::fetchMediaItem, Op::searchMedia, Op::fetchMediaStats, Op::loadMediaTotals, Op::deleteMediaItem,
                Op::putMediaItem, Op::createModerator, Op::setStaffAccess})
    QTest::addRow("%s", opName(op)) << op;
}

// A status of nullopt means the error was raised without any HTTP status, for example before
// anything was sent.
void StudioClientTest::verifyStudioError(const TaskOutcome<void>& outcome, const QString& message, std::optional<int> status) {
  const auto error = outcome.errorAs<StudioApiError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  QCOMPARE(error->message(), message);
  QCOMPARE(error->statusCode(), status);
}

void StudioClientTest::initTestCase() {
  velmora::testing::useStudioAt(m_server.baseUrl());
  // Only the identity client is installed; the second service is left null.
  setCloudServices(&m_identity, nullptr);
}

void StudioClientTest::init() {
  m_server.reset();
  // Requests are expected to carry this token as "Bearer tok-1".
  m_user = std::make_shared<FakeUser>(QStringLiteral("uid-1"), QStringLiteral("admin@example.com"),
                                      QStringLiteral("tok-1"));
  m_identity.setUser(m_user);
  m_saveClient = std::make_unique<HttpClient>();
  // 1.0 keeps the nominal deadlines; some cases shrink them and cleanup() undoes that.
  setStudioTimeoutScale(1.0);
}

void StudioClientTest::cleanup() { setStudioTimeoutScale(1.0); }

// The texts differ by call: searchMedia, createModerator and setStaffAccess ask to sign in again
// "to continue", and putMediaItem with an empty token reports that the account could not be
// verified.
void StudioClientTest::withoutUserOrTokenNothingIsSent_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<bool>("hasUser");
  QTest::addColumn<QString>("message");
  const QString again = QStringLiteral("Sign in again.");
  const QString toContinue = QStringLiteral("Sign in again to continue.");
  QTest::addRow("fetchMediaItem, no user") << Op::fetchMediaItem << false << again;
  QTest::addRow("fetchMediaItem, empty token") << Op::fetchMediaItem << true << again;
  QTest::addRow("searchMedia, no user") << Op::searchMedia << false << toContinue;
  QTest::addRow("searchMedia, empty token") << Op::searchMedia << true << toContinue;
  QTest::addRow("fetchMediaStats, no user") << Op::fetchMediaStats << false << again;
  QTest::addRow("loadMediaTotals, empty token") << Op::loadMediaTotals << true << again;
  QTest::addRow("deleteMediaItem, no user") << Op::deleteMediaItem << false << again;
  QTest::addRow("deleteMediaItem, empty token") << Op::deleteMediaItem << true << again;
  QTest::addRow("putMediaItem, no user") << Op::putMediaItem << false << again;
  QTest::addRow("putMediaItem, empty token") << Op::putMediaItem << true
                                             << QStringLiteral("Could not verify your account.");
  QTest::addRow("createModerator, no user") << Op::createModerator << false << toContinue;
  QTest::addRow("createModerator, empty token") << Op::createModerator << true << toContinue;
  QTest::addRow("setStaffAccess, no user") << Op::setStaffAccess << false << toContinue;
  QTest::addRow("setStaffAccess, empty token") << Op::setStaffAccess << true << toContinue;
}

void StudioClientTest::withoutUserOrTokenNothingIsSent() {
  QFETCH(Op, op);
  QFETCH(bool, hasUser);
  QFETCH(QString, message);
  // hasUser keeps the user but clears its token; otherwise the identity is signed out.
  if (hasUser)
    m_user->setToken(QString());
  else
    m_identity.setUser(nullptr);
  // No status and zero requests: the guard refuses before anything is sent.
  verifyStudioError(run(op), message, std::nullopt);
  QCOMPARE(m_server.requestCount(), 0);
}

// One token request, and the cached token is used without a forced refresh.
void StudioClientTest::tokenIsNotForceRefreshed() {
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"total":1})"));
  QVERIFY(run(Op::fetchMediaStats).ok());
  QCOMPARE(m_user->tokenRequests(), 1);
  QCOMPARE(m_user->forcedRefreshes(), 0);
}

// The CloudError from the token request reaches the caller as it is, not as a StudioApiError, and
// nothing is sent.
void StudioClientTest::failingTokenRequestReachesTheCaller() {
  m_user->setTokenFailure(cloud::CloudError(QStringLiteral("firebase_auth"), QStringLiteral("network-request-failed"),
                                            QStringLiteral("offline")));
  const auto outcome = run(Op::fetchMediaItem);
  const auto error = outcome.errorAs<cloud::CloudError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  QCOMPARE(error->code(), QStringLiteral("network-request-failed"));
  QCOMPARE(m_server.requestCount(), 0);
}

void StudioClientTest::cloudNotReadyCountsAsNoUser() {
  setCloudServices(nullptr, nullptr);
  const auto outcome = run(Op::searchMedia);
  // The identity is restored before verifying, because a failing QCOMPARE returns early and would
  // leave it null for later cases.
  setCloudServices(&m_identity, nullptr);
  verifyStudioError(outcome, QStringLiteral("Sign in again to continue."), std::nullopt);
}

// index selects an entry in requestIsExact's calls vector, so these rows and that vector must stay
// in the same order.
void StudioClientTest::requestIsExact_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("target");
  QTest::addColumn<QByteArray>("body");  // empty: no body and no Content-Type
  QTest::addRow("fetchMediaItem encodes the id") << 0 << QByteArray("GET")
                                                << QByteArray("/api/studio/media/a%2Fb%20c%3F%23") << QByteArray();
  // The query "  night  city&more \t" is trimmed to "night  city&more". Each inner blank becomes
  // "+" and "&" becomes %26, giving night++city%26more.
  QTest::addRow("searchMedia trims the query") << 1 << QByteArray("GET")
      << QByteArray("/api/studio/media/search?q=night++city%26more&limit=50&offset=0&ongoing_only=false")
      << QByteArray();
  // A query of blanks only is trimmed to nothing and sent as an empty q.
  QTest::addRow("searchMedia, ongoing page two") << 2 << QByteArray("GET")
      << QByteArray("/api/studio/media/search?q=&limit=50&offset=50&ongoing_only=true") << QByteArray();
  QTest::addRow("fetchMediaStats") << 3 << QByteArray("GET") << QByteArray("/api/studio/media/stats") << QByteArray();
  QTest::addRow("deleteMediaItem encodes the id") << 4 << QByteArray("DELETE") << QByteArray("/api/studio/media/x%2Fy")
                                                  << QByteArray();
  // createdAt and updatedAt are dropped from the body while the remaining keys keep their order.
  // Non-ASCII text is sent as raw UTF-8, and the id's slashes and blank are encoded so the id
  // stays one path segment.
  QTest::addRow("putMediaItem encodes the id, drops audit times") << 5 << QByteArray("PUT")
      << QByteArray("/api/studio/media/doc%201%2F..%2Fother")
      << QByteArray(R"({"create":true,"payload":{"title":"Ünïcode","genres":["Action"],"quality":"1080p"}})");
  QTest::addRow("putMediaItem, generated id unchanged") << 6 << QByteArray("PUT")
      << QByteArray("/api/studio/media/Ab3dE9xYz01") << QByteArray(R"({"create":false,"payload":{}})");
  // The email is trimmed and lower-cased before it is sent.
  QTest::addRow("createModerator trims and lower-cases") << 7 << QByteArray("POST")
      << QByteArray("/api/studio/moderators") << QByteArray(R"({"email":"new.mod@example.com"})");
  QTest::addRow("setStaffAccess encodes the id") << 8 << QByteArray("PUT")
      << QByteArray("/api/studio/staff_roles/uid%2F1") << QByteArray(R"({"email":"m@example.com","active":false})");
}

void StudioClientTest::requestIsExact() {
  QFETCH(int, index);
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, target);
  QFETCH(QByteArray, body);
  // One reply fits every call: it is a JSON object, and its uid satisfies createModerator.
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"uid":"u"})"));
  const std::vector<std::function<QCoro::Task<void>()>> calls = {
      [] () -> QCoro::Task<void> { co_await fetchMediaItem(QStringLiteral("a/b c?#")); },
      [] () -> QCoro::Task<void> { co_await searchMedia(0, false, QStringLiteral("  night  city&more \t")); },
      [] () -> QCoro::Task<void> { co_await searchMedia(50, true, QStringLiteral("   ")); },
      [] () -> QCoro::Task<void> { co_await fetchMediaStats(); },
      [] () -> QCoro::Task<void> { co_await deleteMediaItem(QStringLiteral("x/y")); },
      [this] () -> QCoro::Task<void> {
        const Value payload = {{"title", "Ünïcode"}, {"createdAt", "2024-01-01T00:00:00.000Z"}, {"genres", {"Action"}},
                               {"updatedAt", "2024-01-02T00:00:00.000Z"}, {"quality", "1080p"}};
        co_await putMediaItem(&m_identity, *m_saveClient, m_server.baseUrl(), QStringLiteral("doc 1/../other"),
                              payload, true);
      },
      [this] () -> QCoro::Task<void> {
        co_await putMediaItem(&m_identity, *m_saveClient, m_server.baseUrl(), QStringLiteral("Ab3dE9xYz01"),
                              Value::object(), false);
      },
      [] () -> QCoro::Task<void> { co_await createModerator(QStringLiteral("  New.Mod@Example.COM ")); },
      [] () -> QCoro::Task<void> { co_await setStaffAccess(false, QStringLiteral("m@example.com"), QStringLiteral("uid/1")); },
  };
  // calls.at() throws on an index with no entry instead of reading past the vector.
  const auto outcome = awaitTask(calls.at(index)());
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(m_server.requestCount(), 1);
  const RecordedRequest request = m_server.lastRequest();
  QCOMPARE(request.method, method);
  QCOMPARE(request.target, target);
  QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
  // An empty body column means the request had no body and no Content-Type header at all.
  if (body.isEmpty()) {
    QVERIFY(!request.hasHeader("Content-Type"));
    QVERIFY(request.body.isEmpty());
  } else {
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.body, body);
  }
}

// The audit fields are dropped only from what is sent: the caller's value compares equal to its
// earlier copy.
void StudioClientTest::putMediaItemLeavesTheCallersPayloadAlone() {
  const Value payload = {{"title", "T"}, {"createdAt", "a"}, {"updatedAt", "b"}};
  const Value before = payload;
  QVERIFY(awaitTask(putMediaItem(&m_identity, *m_saveClient, m_server.baseUrl(), QStringLiteral("m1"), payload, true))
              .ok());
  QCOMPARE(payload, before);
}

// The process-wide identity is signed out, so success and tok-2 in the header show the call used
// other. The /elsewhere base replaces /api/studio in the request path.
void StudioClientTest::putMediaItemUsesTheGivenIdentityAndBase() {
  // The save target brings its own identity client: the process-wide one is not asked.
  FakeIdentityClient other;
  other.setUser(std::make_shared<FakeUser>(QStringLiteral("u2"), std::nullopt, QStringLiteral("tok-2")));
  m_identity.setUser(nullptr);
  QVERIFY(awaitTask(putMediaItem(&other, *m_saveClient, m_server.origin() + QStringLiteral("/elsewhere"),
                                 QStringLiteral("m1"), Value::object(), false))
              .ok());
  QCOMPARE(m_server.lastRequest().target, QByteArray("/elsewhere/media/m1"));
  QCOMPARE(m_server.lastRequest().header("Authorization"), QByteArray("Bearer tok-2"));
}

// Rows show that the reads, deleteMediaItem and setStaffAccess use their fixed text whatever the
// detail is. putMediaItem and createModerator show a non-empty text detail as it is and fall back
// to their general text for a detail that is not text, a null detail, an HTML page or a body that
// cannot be read. A 301 is reported, not followed.
void StudioClientTest::refusedStatus_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("message");
  const QByteArray json = "application/json";
  const QByteArray html = "text/html";
  QTest::addRow("fetchMediaItem 404 ignores detail") << Op::fetchMediaItem << 404 << json
      << QByteArray(R"({"detail":"gone"})") << QStringLiteral("Could not load this media item.");
  QTest::addRow("fetchMediaItem 301 is not followed") << Op::fetchMediaItem << 301 << html << QByteArray("moved")
                                                     << QStringLiteral("Could not load this media item.");
  QTest::addRow("searchMedia 500") << Op::searchMedia << 500 << json << QByteArray("{}")
                                   << QStringLiteral("Could not search the complete media library.");
  QTest::addRow("fetchMediaStats 403") << Op::fetchMediaStats << 403 << json << QByteArray("{}")
                                       << QStringLiteral("Could not load media totals.");
  QTest::addRow("loadMediaTotals 502") << Op::loadMediaTotals << 502 << html << QByteArray("<html/>")
                                       << QStringLiteral("Could not load media totals.");
  QTest::addRow("deleteMediaItem 409") << Op::deleteMediaItem << 409 << json << QByteArray(R"({"detail":"x"})")
                                       << QStringLiteral("Delete failed. Please retry.");
  QTest::addRow("setStaffAccess 400") << Op::setStaffAccess << 400 << json << QByteArray(R"({"detail":"x"})")
                                      << QStringLiteral("Could not update moderator access on the server.");
  QTest::addRow("putMediaItem, empty detail") << Op::putMediaItem << 409 << json << QByteArray(R"({"detail":""})")
                                              << QStringLiteral("Save failed. Please retry.");
  QTest::addRow("putMediaItem, detail text") << Op::putMediaItem << 422 << json
      << QByteArray(R"({"detail":"Title is required."})") << QStringLiteral("Title is required.");
  QTest::addRow("putMediaItem, detail not text") << Op::putMediaItem << 400 << json
      << QByteArray(R"({"detail":[{"loc":"title"}]})") << QStringLiteral("Save failed. Please retry.");
  QTest::addRow("putMediaItem, HTML error page") << Op::putMediaItem << 502 << html
      << QByteArray("<html><body>Bad gateway</body></html>") << QStringLiteral("Save failed. Please retry.");
  QTest::addRow("putMediaItem, JSON list") << Op::putMediaItem << 400 << json << QByteArray(R"(["detail"])")
                                           << QStringLiteral("Save failed. Please retry.");
  // A refusal whose body nests far deeper than any reply: the general text,
  // and the program keeps running.
  QTest::addRow("putMediaItem, 200,000 nested lists") << Op::putMediaItem << 409 << json
      << QByteArray(R"({"detail":)") + QByteArray(200000, '[') + QByteArray(200000, ']') + "}"
                                                     << QStringLiteral("Save failed. Please retry.");
  // 200,000 repeats of an unfinished {"detail": prefix nest maps with no end; the general text is
  // expected.
  QTest::addRow("createModerator, 200,000 nested maps") << Op::createModerator << 400 << json
      << QByteArray("{\"detail\":").repeated(200000) << QStringLiteral("Could not create the moderator account.");
  // Invalid UTF-8 inside the detail gives the general text instead of a garbled message.
  QTest::addRow("putMediaItem, invalid UTF-8") << Op::putMediaItem << 400 << json
      << QByteArray("{\"detail\":\"\xff\xfe\"}") << QStringLiteral("Save failed. Please retry.");
  QTest::addRow("createModerator, empty detail") << Op::createModerator << 409 << json
                                                 << QByteArray(R"({"detail":""})") << QString(u""_qs);
  QTest::addRow("createModerator, detail text") << Op::createModerator << 400 << json
      << QByteArray(R"({"detail":"This email is already a moderator."})")
      << QStringLiteral("This email is already a moderator.");
  QTest::addRow("createModerator, detail null") << Op::createModerator << 400 << json
      << QByteArray(R"({"detail":null})") << QStringLiteral("Could not create the moderator account.");
  QTest::addRow("createModerator, HTML error page") << Op::createModerator << 500 << html << QByteArray("<html/>")
                                                    << QStringLiteral("Could not create the moderator account.");
}

void StudioClientTest::refusedStatus() {
  QFETCH(Op, op);
  QFETCH(int, status);
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QString, message);
  m_server.enqueue(ScriptedReply::withType(status, contentType, body));
  // The HTTP status must be kept on the error, and exactly one request is sent.
  verifyStudioError(run(op), message, status);
  QCOMPARE(m_server.requestCount(), 1);
}

// A 200 reply that parses but is not an object is a StudioApiError with no status.
void StudioClientTest::replyThatIsNotAnObject_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("message");
  QTest::addRow("fetchMediaItem, list") << Op::fetchMediaItem << QByteArray("[1]")
                                        << QStringLiteral("Invalid media response.");
  QTest::addRow("searchMedia, text") << Op::searchMedia << QByteArray(R"("items")")
                                     << QStringLiteral("Invalid search response.");
  QTest::addRow("fetchMediaStats, null") << Op::fetchMediaStats << QByteArray("null")
                                         << QStringLiteral("Invalid media totals response.");
  QTest::addRow("loadMediaTotals, number") << Op::loadMediaTotals << QByteArray("12")
                                           << QStringLiteral("Invalid media totals response.");
  QTest::addRow("createModerator, list") << Op::createModerator << QByteArray("[]")
                                         << QStringLiteral("Invalid server response.");
  // An object whose members are not texts names no account: not a creation.
  QTest::addRow("createModerator, uid, email and setupLink not texts")
      << Op::createModerator << QByteArray(R"({"uid":5,"email":[],"setupLink":{}})")
      << QStringLiteral("Invalid server response.");
  // A member that is present but neither text nor null is refused, even when the others are valid
  // (compare the null members accepted in createModeratorResult).
  QTest::addRow("createModerator, setupLink a map") << Op::createModerator
                                                    << QByteArray(R"({"uid":"u9","email":"m@x.io","setupLink":{}})")
                                                    << QStringLiteral("Invalid server response.");
  QTest::addRow("createModerator, uid a number") << Op::createModerator
                                                 << QByteArray(R"({"uid":42,"email":"m@x.io","setupLink":"https://s/1"})")
                                                 << QStringLiteral("Invalid server response.");
  QTest::addRow("createModerator, email a boolean") << Op::createModerator
                                                    << QByteArray(R"({"uid":"u9","email":true,"setupLink":"https://s/1"})")
                                                    << QStringLiteral("Invalid server response.");
  // 128 levels still parse and are then refused only for not being an object; the 129-level row
  // below is refused while parsing.
  QTest::addRow("fetchMediaItem, list 128 levels deep") << Op::fetchMediaItem
                                                       << QByteArray(128, '[') + QByteArray(128, ']')
                                                       << QStringLiteral("Invalid media response.");
}

void StudioClientTest::replyThatIsNotAnObject() {
  QFETCH(Op, op);
  QFETCH(QByteArray, body);
  QFETCH(QString, message);
  m_server.enqueue(ScriptedReply::json(200, body));
  verifyStudioError(run(op), message, std::nullopt);
}

// A body that cannot be parsed is a FormatError and never a StudioApiError.
void StudioClientTest::replyThatIsNotJsonIsAFormatError_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<QByteArray>("body");
  QTest::addRow("fetchMediaItem, HTML") << Op::fetchMediaItem << QByteArray("<html>ok</html>");
  QTest::addRow("searchMedia, empty body") << Op::searchMedia << QByteArray();
  QTest::addRow("fetchMediaStats, truncated") << Op::fetchMediaStats << QByteArray(R"({"total":)");
  QTest::addRow("createModerator, plain text") << Op::createModerator << QByteArray("created");
  // Nesting far past what a reply holds would exhaust the stack when the value
  // is copied or destroyed: refused as malformed, before it is built.
  const QByteArray deepLists(40 * 1024, '[');
  QTest::addRow("fetchMediaItem, 40 KB of [") << Op::fetchMediaItem << deepLists;
  QTest::addRow("searchMedia, 200,000 nested lists") << Op::searchMedia
                                                     << QByteArray(R"({"items":)") + QByteArray(200000, '[') +
                                                            QByteArray(200000, ']') + "}";
  QTest::addRow("fetchMediaStats, nested inside a value")
      << Op::fetchMediaStats << QByteArray(R"({"total":)") + QByteArray(200000, '[') + QByteArray(200000, ']') + "}";
  QTest::addRow("createModerator, 40 KB of [") << Op::createModerator << deepLists;
  // 128 levels is the deepest accepted (see the 128-level list among the
  // replies that are not objects); one more is refused as malformed.
  QTest::addRow("fetchMediaItem, 129 levels") << Op::fetchMediaItem << QByteArray(129, '[') + QByteArray(129, ']');
}

void StudioClientTest::replyThatIsNotJsonIsAFormatError() {
  QFETCH(Op, op);
  QFETCH(QByteArray, body);
  m_server.enqueue(ScriptedReply::json(200, body));
  const auto outcome = run(op);
  QVERIFY2(outcome.failedWith<FormatError>(), qPrintable(outcome.describe()));
  QVERIFY(!outcome.failedWith<StudioApiError>());
}

// For calls that return nothing, any 2xx status, including 299, succeeds without parsing the body.
void StudioClientTest::successBodyIsNotReadWhereNothingIsReturned_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<int>("status");
  QTest::addRow("deleteMediaItem 204") << Op::deleteMediaItem << 204;
  QTest::addRow("putMediaItem 201") << Op::putMediaItem << 201;
  QTest::addRow("setStaffAccess 299") << Op::setStaffAccess << 299;
}

void StudioClientTest::successBodyIsNotReadWhereNothingIsReturned() {
  QFETCH(Op, op);
  QFETCH(int, status);
  m_server.enqueue(ScriptedReply::withType(status, "text/html", "<not json>"));
  const auto outcome = run(op);
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
}

// Charset rules: a named charset wins, JSON without one is UTF-8, and another type without one is
// Latin-1.
void StudioClientTest::fetchMediaItemDecodesByCharset_data() {
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("title");
  QTest::addRow("JSON without charset is UTF-8") << QByteArray("application/json")
                                                 << QByteArray("{\"title\":\"Caf\xc3\xa9\"}") << QStringLiteral("Café");
  QTest::addRow("named charset wins") << QByteArray("application/json; charset=ISO-8859-1")
                                      << QByteArray("{\"title\":\"Caf\xe9\"}") << QStringLiteral("Café");
  // Read as Latin-1, the two UTF-8 bytes of é become two separate characters, as the expected
  // title shows.
  QTest::addRow("other type without charset is Latin-1") << QByteArray("text/plain")
      << QByteArray("{\"title\":\"Caf\xc3\xa9\"}") << QStringLiteral("CafÃ©");
  QTest::addRow("Burmese title") << QByteArray("application/json; charset=utf-8")
      << QByteArray("{\"title\":\"\xe1\x80\x99\xe1\x80\xbc\xe1\x80\x94\xe1\x80\xba\xe1\x80\x99\xe1\x80\xac\"}")
      << QStringLiteral("မြန်မာ");
}

void StudioClientTest::fetchMediaItemDecodesByCharset() {
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QString, title);
  m_server.enqueue(ScriptedReply::withType(200, contentType, body));
  const auto outcome = awaitTask(fetchMediaItem(QStringLiteral("m1")));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(QString::fromStdString(outcome.value->at("title").get<std::string>()), title);
}

// The reply is returned whole, null and false members included, and equals the parsed body.
void StudioClientTest::searchMediaReturnsTheReplyObject() {
  const QByteArray reply = R"({"items":[{"id":"a"}],"total":1,"next_offset":null,"has_more":false})";
  m_server.enqueue(ScriptedReply::json(200, reply));
  const auto outcome = awaitTask(searchMedia(0, false, QStringLiteral("a")));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(*outcome.value, Value::parse(reply.toStdString()));
}

// From these rows: missing or null counts give 0, doubles are truncated (7.9 gives 7), extra
// members are ignored, and text or boolean counts fail with TypeError.
void StudioClientTest::loadMediaTotals_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("typeError");
  QTest::addColumn<int>("total");
  QTest::addColumn<int>("movies");
  QTest::addColumn<int>("series");
  QTest::addRow("series missing") << QByteArray(R"({"total":12,"movies":5})") << false << 12 << 5 << 0;
  QTest::addRow("nulls count as 0") << QByteArray(R"({"total":null,"movies":null,"series":null})") << false << 0 << 0
                                    << 0;
  QTest::addRow("doubles are truncated") << QByteArray(R"({"total":7.9,"movies":3.0,"series":4})") << false << 7 << 3
                                         << 4;
  QTest::addRow("extra fields ignored") << QByteArray(R"({"total":2,"movies":1,"series":1,"moderators":[]})")
                                        << false << 2 << 1 << 1;
  QTest::addRow("series as text fails") << QByteArray(R"({"total":12,"movies":5,"series":"7"})") << true << 0 << 0
                                        << 0;
  QTest::addRow("movies as bool fails") << QByteArray(R"({"total":12,"movies":true})") << true << 0 << 0 << 0;
}

void StudioClientTest::loadMediaTotals() {
  QFETCH(QByteArray, body);
  QFETCH(bool, typeError);
  QFETCH(int, total);
  QFETCH(int, movies);
  QFETCH(int, series);
  m_server.enqueue(ScriptedReply::json(200, body));
  const auto outcome = awaitTask(velmora::loadMediaTotals());
  if (typeError) {
    QVERIFY2(outcome.failedWith<TypeError>(), qPrintable(outcome.describe()));
    return;
  }
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(outcome.value->total, total);
  QCOMPARE(outcome.value->movies, movies);
  QCOMPARE(outcome.value->series, series);
}

// When email is absent or null, the result keeps the caller's argument untrimmed, while the
// request body holds the trimmed lower-case form. A null or absent uid or setupLink becomes empty.
void StudioClientTest::createModeratorResult_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("uid");
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("setupLink");
  QTest::addRow("full reply") << QByteArray(R"({"uid":"u9","email":"mod@example.com","setupLink":"https://s/1"})")
                              << QStringLiteral("u9") << QStringLiteral("mod@example.com")
                              << QStringLiteral("https://s/1");
  QTest::addRow("no email: as the caller gave it") << QByteArray(R"({"uid":"u9","setupLink":"https://s/1"})")
                                                   << QStringLiteral("u9") << QStringLiteral("  Mod@Example.COM ")
                                                   << QStringLiteral("https://s/1");
  QTest::addRow("nulls and absences") << QByteArray(R"({"uid":null,"email":null})") << QString()
                                      << QStringLiteral("  Mod@Example.COM ") << QString();
}

void StudioClientTest::createModeratorResult() {
  QFETCH(QByteArray, body);
  QFETCH(QString, uid);
  QFETCH(QString, email);
  QFETCH(QString, setupLink);
  m_server.enqueue(ScriptedReply::json(201, body));
  const auto outcome = awaitTask(createModerator(QStringLiteral("  Mod@Example.COM ")));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(outcome.value->uid, uid);
  QCOMPARE(outcome.value->email, email);
  QCOMPARE(outcome.value->setupLink, setupLink);
  QCOMPARE(m_server.lastRequest().body, QByteArray(R"({"email":"mod@example.com"})"));
}

void StudioClientTest::timeOutsAreThePlatformsError_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<int>("nominalMs");
  QTest::addRow("fetchMediaItem 15 s") << Op::fetchMediaItem << 15000;
  QTest::addRow("searchMedia 20 s") << Op::searchMedia << 20000;
  QTest::addRow("fetchMediaStats 15 s") << Op::fetchMediaStats << 15000;
  QTest::addRow("deleteMediaItem 20 s") << Op::deleteMediaItem << 20000;
  QTest::addRow("putMediaItem 25 s") << Op::putMediaItem << 25000;
  QTest::addRow("createModerator 30 s") << Op::createModerator << 30000;
  QTest::addRow("setStaffAccess 20 s") << Op::setStaffAccess << 20000;
}

void StudioClientTest::timeOutsAreThePlatformsError() {
  QFETCH(Op, op);
  QFETCH(int, nominalMs);
  // Scale 0.01 turns, for example, the 25,000 ms save deadline into 250 ms.
  setStudioTimeoutScale(0.01);
  // A silent server never answers, so only the deadline can end the call.
  m_server.setDefaultReply(ScriptedReply::silent());
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = run(op);
  const qint64 ms = elapsed.elapsed();
  QVERIFY2(outcome.failedWith<TimeoutError>(), qPrintable(outcome.describe()));
  QVERIFY(!outcome.failedWith<StudioApiError>());
  // Never earlier than this call's own time-out (timers may fire up to 5 % early).
  QVERIFY2(ms >= nominalMs / 100 * 95 / 100, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
}

// Each call's own deadline as configured on its request, at full scale: a
// 30 s deadline for the 25 s media save fails here, as does 20 s for it.
void StudioClientTest::eachCallHasItsOwnDeadline_data() {
  // One request per call is expected, so each row holds the single deadline that request must
  // carry.
  QTest::addColumn<Op>("op");
  QTest::addColumn<int>("expectedMs");
  QTest::addRow("fetchMediaItem 15 s") << Op::fetchMediaItem << 15000;
  QTest::addRow("searchMedia 20 s") << Op::searchMedia << 20000;
  QTest::addRow("fetchMediaStats 15 s") << Op::fetchMediaStats << 15000;
  QTest::addRow("loadMediaTotals 15 s") << Op::loadMediaTotals << 15000;
  QTest::addRow("deleteMediaItem 20 s") << Op::deleteMediaItem << 20000;
  QTest::addRow("putMediaItem 25 s") << Op::putMediaItem << 25000;
  QTest::addRow("createModerator 30 s") << Op::createModerator << 30000;
  QTest::addRow("setStaffAccess 20 s") << Op::setStaffAccess << 20000;
}

void StudioClientTest::eachCallHasItsOwnDeadline() {
  QFETCH(Op, op);
  QFETCH(int, expectedMs);
  std::vector<qint64> deadlines;
  // The observer sees every request the HTTP client builds and records its timeout in
  // milliseconds.
  HttpClient::setRequestObserver([&deadlines](const HttpRequest& request) { deadlines.push_back(request.timeout.count()); });
  // The guard clears the observer even when a QCOMPARE returns early, so later cases are not
  // recorded.
  auto removeObserver = qScopeGuard([] { HttpClient::setRequestObserver({}); });
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"uid":"u1","total":1})"));
  const auto outcome = run(op);
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(deadlines, std::vector<qint64>{expectedMs});

  // The time-out scale shortens it in proportion, to the millisecond.
  deadlines.clear();
  setStudioTimeoutScale(0.01);
  QVERIFY(run(op).ok());
  // Exact division: for example 25,000 / 100 = 250 ms at scale 0.01.
  QCOMPARE(deadlines, std::vector<qint64>{expectedMs / 100});
}

void StudioClientTest::roleLookupHasAnEightSecondDeadline() {
  std::vector<qint64> deadlines;
  HttpClient::setRequestObserver([&deadlines](const HttpRequest& request) { deadlines.push_back(request.timeout.count()); });
  auto removeObserver = qScopeGuard([] { HttpClient::setRequestObserver({}); });
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"role":"moderator"})"));
  const auto outcome = awaitTask(velmora::fetchStaffRole(m_user));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // The reply's "moderator" becomes AdminStaffRole::moderator, and the request carries an 8,000 ms
  // timeout.
  QCOMPARE(*outcome.value, std::optional<AdminStaffRole>(AdminStaffRole::moderator));
  QCOMPARE(deadlines, std::vector<qint64>{8000});
}

void StudioClientTest::connectionFailureIsTheHttpClientsError_data() {
  QTest::addColumn<Op>("op");
  addAllOps();
}

void StudioClientTest::connectionFailureIsTheHttpClientsError() {
  QFETCH(Op, op);
  // The server closes the connection without replying, and every operation must surface the HTTP
  // client's ConnectionError.
  m_server.setDefaultReply([] {
    ScriptedReply reply;
    reply.dropConnection = true;
    return reply;
  }());
  const auto outcome = run(op);
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
}

void StudioClientTest::callsInFlightDoNotBlockEachOther() {
  // A silent search does not hold up a stats read started after it.
  setStudioTimeoutScale(0.05);  // search gives up after 1 s
  m_server.setReplyFor("/api/studio/media/search", ScriptedReply::silent());
  m_server.setReplyFor("/api/studio/media/stats", ScriptedReply::json(200, R"({"total":3})"));
  // The search task is started but not yet awaited, so it is still waiting while the stats read
  // runs.
  auto search = searchMedia(0, false, QStringLiteral("slow"));
  QElapsedTimer elapsed;
  elapsed.start();
  const auto totals = awaitTask(velmora::loadMediaTotals());
  QVERIFY2(totals.ok(), qPrintable(totals.describe()));
  QCOMPARE(totals.value->total, 3);
  // 900 ms is below the search's 1,000 ms deadline, so passing shows the stats read did not wait
  // behind it.
  QVERIFY2(elapsed.elapsed() < 900, "the stats read waited for the search");
  const auto searched = awaitTask(std::move(search));
  QVERIFY(searched.failedWith<TimeoutError>());
}

// Only status 200 with the exact lower-case role name gives a role. 201, other casing, null,
// non-text, a list, non-JSON and 403 all give no role and no error.
void StudioClientTest::fetchStaffRole_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("role");  // empty: none
  QTest::addRow("moderator") << 200 << QByteArray(R"({"role":"moderator","uid":"u"})")
                             << QStringLiteral("AdminStaffRole.moderator");
  QTest::addRow("administrator") << 200 << QByteArray(R"({"role":"administrator"})")
                                 << QStringLiteral("AdminStaffRole.administrator");
  QTest::addRow("201 with a valid role") << 201 << QByteArray(R"({"role":"moderator"})") << QString();
  QTest::addRow("capitalised role") << 200 << QByteArray(R"({"role":"Moderator"})") << QString();
  QTest::addRow("no role") << 200 << QByteArray(R"({"role":null})") << QString();
  QTest::addRow("role not text") << 200 << QByteArray(R"({"role":1})") << QString();
  QTest::addRow("list") << 200 << QByteArray(R"(["moderator"])") << QString();
  QTest::addRow("not JSON") << 200 << QByteArray("moderator") << QString();
  QTest::addRow("refused") << 403 << QByteArray(R"({"role":"administrator"})") << QString();
}

void StudioClientTest::fetchStaffRole() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, role);
  m_server.enqueue(ScriptedReply::json(status, body));
  const auto outcome = awaitTask(velmora::fetchStaffRole(m_user));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // A role is compared in its text form, AdminStaffRole.<name>; no role compares as empty.
  QCOMPARE(outcome.value->has_value() ? toString(**outcome.value) : QString(), role);
  const RecordedRequest request = m_server.lastRequest();
  QCOMPARE(request.method, QByteArray("GET"));
  QCOMPARE(request.target, QByteArray("/api/studio/me"));
  QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
  QVERIFY(!request.hasHeader("Content-Type"));
}

void StudioClientTest::fetchStaffRoleNeverFails_data() {
  QTest::addColumn<QString>("situation");
  QTest::addRow("no user") << QStringLiteral("no user");
  QTest::addRow("empty token") << QStringLiteral("empty token");
  QTest::addRow("token request fails") << QStringLiteral("token fails");
  QTest::addRow("time-out") << QStringLiteral("silent");
  QTest::addRow("connection dropped") << QStringLiteral("dropped");
  QTest::addRow("200,000 nested lists") << QStringLiteral("deep");
}

void StudioClientTest::fetchStaffRoleNeverFails() {
  QFETCH(QString, situation);
  std::shared_ptr<FakeUser> user = m_user;
  if (situation == u"no user")
    user.reset();
  else if (situation == u"empty token")
    m_user->setToken(QString());
  else if (situation == u"token fails")
    m_user->setTokenFailure(cloud::CloudError(QStringLiteral("firebase_auth"), QStringLiteral("internal-error"), {}));
  // The 8,000 ms role deadline becomes 80 ms.
  setStudioTimeoutScale(0.01);  // 80 ms
  ScriptedReply reply;
  reply.neverAnswer = situation == u"silent";
  reply.dropConnection = situation == u"dropped";
  // In the deep case, the role is nested in 200,000 lists; every other case gets a valid
  // administrator reply.
  reply.body = situation == u"deep" ? QByteArray(R"({"role":)") + QByteArray(200000, '[') + QByteArray(200000, ']') + "}"
                                     : QByteArray(R"({"role":"administrator"})");
  m_server.setDefaultReply(reply);
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(velmora::fetchStaffRole(user));
  const qint64 ms = elapsed.elapsed();
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QVERIFY(!outcome.value->has_value());
  // A silent back-end is given the role lookup's whole 8 s (timers may fire up to 5 % early).
  if (reply.neverAnswer)
    QVERIFY2(ms >= 8000 / 100 * 95 / 100, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
  // A dropped connection may be retried once by the network stack.
  const bool sends = situation == u"silent" || situation == u"dropped" || situation == u"deep";
  // With no user, an empty token or a failing token request, nothing reaches the server.
  QCOMPARE(m_server.requestCount() > 0, sends);
}

// Unreserved marks stay as they are. Every other ASCII mark becomes %XX in upper-case hex, and
// non-ASCII text is encoded byte by byte from UTF-8.
void StudioClientTest::encodeUriComponent_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("encoded");
  QTest::addRow("unreserved marks stay") << QStringLiteral("aZ09-_.!~*'()") << QStringLiteral("aZ09-_.!~*'()");
  QTest::addRow("slash") << QStringLiteral("a/b") << QStringLiteral("a%2Fb");
  QTest::addRow("blank") << QStringLiteral("a b") << QStringLiteral("a%20b");
  QTest::addRow("delimiters") << QStringLiteral("?#[]@:&=+$,;%") << QStringLiteral("%3F%23%5B%5D%40%3A%26%3D%2B%24%2C%3B%25");
  QTest::addRow("UTF-8, upper-case hex") << QStringLiteral("é") << QStringLiteral("%C3%A9");
  QTest::addRow("Burmese") << QStringLiteral("မ") << QStringLiteral("%E1%80%99");
  QTest::addRow("empty") << QString() << QString();
}

void StudioClientTest::encodeUriComponent() {
  QFETCH(QString, text);
  QFETCH(QString, encoded);
  QCOMPARE(velmora::encodeUriComponent(text), encoded);
}

// Each segment is encoded on its own: slashes and empty segments stay, "?" and "#" are encoded,
// and dot segments are left as plain text.
void StudioClientTest::encodeDocumentPath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("encoded");
  QTest::addRow("blank in the id") << QStringLiteral("notifications/n 1") << QStringLiteral("notifications/n%201");
  QTest::addRow("empty segments stay") << QStringLiteral("/a//b/") << QStringLiteral("/a//b/");
  QTest::addRow("query marks encoded") << QStringLiteral("ads/x?y#z") << QStringLiteral("ads/x%3Fy%23z");
  QTest::addRow("dot segments kept as text") << QStringLiteral("ads/../users") << QStringLiteral("ads/../users");
}

void StudioClientTest::encodeDocumentPath() {
  QFETCH(QString, path);
  QFETCH(QString, encoded);
  QCOMPARE(velmora::encodeDocumentPath(path), encoded);
}

// toEncoded() must keep %2F and %20 in the path instead of turning them back into a slash and a
// blank.
void StudioClientTest::buildStudioUriKeepsEncodedSlashes() {
  const QUrl url = buildStudioUri(QStringLiteral("/v1/documents/ads/a%2Fb%20c"));
  QCOMPARE(url.toEncoded(), (m_server.baseUrl() + QStringLiteral("/v1/documents/ads/a%2Fb%20c")).toUtf8());
}

void StudioClientTest::buildStudioUriRefusesAnInvalidBase() {
  Settings s = settings();
  const Settings saved = s;
  // The unclosed IPv6 bracket makes the base URL invalid.
  s.studioApiBaseUrl = QStringLiteral("http://[::1/api/studio");
  overrideSettings(s);
  bool threw = false;
  try {
    buildStudioUri(QStringLiteral("/me"));
  } catch (const FormatError&) {
    threw = true;
  }
  // The saved settings are restored before QVERIFY, so a failure cannot leave the invalid base in
  // force for later cases.
  overrideSettings(saved);
  QVERIFY(threw);
}

void StudioClientTest::roleTextForm() {
  QCOMPARE(toString(AdminStaffRole::administrator), QStringLiteral("AdminStaffRole.administrator"));
  QCOMPARE(toString(AdminStaffRole::moderator), QStringLiteral("AdminStaffRole.moderator"));
}

QTEST_GUILESS_MAIN(StudioClientTest)
