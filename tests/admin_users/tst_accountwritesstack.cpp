// Block, unblock, delete and device release against the Firestore emulator,
// as a signed-in administrator of the test's own, with a second writer
// changing data between display and action.

#include "tst_accountwritesstack.h"

#include <QtTest/QtTest>

#include "admin/deviceremovalservice.h"
#include "admin/devicestateerror.h"
#include "admin/devicevalues.h"
#include "admin/rosterdevice.h"
#include "admin/useraccountpaths.h"
#include "admin/useraccountwrites.h"
#include "core/awaittask.h"
#include "firestoreclient.h"
#include "media/mediasave.h"
#include "valuerows.h"

using namespace velmora;
using userstest::json;
using userstest::readDocument;
using userstest::writeDocument;

namespace {

QString text(const std::optional<cloud::Value>& data, const char* field) {
  if (!data || !data->contains(field) || !(*data)[field].is_string()) return QStringLiteral("<none>");
  return QString::fromStdString((*data)[field].get<std::string>());
}

// True only when the document exists and the field holds a timestamp value.
bool isStamp(const std::optional<cloud::Value>& data, const char* field) {
  return data && data->contains(field) && cloud::isTimestamp((*data)[field]);
}

}  // namespace

void TestAccountWritesStack::initTestCase() {
  // The session is the client under test. m_writer is a second client that seeds and reads
  // documents on its own, and also stands for another administrator.
  m_session = userstest::signInNewAccount(QStringLiteral("users-writes"), true);
  m_writer = userstest::otherWriter();
}

void TestAccountWritesStack::cleanupTestCase() {
  // Deletes every recorded path, including access-device paths that were recorded whether or not
  // anything was written there.
  if (m_writer) userstest::deleteDocuments(*m_writer, m_written);
}

// Writes an account with a plan field that merges must keep. For each hash it writes a device
// document under the account, and an access-device entry naming the owner when that owner is
// non-empty. owners must have at least as many items as hashes. Each hash is prefixed with the id,
// so for id X the hash "own" lands at accountDevicePath(X, "X-own") and accessDevicePath("X-own"),
// apart from other tests' devices.
QString TestAccountWritesStack::seedAccount(const QString& name, const QStringList& hashes, const QStringList& owners) {
  const QString id = userstest::uniqueId(name);
  const QString account = telegramAccountPath(id);
  writeDocument(*m_writer, account,
                cloud::Value{{"displayName", name.toStdString()}, {"phone", "+95 1"}, {"plan", "kept"},
                             {"lastSeenAt", cloud::timestampFromMicros(1'000'000)}});
  m_written << account;
  for (qsizetype i = 0; i < hashes.size(); ++i) {
    const QString hash = id + u'-' + hashes[i];
    writeDocument(*m_writer, accountDevicePath(id, hash),
                  cloud::Value{{"model", "Pixel"}, {"lastSeenAt", cloud::timestampFromMicros(2'000'000 + i)},
                               {"admissionSessionId", "a" + std::to_string(i)}});
    m_written << accountDevicePath(id, hash);
    if (!owners[i].isEmpty()) {
      writeDocument(*m_writer, accessDevicePath(hash),
                    cloud::Value{{"telegramAccountKey", owners[i].toStdString()}, {"disabled", false},
                                 {"disabledReason", ""}, {"note", "untouched"}});
    }
    // Recorded even when nothing was written, because the code under test may create the entry, as
    // deletion does.
    m_written << accessDevicePath(hash);
  }
  return id;
}

// Block and unblock update the account by merge. They mirror the state only onto access entries
// whose telegramAccountKey names this account. Another account's entry stays the same, and a
// device without an entry does not get one.
void TestAccountWritesStack::blockAndUnblockMirrorOnlyOwnedAccessDevices() {
  const QString other = userstest::uniqueId(QStringLiteral("other"));
  const QString id = seedAccount(QStringLiteral("block"), {"own", "theirs", "none"}, {QString(), other, QString()});
  // The first device's entry names this account (the id is known only now).
  writeDocument(*m_writer, accessDevicePath(id + "-own"),
                cloud::Value{{"telegramAccountKey", id.toStdString()}, {"disabled", false}, {"note", "mine"}});
  // Snapshot of the other account's entry, compared whole after each write.
  const std::optional<cloud::Value> theirsBefore = readDocument(*m_writer, accessDevicePath(id + "-theirs"));

  // The reason "  Unpaid invoice \n" is stored trimmed to "Unpaid invoice".
  testing::awaitResult(updateAccountAndDevices(*m_session.database, telegramAccountPath(id),
                                               blockFields(QStringLiteral("  Unpaid invoice \n"))));
  std::optional<cloud::Value> account = readDocument(*m_writer, telegramAccountPath(id));
  QVERIFY(account);
  QCOMPARE((*account)["disabled"], cloud::Value(true));
  QCOMPARE(text(account, "disabledReason"), QStringLiteral("Unpaid invoice"));
  QVERIFY(isStamp(account, "disabledAt"));
  QCOMPARE(text(account, "plan"), QStringLiteral("kept"));  // merged, not replaced
  std::optional<cloud::Value> own = readDocument(*m_writer, accessDevicePath(id + "-own"));
  QCOMPARE((*own)["disabled"], cloud::Value(true));
  QCOMPARE(text(own, "disabledReason"), QStringLiteral("Unpaid invoice"));
  QCOMPARE(text(own, "telegramAccountKey"), id);
  QCOMPARE(text(own, "note"), QStringLiteral("mine"));
  QVERIFY(isStamp(own, "disabledAt"));
  // The mirrored entry also gets a lastSeenAt stamp, and its own note stays.
  QVERIFY(isStamp(own, "lastSeenAt"));
  QCOMPARE(readDocument(*m_writer, accessDevicePath(id + "-theirs")), theirsBefore);
  QVERIFY(!readDocument(*m_writer, accessDevicePath(id + "-none")));

  // Unblock clears disabled and the reason and adds unblockedAt, while disabledAt from the block
  // stays.
  testing::awaitResult(updateAccountAndDevices(*m_session.database, telegramAccountPath(id), unblockFields()));
  account = readDocument(*m_writer, telegramAccountPath(id));
  QCOMPARE((*account)["disabled"], cloud::Value(false));
  QCOMPARE(text(account, "disabledReason"), QString());
  QVERIFY(isStamp(account, "unblockedAt"));
  QVERIFY(isStamp(account, "disabledAt"));  // stays from the block
  own = readDocument(*m_writer, accessDevicePath(id + "-own"));
  QCOMPARE((*own)["disabled"], cloud::Value(false));
  QCOMPARE(text(own, "disabledReason"), QString());
  QVERIFY(isStamp(own, "unblockedAt"));
  QCOMPARE(readDocument(*m_writer, accessDevicePath(id + "-theirs")), theirsBefore);
  QVERIFY(!readDocument(*m_writer, accessDevicePath(id + "-none")));
}

// Deletion removes the account, its admission roster and every device document. Access entries
// that name this account, have an empty key or are absent end blocked, keyed to this account and
// stamped removedAt. Another account's entry stays the same.
void TestAccountWritesStack::deletionLeavesAnotherAccountsDeviceAlone() {
  const QString other = userstest::uniqueId(QStringLiteral("other"));
  const QString id = seedAccount(QStringLiteral("delete"), {"own", "theirs", "none", "blank"},
                                 {QString(), other, QString(), QString()});
  // "own" now names this account, "blank" has an empty key, and "none" has no entry at all.
  writeDocument(*m_writer, accessDevicePath(id + "-own"), cloud::Value{{"telegramAccountKey", id.toStdString()}});
  writeDocument(*m_writer, accessDevicePath(id + "-blank"), cloud::Value{{"telegramAccountKey", ""}});
  // An empty roster, so the deletion must remove the admission document too.
  writeDocument(*m_writer, deviceAdmissionPath(id), json(R"({"schemaVersion": 1, "revision": 1, "devices": {}})"));
  m_written << deviceAdmissionPath(id);
  const std::optional<cloud::Value> theirsBefore = readDocument(*m_writer, accessDevicePath(id + "-theirs"));
  QVERIFY(theirsBefore);

  testing::awaitResult(deleteAccountAndDevices(*m_session.database, telegramAccountPath(id)));

  QVERIFY(!readDocument(*m_writer, telegramAccountPath(id)));
  QVERIFY(!readDocument(*m_writer, deviceAdmissionPath(id)));
  for (const char* hash : {"own", "theirs", "none", "blank"}) {
    QVERIFY2(!readDocument(*m_writer, accountDevicePath(id, id + '-' + hash)), hash);
  }
  // Another account's device is not taken over.
  QCOMPARE(readDocument(*m_writer, accessDevicePath(id + "-theirs")), theirsBefore);
  // All three end the same way, whether the entry named this account, had an empty key or did not
  // exist.
  for (const char* hash : {"own", "none", "blank"}) {
    const std::optional<cloud::Value> blocked = readDocument(*m_writer, accessDevicePath(id + '-' + hash));
    QVERIFY2(blocked, hash);
    QCOMPARE((*blocked)["disabled"], cloud::Value(true));
    QCOMPARE(text(blocked, "disabledReason"), QStringLiteral("This device was removed by admin."));
    QCOMPARE(text(blocked, "telegramAccountKey"), id);
    QVERIFY(isStamp(blocked, "removedAt"));
  }
}

// With no devices and no roster, deletion still removes the account and finishes without error.
void TestAccountWritesStack::deletionWithoutDevicesOrRoster() {
  const QString id = seedAccount(QStringLiteral("bare"), {}, {});
  testing::awaitResult(deleteAccountAndDevices(*m_session.database, telegramAccountPath(id)));
  QVERIFY(!readDocument(*m_writer, telegramAccountPath(id)));
  QVERIFY(!readDocument(*m_writer, deviceAdmissionPath(id)));
}

void TestAccountWritesStack::deletionBlocksRosterOnlyDevices() {
  // One device with a document; three admitted devices whose documents are
  // gone: one owned, one without an access-device entry, one another
  // account's.
  const QString other = userstest::uniqueId(QStringLiteral("other"));
  const QString id = seedAccount(QStringLiteral("rosteronly"), {"doc"}, {QString()});
  const QString withDoc = id + "-doc";
  const QString owned = id + "-owned";
  const QString bare = id + "-bare";
  const QString theirs = id + "-theirs";
  // The roster admits four devices, but only withDoc has a device document.
  writeDocument(*m_writer, deviceAdmissionPath(id),
                cloud::Value{{"schemaVersion", 1}, {"revision", 3},
                             {"devices", {{withDoc.toStdString(), {{"sessionId", "s0"}}},
                                          {owned.toStdString(), {{"sessionId", "s1"}}},
                                          {bare.toStdString(), {{"sessionId", "s2"}}},
                                          {theirs.toStdString(), {{"sessionId", "s3"}}}}}});
  writeDocument(*m_writer, accessDevicePath(owned),
                cloud::Value{{"telegramAccountKey", id.toStdString()}, {"disabled", false}, {"note", "kept"}});
  writeDocument(*m_writer, accessDevicePath(theirs),
                cloud::Value{{"telegramAccountKey", other.toStdString()}, {"disabled", false}});
  // bare has no entry yet but is recorded, since deletion creates one.
  m_written << deviceAdmissionPath(id) << accessDevicePath(owned) << accessDevicePath(bare) << accessDevicePath(theirs);
  const std::optional<cloud::Value> theirsBefore = readDocument(*m_writer, accessDevicePath(theirs));

  testing::awaitResult(deleteAccountAndDevices(*m_session.database, telegramAccountPath(id)));

  QVERIFY(!readDocument(*m_writer, telegramAccountPath(id)));
  QVERIFY(!readDocument(*m_writer, deviceAdmissionPath(id)));
  QVERIFY(!readDocument(*m_writer, accountDevicePath(id, withDoc)));
  // Devices known only from the roster are blocked like the one with a document.
  for (const QString& hash : {withDoc, owned, bare}) {
    const std::optional<cloud::Value> blocked = readDocument(*m_writer, accessDevicePath(hash));
    QVERIFY2(blocked, qPrintable(hash));
    QCOMPARE((*blocked)["disabled"], cloud::Value(true));
    QCOMPARE(text(blocked, "disabledReason"), QStringLiteral("This device was removed by admin."));
    QCOMPARE(text(blocked, "telegramAccountKey"), id);
    QVERIFY(isStamp(blocked, "removedAt"));
  }
  // The owned entry keeps its note, so blocking merges into it.
  QCOMPARE(text(readDocument(*m_writer, accessDevicePath(owned)), "note"), QStringLiteral("kept"));
  // No device document was made for the admitted devices that had none.
  QVERIFY(!readDocument(*m_writer, accountDevicePath(id, owned)));
  QVERIFY(!readDocument(*m_writer, accountDevicePath(id, bare)));
  // The roster listed theirs, yet its entry, which names another account, is unchanged.
  QCOMPARE(readDocument(*m_writer, accessDevicePath(theirs)), theirsBefore);
}

void TestAccountWritesStack::blockOrUnblockOfADeletedAccountWritesNothing_data() {
  QTest::addColumn<bool>("block");
  QTest::addRow("block") << true;
  QTest::addRow("unblock") << false;
}

void TestAccountWritesStack::blockOrUnblockOfADeletedAccountWritesNothing() {
  QFETCH(bool, block);
  // Another administrator deleted the account after the card was shown; a
  // device document and its owned access-device entry are still there.
  const QString id = seedAccount(QStringLiteral("gone"), {"d1"}, {QString()});
  const QString d1 = id + "-d1";
  writeDocument(*m_writer, accessDevicePath(d1),
                cloud::Value{{"telegramAccountKey", id.toStdString()}, {"disabled", false}, {"disabledReason", ""}});
  const std::optional<cloud::Value> accessBefore = readDocument(*m_writer, accessDevicePath(d1));
  // The writer deletes the account after seeding, playing an administrator who acted after the
  // card was shown.
  testing::awaitResult(m_writer->deleteDocument(telegramAccountPath(id)));

  // awaitTask returns an outcome instead of throwing, so the error can be inspected.
  const testing::TaskOutcome<void> outcome = testing::awaitTask(updateAccountAndDevices(
      *m_session.database, telegramAccountPath(id), block ? blockFields(QStringLiteral("Late")) : unblockFields()));
  // The write must end with a DeviceStateError, which is shown to the operator as the general save
  // failure text.
  QVERIFY2(outcome.finished && outcome.error, qPrintable(outcome.describe()));
  QVERIFY(outcome.failedWith<DeviceStateError>());
  QCOMPARE(describeSaveFailure(outcome.error), QStringLiteral("Save failed. Your form has been kept; please try again."));
  // No stub account holding only the block fields, no mirrored entry.
  QCOMPARE(readDocument(*m_writer, telegramAccountPath(id)), std::optional<cloud::Value>());
  QCOMPARE(readDocument(*m_writer, accessDevicePath(d1)), accessBefore);
}

void TestAccountWritesStack::releaseOfARosterDevice() {
  const QString id = seedAccount(QStringLiteral("release"), {"d1", "d2"}, {QString(), QString()});
  const QString d1 = id + "-d1";
  const QString d2 = id + "-d2";
  // Roster at revision 7 with an extra region field; d1 also has an access entry.
  cloud::Value roster{{"schemaVersion", 1}, {"revision", 7}, {"region", "mm"},
                      {"devices", {{d1.toStdString(), {{"sessionId", "s1"}, {"lastSeenAt", 86'400'000}}},
                                   {d2.toStdString(), {{"sessionId", "s2"}}}}}};
  writeDocument(*m_writer, deviceAdmissionPath(id), roster);
  m_written << deviceAdmissionPath(id);
  writeDocument(*m_writer, accessDevicePath(d1), cloud::Value{{"telegramAccountKey", id.toStdString()}});

  // What the card shows, from the stored documents.
  const std::vector<RosterDevice> shown = mergeDeviceRoster(
      readDocument(*m_writer, deviceAdmissionPath(id)),
      {RosterDevice{d1, *readDocument(*m_writer, accountDevicePath(id, d1)), std::nullopt}});
  QCOMPARE(shown.size(), size_t(2));
  QCOMPARE(shown[0].deviceHash, d1);

  // Resolves to true when the device was released.
  const bool released = testing::awaitResult(
      removeDeviceAsAdmin(id, *m_session.identity, *m_session.database, shown[0]));
  QVERIFY(released);

  const std::optional<cloud::Value> after = readDocument(*m_writer, deviceAdmissionPath(id));
  // The revision goes from 7 to 8 and region is kept. Only d2 stays in devices. lastChange records
  // the release of d1 with its session s1, the acting uid and empty replaced fields.
  QCOMPARE((*after)["revision"], cloud::Value(8));
  QCOMPARE(text(after, "region"), QStringLiteral("mm"));
  QCOMPARE((*after)["devices"].size(), size_t(1));
  QVERIFY((*after)["devices"].contains(d2.toStdString()));
  const cloud::Value& change = (*after)["lastChange"];
  QCOMPARE(change["action"], cloud::Value("release"));
  QCOMPARE(change["deviceHash"], cloud::Value(d1.toStdString()));
  QCOMPARE(change["sessionId"], cloud::Value("s1"));
  QCOMPARE(change["uid"], cloud::Value(m_session.uid.toStdString()));
  QCOMPARE(change["replacedDeviceHash"], cloud::Value(""));
  QCOMPARE(change["replacedSessionId"], cloud::Value(""));
  // d1's device document is gone and d2's is kept.
  QVERIFY(!readDocument(*m_writer, accountDevicePath(id, d1)));
  QVERIFY(readDocument(*m_writer, accountDevicePath(id, d2)));
  const std::optional<cloud::Value> access = readDocument(*m_writer, accessDevicePath(d1));
  QCOMPARE((*access)["disabled"], cloud::Value(true));
  QCOMPARE(text(access, "disabledReason"), QStringLiteral("This device was removed by admin."));
  QVERIFY(isStamp(access, "disabledAt"));
  QVERIFY(isStamp(access, "removedAt"));
  const std::optional<cloud::Value> account = readDocument(*m_writer, telegramAccountPath(id));
  // The account's lastSeenAt moves past the seeded value.
  QVERIFY(cloud::timestampMicrosOf((*account)["lastSeenAt"]).value_or(0) > 1'000'000);
}

// The card shows d1 with session s1 at revision 2. Before confirmation, the writer readmits it as
// s1-again at revision 3. The release then resolves false and writes nothing: the roster is as
// readmitted, the device document stays, and no access entry appears.
void TestAccountWritesStack::releaseRefusedAfterAnotherWriterChangedTheRoster() {
  const QString id = seedAccount(QStringLiteral("changed"), {"d1"}, {QString()});
  const QString d1 = id + "-d1";
  writeDocument(*m_writer, deviceAdmissionPath(id),
                cloud::Value{{"schemaVersion", 1}, {"revision", 2}, {"devices", {{d1.toStdString(), {{"sessionId", "s1"}}}}}});
  m_written << deviceAdmissionPath(id);
  const std::vector<RosterDevice> shown = mergeDeviceRoster(readDocument(*m_writer, deviceAdmissionPath(id)), {});

  // The device signs in again before the administrator confirms.
  const cloud::Value readmitted{{"schemaVersion", 1}, {"revision", 3},
                                {"devices", {{d1.toStdString(), {{"sessionId", "s1-again"}}}}}};
  writeDocument(*m_writer, deviceAdmissionPath(id), readmitted);

  const bool released = testing::awaitResult(
      removeDeviceAsAdmin(id, *m_session.identity, *m_session.database, shown.at(0)));
  QVERIFY(!released);
  QVERIFY(sameStoredValue(readDocument(*m_writer, deviceAdmissionPath(id)).value(), readmitted));
  QVERIFY(readDocument(*m_writer, accountDevicePath(id, d1)));
  QVERIFY(!readDocument(*m_writer, accessDevicePath(d1)));
}

void TestAccountWritesStack::legacyReleaseOnceOnly() {
  const QString id = seedAccount(QStringLiteral("legacy"), {"d1"}, {QString()});
  const QString d1 = id + "-d1";
  // Built from the device document alone: this account has no admission roster.
  const RosterDevice shown{d1, *readDocument(*m_writer, accountDevicePath(id, d1)), std::nullopt};
  // The release deletes the device document and writes an access entry keyed to this account.
  QVERIFY(testing::awaitResult(removeDeviceAsAdmin(id, *m_session.identity, *m_session.database, shown)));
  QVERIFY(!readDocument(*m_writer, accountDevicePath(id, d1)));
  QCOMPARE(text(readDocument(*m_writer, accessDevicePath(d1)), "telegramAccountKey"), id);
  // The same device again: already released, nothing to write.
  QVERIFY(!testing::awaitResult(removeDeviceAsAdmin(id, *m_session.identity, *m_session.database, shown)));
}

QTEST_GUILESS_MAIN(TestAccountWritesStack)
