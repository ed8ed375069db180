/*
 * Decides what a device release writes, using the documents the removal transaction read.
 * planDeviceRemoval refuses a device that another account owns. It then matches the shown device
 * against the stored roster entry by session id or, when no roster exists, against the legacy
 * device document by lastSeenAt and admissionSessionId. Any mismatch gives an unchanged plan, and
 * the transaction writes nothing.
 */
#include "deviceremovalplan.h"

#include <limits>

#include "core/valuetext.h"
#include "devicestateerror.h"
#include "devicevalues.h"

namespace velmora {

namespace {

// An unchanged plan has changed false, no roster, an empty access-device object and no account
// update.
DeviceRemovalPlan unchanged() { return {}; }

// The access-device document names another account as its owner.
bool ownedByAnother(const std::optional<Value>& accessDevice, const QString& accountId) {
  if (!accessDevice) return false;
  const Value& key = valueAt(*accessDevice, "telegramAccountKey");
  if (!key.is_string()) return false;
  const QString owner = QString::fromStdString(key.get<std::string>());
  // An absent, non-text or empty key counts as unowned. Only a non-empty key naming a different
  // account blocks the release, e.g. key "a1" for accountId "a2".
  return !owner.isEmpty() && owner != accountId;
}

}  // namespace

DeviceRemovalPlan planDeviceRemoval(const DeviceRemovalReads& reads, const QString& accountId, const QString& adminUid,
                                    const RosterDevice& shown) {
  if (ownedByAnother(reads.accessDeviceData, accountId)) return unchanged();

  DeviceRemovalPlan plan;
  if (!reads.rosterData) {
    // Without a stored roster, a device shown with a roster session cannot be matched, so nothing
    // is released.
    if (shown.sessionId) return unchanged();
    if (!reads.deviceData) return unchanged();
    // sameStoredValue compares numbers by value, so a stored 5 and a shown 5.0 still match.
    if (!sameStoredValue(valueAt(*reads.deviceData, "lastSeenAt"), valueAt(shown.data, "lastSeenAt"))) {
      return unchanged();
    }
    if (!sameStoredValue(valueAt(*reads.deviceData, "admissionSessionId"),
                         valueAt(shown.data, "admissionSessionId"))) {
      return unchanged();
    }
  } else {
    const Value& roster = *reads.rosterData;
    const Value& devices = valueAt(roster, "devices");
    const std::optional<qint64> revision = storedInteger(valueAt(roster, "revision"));
    // A revision that cannot grow by one is as unverifiable as a missing one.
    if (!isNumberOne(valueAt(roster, "schemaVersion")) || !devices.is_object() || !revision ||
        *revision == std::numeric_limits<qint64>::max()) {
      throw DeviceStateError(QString::fromLatin1(kRosterUnverifiedText));
    }
    Value remaining = devices;
    const std::string hash = shown.deviceHash.toStdString();
    // This check comes after the roster checks, so a malformed roster throws even for a device
    // shown without a session.
    if (!shown.sessionId) return unchanged();
    const Value& entry = valueAt(remaining, hash);
    if (!entry.is_object()) return unchanged();
    const Value& sessionId = valueAt(entry, "sessionId");
    if (!sessionId.is_string() || QString::fromStdString(sessionId.get<std::string>()) != *shown.sessionId) {
      return unchanged();
    }
    remaining.erase(hash);

    Value newRoster = roster;
    // The revision rises by one, e.g. 7 becomes 8; the maximum check above keeps this from
    // overflowing.
    newRoster["revision"] = *revision + 1;
    newRoster["devices"] = std::move(remaining);
    // The roster is set as a whole, so it starts as a copy of the read roster, keeping its other
    // fields; only revision, devices and lastChange are replaced.
    newRoster["lastChange"] = Value{{"action", "release"},
                                    {"deviceHash", hash},
                                    {"sessionId", shown.sessionId->toStdString()},
                                    {"uid", adminUid.toStdString()},
                                    {"replacedDeviceHash", ""},
                                    {"replacedSessionId", ""}};
    plan.newRoster = std::move(newRoster);
  }

  // The roster and legacy paths both end here. The access device is disabled with server times and
  // stamped with this account as its owner.
  plan.accessDeviceUpdate = Value{{"disabled", true},
                                  {"disabledReason", kDeviceRemovedByAdminText},
                                  {"disabledAt", cloud::serverTimestamp()},
                                  {"telegramAccountKey", accountId.toStdString()},
                                  {"removedAt", cloud::serverTimestamp()}};
  // The account gets a lastSeenAt merge only when it was read as existing.
  if (reads.accountExists) plan.accountUpdate = Value{{"lastSeenAt", cloud::serverTimestamp()}};
  plan.changed = true;
  return plan;
}

}  // namespace velmora
