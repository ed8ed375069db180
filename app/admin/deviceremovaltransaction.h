#pragma once
// The one database transaction of a device release: reads the roster, the
// device document, the access-device document and the account (in this
// order), asks the plan, and writes what it decided. The database client may
// run the body again after a conflict; the plan then decides on fresh reads.

#include <functional>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "deviceremovalplan.h"

namespace cloud {
class DocumentDatabase;
}

namespace velmora {

class DeviceRemovalTransaction {
public:
  using PlanFunction = std::function<DeviceRemovalPlan(const DeviceRemovalReads&)>;

  explicit DeviceRemovalTransaction(cloud::DocumentDatabase& database) : m_database(database) {}

  // True once the release committed; false when the plan left everything
  // unchanged. Fails with the plan's or the database's error.
  QCoro::Task<bool> runDeviceRemoval(QString accountId, QString deviceHash, PlanFunction plan);

private:
  cloud::DocumentDatabase& m_database;
};

}  // namespace velmora
