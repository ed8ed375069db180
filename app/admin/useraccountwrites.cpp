#include "useraccountwrites.h"

#include <memory>
#include <vector>

#include "cloud/database.h"
#include "core/valuetext.h"
#include "deviceremovalplan.h"
#include "devicestateerror.h"
#include "useraccountpaths.h"

namespace velmora {

namespace {

QString checkedAccountId(const QString& accountPath) {
  const QString id = documentIdOf(accountPath);
  if (!isSingleSegmentId(id) || accountPath != telegramAccountPath(id)) {
    throw DeviceStateError(QStringLiteral("The account could not be identified."));
  }
  return id;
}

// Every awaited call below is made in a statement of its own: GCC 12
// destroys the temporaries of an awaited call twice when the awaited task
// fails.

// The ids of the account's device documents that can name an access device.
QCoro::Task<QStringList> deviceHashesOf(cloud::DocumentDatabase& database, QString accountPath) {
  const cloud::Query query(devicesCollectionOf(accountPath));
  QCoro::Task<cloud::QuerySnapshot> reading = database.getQuery(query);
  const cloud::QuerySnapshot devices = co_await std::move(reading);
  QStringList hashes;
  for (const cloud::DocumentSnapshot& device : devices.docs) {
    if (isSingleSegmentId(device.id)) hashes.append(device.id);
  }
  co_return hashes;
}

QString ownerKeyOf(const cloud::DocumentSnapshot& accessDevice) {
  const Value& key = valueAt(accessDevice.data, "telegramAccountKey");
  return key.is_string() ? QString::fromStdString(key.get<std::string>()) : QString();
}

// The access-device documents of these device hashes, read in `transaction`,
// in the order of `hashes`.
QCoro::Task<std::vector<cloud::DocumentSnapshot>> readAccessDevices(cloud::Transaction& transaction,
                                                                     const QStringList& hashes) {
  std::vector<cloud::DocumentSnapshot> accessDevices;
  accessDevices.reserve(static_cast<size_t>(hashes.size()));
  for (const QString& hash : hashes) {
    const QString path = accessDevicePath(hash);
    QCoro::Task<cloud::DocumentSnapshot> reading = transaction.get(path);
    accessDevices.push_back(co_await std::move(reading));
  }
  co_return accessDevices;
}

// The devices admitted by a roster that have no device document: a device
// keeps its roster entry after its document is gone. Any `devices` map
// counts here, verifiable or not, so that deletion blocks every device the
// account still admits.
QStringList rosterOnlyHashes(const cloud::DocumentSnapshot& roster, const QStringList& documented) {
  QStringList hashes;
  const Value& devices = valueAt(roster.data, "devices");
  if (!roster.exists || !devices.is_object()) return hashes;
  for (auto it = devices.begin(); it != devices.end(); ++it) {
    const QString hash = QString::fromStdString(it.key());
    if (isSingleSegmentId(hash) && !documented.contains(hash) && !hashes.contains(hash)) hashes.append(hash);
  }
  return hashes;
}

}  // namespace

cloud::Value blockFields(const QString& reason) {
  return Value{{"disabled", true}, {"disabledReason", reason.trimmed().toStdString()},
               {"disabledAt", cloud::serverTimestamp()}};
}

cloud::Value unblockFields() {
  return Value{{"disabled", false}, {"disabledReason", ""}, {"unblockedAt", cloud::serverTimestamp()}};
}

QCoro::Task<void> updateAccountAndDevices(cloud::DocumentDatabase& database, QString accountPath,
                                          cloud::Value fields) {
  const QString accountId = checkedAccountId(accountPath);
  QCoro::Task<QStringList> listing = deviceHashesOf(database, accountPath);
  const QStringList hashes = co_await std::move(listing);
  std::function<QCoro::Task<void>(cloud::Transaction&)> body = [=](cloud::Transaction& transaction) -> QCoro::Task<void> {
    QCoro::Task<cloud::DocumentSnapshot> readingAccount = transaction.get(accountPath);
    const cloud::DocumentSnapshot account = co_await std::move(readingAccount);
    // Deleted by another writer since the card was shown: a merge would
    // bring back an account holding only these fields.
    if (!account.exists) throw DeviceStateError(QStringLiteral("The account no longer exists."));
    QCoro::Task<std::vector<cloud::DocumentSnapshot>> reading = readAccessDevices(transaction, hashes);
    const std::vector<cloud::DocumentSnapshot> accessDevices = co_await std::move(reading);

    transaction.set(accountPath, fields, cloud::SetOptions{true});
    Value mirrored = fields;
    mirrored["telegramAccountKey"] = accountId.toStdString();
    mirrored["lastSeenAt"] = cloud::serverTimestamp();
    for (const cloud::DocumentSnapshot& accessDevice : accessDevices) {
      if (accessDevice.exists && ownerKeyOf(accessDevice) == accountId) {
        transaction.set(accessDevice.path, mirrored, cloud::SetOptions{true});
      }
    }
  };
  QCoro::Task<void> running = database.runTransaction(std::move(body));
  co_await std::move(running);
}

QCoro::Task<void> deleteAccountAndDevices(cloud::DocumentDatabase& database, QString accountPath) {
  const QString accountId = checkedAccountId(accountPath);
  QCoro::Task<QStringList> listing = deviceHashesOf(database, accountPath);
  const QStringList hashes = co_await std::move(listing);
  std::function<QCoro::Task<void>(cloud::Transaction&)> body = [=](cloud::Transaction& transaction) -> QCoro::Task<void> {
    QCoro::Task<cloud::DocumentSnapshot> readingRoster = transaction.get(deviceAdmissionPath(accountId));
    const cloud::DocumentSnapshot roster = co_await std::move(readingRoster);
    // The device documents first, then the admitted devices without one.
    const QStringList blockedHashes = hashes + rosterOnlyHashes(roster, hashes);
    QCoro::Task<std::vector<cloud::DocumentSnapshot>> reading = readAccessDevices(transaction, blockedHashes);
    const std::vector<cloud::DocumentSnapshot> accessDevices = co_await std::move(reading);

    const Value blocked{{"disabled", true},
                        {"disabledReason", kDeviceRemovedByAdminText},
                        {"telegramAccountKey", accountId.toStdString()},
                        {"removedAt", cloud::serverTimestamp()}};
    for (qsizetype i = 0; i < blockedHashes.size(); ++i) {
      if (i < hashes.size()) transaction.remove(accountDevicePath(accountId, blockedHashes[i]));
      const cloud::DocumentSnapshot& accessDevice = accessDevices[static_cast<size_t>(i)];
      const QString owner = accessDevice.exists ? ownerKeyOf(accessDevice) : QString();
      // Another account's device stays as it is: deleting this account must
      // not take it over.
      if (!owner.isEmpty() && owner != accountId) continue;
      transaction.set(accessDevicePath(blockedHashes[i]), blocked, cloud::SetOptions{true});
    }
    transaction.remove(deviceAdmissionPath(accountId));
    transaction.remove(accountPath);
  };
  QCoro::Task<void> running = database.runTransaction(std::move(body));
  co_await std::move(running);
}

}  // namespace velmora
