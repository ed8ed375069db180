/*
 * Runs a device release as one database transaction. runDeviceRemoval checks both ids and builds
 * four document paths from them. Its body reads the roster, the device, the access device and the
 * account in turn, then asks the plan. If the plan decides to change, the body sets the roster,
 * deletes the device document and merges the access-device and account updates. A shared flag
 * carries the outcome of the last attempt back to the caller.
 */
#include "deviceremovaltransaction.h"

#include <memory>

#include "cloud/database.h"
#include "devicestateerror.h"
#include "useraccountpaths.h"

namespace velmora {

namespace {

std::optional<cloud::Value> dataOf(const cloud::DocumentSnapshot& snapshot) {
  if (!snapshot.exists) return std::nullopt;
  return snapshot.data;
}

}  // namespace

QCoro::Task<bool> DeviceRemovalTransaction::runDeviceRemoval(QString accountId, QString deviceHash,
                                                              PlanFunction plan) {
  // Both ids are checked before they are built into paths, so a refused id leads to no read at
  // all.
  if (!isSingleSegmentId(accountId) || !isSingleSegmentId(deviceHash)) {
    throw DeviceStateError(QString::fromLatin1(kRosterUnverifiedText));
  }
  const QString account = telegramAccountPath(accountId);
  const QString device = accountDevicePath(accountId, deviceHash);
  const QString accessDevice = accessDevicePath(deviceHash);
  const QString roster = deviceAdmissionPath(accountId);

  // Shared with the body, which outlives no attempt but may run several.
  auto released = std::make_shared<bool>(false);
  // The body resets the flag first, so an attempt retried after a conflict reports only its own
  // decision.
  std::function<QCoro::Task<void>(cloud::Transaction&)> body =
      [=](cloud::Transaction& transaction) -> QCoro::Task<void> {
        *released = false;
        DeviceRemovalReads reads;
        auto rosterRead = transaction.get(roster);
        const cloud::DocumentSnapshot rosterSnapshot = co_await std::move(rosterRead);
        reads.rosterData = dataOf(rosterSnapshot);
        auto deviceRead = transaction.get(device);
        const cloud::DocumentSnapshot deviceSnapshot = co_await std::move(deviceRead);
        reads.deviceData = dataOf(deviceSnapshot);
        auto accessDeviceRead = transaction.get(accessDevice);
        const cloud::DocumentSnapshot accessDeviceSnapshot = co_await std::move(accessDeviceRead);
        reads.accessDeviceData = dataOf(accessDeviceSnapshot);
        auto accountRead = transaction.get(account);
        const cloud::DocumentSnapshot accountSnapshot = co_await std::move(accountRead);
        reads.accountExists = accountSnapshot.exists;
        // All four reads finish before any write is queued. A plan that throws fails the
        // transaction and writes nothing.
        const DeviceRemovalPlan decided = plan(reads);
        if (!decided.changed) co_return;
        if (decided.newRoster) transaction.set(roster, *decided.newRoster);
        // The device document is deleted on both the roster path and the legacy path.
        transaction.remove(device);
        transaction.set(accessDevice, decided.accessDeviceUpdate, cloud::SetOptions{true});
        if (decided.accountUpdate) transaction.set(account, *decided.accountUpdate, cloud::SetOptions{true});
        *released = true;
      };
  // Made apart from the co_await: GCC 12 destroys the temporaries of an
  // awaited call twice when the awaited task fails.
  QCoro::Task<void> running = m_database.runTransaction(std::move(body));
  co_await std::move(running);
  // The flag is read only after the transaction succeeded, since a failed one throws at the
  // co_await; true therefore means the committed attempt wrote.
  co_return *released;
}

}  // namespace velmora
