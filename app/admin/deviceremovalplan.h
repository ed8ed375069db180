#pragma once
// The decision of a device release, made inside the removal transaction on
// what it read: the release writes only when the device shown to the
// administrator is still the stored one (its roster session, or for a
// legacy device its lastSeenAt and admissionSessionId) and the device is not
// owned by another account.

#include <optional>

#include <QtCore/QString>

#include "cloud/value.h"
#include "rosterdevice.h"

namespace velmora {

inline constexpr const char* kDeviceRemovedByAdminText = "This device was removed by admin.";

struct DeviceRemovalReads {
  std::optional<cloud::Value> rosterData;
  std::optional<cloud::Value> deviceData;
  std::optional<cloud::Value> accessDeviceData;
  bool accountExists = false;
};

// changed = false means: write nothing (the other fields are then empty).
struct DeviceRemovalPlan {
  bool changed = false;
  std::optional<cloud::Value> newRoster;  // set as a whole
  cloud::Value accessDeviceUpdate = cloud::Value::object();  // merged
  std::optional<cloud::Value> accountUpdate;                 // merged
};

// For account `accountId`, administrator `adminUid` and the device as shown.
// Fails with DeviceStateError "The active device roster could not be
// verified." when the stored roster is malformed (schema, devices, revision).
DeviceRemovalPlan planDeviceRemoval(const DeviceRemovalReads& reads, const QString& accountId, const QString& adminUid,
                                    const RosterDevice& shown);

}  // namespace velmora
