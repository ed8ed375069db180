/*
 * Builds the list of an account's devices from a roster value and per-device data, and derives
 * what each device tile shows. mergeDeviceRoster checks the roster's shape and throws
 * DeviceStateError on anything unexpected. It turns each usable key into a RosterDevice through
 * toRosterDevice, which lays the roster's fields over the legacy data with the same hash.
 * detectDeviceKind, chooseDeviceLabel and deviceTileLine then read only that merged data.
 */
#include "rosterdevice.h"

#include <QtCore/QStringList>

#include "core/valuetext.h"
#include "daykey.h"
#include "devicestateerror.h"
#include "devicevalues.h"
#include "useraccountpaths.h"

namespace velmora {

namespace {

[[noreturn]] void failUnverified() { throw DeviceStateError(QString::fromLatin1(kRosterUnverifiedText)); }

QString lowerText(const Value& data, std::string_view key) { return textForm(valueAt(data, key)).toLower(); }

bool containsAny(const QString& probe, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (probe.contains(QLatin1String(word))) return true;
  }
  return false;
}

}  // namespace

std::vector<RosterDevice> mergeDeviceRoster(const std::optional<cloud::Value>& roster,
                                            const std::vector<RosterDevice>& legacyDevices) {
  // Without a roster, the legacy list is returned unchanged and no checks run.
  if (!roster) return legacyDevices;
  if (!isNumberOne(valueAt(*roster, "schemaVersion"))) failUnverified();
  const Value& devices = valueAt(*roster, "devices");
  // A `devices` member that is not an object, or that holds more than two devices, makes the whole
  // roster unverified.
  if (!devices.is_object() || devices.size() > 2) failUnverified();

  QHash<QString, Value> byHash;
  // Legacy data is indexed by hash; when two devices share a hash, the later one's data is kept.
  for (const RosterDevice& device : legacyDevices) byHash.insert(device.deviceHash, device.data);

  std::vector<RosterDevice> merged;
  for (auto it = devices.begin(); it != devices.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    // A key that cannot name a document is never shown (nor released).
    if (!isSingleSegmentId(key)) continue;
    merged.push_back(toRosterDevice(key, it.value(), byHash));
  }
  return merged;
}

RosterDevice toRosterDevice(const QString& key, const cloud::Value& value,
                            const QHash<QString, cloud::Value>& deviceDataByHash) {
  if (!value.is_object()) failUnverified();
  const Value& sessionId = valueAt(value, "sessionId");
  // An absent, non-string or empty sessionId fails the whole merge, not just this device, because
  // the error propagates out of mergeDeviceRoster.
  if (!sessionId.is_string() || sessionId.get_ref<const std::string&>().empty()) failUnverified();

  Value data = Value::object();
  if (const auto found = deviceDataByHash.constFind(key); found != deviceDataByHash.constEnd() && found->is_object()) {
    data = *found;
  }
  // Roster fields overwrite legacy fields of the same name. For example, legacy {model: "X",
  // kickedAt: t} merged with roster {sessionId: "s"} gives model "X" and sessionId "s", and the
  // next line sets kickedAt to null.
  for (auto it = value.begin(); it != value.end(); ++it) data[it.key()] = it.value();
  // Every roster device has kickedAt reset to null, so a kick mark in the legacy data does not
  // carry over.
  data["kickedAt"] = nullptr;

  const Value& lastSeen = valueAt(value, "lastSeenAt");
  // Integer milliseconds are turned into a timestamp value, and a number that storedInteger or the
  // conversion rejects fails the roster. Any other value, including a timestamp or null, is copied
  // as it is.
  if (lastSeen.is_number_integer()) {
    const std::optional<qint64> millis = storedInteger(lastSeen);
    const std::optional<Value> stamp = millis ? timestampFromEpochMillis(*millis) : std::nullopt;
    if (!stamp) failUnverified();
    data["lastSeenAt"] = *stamp;
  } else {
    data["lastSeenAt"] = lastSeen;
  }

  RosterDevice device;
  device.deviceHash = key;
  device.data = std::move(data);
  device.sessionId = QString::fromStdString(sessionId.get<std::string>());
  return device;
}

DeviceKind detectDeviceKind(const cloud::Value& data) {
  const Value& explicitKind = hasValueAt(data, "deviceType") ? valueAt(data, "deviceType") : valueAt(data, "kind");
  const QString kind = textForm(explicitKind);
  // A non-blank deviceType, or else kind, is returned lower-cased without trimming. If deviceType
  // is present but blank, kind is not consulted and the word checks below decide.
  if (!kind.trimmed().isEmpty()) return kind.toLower();

  const QString probe = QStringList{lowerText(data, "platform"), lowerText(data, "os"), lowerText(data, "deviceLabel"),
                                    lowerText(data, "model"), lowerText(data, "userAgent")}
                            .join(u' ');
  // Matching is by substring, and the checks run in this order, so the first group to match wins.
  // For example, "chromecast" gives "tv" even though it contains "chrome", and a userAgent naming
  // both Chrome and a tablet gives "computer".
  if (containsAny(probe, {"tv", "androidtv", "shield", "mibox", "chromecast"})) return QStringLiteral("tv");
  if (containsAny(probe, {"windows", "macos", "linux", "chrome", "desktop"})) return QStringLiteral("computer");
  if (containsAny(probe, {"ipad", "tablet"})) return QStringLiteral("tablet");
  return QStringLiteral("phone");
}

QString chooseDeviceLabel(const cloud::Value& data, const DeviceKind& kind) {
  const QString label = textForm(valueAt(data, "deviceLabel")).trimmed();
  if (!label.isEmpty()) return label;
  const QString model = textForm(valueAt(data, "model")).trimmed();
  if (!model.isEmpty()) return model;
  // An explicit kind outside these three, such as "watch", falls through to "Phone".
  if (kind == u"tv") return QStringLiteral("TV");
  if (kind == u"computer") return QStringLiteral("Computer");
  if (kind == u"tablet") return QStringLiteral("Tablet");
  return QStringLiteral("Phone");
}

bool isKickedDevice(const cloud::Value& data) { return hasValueAt(data, "kickedAt"); }

QString deviceTileLine(const RosterDevice& device, const QTimeZone& zone) {
  // The line is the first ten characters of the hash, then the day of lastSeenAt in `zone` when it
  // converts, then "kicked" when marked, all joined with " • ".
  QStringList parts{device.deviceHash.left(10)};
  if (const std::optional<QDateTime> lastSeen = toDateTimeOrNull(valueAt(device.data, "lastSeenAt"))) {
    parts.append(formatDayKey(*lastSeen, zone));
  }
  if (isKickedDevice(device.data)) parts.append(QStringLiteral("kicked"));
  return parts.join(QStringLiteral(" \u2022 "));
}

}  // namespace velmora
