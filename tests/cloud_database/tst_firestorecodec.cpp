// The REST messages the database client builds and reads: typed values,
// time-stamp texts and their range, field paths, writes (merge masks, server
// time), queries, documents and error replies of the wrong shape, and values
// nested too deep to write.

#include <cmath>
#include <functional>
#include <limits>

#include <QtTest/QtTest>

#include "boundedjson.h"
#include "cloud/valuekinds.h"
#include "firestorecodec.h"

using cloud::Value;
namespace fs = cloud::firestore;

namespace {

// Database name given to the writers and to decodeDocument(). Written names are it plus
// "/documents/" plus the path, as the expected writes show.
const QString kDatabase = QStringLiteral("projects/demo-velmora/databases/(default)");

Value json(const char* text) { return Value::parse(text); }

// {"m": {"m": ... {}}} with `levels` maps, built from the inside out by
// moving (copying a deep value recurses; destroying one does not).
Value nestedMaps(int levels) {
  // levels 3 runs the loop twice: {} becomes {"m":{}} and then {"m":{"m":{}}}, three maps.
  Value data = Value::object();
  for (int i = 1; i < levels; ++i) {
    Value outer = Value::object();
    outer["m"] = std::move(data);
    data = std::move(outer);
  }
  return data;
}

// [{"l": [{"l": ... [{"m": {}}]}]}]: lists of maps, `levels` deep.
Value nestedLists(int levels) {
  // levels 2 skips the loop and gives [{"m":{}}]. levels 3 wraps once more into
  // [{"l":[{"m":{}}]}].
  Value list = Value::array();
  list.push_back(Value{{"m", Value::object()}});
  for (int i = 2; i < levels; ++i) {
    Value outer = Value::object();
    outer["l"] = std::move(list);
    list = Value::array();
    list.push_back(std::move(outer));
  }
  return list;
}

}  // namespace

// QFETCH and addColumn need Value registered as a metatype.
Q_DECLARE_METATYPE(cloud::Value)

class FirestoreCodecTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // QtTest runs each slot once per row its _data slot adds, and the row name labels any failure.
  void encodesValues_data();
  void encodesValues();
  void decodesValues_data();
  void decodesValues();
  void decodingKeepsMapKeyOrderAndDoubles();
  void repliesParseAsTheLibraryParsesThem_data();
  void repliesParseAsTheLibraryParsesThem();
  void rejectsUnstorableValues_data();
  void rejectsUnstorableValues();
  void timestampText_data();
  void timestampText();
  void rejectsMalformedTimestampText_data();
  void rejectsMalformedTimestampText();
  void quotesFieldPathSegments_data();
  void quotesFieldPathSegments();
  void buildsSetWrites_data();
  void buildsSetWrites();
  void checksPaths_data();
  void checksPaths();
  void buildsQueries_data();
  void buildsQueries();
  void mapsErrors_data();
  void mapsErrors();
  void timestampsOutsideTheStorableRange_data();
  void timestampsOutsideTheStorableRange();
  void mapsWithTheFormerTagKeyAreUserData();
  void writtenValuesNestTooDeep_data();
  void writtenValuesNestTooDeep();
  void documentsOfTheWrongShape_data();
  void documentsOfTheWrongShape();
};

void FirestoreCodecTest::encodesValues_data() {
  QTest::addColumn<Value>("value");
  QTest::addColumn<QString>("message");
  const auto row = [](const char* name, const Value& value, const char* message) {
    // fromUtf8 keeps the non-ASCII expected text intact.
    QTest::newRow(name) << value << QString::fromUtf8(message);
  };
  row("null", Value(nullptr), R"({"nullValue":null})");
  row("true", Value(true), R"({"booleanValue":true})");
  // Integers go out as decimal text, so one that a double can't hold exactly still arrives
  // unchanged.
  row("integer as text", Value(std::int64_t{-9007199254740993}), R"({"integerValue":"-9007199254740993"})");
  // A whole double stays a doubleValue and prints with its fraction, so the server doesn't store
  // it as an integer.
  row("whole double stays double", Value(2.0), R"({"doubleValue":2.0})");
  row("double", Value(0.25), R"({"doubleValue":0.25})");
  row("string", Value("မြန်မာ"), R"({"stringValue":"မြန်မာ"})");
  // Empty containers carry no "values" or "fields" key at all.
  row("empty list", Value::array(), R"({"arrayValue":{}})");
  row("list with a map holding a list", json(R"([1,{"b":[true]}])"),
      R"({"arrayValue":{"values":[{"integerValue":"1"},)"
      R"({"mapValue":{"fields":{"b":{"arrayValue":{"values":[{"booleanValue":true}]}}}}}]}})");
  row("empty map", Value::object(), R"({"mapValue":{}})");
  // The map is compared as text, so its keys must keep their insertion order, z before a.
  row("map keeps key order", json(R"({"z":1,"a":"x"})"),
      R"({"mapValue":{"fields":{"z":{"integerValue":"1"},"a":{"stringValue":"x"}}}})");
  row("timestamp", cloud::timestampFromMicros(1797396879529927), R"({"timestampValue":"2026-12-16T04:54:39.529927Z"})");
  row("reference keeps its name", cloud::documentReference("projects/demo-velmora/databases/(default)/documents/media/m1"),
      R"({"referenceValue":"projects/demo-velmora/databases/(default)/documents/media/m1"})");
  // References are written as given, even into another database.
  row("reference into another database", cloud::documentReference("projects/other/databases/(default)/documents/a/b"),
      R"({"referenceValue":"projects/other/databases/(default)/documents/a/b"})");
  row("geo point", cloud::geoPointValue(16.8, -96.0), R"({"geoPointValue":{"latitude":16.8,"longitude":-96.0}})");
  row("geo point and reference in a list",
      Value::array({cloud::geoPointValue(0.5, 0.25), cloud::documentReference("projects/p/databases/d/documents/c/d")}),
      R"({"arrayValue":{"values":[{"geoPointValue":{"latitude":0.5,"longitude":0.25}},)"
      R"({"referenceValue":"projects/p/databases/d/documents/c/d"}]}})");
}

void FirestoreCodecTest::encodesValues() {
  QFETCH(Value, value);
  QFETCH(QString, message);
  // Comparing dump() text also checks key order and number form, which == alone would not.
  const Value encoded = fs::encodeValue(value);
  QCOMPARE(QString::fromStdString(encoded.dump()), message);
}

void FirestoreCodecTest::decodesValues_data() {
  QTest::addColumn<QString>("message");
  // NaN never equals itself, so these rows check the decoded double's kind through `special`
  // instead of by ==.
  QTest::addColumn<Value>("value");  // null with "NaN" or "-inf" in `special`
  QTest::addColumn<QString>("special");
  QTest::newRow("null") << R"({"nullValue":null})" << Value() << "";
  // The largest signed 64-bit count decodes exactly from its text.
  QTest::newRow("integer text") << R"({"integerValue":"9223372036854775807"})" << Value(std::int64_t{9223372036854775807}) << "";
  QTest::newRow("double NaN") << R"({"doubleValue":"NaN"})" << Value() << "NaN";
  QTest::newRow("double -Infinity") << R"({"doubleValue":"-Infinity"})" << Value() << "-inf";
  // Nine fraction digits keep only six: 529927123 becomes 529927 microseconds.
  QTest::newRow("timestamp with nanos") << R"({"timestampValue":"2026-12-16T04:54:39.529927123Z"})"
                                         << cloud::timestampFromMicros(1797396879529927) << "";
  // No fraction means whole seconds: one second after the epoch gives 1000000 microseconds.
  QTest::newRow("timestamp without fraction") << R"({"timestampValue":"1970-01-01T00:00:01Z"})"
                                               << cloud::timestampFromMicros(1000000) << "";
  QTest::newRow("reference")
      << R"({"referenceValue":"projects/demo-velmora/databases/(default)/documents/media/m1"})"
      << cloud::documentReference("projects/demo-velmora/databases/(default)/documents/media/m1") << "";
  QTest::newRow("geo point") << R"({"geoPointValue":{"latitude":16.8,"longitude":96}})"
                             << cloud::geoPointValue(16.8, 96.0) << "";
  // The server leaves out zero fields, and a missing latitude or longitude reads as 0.
  QTest::newRow("geo point at the origin (zeros left out)") << R"({"geoPointValue":{}})"
                                                            << cloud::geoPointValue(0, 0) << "";
  QTest::newRow("empty array") << R"({"arrayValue":{}})" << Value::array() << "";
  QTest::newRow("empty map") << R"({"mapValue":{}})" << Value::object() << "";
}

void FirestoreCodecTest::decodesValues() {
  QFETCH(QString, message);
  QFETCH(Value, value);
  QFETCH(QString, special);
  const Value decoded = fs::decodeValue(Value::parse(message.toStdString()));
  if (special == u"NaN") {
    QVERIFY(decoded.is_number_float() && std::isnan(decoded.get<double>()));
  } else if (special == u"-inf") {
    QVERIFY(decoded.is_number_float() && std::isinf(decoded.get<double>()) && decoded.get<double>() < 0);
  } else {
    QVERIFY2(decoded == value, decoded.dump().c_str());
    // The kind is compared as well, so an integer where a double belongs fails even when ==
    // matches across number kinds.
    QCOMPARE(decoded.type(), value.type());
  }
}

void FirestoreCodecTest::decodingKeepsMapKeyOrderAndDoubles() {
  // The server writes a whole double without a fraction; it must stay a double.
  const Value fields = json(R"({"z":{"doubleValue":3},"a":{"mapValue":{"fields":{"y":{"integerValue":"3"},)"
                            R"("b":{"bytesValue":"AAEC"}}}}})");
  const Value data = fs::decodeFields(fields);
  QVERIFY(data["z"].is_number_float());
  QVERIFY(data["a"]["y"].is_number_integer());
  QVERIFY(data["a"]["b"].is_binary());
  QCOMPARE(data["a"]["b"].get_binary().size(), size_t{3});
  std::vector<std::string> keys;
  // Walking the map with iterators shows key order at the top and one level down.
  for (auto it = data.begin(); it != data.end(); ++it) keys.push_back(it.key());
  QCOMPARE(keys, (std::vector<std::string>{"z", "a"}));
  keys.clear();
  for (auto it = data["a"].begin(); it != data["a"].end(); ++it) keys.push_back(it.key());
  QCOMPARE(keys, (std::vector<std::string>{"y", "b"}));
  // And back: bytes survive the round trip.
  QCOMPARE(QString::fromStdString(fs::encodeValue(data["a"]["b"]).dump()), QStringLiteral(R"({"bytesValue":"AAEC"})"));
}

void FirestoreCodecTest::repliesParseAsTheLibraryParsesThem_data() {
  QTest::addColumn<QByteArray>("text");
  // 18446744073709551615 is the largest unsigned 64-bit value, and the escapes test the decoding
  // of text.
  QTest::newRow("scalars of every kind") << QByteArray(R"([null,true,false,0,-1,18446744073709551615,0.5,-2e300,"á\u00e9\n"])");
  QTest::newRow("keys in their order") << QByteArray(R"({"z":1,"a":{"y":[],"b":{}},"m":"x"})");
  QTest::newRow("a repeated key keeps its place, the last value")
      << QByteArray(R"({"a":1,"b":2,"a":{"c":3},"c":4,"b":[5]})");
  QTest::newRow("empty containers") << QByteArray(R"({"":{},"l":[[],[{}]]})");
  // 10,000 keys and a repeat among many: the builder's hashed path.
  QByteArray many = "{";
  // 7919 shares no factor with 10000, so i*7919 % 10000 names every key k0 to k9999 once,
  // scrambled. "k42" then repeats one of them.
  for (int i = 0; i < 10000; ++i) many += "\"k" + QByteArray::number((i * 7919) % 10000) + "\":" + QByteArray::number(i) + ',';
  many += R"("k42":"again"})";
  QTest::newRow("10,000 keys and a repeat") << many;
  // A trailing comma, text after the value and empty input must all fail for both parsers alike.
  QTest::newRow("not JSON") << QByteArray(R"({"a":1,})");
  QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)");
  QTest::newRow("empty") << QByteArray();
}

void FirestoreCodecTest::repliesParseAsTheLibraryParsesThem() {
  QFETCH(QByteArray, text);
  // With no callback and exceptions off, the library returns a discarded value on bad input
  // instead of throwing. That is what the bounded parser's empty result is held to.
  const Value expected = Value::parse(text.begin(), text.end(), nullptr, false);
  const std::optional<Value> parsed = cloud::parseBoundedJson(text);
  if (expected.is_discarded()) {
    QVERIFY(!parsed);
    return;
  }
  QVERIFY(parsed);
  // The text shows key order and number kinds (1 and 1.0 print apart).
  QCOMPARE(QString::fromStdString(parsed->dump()), QString::fromStdString(expected.dump()));
  QVERIFY(*parsed == expected);
}

void FirestoreCodecTest::rejectsUnstorableValues_data() {
  QTest::addColumn<Value>("value");
  // Server time is accepted only as a named map field that becomes a transform. In a list or on
  // its own it is refused.
  QTest::newRow("server time in a list") << Value::array({cloud::serverTimestamp()});
  QTest::newRow("server time in a map in a list") << Value::array({Value{{"at", cloud::serverTimestamp()}}});
  QTest::newRow("server time on its own") << cloud::serverTimestamp();
  // The value fits unsigned 64 bits but not a signed integerValue.
  QTest::newRow("integer beyond 64 bits") << json("18446744073709551615");
  QTest::newRow("list in a list") << json("[1,[2]]");
}

void FirestoreCodecTest::rejectsUnstorableValues() {
  QFETCH(Value, value);
  try {
    fs::encodeValue(value);
    // Reached only when encoding returned; every row expects an invalid-argument CloudError.
    QFAIL("no error");
  } catch (const cloud::CloudError& error) {
    QCOMPARE(error.plugin(), QStringLiteral("cloud_firestore"));
    QCOMPARE(error.code(), QStringLiteral("invalid-argument"));
  }
}

void FirestoreCodecTest::timestampText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("micros");
  QTest::addColumn<QString>("formatted");
  // Formatting always writes six fraction digits, even for whole seconds.
  QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0) << "1970-01-01T00:00:00.000000Z";
  QTest::newRow("micros") << "2026-12-16T04:54:39.529927Z" << qint64(1797396879529927)
                          << "2026-12-16T04:54:39.529927Z";
  // ".5" means half a second: 500000 microseconds.
  QTest::newRow("millis") << "2026-12-16T04:54:39.5Z" << qint64(1797396879500000) << "2026-12-16T04:54:39.500000Z";
  QTest::newRow("nanos dropped") << "2026-12-16T04:54:39.000000999Z" << qint64(1797396879000000)
                                 << "2026-12-16T04:54:39.000000Z";
  // Negative counts lie before the epoch: -1 is one microsecond before it.
  QTest::newRow("before 1970") << "1969-12-31T23:59:59.999999Z" << qint64(-1) << "1969-12-31T23:59:59.999999Z";
  // The +06:30 offset is taken away, so the same instant formats in UTC.
  QTest::newRow("offset") << "2026-12-16T11:24:39.529927+06:30" << qint64(1797396879529927)
                          << "2026-12-16T04:54:39.529927Z";
  QTest::newRow("year one") << "0001-01-01T00:00:00Z" << qint64(-62135596800000000) << "0001-01-01T00:00:00.000000Z";
}

void FirestoreCodecTest::timestampText() {
  QFETCH(QString, text);
  QFETCH(qint64, micros);
  QFETCH(QString, formatted);
  QCOMPARE(fs::parseTimestampText(text), std::optional<std::int64_t>(micros));
  QCOMPARE(fs::formatTimestampText(micros), formatted);
  // The value model's date-time view rounds down to milliseconds.
  const auto at = cloud::timestampOf(cloud::timestampFromMicros(micros));
  QVERIFY(at.has_value());
  // Milliseconds round toward minus infinity. Micros -1 gives (-1-999)/1000 = -1, while integer
  // division alone would give 0. Micros -1000 gives -1999/1000 = -1.
  QCOMPARE(at->toMSecsSinceEpoch(), micros >= 0 ? micros / 1000 : (micros - 999) / 1000);
}

void FirestoreCodecTest::rejectsMalformedTimestampText_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("no zone") << "2026-12-16T04:54:39";
  QTest::newRow("month 13") << "2026-13-16T04:54:39Z";
  // More than nine fraction digits is refused rather than cut.
  QTest::newRow("ten fraction digits") << "2026-12-16T04:54:39.0123456789Z";
  QTest::newRow("date only") << "2026-12-16";
}

void FirestoreCodecTest::rejectsMalformedTimestampText() {
  QFETCH(QString, text);
  QCOMPARE(fs::parseTimestampText(text), std::nullopt);
}

void FirestoreCodecTest::quotesFieldPathSegments_data() {
  QTest::addColumn<QString>("segment");
  QTest::addColumn<QString>("quoted");
  // Letters, digits and underscore, not starting with a digit, stay bare. Anything else is put in
  // back-ticks.
  QTest::newRow("simple") << "lastSeenAt" << "lastSeenAt";
  QTest::newRow("underscore start") << "_x1" << "_x1";
  QTest::newRow("leading digit") << "9f3a" << "`9f3a`";
  QTest::newRow("hyphen") << "user-app" << "`user-app`";
  QTest::newRow("dot inside") << "a.b" << "`a.b`";
  // Inside back-ticks, a back-tick and a backslash are each escaped with a backslash: a`b\c
  // becomes `a\`b\\c`.
  QTest::newRow("back-tick and backslash") << "a`b\\c" << "`a\\`b\\\\c`";
  // Non-ASCII letters don't count as simple, so the segment is quoted.
  QTest::newRow("Myanmar") << "ဇာတ်ကား" << "`ဇာတ်ကား`";
}

void FirestoreCodecTest::quotesFieldPathSegments() {
  QFETCH(QString, segment);
  QFETCH(QString, quoted);
  QCOMPARE(fs::quoteFieldPathSegment(segment), quoted);
}

void FirestoreCodecTest::buildsSetWrites_data() {
  QTest::addColumn<Value>("data");
  QTest::addColumn<bool>("merge");
  QTest::addColumn<QString>("write");
  const QString name = R"("name":"projects/demo-velmora/databases/(default)/documents/ads/a1")";
  // A replace carries no updateMask, so fields not sent are removed.
  QTest::newRow("replace") << json(R"({"title":"T","n":1})") << false
                           << R"({"update":{)" + name + R"(,"fields":{"title":{"stringValue":"T"},"n":{"integerValue":"1"}}}})";
  // A merge masks only the leaves: nested maps give dotted paths a.b and a.c.d, not "a".
  QTest::newRow("merge names the leaves of nested maps")
      << json(R"({"a":{"b":1,"c":{"d":true}},"e":"x"})") << true
      << R"({"update":{)" + name +
             R"(,"fields":{"a":{"mapValue":{"fields":{"b":{"integerValue":"1"},"c":{"mapValue":{"fields":{"d":{"booleanValue":true}}}}}}},"e":{"stringValue":"x"}}},)"
             R"("updateMask":{"fieldPaths":["a.b","a.c.d","e"]}})";
  // An empty map has no leaves, so it is masked itself and set to empty.
  QTest::newRow("merge: an empty map is a leaf")
      << json(R"({"devices":{}})") << true
      << R"({"update":{)" + name + R"(,"fields":{"devices":{"mapValue":{}}}},"updateMask":{"fieldPaths":["devices"]}})";
  QTest::newRow("merge quotes keys that are not simple names")
      << json(R"({"devices":{"9f-3a":{"at":1}}})") << true
      << R"({"update":{)" + name +
             R"(,"fields":{"devices":{"mapValue":{"fields":{"9f-3a":{"mapValue":{"fields":{"at":{"integerValue":"1"}}}}}}}}},)"
             R"("updateMask":{"fieldPaths":["devices.`9f-3a`.at"]}})";
  QTest::newRow("merge: lists and time stamps are leaves")
      << Value{{"l", Value::array({1})}, {"t", cloud::timestampFromMicros(0)}} << true
      << R"({"update":{)" + name +
             R"(,"fields":{"l":{"arrayValue":{"values":[{"integerValue":"1"}]}},"t":{"timestampValue":"1970-01-01T00:00:00.000000Z"}}},)"
             R"("updateMask":{"fieldPaths":["l","t"]}})";
  // A map of server-time fields only is left out: its transforms create it
  // (the emulator stores the same either way; the SDKs send this form).
  QTest::newRow("server time becomes a transform (replace)")
      << Value{{"title", "T"}, {"meta", Value{{"updatedAt", cloud::serverTimestamp()}, {"deep", Value{{"at", cloud::serverTimestamp()}}}}}} << false
      << R"({"update":{)" + name + R"(,"fields":{"title":{"stringValue":"T"}}},)"
             R"("updateTransforms":[{"fieldPath":"meta.updatedAt","setToServerValue":"REQUEST_TIME"},)"
             R"({"fieldPath":"meta.deep.at","setToServerValue":"REQUEST_TIME"}]})";
  QTest::newRow("server time beside a value in a map (replace)")
      << Value{{"meta", Value{{"by", "x"}, {"updatedAt", cloud::serverTimestamp()}}}} << false
      << R"({"update":{)" + name + R"(,"fields":{"meta":{"mapValue":{"fields":{"by":{"stringValue":"x"}}}}}},)"
             R"("updateTransforms":[{"fieldPath":"meta.updatedAt","setToServerValue":"REQUEST_TIME"}]})";
  QTest::newRow("server time becomes a transform (merge), not a mask entry")
      << Value{{"disabled", true}, {"disabledAt", cloud::serverTimestamp()}} << true
      << R"({"update":{)" + name + R"(,"fields":{"disabled":{"booleanValue":true}}},"updateMask":{"fieldPaths":["disabled"]},)"
             R"("updateTransforms":[{"fieldPath":"disabledAt","setToServerValue":"REQUEST_TIME"}]})";
  QTest::newRow("empty merge touches nothing")
      << json(R"({})") << true << R"({"update":{)" + name + R"(},"updateMask":{"fieldPaths":[]}})";
}

void FirestoreCodecTest::buildsSetWrites() {
  QFETCH(Value, data);
  QFETCH(bool, merge);
  QFETCH(QString, write);
  // SetOptions{merge} chooses between a merge and a replace.
  const Value built = fs::makeSetWrite(kDatabase, QStringLiteral("ads/a1"), data, cloud::SetOptions{merge});
  QCOMPARE(QString::fromStdString(built.dump()), write);
}

void FirestoreCodecTest::checksPaths_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("document");
  QTest::addColumn<QString>("normalised");  // empty: refused
  QTest::newRow("document") << "media/m1" << true << "media/m1";
  // Leading and trailing slashes are dropped. A document needs an even number of segments, a
  // collection an odd number.
  QTest::newRow("sub-collection document") << "/telegram_accounts/42/devices/d1/" << true
                                           << "telegram_accounts/42/devices/d1";
  QTest::newRow("collection as document") << "media" << true << "";
  // An empty segment between slashes is refused, as is an empty path.
  QTest::newRow("empty segment") << "media//m1" << true << "";
  QTest::newRow("empty") << "" << true << "";
  QTest::newRow("collection") << "telegram_accounts/42/devices" << false << "telegram_accounts/42/devices";
  QTest::newRow("document as collection") << "media/m1" << false << "";
}

void FirestoreCodecTest::checksPaths() {
  QFETCH(QString, path);
  QFETCH(bool, document);
  QFETCH(QString, normalised);
  try {
    const QString checked = document ? fs::checkedDocumentPath(path) : fs::checkedCollectionPath(path);
    QCOMPARE(checked, normalised);
  } catch (const cloud::CloudError& error) {
    // A valid row that throws fails here and reports the message.
    QVERIFY2(normalised.isEmpty(), qPrintable(error.message()));
    QCOMPARE(error.code(), QStringLiteral("invalid-argument"));
  }
}

void FirestoreCodecTest::buildsQueries_data() {
  QTest::addColumn<int>("which");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QString>("body");
  // Each row's `which` picks the query built in buildsQueries(). `parent` is the document a query
  // runs under, empty at the root.
  QTest::newRow("ordered, descending, limited")
      << 0 << "" << R"({"structuredQuery":{"from":[{"collectionId":"telegram_accounts"}],)"
                    R"("orderBy":[{"field":{"fieldPath":"lastSeenAt"},"direction":"DESCENDING"}],"limit":200}})";
  QTest::newRow("sub-collection runs on its parent document")
      << 1 << "telegram_accounts/42" << R"({"structuredQuery":{"from":[{"collectionId":"devices"}],)"
                                        R"("orderBy":[{"field":{"fieldPath":"lastSeenAt"},"direction":"DESCENDING"}]}})";
  QTest::newRow("one equality")
      << 2 << "" << R"({"structuredQuery":{"from":[{"collectionId":"staff_roles"}],)"
                    R"("where":{"fieldFilter":{"field":{"fieldPath":"role"},"op":"EQUAL","value":{"stringValue":"moderator"}}}}})";
  QTest::newRow("two equalities, null, nested field")
      << 3 << "" << R"({"structuredQuery":{"from":[{"collectionId":"ads"}],"where":{"compositeFilter":{"op":"AND","filters":[)"
                    R"({"fieldFilter":{"field":{"fieldPath":"meta.`user-app`"},"op":"EQUAL","value":{"integerValue":"1"}}},)"
                    R"({"unaryFilter":{"op":"IS_NULL","field":{"fieldPath":"deletedAt"}}}]}},)"
                    R"("orderBy":[{"field":{"fieldPath":"order"},"direction":"ASCENDING"}]}})";
  QTest::newRow("only some fields")
      << 4 << "" << R"({"structuredQuery":{"select":{"fields":[{"fieldPath":"genres"},{"fieldPath":"meta.`user-app`"}]},)"
                    R"("from":[{"collectionId":"media"}]}})";
}

void FirestoreCodecTest::buildsQueries() {
  QFETCH(int, which);
  QFETCH(QString, parent);
  QFETCH(QString, body);
  cloud::Query query;
  switch (which) {
    // orderBy(field, true) gives DESCENDING, and leaving the flag out gives ASCENDING, as in the
    // default case.
    case 0: query = cloud::Query(QStringLiteral("telegram_accounts")).orderBy(QStringLiteral("lastSeenAt"), true).limit(200); break;
    case 1: query = cloud::Query(QStringLiteral("telegram_accounts/42/devices")).orderBy(QStringLiteral("lastSeenAt"), true); break;
    case 2: query = cloud::Query(QStringLiteral("staff_roles")).whereEqualTo(QStringLiteral("role"), "moderator"); break;
    case 4: query = cloud::Query(QStringLiteral("media")).select({QStringLiteral("genres"), QStringLiteral("meta.user-app")}); break;
    // `which` 3 has no case of its own and lands here.
    default:
      query = cloud::Query(QStringLiteral("ads"))
                  .whereEqualTo(QStringLiteral("meta.user-app"), 1)
                  .whereEqualTo(QStringLiteral("deletedAt"), nullptr)
                  .orderBy(QStringLiteral("order"));
  }
  QCOMPARE(fs::queryParentPath(query), parent);
  QCOMPARE(QString::fromStdString(fs::encodeRunQuery(query).dump()), body);
}

void FirestoreCodecTest::mapsErrors_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("message");
  QTest::newRow("refused by rules")
      << 403 << QByteArray(R"({"error":{"code":403,"message":"\nfalse for 'get' @ L5","status":"PERMISSION_DENIED"}})")
      << "permission-denied" << "false for 'get' @ L5";
  QTest::newRow("contention") << 409 << QByteArray(R"({"error":{"code":409,"message":"Too much contention","status":"ABORTED"}})")
                              << "aborted" << "Too much contention";
  QTest::newRow("deadline") << 504 << QByteArray(R"({"error":{"code":504,"status":"DEADLINE_EXCEEDED"}})")
                            << "deadline-exceeded" << "The database answered HTTP 504.";
  QTest::newRow("quota") << 429 << QByteArray(R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"Quota"}})")
                         << "resource-exhausted" << "Quota";
  QTest::newRow("streamed list with an error")
      << 400 << QByteArray(R"([{"error":{"code":400,"message":"bad","status":"INVALID_ARGUMENT"}}])")
      << "invalid-argument" << "bad";
  // Without a status text, the body's own code 401 decides, not HTTP 500.
  QTest::newRow("error without status uses its code") << 500 << QByteArray(R"({"error":{"code":401,"message":"m"}})")
                                                     << "unauthenticated" << "m";
  // A body that isn't JSON falls back to the HTTP status: 503 gives unavailable.
  QTest::newRow("HTML gateway page") << 503 << QByteArray("<html>down</html>") << "unavailable"
                                     << "The database answered HTTP 503.";
  QTest::newRow("bare 412") << 412 << QByteArray() << "failed-precondition" << "The database answered HTTP 412.";
  // An HTTP status with no mapping gives "unknown".
  QTest::newRow("unknown status") << 418 << QByteArray() << "unknown" << "The database answered HTTP 418.";
  // Replies of the wrong shape still give a database error, never a JSON type error.
  QTest::newRow("status a number, code a text") << 500 << QByteArray(R"({"error":{"code":"boom","status":7}})")
                                               << "internal" << "The database answered HTTP 500.";
  QTest::newRow("message not a text") << 403 << QByteArray(R"({"error":{"status":"PERMISSION_DENIED","message":[1]}})")
                                      << "permission-denied" << "The database answered HTTP 403.";
  // "error" isn't an object, so the message falls back to the HTTP status.
  QTest::newRow("error not an object") << 409 << QByteArray(R"({"error":"ABORTED"})") << "aborted"
                                       << "The database answered HTTP 409.";
  // 200,000 nested brackets must yield an ordinary error from HTTP 400, not a failure of the
  // parse.
  QTest::newRow("nested far too deep") << 400 << QByteArray(200000, '[') + QByteArray(200000, ']')
                                       << "invalid-argument" << "The database answered HTTP 400.";
}

void FirestoreCodecTest::mapsErrors() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, code);
  QFETCH(QString, message);
  const cloud::CloudError error = fs::errorFromReply(status, body);
  QCOMPARE(error.plugin(), QStringLiteral("cloud_firestore"));
  QCOMPARE(error.code(), code);
  QCOMPARE(error.message(), message);
}

void FirestoreCodecTest::timestampsOutsideTheStorableRange_data() {
  QTest::addColumn<Value>("stamp");
  QTest::addColumn<QString>("text");  // empty: refused
  // The storable range runs from the first microsecond of year one to the last one of year 9999.
  // One microsecond past either end is refused.
  QTest::newRow("first storable") << cloud::timestampFromMicros(-62135596800000000) << "0001-01-01T00:00:00.000000Z";
  QTest::newRow("last storable") << cloud::timestampFromMicros(253402300799999999) << "9999-12-31T23:59:59.999999Z";
  QTest::newRow("before year one") << cloud::timestampFromMicros(-62135596800000001) << "";
  QTest::newRow("after year 9999") << cloud::timestampFromMicros(253402300800000000) << "";
  // The 64-bit extremes are refused, not wrapped around.
  QTest::newRow("smallest 64-bit count") << cloud::timestampFromMicros(std::numeric_limits<std::int64_t>::min()) << "";
  QTest::newRow("largest 64-bit count") << cloud::timestampFromMicros(std::numeric_limits<std::int64_t>::max()) << "";
  QTest::newRow("date-time beyond the microsecond range")
      << cloud::timestampValue(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2, QTimeZone::utc()))
      << "";
  QTest::newRow("date-time far before it")
      << cloud::timestampValue(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, QTimeZone::utc()))
      << "";
}

void FirestoreCodecTest::timestampsOutsideTheStorableRange() {
  QFETCH(Value, stamp);
  QFETCH(QString, text);
  // The value is still a time stamp, so a refusal comes from the range check and not from its
  // kind.
  QVERIFY(cloud::isTimestamp(stamp));
  try {
    const Value encoded = fs::encodeValue(stamp);
    // Rows with empty text expect the catch branch instead.
    QCOMPARE(QString::fromStdString(encoded.value("timestampValue", std::string())), text);
  } catch (const cloud::CloudError& error) {
    QVERIFY2(text.isEmpty(), qPrintable(error.message()));
    QCOMPARE(error.code(), QStringLiteral("invalid-argument"));
  }
}

void FirestoreCodecTest::mapsWithTheFormerTagKeyAreUserData() {
  // Stored maps whose keys look like a type tag are the user's own data: read
  // and saved again, they come back unchanged.
  const Value stored = json(R"({"marker":{"mapValue":{"fields":{"__cloud_type__":{"stringValue":"serverTimestamp"}}}},)"
                            R"("stamp":{"mapValue":{"fields":{"__cloud_type__":{"stringValue":"timestamp"},)"
                            R"("micros":{"integerValue":"5"}}}}})");
  const Value data = fs::decodeFields(stored);
  QVERIFY(!cloud::isServerTimestamp(data["marker"]));
  QVERIFY(!cloud::isTimestamp(data["stamp"]));
  QCOMPARE(data["marker"], json(R"({"__cloud_type__":"serverTimestamp"})"));
  // Encoding gives back exactly the stored fields, with no tag read into them.
  QCOMPARE(fs::encodeFields(data), stored);
  const Value write = fs::makeSetWrite(kDatabase, QStringLiteral("ads/a1"), data, cloud::SetOptions{true});
  // No server-time transform comes out, and each of the three leaves is masked as user data.
  QVERIFY2(!write.contains("updateTransforms"), write.dump().c_str());
  QCOMPARE(write["update"]["fields"], stored);
  QCOMPARE(write["updateMask"]["fieldPaths"], json(R"(["marker.__cloud_type__","stamp.__cloud_type__","stamp.micros"])"));

  // JSON text never makes one of the two kinds; only the functions do.
  QVERIFY(!cloud::isTimestamp(json(R"({"bytes":[0,0,0,0,0,0,0,5],"subtype":29811})")));
  QVERIFY(cloud::isTimestamp(cloud::timestampFromMicros(5)));
  QCOMPARE(cloud::timestampMicrosOf(cloud::timestampFromMicros(-5)), std::optional<std::int64_t>(-5));
  // Bytes read from the database stay bytes.
  const Value bytes = fs::decodeValue(json(R"({"bytesValue":"AAAAAAAAAAU="})"));
  // Decoded bytes stay plain binary, taken for neither time kind.
  QVERIFY(bytes.is_binary() && !cloud::isTimestamp(bytes) && !cloud::isServerTimestamp(bytes));
}

void FirestoreCodecTest::writtenValuesNestTooDeep_data() {
  QTest::addColumn<int>("levels");
  QTest::addColumn<bool>("accepted");
  // The database itself allows 20 levels of maps.
  QTest::newRow("20 levels") << 20 << true;
  QTest::newRow("100,000 levels") << 100000 << false;
}

void FirestoreCodecTest::writtenValuesNestTooDeep() {
  QFETCH(int, levels);
  QFETCH(bool, accepted);
  // Built once and shared by the four uses. The query filter builds its own list.
  const Value data = nestedMaps(levels);
  const Value list = nestedLists(levels);
  const std::vector<std::pair<const char*, std::function<void()>>> uses = {
      {"set", [&] { fs::makeSetWrite(kDatabase, QStringLiteral("ads/a1"), data, cloud::SetOptions{}); }},
      {"merge set", [&] { fs::makeSetWrite(kDatabase, QStringLiteral("ads/a1"), data, cloud::SetOptions{true}); }},
      {"value", [&] { fs::encodeValue(list); }},
      {"query filter",
       [&] { fs::encodeRunQuery(cloud::Query(QStringLiteral("ads")).whereEqualTo(QStringLiteral("f"), nestedLists(levels))); }},
  };
  // `code` stays empty when a use doesn't throw, and the use's name labels a failing check.
  for (const auto& [use, run] : uses) {
    QString code;
    try {
      run();
    } catch (const cloud::CloudError& error) {
      code = error.code();
    }
    QVERIFY2(code == (accepted ? QString() : QStringLiteral("invalid-argument")), use);
  }
}

void FirestoreCodecTest::documentsOfTheWrongShape_data() {
  QTest::addColumn<QByteArray>("document");
  const QByteArray name = R"("name":"projects/demo-velmora/databases/(default)/documents/ads/a1")";
  QTest::newRow("name a number") << QByteArray(R"({"name":5})");
  QTest::newRow("no name") << QByteArray(R"({"fields":{}})");
  // A name outside kDatabase is refused even though it is well formed.
  QTest::newRow("name outside the database") << QByteArray(R"({"name":"projects/other/databases/(default)/documents/a/b"})");
  QTest::newRow("fields a list") << "{" + name + R"(,"fields":[1]})";
  QTest::newRow("update time a number") << "{" + name + R"(,"updateTime":7})";
  QTest::newRow("not an object") << QByteArray("[1]");
}

void FirestoreCodecTest::documentsOfTheWrongShape() {
  QFETCH(QByteArray, document);
  try {
    // Every row is valid JSON, so only decodeDocument() may throw, and always with code "unknown".
    fs::decodeDocument(Value::parse(document.toStdString()), kDatabase);
    QFAIL("no error");
  } catch (const cloud::CloudError& error) {
    QCOMPARE(error.code(), QStringLiteral("unknown"));
  }
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(FirestoreCodecTest)
#include "tst_firestorecodec.moc"
