// How an account's devices are shown: kind and label guesses, the join of
// the roster with the device documents, the time conversions and the tile's
// muted line.

#include "tst_rosterdevice.h"

#include <cmath>
#include <limits>

#include <QtTest/QtTest>

#include "admin/devicestateerror.h"
#include "admin/devicevalues.h"
#include "admin/rosterdevice.h"
#include "valuerows.h"

using namespace velmora;
using userstest::dump;
using userstest::json;

namespace {

// Device documents as the device stream delivers them: [[hash, data], ...].
std::vector<RosterDevice> legacyDevices(const cloud::Value& list) {
  // The first element of each pair is the hash; nullopt for the session marks the device as
  // legacy.
  std::vector<RosterDevice> devices;
  for (const cloud::Value& pair : list) {
    devices.push_back(RosterDevice{QString::fromStdString(pair[0].get<std::string>()), pair[1], std::nullopt});
  }
  return devices;
}

// [{hash, session, data}] of a merge result, for a literal comparison.
QString describe(const std::vector<RosterDevice>& devices) {
  // Sessions print as null when absent, and the data goes in as is, so merge output can be
  // compared as one string.
  cloud::Value out = cloud::Value::array();
  for (const RosterDevice& device : devices) {
    out.push_back({{"hash", device.deviceHash.toStdString()},
                   {"session", device.sessionId ? cloud::Value(device.sessionId->toStdString()) : cloud::Value()},
                   {"data", device.data}});
  }
  return dump(out);
}

}  // namespace

// Kind comes from a non-empty text deviceType, lower-cased but not trimmed; null falls to "kind",
// while an empty string means "phone". Otherwise model, os, platform and userAgent are probed for
// keywords. The label is the trimmed deviceLabel, then the trimmed model, then a generic name for
// the kind.
void TestRosterDevice::kindsAndLabels_data() {
  QTest::addColumn<cloud::Value>("data");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("label");
  QTest::addRow("explicit kind lower-cased") << json(R"({"deviceType": "TV"})") << "tv" << "TV";
  // Lower-casing " TV" gives " tv", which is not the tv kind, so the label falls back to "Phone".
  QTest::addRow("blank before TV is no tv") << json(R"({"deviceType": " TV"})") << " tv" << "Phone";
  QTest::addRow("kind when deviceType is null") << json(R"({"deviceType": null, "kind": "Tablet"})") << "tablet"
                                                << "Tablet";
  // An empty deviceType wins over "kind" and gives "phone" without probing. Only a blank one falls
  // through to the probe.
  QTest::addRow("empty deviceType hides kind") << json(R"({"deviceType": "", "kind": "tv"})") << "phone" << "Phone";
  QTest::addRow("blank deviceType falls to the probe") << json(R"({"deviceType": "  ", "model": "iPad Air"})")
                                                       << "tablet" << "iPad Air";
  // Unknown kinds are kept lower-cased, but their generic label is "Phone".
  QTest::addRow("other explicit kind") << json(R"({"deviceType": "SmartWatch"})") << "smartwatch" << "Phone";
  QTest::addRow("iPad model") << json(R"({"model": "iPad"})") << "tablet" << "iPad";
  QTest::addRow("Android TV os") << json(R"({"os": "Android TV"})") << "tv" << "TV";
  QTest::addRow("android platform alone") << json(R"({"platform": "android"})") << "phone" << "Phone";
  QTest::addRow("Windows user agent") << json(R"j({"userAgent": "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"})j")
                                      << "computer" << "Computer";
  QTest::addRow("Linux and Chrome") << json(R"({"userAgent": "X11; Linux x86_64 Chrome/120"})") << "computer"
                                    << "Computer";
  QTest::addRow("chromecast is a tv") << json(R"({"platform": "Chromecast"})") << "tv" << "TV";
  // The TV keyword in the label beats the windows os, and the label itself is used as given.
  QTest::addRow("tv wins over windows") << json(R"({"os": "windows", "deviceLabel": "Lobby TV"})") << "tv"
                                        << "Lobby TV";
  QTest::addRow("nvidia shield") << json(R"({"model": "SHIELD Android"})") << "tv" << "SHIELD Android";
  QTest::addRow("desktop keyword") << json(R"({"platform": "desktop"})") << "computer" << "Computer";
  QTest::addRow("label trimmed") << json(R"({"deviceLabel": "  Office PC  ", "model": "X"})") << "phone"
                                 << "Office PC";
  QTest::addRow("blank label gives the model") << json(R"({"deviceLabel": "   ", "model": " Pixel 7 "})")
                                               << "phone" << "Pixel 7";
  // Numbers are read in their text form: platform 5 matches no keyword, and model 7 becomes the
  // label "7".
  QTest::addRow("numbers use their text form") << json(R"({"platform": 5, "model": 7})") << "phone" << "7";
  QTest::addRow("nothing at all") << json("{}") << "phone" << "Phone";
}

// The label is chosen from the detected kind, so a wrong kind also shows up as a wrong label.
void TestRosterDevice::kindsAndLabels() {
  QFETCH(cloud::Value, data);
  QFETCH(QString, kind);
  QFETCH(QString, label);
  QCOMPARE(detectDeviceKind(data), kind);
  QCOMPARE(chooseDeviceLabel(data, detectDeviceKind(data)), label);
}

// Without a roster the documents pass through with null sessions. With one, only roster hashes
// appear, in the roster's order. Each entry is overlaid on its document: sessionId added, kickedAt
// forced to null, and lastSeenAt converted from milliseconds to a time stamp or nulled when
// absent.
void TestRosterDevice::merges_data() {
  QTest::addColumn<std::optional<cloud::Value>>("roster");
  QTest::addColumn<cloud::Value>("legacy");
  QTest::addColumn<QString>("expected");  // JSON of [{hash, session, data}], or "fails"
  const cloud::Value twoDocuments = json(R"([
      ["d1", {"model": "Pixel", "lastSeenAt": 5, "kickedAt": 9}],
      ["d2", {"model": "Old"}]])");
  const auto roster = [](const char* text) { return std::optional<cloud::Value>(json(text)); };

  QTest::addRow("no roster: the documents as they are")
      << std::optional<cloud::Value>() << twoDocuments
      << R"([{"hash":"d1","session":null,"data":{"model":"Pixel","lastSeenAt":5,"kickedAt":9}},)"
         R"({"hash":"d2","session":null,"data":{"model":"Old"}}])";
  // lastSeenAt 86400000 ms becomes a time stamp of 86400000000 micros. The entry's model "New"
  // replaces "Pixel", and d2 is hidden because the roster lacks it.
  QTest::addRow("roster entry over its document; other documents hidden")
      << roster(R"({"schemaVersion": 1, "devices": {"d1": {"sessionId": "s1", "lastSeenAt": 86400000, "model": "New"}}})")
      << twoDocuments
      << R"([{"hash":"d1","session":"s1","data":{"model":"New","lastSeenAt":{"__cloud_type__":"timestamp",)"
         R"("micros":86400000000},"kickedAt":null,"sessionId":"s1"}}])";
  QTest::addRow("entry without lastSeenAt hides the document's")
      << roster(R"({"schemaVersion": 1, "devices": {"d1": {"sessionId": "s1"}}})") << twoDocuments
      << R"([{"hash":"d1","session":"s1","data":{"model":"Pixel","lastSeenAt":null,"kickedAt":null,"sessionId":"s1"}}])";
  // zz has no document, so its data is built from the entry alone. A non-numeric lastSeenAt such
  // as "yesterday" is kept unconverted; schema 1.0 is accepted.
  QTest::addRow("entry without a document, in the roster's order")
      << roster(R"({"schemaVersion": 1.0, "devices": {"zz": {"sessionId": "s9", "lastSeenAt": "yesterday"},
                                                         "d2": {"sessionId": "s2"}}})")
      << twoDocuments
      << R"([{"hash":"zz","session":"s9","data":{"sessionId":"s9","lastSeenAt":"yesterday","kickedAt":null}},)"
         R"({"hash":"d2","session":"s2","data":{"model":"Old","sessionId":"s2","kickedAt":null,"lastSeenAt":null}}])";
  // An empty roster hides every document instead of falling back to them.
  QTest::addRow("empty roster") << roster(R"({"schemaVersion": 1, "devices": {}})") << twoDocuments << "[]";
  // Hashes containing a slash, or equal to "..", are dropped without failing the merge.
  QTest::addRow("keys that cannot be document ids are skipped")
      << roster(R"({"schemaVersion": 1, "devices": {"a/b": {"sessionId": "s1"}, "..": {"sessionId": "s2"}}})")
      << twoDocuments << "[]";
  // The lowest accepted millisecond value, times 1000, gives the micros shown.
  QTest::addRow("earliest edge of the calendar")
      << roster(R"({"schemaVersion": 1, "devices": {"d9": {"sessionId": "s", "lastSeenAt": -8640000000000000}}})")
      << json("[]")
      << R"([{"hash":"d9","session":"s","data":{"sessionId":"s","lastSeenAt":{"__cloud_type__":"timestamp",)"
         R"("micros":-8640000000000000000},"kickedAt":null}}])";

  // Each row must throw. Schema must be numerically 1, devices a map of at most two entries, each
  // a map with a non-empty text sessionId. lastSeenAt must lie within the calendar range, where
  // one millisecond past the upper edge fails, as does a value beyond 64 bits.
  const char* failing[][2] = {
      {"schema version 2", R"({"schemaVersion": 2, "devices": {}})"},
      {"schema version as text", R"({"schemaVersion": "1", "devices": {}})"},
      {"no schema version", R"({"devices": {}})"},
      {"devices not a map", R"({"schemaVersion": 1, "devices": []})"},
      {"three entries",
       R"({"schemaVersion": 1, "devices": {"a": {"sessionId": "1"}, "b": {"sessionId": "2"}, "c": {"sessionId": "3"}}})"},
      {"entry not a map", R"({"schemaVersion": 1, "devices": {"a": "s1"}})"},
      {"entry without session", R"({"schemaVersion": 1, "devices": {"a": {"lastSeenAt": 1}}})"},
      {"empty session", R"({"schemaVersion": 1, "devices": {"a": {"sessionId": ""}}})"},
      {"session as number", R"({"schemaVersion": 1, "devices": {"a": {"sessionId": 7}}})"},
      {"lastSeenAt past the calendar",
       R"({"schemaVersion": 1, "devices": {"a": {"sessionId": "s", "lastSeenAt": 8640000000000001}}})"},
      {"lastSeenAt beyond 64 bits",
       R"({"schemaVersion": 1, "devices": {"a": {"sessionId": "s", "lastSeenAt": 18446744073709551615}}})"},
  };
  for (const auto& [name, text] : failing) {
    QTest::addRow("%s", name) << roster(text) << twoDocuments << "fails";
  }
  // JSON text cannot hold NaN, so the value is set after parsing.
  cloud::Value nanSchema = json(R"({"devices": {}})");
  nanSchema["schemaVersion"] = std::nan("");
  QTest::addRow("schema version NaN") << std::optional<cloud::Value>(nanSchema) << twoDocuments << "fails";
}

void TestRosterDevice::merges() {
  QFETCH(std::optional<cloud::Value>, roster);
  QFETCH(cloud::Value, legacy);
  QFETCH(QString, expected);
  // Merge failures use the same message as a failed release plan.
  if (expected == u"fails") {
    try {
      mergeDeviceRoster(roster, legacyDevices(legacy));
      QFAIL("the merge did not fail");
    } catch (const DeviceStateError& error) {
      QCOMPARE(error.message(), QStringLiteral("The active device roster could not be verified."));
    }
    return;
  }
  QCOMPARE(describe(mergeDeviceRoster(roster, legacyDevices(legacy))), expected);
}

void TestRosterDevice::dateTimes_data() {
  QTest::addColumn<cloud::Value>("value");
  QTest::addColumn<qint64>("millis");  // -1 with `none`
  QTest::addColumn<bool>("none");
  // Builds a binary time stamp from microseconds since the epoch.
  const auto stamp = [](qint64 micros) { return cloud::timestampFromMicros(micros); };
  QTest::addRow("epoch") << stamp(0) << qint64(0) << false;
  // 86400000999 micros gives 86400000 ms; the 999 micros left over are dropped.
  QTest::addRow("milliseconds rounded down") << stamp(86'400'000'999LL) << qint64(86'400'000) << false;
  // -1 micro becomes -1 ms, not 0, so conversion floors toward the past instead of truncating.
  QTest::addRow("before 1970 rounds to the past") << stamp(-1) << qint64(-1) << false;
  // The upper edge is inclusive; one micro more is rejected in the next row.
  QTest::addRow("latest calendar day") << stamp(8'640'000'000'000'000'000LL) << qint64(8'640'000'000'000'000LL)
                                       << false;
  QTest::addRow("past the calendar") << stamp(8'640'000'000'000'000'001LL) << qint64(-1) << true;
  QTest::addRow("before the calendar") << stamp(std::numeric_limits<qint64>::min()) << qint64(-1) << true;
  // Values that only look like time stamps: the map of the older notation,
  // and binary values of the wrong length or kind.
  QTest::addRow("tagged map") << cloud::Value{{"__cloud_type__", "timestamp"}, {"micros", 5}} << qint64(-1) << true;
  // Seven bytes with the time stamp subtype are rejected, and so are eight bytes without it.
  QTest::addRow("seven bytes") << cloud::Value::binary({0, 0, 0, 0, 0, 0, 1}, cloud::kTimestampSubtype) << qint64(-1)
                               << true;
  QTest::addRow("plain bytes") << cloud::Value::binary({0, 0, 0, 0, 0, 0, 0, 1}) << qint64(-1) << true;
  QTest::addRow("text") << json(R"("2026-01-01T00:00:00Z")") << qint64(-1) << true;
  QTest::addRow("number") << json("86400000") << qint64(-1) << true;
  QTest::addRow("null") << json("null") << qint64(-1) << true;
  QTest::addRow("server-time marker") << cloud::serverTimestamp() << qint64(-1) << true;
}

void TestRosterDevice::dateTimes() {
  QFETCH(cloud::Value, value);
  QFETCH(qint64, millis);
  QFETCH(bool, none);
  const std::optional<QDateTime> time = toDateTimeOrNull(value);
  QCOMPARE(!time.has_value(), none);
  if (time) {
    QCOMPARE(time->toMSecsSinceEpoch(), millis);
    // The result is in local time, so a day printed from it depends on the zone it is converted
    // to.
    QCOMPARE(time->timeSpec(), Qt::LocalTime);
  }
}

// Integers and floats compare by numeric value, but without rounding through double. int64 max
// differs from 2^63, and 2^64-1 differs from -1. NaN equals NaN, and map key order does not
// matter.
void TestRosterDevice::storedValuesCompare_data() {
  QTest::addColumn<cloud::Value>("a");
  QTest::addColumn<cloud::Value>("b");
  QTest::addColumn<bool>("same");
  QTest::addRow("integer and float of one value") << json("3") << json("3.0") << true;
  QTest::addRow("different numbers") << json("3") << json("3.5") << false;
  QTest::addRow("text and number") << json(R"("1")") << json("1") << false;
  QTest::addRow("two nulls") << json("null") << json("null") << true;
  QTest::addRow("maps in another key order") << json(R"({"a": 1, "b": {"c": 2, "d": 3}})")
                                             << json(R"({"b": {"d": 3, "c": 2}, "a": 1})") << true;
  QTest::addRow("time stamps of one instant") << cloud::timestampFromMicros(5) << cloud::timestampFromMicros(5) << true;
  QTest::addRow("time stamps a microsecond apart") << cloud::timestampFromMicros(5) << cloud::timestampFromMicros(6)
                                                   << false;
  QTest::addRow("largest integer and 2^63") << json("9223372036854775807") << json("9223372036854775808.0") << false;
  QTest::addRow("beyond 64 bits and its cast") << json("18446744073709551615") << json("-1") << false;
  cloud::Value nan = std::nan("");
  QTest::addRow("two NaNs") << nan << nan << true;
  QTest::addRow("NaN and infinity") << nan << cloud::Value(std::numeric_limits<double>::infinity()) << false;
  QTest::addRow("infinity and the largest integer")
      << cloud::Value(std::numeric_limits<double>::infinity()) << json("9223372036854775807") << false;
}

void TestRosterDevice::storedValuesCompare() {
  QFETCH(cloud::Value, a);
  QFETCH(cloud::Value, b);
  QFETCH(bool, same);
  // Both argument orders are checked, so the comparison must be symmetric.
  QCOMPARE(sameStoredValue(a, b), same);
  QCOMPARE(sameStoredValue(b, a), same);
}

// The line is the hash cut to ten characters, then the lastSeenAt day, then "kicked", joined by a
// bullet. Parts that do not apply are left out.
void TestRosterDevice::tileLines_data() {
  QTest::addColumn<QString>("hash");
  QTest::addColumn<cloud::Value>("data");
  QTest::addColumn<QString>("line");
  const cloud::Value dayTwo = cloud::timestampFromMicros(86'400'000'000LL);
  QTest::addRow("hash, day") << "a1f0c3d9e8b7a6f5" << cloud::Value{{"lastSeenAt", dayTwo}}
                             << "a1f0c3d9e8 \u2022 1970-01-02";
  QTest::addRow("kicked legacy device") << "e5f4a7b3c2d1e0f9"
                                        << cloud::Value{{"lastSeenAt", dayTwo}, {"kickedAt", dayTwo}}
                                        << "e5f4a7b3c2 \u2022 1970-01-02 \u2022 kicked";
  // A hash shorter than ten characters is kept whole. A numeric lastSeenAt is no time stamp, so no
  // day is shown, and a null kickedAt adds nothing.
  QTest::addRow("short hash, no day") << "abc" << json(R"({"lastSeenAt": 86400000, "kickedAt": null})") << "abc";
  // A text kickedAt marks the device kicked just as a time stamp does.
  QTest::addRow("kicked as text") << "abcdefghijkl" << json(R"({"kickedAt": "yes"})") << "abcdefghij \u2022 kicked";
}

void TestRosterDevice::tileLines() {
  QFETCH(QString, hash);
  QFETCH(cloud::Value, data);
  QFETCH(QString, line);
  // UTC is passed so the printed day does not depend on the machine's zone.
  QCOMPARE(deviceTileLine(RosterDevice{hash, data, std::nullopt}, QTimeZone::utc()), line);
}

QTEST_GUILESS_MAIN(TestRosterDevice)
