/*
 * Releases one device of an account for an administrator. The work is a transaction whose plan is
 * bound to the account, the administrator and the shown device. removeDeviceAsAdmin takes the flag
 * from the admin claim of a force-refreshed ID token and takes the uid from the user. Without a
 * signed-in user both stay unset, so releaseDevice throws before anything is read.
 */
#include "deviceremovalservice.h"

#include "cloud/identity.h"
#include "core/valuetext.h"
#include "devicestateerror.h"

namespace velmora {

QCoro::Task<bool> DeviceRemovalService::releaseDevice(QString accountId, QString adminUid, bool isAdministrator,
                                                      RosterDevice device) {
  if (!isAdministrator || adminUid.isEmpty()) {
    throw DeviceStateError(QString::fromLatin1(kAdministratorRequiredText));
  }
  const QString hash = device.deviceHash;
  // The plan holds copies of its inputs, since the transaction may call it once per attempt.
  DeviceRemovalTransaction::PlanFunction plan = [accountId, adminUid, device](const DeviceRemovalReads& reads) {
    return planDeviceRemoval(reads, accountId, adminUid, device);
  };
  // Made apart from the co_await (see DeviceRemovalTransaction).
  QCoro::Task<bool> running = m_transaction.runDeviceRemoval(accountId, hash, std::move(plan));
  co_return co_await std::move(running);
}

QCoro::Task<bool> removeDeviceAsAdmin(QString accountId, cloud::IdentityClient& identity,
                                      cloud::DocumentDatabase& database, RosterDevice device) {
  const cloud::UserPtr user = identity.currentUser();
  bool isAdministrator = false;
  QString uid;
  if (user) {
    auto reading = user->getIdTokenResult(true);
    const cloud::IdTokenResult token = co_await std::move(reading);
    const Value& admin = valueAt(token.claims, "admin");
    // Only a boolean true claim counts; a missing claim or a text "true" leaves the caller without
    // administrator access.
    isAdministrator = admin.is_boolean() && admin.get<bool>();
    uid = user->uid();
  }
  DeviceRemovalService service(database);
  QCoro::Task<bool> running = service.releaseDevice(accountId, uid, isAdministrator, std::move(device));
  co_return co_await std::move(running);
}

}  // namespace velmora
