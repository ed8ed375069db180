// The decision of a device release on what the transaction read, and the
// administrator check in front of it (which must neither read nor write).

#include "tst_deviceremovalplan.h"

#include <limits>

#include <QtTest/QtTest>

#include "admin/deviceremovalplan.h"
#include "admin/deviceremovalservice.h"
#include "admin/devicestateerror.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "core/awaittask.h"
#include "valuerows.h"

using namespace velmora;
using userstest::dump;
using userstest::json;

namespace {

// Account key handed to the planner; access rows whose owner key is "acct-1" match it, while
// "acct-2" names another account.
const QString kAccount = QStringLiteral("acct-1");
// Expected as the "uid" of the released roster's lastChange.
const QString kAdmin = QStringLiteral("admin-uid");

// The plan as JSON: {"changed": false} or all four parts.
QString describe(const DeviceRemovalPlan& plan) {
  // A plan that changes nothing is reduced to one fixed string, so whatever its other fields hold
  // is never compared.
  if (!plan.changed) return QStringLiteral(R"({"changed":false})");
  // Absent optionals print as JSON null: a legacy release shows "newRoster":null, and a missing
  // account document shows "account":null.
  return dump(cloud::Value{{"changed", true},
                           {"newRoster", plan.newRoster ? *plan.newRoster : cloud::Value()},
                           {"access", plan.accessDeviceUpdate},
                           {"account", plan.accountUpdate ? *plan.accountUpdate : cloud::Value()}});
}

// A null pointer means the document was not read at all; any other text is parsed as JSON.
std::optional<cloud::Value> maybe(const char* text) {
  if (!text) return std::nullopt;
  return json(text);
}

// A database that records every call and answers none of them.
class UntouchableDatabase final : public cloud::DocumentDatabase {
public:
  // Each method except autoId increments this, so zero proves the code under check stopped before
  // any read or write.
  int calls = 0;
  QString autoId() const override { return {}; }
  QCoro::Task<cloud::DocumentSnapshot> getDocument(const QString&) override { ++calls; co_return {}; }
  QCoro::Task<void> setDocument(const QString&, const cloud::Value&, cloud::SetOptions) override { ++calls; co_return; }
  QCoro::Task<void> deleteDocument(const QString&) override { ++calls; co_return; }
  QCoro::Task<cloud::QuerySnapshot> getQuery(const cloud::Query&) override { ++calls; co_return {}; }
  std::unique_ptr<cloud::WriteBatch> batch() override { ++calls; return nullptr; }
  // Reaching the transaction fails at once with a CloudError. An administrator's release therefore
  // ends in that error after exactly one call.
  QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(cloud::Transaction&)>) override {
    ++calls;
    throw cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("aborted"), QStringLiteral("reached"));
    co_return;
  }
  cloud::SubscriptionPtr listenDocument(const QString&, QObject*, std::function<void(const cloud::DocumentSnapshot&)>,
                                        std::function<void(const cloud::CloudError&)>) override {
    ++calls;
    return nullptr;
  }
  cloud::SubscriptionPtr listenQuery(const cloud::Query&, QObject*, std::function<void(const cloud::QuerySnapshot&)>,
                                     std::function<void(const cloud::CloudError&)>) override {
    ++calls;
    return nullptr;
  }
};

// A signed-in user whose token result carries fixed claims. It counts the calls that asked for a
// forced refresh.
class ClaimsUser final : public cloud::User {
public:
  ClaimsUser(QString uid, cloud::Value claims) : m_uid(std::move(uid)), m_claims(std::move(claims)) {}
  QString uid() const override { return m_uid; }
  std::optional<QString> email() const override { return std::nullopt; }
  bool emailVerified() const override { return true; }
  QCoro::Task<QString> getIdToken(bool) override { co_return QStringLiteral("token"); }
  // Only calls with forceRefresh set are counted; the gate check expects exactly one.
  QCoro::Task<cloud::IdTokenResult> getIdTokenResult(bool forceRefresh) override {
    forcedRefreshes += forceRefresh ? 1 : 0;
    cloud::IdTokenResult result;
    result.claims = m_claims;
    co_return result;
  }
  int forcedRefreshes = 0;

private:
  QString m_uid;
  cloud::Value m_claims;
};

// The current user is the one given; passing null stands for a signed-out session.
class OneUserIdentity final : public cloud::IdentityClient {
public:
  explicit OneUserIdentity(cloud::UserPtr user) : m_user(std::move(user)) {}
  cloud::UserPtr currentUser() const override { return m_user; }
  QCoro::Task<cloud::UserPtr> signInWithEmailAndPassword(const QString&, const QString&) override { co_return m_user; }
  QCoro::Task<void> sendPasswordResetEmail(const QString&) override { co_return; }
  QCoro::Task<void> signOut() override { co_return; }
  cloud::SubscriptionPtr idTokenChanges(QObject*, std::function<void(cloud::UserPtr)>,
                                        std::function<void(const cloud::CloudError&)>) override {
    return nullptr;
  }

private:
  cloud::UserPtr m_user;
};

}  // namespace

// roster, device and access are the documents the transaction read (nullopt means none). shownData
// and shownSession describe the device as the tile showed it.
void TestDeviceRemovalPlan::plans_data() {
  QTest::addColumn<std::optional<cloud::Value>>("roster");
  QTest::addColumn<std::optional<cloud::Value>>("device");
  QTest::addColumn<std::optional<cloud::Value>>("access");
  QTest::addColumn<bool>("accountExists");
  QTest::addColumn<cloud::Value>("shownData");
  QTest::addColumn<QString>("shownSession");  // empty: shown as a legacy device
  QTest::addColumn<QString>("expected");      // plan JSON, or "fails"

  // Revision 7 holding d1 and d2. Releasing d1 must give revision 8 with only d2, keep "owner",
  // and replace lastChange with a release naming d1, s1 and the admin, with empty replaced fields.
  const char* roster = R"({"schemaVersion": 1, "revision": 7, "owner": "kept",
      "devices": {"d1": {"sessionId": "s1", "lastSeenAt": 5}, "d2": {"sessionId": "s2"}},
      "lastChange": {"action": "admit"}})";
  // The stored legacy document. shownLegacy is the same value, so a legacy release compares equal
  // unless a row changes the stored copy.
  const char* device = R"({"lastSeenAt": {"__cloud_type__": "timestamp", "micros": 9}, "admissionSessionId": "a1"})";
  const cloud::Value shownLegacy = json(device);
  const cloud::Value shownRoster = json(R"({"sessionId": "s1"})");
  // Expected access-device update: disabled with a reason, server-time stamps, and the owner key
  // set to this account.
  const QString access =
      R"({"disabled":true,"disabledReason":"This device was removed by admin.","disabledAt":{"__cloud_type__":)"
      R"("serverTimestamp"},"telegramAccountKey":"acct-1","removedAt":{"__cloud_type__":"serverTimestamp"}})";
  // Expected account update: only lastSeenAt, set to server time.
  const QString touched = R"({"lastSeenAt":{"__cloud_type__":"serverTimestamp"}})";
  const QString released =
      R"({"changed":true,"newRoster":{"schemaVersion":1,"revision":8,"owner":"kept","devices":{"d2":)"
      R"({"sessionId":"s2"}},"lastChange":{"action":"release","deviceHash":"d1","sessionId":"s1","uid":"admin-uid",)"
      R"("replacedDeviceHash":"","replacedSessionId":""}},"access":)" +
      access + R"(,"account":)" + touched + "}";
  // A legacy release writes no roster but the same access and account updates.
  const QString legacyReleased = R"({"changed":true,"newRoster":null,"access":)" + access + R"(,"account":)" +
                                 touched + "}";
  const QString unchanged = R"({"changed":false})";

  QTest::addRow("roster device released") << maybe(roster) << maybe(device) << maybe(R"({"telegramAccountKey": "acct-1"})")
                                          << true << shownRoster << "s1" << released;
  // An owner key naming another account vetoes the release even though the roster entry matches.
  QTest::addRow("owner key names another account")
      << maybe(roster) << maybe(device) << maybe(R"({"telegramAccountKey": "acct-2"})") << true << shownRoster << "s1"
      << unchanged;
  // Only a text key different from the account blocks; an empty key or a number does not.
  QTest::addRow("empty owner key passes") << maybe(roster) << maybe(device) << maybe(R"({"telegramAccountKey": ""})")
                                          << true << shownRoster << "s1" << released;
  QTest::addRow("owner key not text passes") << maybe(roster) << maybe(device)
                                             << maybe(R"({"telegramAccountKey": 42})") << true << shownRoster << "s1"
                                             << released;
  // With no access-device document the plan still carries the access update.
  QTest::addRow("no access-device document passes")
      << maybe(roster) << maybe(nullptr) << maybe(nullptr) << true << shownRoster << "s1" << released;
  // The account update is dropped only when the account document is missing; the rest of the
  // released plan is unchanged.
  QTest::addRow("account document gone: no account update")
      << maybe(roster) << maybe(device) << maybe(nullptr) << false << shownRoster << "s1"
      << QString(released).replace(R"("account":)" + touched, R"("account":null)");
  // Schema 1.0 counts as 1 and is copied through as 1.0, while revision 0 becomes 1. With no owner
  // in the roster, none appears in the new roster.
  QTest::addRow("float schema version accepted")
      << maybe(R"({"schemaVersion": 1.0, "revision": 0, "devices": {"d1": {"sessionId": "s1"}}})") << maybe(nullptr)
      << maybe(nullptr) << true << shownRoster << "s1"
      << R"({"changed":true,"newRoster":{"schemaVersion":1.0,"revision":1,"devices":{},"lastChange":{"action":)"
         R"("release","deviceHash":"d1","sessionId":"s1","uid":"admin-uid","replacedDeviceHash":"",)"
         R"("replacedSessionId":""}},"access":)" + access + R"(,"account":)" + touched + "}";
  // An empty shown session means the tile showed a legacy device. Once a roster exists, that
  // mismatch gives no change rather than an error.
  QTest::addRow("shown as legacy while a roster exists")
      << maybe(roster) << maybe(device) << maybe(nullptr) << true << shownLegacy << "" << unchanged;
  QTest::addRow("device no longer admitted")
      << maybe(R"({"schemaVersion": 1, "revision": 7, "devices": {"d2": {"sessionId": "s2"}}})") << maybe(device)
      << maybe(nullptr) << true << shownRoster << "s1" << unchanged;
  // Here a non-map entry only means "not admitted" (no change). mergeDeviceRoster, by contrast,
  // fails on the same shape.
  QTest::addRow("entry is no map") << maybe(R"({"schemaVersion": 1, "revision": 7, "devices": {"d1": "s1"}})")
                                   << maybe(device) << maybe(nullptr) << true << shownRoster << "s1" << unchanged;
  // Same hash with a different session: the device was admitted again after it was shown, so
  // nothing is released.
  QTest::addRow("admitted again with a new session")
      << maybe(R"({"schemaVersion": 1, "revision": 8, "devices": {"d1": {"sessionId": "s1-new"}}})") << maybe(device)
      << maybe(nullptr) << true << shownRoster << "s1" << unchanged;

  QTest::addRow("legacy device released")
      << maybe(nullptr) << maybe(device) << maybe(R"({"telegramAccountKey": "acct-1"})") << true << shownLegacy << ""
      << legacyReleased;
  // Stored and shown time stamps are compared as values, so the same instant written with keys in
  // another order still matches.
  QTest::addRow("legacy time stamps compare by instant, keys in any order")
      << maybe(nullptr) << maybe(R"({"admissionSessionId": "a1", "lastSeenAt": {"micros": 9, "__cloud_type__": "timestamp"}})")
      << maybe(nullptr) << true << shownLegacy << "" << legacyReleased;
  // The shown model "y" differs from the stored "x" and the release still happens, so model is not
  // compared. With both fields absent on both sides, they compare equal.
  QTest::addRow("legacy device with neither field") << maybe(nullptr) << maybe(R"({"model": "x"})") << maybe(nullptr)
                                                    << true << json(R"({"model": "y"})") << "" << legacyReleased;
  // With no roster, a device shown with a session no longer matches anything.
  QTest::addRow("legacy shown from a roster") << maybe(nullptr) << maybe(device) << maybe(nullptr) << true
                                              << shownRoster << "s1" << unchanged;
  QTest::addRow("legacy document gone") << maybe(nullptr) << maybe(nullptr) << maybe(nullptr) << true << shownLegacy
                                        << "" << unchanged;
  // A lastSeenAt that moved from 9 to 10 micros since the tile was shown means the device was seen
  // again, so no release.
  QTest::addRow("legacy lastSeenAt moved")
      << maybe(nullptr) << maybe(R"({"lastSeenAt": {"__cloud_type__": "timestamp", "micros": 10}, "admissionSessionId": "a1"})")
      << maybe(nullptr) << true << shownLegacy << "" << unchanged;
  QTest::addRow("legacy admitted with another session")
      << maybe(nullptr) << maybe(R"({"lastSeenAt": {"__cloud_type__": "timestamp", "micros": 9}, "admissionSessionId": "a2"})")
      << maybe(nullptr) << true << shownLegacy << "" << unchanged;
  QTest::addRow("legacy owned by another account")
      << maybe(nullptr) << maybe(device) << maybe(R"({"telegramAccountKey": "acct-2"})") << true << shownLegacy << ""
      << unchanged;

  // Every row must throw. Revision must be an integer below the int64 maximum, because 3.0 fails
  // and the maximum cannot be incremented to 8-style growth. Schema must be numerically 1, and
  // devices must be a map.
  const char* malformed[][2] = {
      {"schema version 2", R"({"schemaVersion": 2, "revision": 1, "devices": {}})"},
      {"schema version as text", R"({"schemaVersion": "1", "revision": 1, "devices": {}})"},
      {"devices not a map", R"({"schemaVersion": 1, "revision": 1, "devices": null})"},
      {"revision missing", R"({"schemaVersion": 1, "devices": {}})"},
      {"revision as float", R"({"schemaVersion": 1, "revision": 3.0, "devices": {}})"},
      {"revision as text", R"({"schemaVersion": 1, "revision": "3", "devices": {}})"},
      {"revision cannot grow", R"({"schemaVersion": 1, "revision": 9223372036854775807, "devices": {}})"},
      {"revision beyond 64 bits", R"({"schemaVersion": 1, "revision": 18446744073709551615, "devices": {}})"},
  };
  // These rows use a valid device and shownRoster, so only the roster's shape decides the outcome.
  for (const auto& [name, text] : malformed) {
    QTest::addRow("%s", name) << maybe(text) << maybe(device) << maybe(nullptr) << true << shownRoster << "s1"
                              << "fails";
  }
  // A schema-2 roster would fail, yet the other owner's key gives no change. The owner check
  // therefore runs first and hides the broken roster.
  QTest::addRow("owner check comes before the roster check")
      << maybe(R"({"schemaVersion": 2})") << maybe(device) << maybe(R"({"telegramAccountKey": "acct-2"})") << true
      << shownRoster << "s1" << unchanged;
}

void TestDeviceRemovalPlan::plans() {
  QFETCH(std::optional<cloud::Value>, roster);
  QFETCH(std::optional<cloud::Value>, device);
  QFETCH(std::optional<cloud::Value>, access);
  QFETCH(bool, accountExists);
  QFETCH(cloud::Value, shownData);
  QFETCH(QString, shownSession);
  QFETCH(QString, expected);
  // Field order is roster, device, access, accountExists, matching the columns.
  const DeviceRemovalReads reads{roster, device, access, accountExists};
  // An empty session column becomes nullopt, which marks the shown device as legacy.
  const RosterDevice shown{QStringLiteral("d1"), shownData,
                           shownSession.isEmpty() ? std::nullopt : std::optional<QString>(shownSession)};
  // Failing rows must throw DeviceStateError with this exact message. Any other exception escapes
  // the test function.
  if (expected == u"fails") {
    try {
      planDeviceRemoval(reads, kAccount, kAdmin, shown);
      QFAIL("the plan did not fail");
    } catch (const DeviceStateError& error) {
      QCOMPARE(error.message(), QStringLiteral("The active device roster could not be verified."));
    }
    return;
  }
  // Compared as text, so the expected strings also fix dump's key order and number forms, such as
  // 1.0 staying 1.0.
  QCOMPARE(describe(planDeviceRemoval(reads, kAccount, kAdmin, shown)), expected);
}

// Only a boolean admin claim that is true, with a non-empty uid, may reach the database. The text
// "true", false, a moderator role and an empty uid all stop before it.
void TestDeviceRemovalPlan::releaseNeedsAnAdministrator_data() {
  QTest::addColumn<bool>("signedIn");
  QTest::addColumn<cloud::Value>("claims");
  QTest::addColumn<QString>("uid");
  QTest::addColumn<bool>("reachesDatabase");
  QTest::addRow("signed out") << false << json("{}") << "u1" << false;
  QTest::addRow("no admin claim (a moderator)") << true << json(R"({"role": "moderator"})") << "u1" << false;
  QTest::addRow("admin claim as text") << true << json(R"({"admin": "true"})") << "u1" << false;
  QTest::addRow("admin claim false") << true << json(R"({"admin": false})") << "u1" << false;
  QTest::addRow("administrator with an empty uid") << true << json(R"({"admin": true})") << "" << false;
  QTest::addRow("administrator") << true << json(R"({"admin": true})") << "u1" << true;
}

void TestDeviceRemovalPlan::releaseNeedsAnAdministrator() {
  QFETCH(bool, signedIn);
  QFETCH(cloud::Value, claims);
  QFETCH(QString, uid);
  QFETCH(bool, reachesDatabase);
  auto user = std::make_shared<ClaimsUser>(uid, claims);
  // A null current user makes the identity look signed out.
  OneUserIdentity identity(signedIn ? user : nullptr);
  UntouchableDatabase database;
  const RosterDevice device{QStringLiteral("d1"), json("{}"), QStringLiteral("s1")};
  // awaitTask drives the coroutine; finished confirms it completed instead of staying suspended.
  const auto outcome = testing::awaitTask(removeDeviceAsAdmin(kAccount, identity, database, device));
  QVERIFY(outcome.finished);
  // Every signed-in case, rejected ones too, must force exactly one token refresh, so the claims
  // are read fresh.
  if (signedIn) QCOMPARE(user->forcedRefreshes, 1);
  // The single call expected is the transaction, whose thrown CloudError becomes the outcome.
  if (reachesDatabase) {
    QCOMPARE(database.calls, 1);
    QVERIFY(outcome.failedWith<cloud::CloudError>());
    return;
  }
  // Rejected callers touch the database not even once and fail with DeviceStateError. QVERIFY2
  // prints the actual outcome if the error is of another type.
  QCOMPARE(database.calls, 0);
  const auto error = outcome.errorAs<DeviceStateError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  QCOMPARE(error->message(), QStringLiteral("Administrator access is required."));
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDeviceRemovalPlan)
