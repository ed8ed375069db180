/*
 * Tests how the studio media statistics reply is read into per-moderator upload totals and how
 * ModeratorUploadsService tracks the card's load state. loadModeratorUploadTotals runs against a
 * ScriptedHttpServer that answers with queued replies, under a FakeIdentityClient user whose token
 * is sent with each request. initTestCase points the studio client at that server, and init resets
 * the server and the user before every test. The service tests replace the network with
 * ManualLoads, whose started loads the test finishes by index. This checks when a reload starts,
 * which outcome shows while one runs, and that a superseded load's answer is dropped.
 */
#include "tst_moderatoruploadtotals.h"

#include <qcoro/qcorosignal.h>

#include "admin/moderatoruploadsservice.h"
#include "admin/moderatoruploadtotals.h"
#include "awaittask.h"
#include "cloudservices.h"
#include "errors.h"
#include "fakedocumentdatabase.h"
#include "manualuploadloads.h"
#include "settings.h"
#include "studioclient.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

// Registered so the totals type can serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ModeratorUploadTotals)

namespace {

using Docs = std::vector<cloud::DocumentSnapshot>;

// One active-moderator staff_roles snapshot per id, in the given order; these snapshots tell the
// loader which moderators to report.
Docs moderators(std::initializer_list<const char*> ids) {
  Docs docs;
  for (const char* id : ids) docs.push_back(documentOf(QStringLiteral("staff_roles"), QString::fromLatin1(id), R"({"role":"moderator","active":true})"));
  return docs;
}

// Argument order is videos, series, todayVideos, todaySeries, the same order the rows below give
// the JSON counts in.
ModeratorUploadTotals totals(qint64 videos, qint64 series, qint64 todayVideos, qint64 todaySeries) {
  return {videos, series, todayVideos, todaySeries};
}

}  // namespace

void ModeratorUploadTotalsTest::initTestCase() {
  // Every studio request of this test goes to the scripted server.
  velmora::testing::useStudioAt(m_server.baseUrl());
  // No database is set; only the identity is needed, for the bearer token.
  setCloudServices(&m_identity, nullptr);
}

void ModeratorUploadTotalsTest::init() {
  // Clears queued replies and the request count; the user is set again because
  // theRequestCarriesTheBearerToken signs out.
  m_server.reset();
  m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-1"), QStringLiteral("a@velmora.test"),
                                                QStringLiteral("token-admin-1")));
}

void ModeratorUploadTotalsTest::totalsFromTheStatisticsReply_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<ModeratorUploadTotals>("first");   // of moderator "m1"
  QTest::addColumn<ModeratorUploadTotals>("second");  // of moderator "m2"
  const auto zero = totals(0, 0, 0, 0);
  // Without a moderators object every listed moderator still gets all-zero totals; the top-level
  // total, movies and series are not used.
  QTest::addRow("no moderators member") << QByteArray(R"({"total":4,"movies":3,"series":1})") << zero << zero;
  QTest::addRow("moderators is a list")
      << QByteArray(R"({"moderators":[{"videos":5}]})") << zero << zero;
  QTest::addRow("moderators is null") << QByteArray(R"({"moderators":null})") << zero << zero;
  QTest::addRow("all four counts")
      << QByteArray(R"({"moderators":{"m1":{"videos":7,"series":2,"todayVideos":1,"todaySeries":0},)"
                    R"("m2":{"videos":1,"series":1,"todayVideos":1,"todaySeries":1}}})")
      << totals(7, 2, 1, 0) << totals(1, 1, 1, 1);
  // Each count is cut toward zero: 3.9 gives 3, -2.7 gives -2 and 0.2 gives 0, while the integer
  // -2 stays negative.
  QTest::addRow("fractions truncate toward zero, negatives stay")
      << QByteArray(R"({"moderators":{"m1":{"videos":3.9,"series":-2,"todayVideos":-2.7,"todaySeries":0.2}}})")
      << totals(3, -2, -2, 0) << zero;
  // A listed moderator missing from the reply still gets an entry of zeros, so the map's keys are
  // always the listed ids.
  QTest::addRow("one moderator missing shows zeros")
      << QByteArray(R"({"moderators":{"m2":{"videos":4,"series":3,"todayVideos":2,"todaySeries":1}}})") << zero
      << totals(4, 3, 2, 1);
  QTest::addRow("absent and null counts are 0")
      << QByteArray(R"({"moderators":{"m1":{"videos":null,"todaySeries":6}}})") << totals(0, 0, 0, 6) << zero;
  QTest::addRow("an entry that is not an object")
      << QByteArray(R"({"moderators":{"m1":12,"m2":"x"}})") << zero << zero;
  // "retired" is not listed, so its "bad" count is never read; only listed ids are looked up.
  QTest::addRow("members of other accounts are ignored")
      << QByteArray(R"({"moderators":{"retired":{"videos":"bad"},"m1":{"videos":2}}})") << totals(2, 0, 0, 0)
      << zero;
  // 1e300 and 18446744073709551615 both lie above the qint64 range and become its maximum rather
  // than wrapping.
  QTest::addRow("a huge count does not overflow")
      << QByteArray(R"({"moderators":{"m1":{"videos":1e300,"series":18446744073709551615}}})")
      << totals(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 0, 0) << zero;
}
void ModeratorUploadTotalsTest::totalsFromTheStatisticsReply() {
  QFETCH(QByteArray, reply);
  QFETCH(ModeratorUploadTotals, first);
  QFETCH(ModeratorUploadTotals, second);
  // One queued reply answers the single request the load makes.
  m_server.enqueue(ScriptedReply::json(200, reply));
  const auto outcome = awaitTask(loadModeratorUploadTotals(moderators({"m1", "m2"})));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // Keys are exactly m1 and m2 in every row, whatever the reply holds.
  QCOMPARE(outcome.value->keys(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
  QCOMPARE(outcome.value->value(QStringLiteral("m1")), first);
  QCOMPARE(outcome.value->value(QStringLiteral("m2")), second);
}

// The "kind" column names the failure: "type" and "format" select the error class, and any other
// text is the expected StudioApiError message.
void ModeratorUploadTotalsTest::failedLoads_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("kind");
  // Unlike the ignored "bad" of an unlisted member, the text "5" under the listed m1 is read and
  // fails as a type error.
  QTest::addRow("a count given as the text 5")
      << 200 << QByteArray(R"({"moderators":{"m1":{"videos":"5"}}})") << "type";
  QTest::addRow("a count given as a list") << 200 << QByteArray(R"({"moderators":{"m2":{"series":[1]}}})") << "type";
  QTest::addRow("a count given as a bool")
      << 200 << QByteArray(R"({"moderators":{"m1":{"todayVideos":true}}})") << "type";
  // The server's detail is not passed on; the caller sees the fixed message in the last column.
  QTest::addRow("back-end refuses") << 403 << QByteArray(R"({"detail":"Administrator access is required."})")
                                    << "Could not load media totals.";
  // A top-level array has no moderators member to read, so the reply is rejected as a whole.
  QTest::addRow("reply is a list") << 200 << QByteArray("[]") << "Invalid media totals response.";
  QTest::addRow("reply is not JSON") << 200 << QByteArray("<html>") << "format";
}
void ModeratorUploadTotalsTest::failedLoads() {
  QFETCH(int, status);
  QFETCH(QByteArray, reply);
  QFETCH(QString, kind);
  m_server.enqueue(ScriptedReply::json(status, reply));
  const auto outcome = awaitTask(loadModeratorUploadTotals(moderators({"m1", "m2"})));
  // The task must have finished, and with an error, before the kind of error is checked.
  QVERIFY2(outcome.finished && outcome.error, qPrintable(outcome.describe()));
  if (kind == u"type") {
    QVERIFY2(outcome.failedWith<TypeError>(), qPrintable(outcome.describe()));
  } else if (kind == u"format") {
    QVERIFY2(outcome.failedWith<FormatError>(), qPrintable(outcome.describe()));
  } else {
    const auto error = outcome.errorAs<StudioApiError>();
    QVERIFY2(error, qPrintable(outcome.describe()));
    QCOMPARE(error->message(), kind);
  }
}

void ModeratorUploadTotalsTest::theRequestCarriesTheBearerToken() {
  m_server.enqueue(ScriptedReply::json(200, "{}"));
  const auto outcome = awaitTask(loadModeratorUploadTotals(moderators({"m1"})));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // Exactly one request, so the load makes no retry or second call.
  QCOMPARE(m_server.requestCount(), 1);
  QCOMPARE(m_server.lastRequest().method, QByteArray("GET"));
  QCOMPARE(m_server.lastRequest().target, QByteArray("/api/studio/media/stats"));
  QCOMPARE(m_server.lastRequest().header("authorization"), QByteArray("Bearer token-admin-1"));

  // Signed out: nothing is sent.
  m_identity.setUser(nullptr);
  const auto signedOut = awaitTask(loadModeratorUploadTotals(moderators({"m1"})));
  const auto error = signedOut.errorAs<StudioApiError>();
  QVERIFY2(error, qPrintable(signedOut.describe()));
  QCOMPARE(error->message(), QStringLiteral("Sign in again."));
  QCOMPARE(m_server.requestCount(), 1);
}

void ModeratorUploadTotalsTest::idSetsCompareWithoutOrder_data() {
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<bool>("differ");
  QTest::addRow("same order") << QStringList{"a", "b"} << QStringList{"a", "b"} << false;
  QTest::addRow("other order") << QStringList{"a", "b"} << QStringList{"b", "a"} << false;
  QTest::addRow("one added") << QStringList{"a"} << QStringList{"a", "b"} << true;
  QTest::addRow("one gone") << QStringList{"a", "b"} << QStringList{"b"} << true;
  QTest::addRow("one replaced") << QStringList{"a", "b"} << QStringList{"a", "c"} << true;
  // Two empty id sets count as equal, so no reload is needed.
  QTest::addRow("both empty") << QStringList{} << QStringList{} << false;
}
void ModeratorUploadTotalsTest::idSetsCompareWithoutOrder() {
  QFETCH(QStringList, before);
  QFETCH(QStringList, after);
  QFETCH(bool, differ);
  // Documents with empty data, since only the ids take part in the comparison.
  const auto docsOf = [](const QStringList& ids) {
    Docs docs;
    for (const QString& id : ids) docs.push_back(documentOf(QStringLiteral("staff_roles"), id, "{}"));
    return docs;
  };
  QCOMPARE(moderatorIdsDiffer(docsOf(before), docsOf(after)), differ);
}

void ModeratorUploadTotalsTest::reloadsOnlyWhenTheModeratorsChange() {
  ManualLoads loads;
  ModeratorUploadsService service(loads.loader());
  service.setDocuments(moderators({"m1", "m2"}));
  // setDocuments starts the first load at once.
  QCOMPARE(loads.started(), 1);
  // Load 0 finishes with totals for m1 only; m2 is absent from the map.
  loads.finish(0, ModeratorUploadTotalsMap{{QStringLiteral("m1"), totals(1, 0, 0, 0)}});
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::loaded);

  // A revoke changes a field of a listed moderator: no reload.
  Docs revoked = moderators({"m2", "m1"});
  revoked[1].data["active"] = false;
  service.setDocuments(revoked);
  QCOMPARE(loads.started(), 1);
  QCOMPARE(service.totalsOf(QStringLiteral("m1")), totals(1, 0, 0, 0));

  // A created moderator reloads.
  service.setDocuments(moderators({"m1", "m2", "m3"}));
  QCOMPARE(loads.started(), 2);
  // Retry always reloads.
  service.reload();
  QCOMPARE(loads.started(), 3);
}

void ModeratorUploadTotalsTest::keepsTheEarlierOutcomeWhileReloading() {
  ManualLoads loads;
  ModeratorUploadsService service(loads.loader());
  // Pending before any documents arrive, and still pending once the first load has started.
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::pending);
  service.setDocuments(moderators({"m1"}));
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::pending);
  // Finishing with no map counts as a failed load.
  loads.finish(0, std::nullopt);
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::failed);

  service.reload();  // "Retry"
  // While the retry runs, loading is true but the outcome stays failed, so the card keeps showing
  // the failure text.
  QVERIFY(service.loading());
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::failed);  // still the failure text
  loads.finish(1, ModeratorUploadTotalsMap{{QStringLiteral("m1"), totals(2, 1, 0, 0)}});
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::loaded);
  QVERIFY(!service.loading());

  // Adding m2 starts a load; until it lands the earlier totals stay, and m2 reads as zeros.
  service.setDocuments(moderators({"m1", "m2"}));
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::loaded);  // still the totals
  QCOMPARE(service.totalsOf(QStringLiteral("m1")), totals(2, 1, 0, 0));
  QCOMPARE(service.totalsOf(QStringLiteral("m2")), totals(0, 0, 0, 0));
}

void ModeratorUploadTotalsTest::dropsTheResultOfAReplacedLoad() {
  ManualLoads loads;
  ModeratorUploadsService service(loads.loader());
  service.setDocuments(moderators({"m1"}));
  service.setDocuments(moderators({"m1", "m2"}));
  // Two loads are running, index 0 for the first id set and index 1 for the second.
  QCOMPARE(loads.started(), 2);
  // The newer load lands first; the older one's late answer must not replace it.
  loads.finish(1, ModeratorUploadTotalsMap{{QStringLiteral("m2"), totals(9, 0, 0, 0)}});
  // The older load's failure arrives last and is dropped, so the outcome stays loaded with the
  // newer totals.
  loads.finish(0, std::nullopt);
  QCOMPARE(service.outcome(), ModeratorUploadsService::Outcome::loaded);
  QCOMPARE(service.totalsOf(QStringLiteral("m2")), totals(9, 0, 0, 0));
}

QTEST_GUILESS_MAIN(ModeratorUploadTotalsTest)
