#pragma once
// The devices an account card shows. An account either has an active-device
// roster (telegram_device_admissions/<account id>: schemaVersion 1, a map
// `devices` of at most two device hashes, each with its admission sessionId)
// or it has none, and then its device documents are shown as a history.
// mergeDeviceRoster joins the roster with the device documents.

#include <optional>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include "cloud/value.h"

namespace velmora {

struct RosterDevice {
  QString deviceHash;
  cloud::Value data = cloud::Value::object();
  // The admission session of a roster device; none for a legacy device.
  std::optional<QString> sessionId;
};

// "tv", "computer", "tablet", "phone", or any other lower-cased explicit
// kind, which every use treats like "phone".
using DeviceKind = QString;

// Fails with DeviceStateError "The active device roster could not be
// verified." for a roster of another schema, a `devices` that is no map or
// holds more than two entries, or a malformed entry. Without a roster the
// legacy devices come back unchanged. An entry whose key cannot be a
// document id is skipped.
std::vector<RosterDevice> mergeDeviceRoster(const std::optional<cloud::Value>& roster,
                                            const std::vector<RosterDevice>& legacyDevices);

// One roster entry over the device document of the same hash (when there is
// one): the entry's fields win, `kickedAt` is cleared and `lastSeenAt` is the
// entry's own (an integer of milliseconds becomes a time stamp). Fails as
// mergeDeviceRoster.
RosterDevice toRosterDevice(const QString& key, const cloud::Value& value,
                            const QHash<QString, cloud::Value>& deviceDataByHash);

// The explicit `deviceType` (else `kind`) lower-cased, else a guess from
// platform, os, deviceLabel, model and userAgent.
DeviceKind detectDeviceKind(const cloud::Value& data);
// The trimmed deviceLabel, else the trimmed model, else "TV", "Computer",
// "Tablet" or "Phone" by kind.
QString chooseDeviceLabel(const cloud::Value& data, const DeviceKind& kind);

// Whether the device data marks the device as kicked (any `kickedAt`).
bool isKickedDevice(const cloud::Value& data);
// The first 10 characters of the hash, the last-seen day and "kicked" (each
// when it applies), joined with " • ".
QString deviceTileLine(const RosterDevice& device, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace velmora
