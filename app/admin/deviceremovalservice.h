#pragma once
// Releases one device of an account for a signed-in administrator: the
// caller's administrator flag comes from the `admin` claim of a freshly
// refreshed ID token (removeDeviceAsAdmin), and without it nothing is read
// or written.

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "deviceremovaltransaction.h"
#include "rosterdevice.h"

namespace cloud {
class DocumentDatabase;
class IdentityClient;
}  // namespace cloud

namespace velmora {

class DeviceRemovalService {
public:
  explicit DeviceRemovalService(cloud::DocumentDatabase& database) : m_transaction(database) {}

  // True when released, false when the shown device is no longer current.
  // Fails with DeviceStateError "Administrator access is required." unless
  // `isAdministrator` and `adminUid` is not empty.
  QCoro::Task<bool> releaseDevice(QString accountId, QString adminUid, bool isAdministrator, RosterDevice device);

private:
  DeviceRemovalTransaction m_transaction;
};

// Refreshes the current user's ID token (forced), reads its `admin` claim
// and releases the device through a new DeviceRemovalService.
QCoro::Task<bool> removeDeviceAsAdmin(QString accountId, cloud::IdentityClient& identity,
                                      cloud::DocumentDatabase& database, RosterDevice device);

}  // namespace velmora
