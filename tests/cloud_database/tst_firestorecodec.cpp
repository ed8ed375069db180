// The REST messages the database client builds and reads: typed values,
// time-stamp texts, field paths, writes (merge masks, server time), queries
// and error replies.

#include <cmath>

#include <QtTest/QtTest>

#include "firestorecodec.h"

using cloud::Value;
namespace fs = cloud::firestore;

namespace {

const QString kDatabase = QStringLiteral("projects/demo-velmora/databases/(default)");

Value json(const char* text) { return Value::parse(text); }

}  // namespace

class FirestoreCodecTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void encodesValues_data();
  void encodesValues();
  void decodesValues_data();
  void decodesValues();
  void decodingKeepsMapKeyOrderAndDoubles();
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
};

void FirestoreCodecTest::encodesValues_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("message");
  const auto row = [](const char* name, const Value& value, const char* message) {
    QTest::newRow(name) << QString::fromStdString(value.dump()) << QString::fromUtf8(message);
  };
  row("null", Value(nullptr), R"({"nullValue":null})");
  row("true", Value(true), R"({"booleanValue":true})");
  row("integer as text", Value(std::int64_t{-9007199254740993}), R"({"integerValue":"-9007199254740993"})");
  row("whole double stays double", Value(2.0), R"({"doubleValue":2.0})");
  row("double", Value(0.25), R"({"doubleValue":0.25})");
  row("string", Value("မြန်မာ"), R"({"stringValue":"မြန်မာ"})");
  row("empty list", Value::array(), R"({"arrayValue":{}})");
  row("list with a map holding a list", json(R"([1,{"b":[true]}])"),
      R"({"arrayValue":{"values":[{"integerValue":"1"},)"
      R"({"mapValue":{"fields":{"b":{"arrayValue":{"values":[{"booleanValue":true}]}}}}}]}})");
  row("empty map", Value::object(), R"({"mapValue":{}})");
  row("map keeps key order", json(R"({"z":1,"a":"x"})"),
      R"({"mapValue":{"fields":{"z":{"integerValue":"1"},"a":{"stringValue":"x"}}}})");
  row("timestamp", cloud::timestampFromMicros(1797396879529927), R"({"timestampValue":"2026-12-16T04:54:39.529927Z"})");
}

void FirestoreCodecTest::encodesValues() {
  QFETCH(QString, value);
  QFETCH(QString, message);
  const Value encoded = fs::encodeValue(Value::parse(value.toStdString()));
  QCOMPARE(QString::fromStdString(encoded.dump()), message);
}

void FirestoreCodecTest::decodesValues_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("value");
  QTest::newRow("null") << R"({"nullValue":null})" << "null";
  QTest::newRow("integer text") << R"({"integerValue":"9223372036854775807"})" << "9223372036854775807";
  QTest::newRow("double NaN") << R"({"doubleValue":"NaN"})" << "NaN";
  QTest::newRow("double -Infinity") << R"({"doubleValue":"-Infinity"})" << "-inf";
  QTest::newRow("timestamp with nanos") << R"({"timestampValue":"2026-12-16T04:54:39.529927123Z"})"
                                         << R"({"__cloud_type__":"timestamp","micros":1797396879529927})";
  QTest::newRow("timestamp without fraction") << R"({"timestampValue":"1970-01-01T00:00:01Z"})"
                                               << R"({"__cloud_type__":"timestamp","micros":1000000})";
  QTest::newRow("reference made relative")
      << R"({"referenceValue":"projects/demo-velmora/databases/(default)/documents/media/m1"})" << R"("media/m1")";
  QTest::newRow("geo point") << R"({"geoPointValue":{"latitude":16.8,"longitude":96}})"
                             << R"({"latitude":16.8,"longitude":96.0})";
  QTest::newRow("empty array") << R"({"arrayValue":{}})" << "[]";
  QTest::newRow("empty map") << R"({"mapValue":{}})" << "{}";
}

void FirestoreCodecTest::decodesValues() {
  QFETCH(QString, message);
  QFETCH(QString, value);
  const Value decoded = fs::decodeValue(Value::parse(message.toStdString()), kDatabase);
  if (value == u"NaN") {
    QVERIFY(decoded.is_number_float() && std::isnan(decoded.get<double>()));
  } else if (value == u"-inf") {
    QVERIFY(decoded.is_number_float() && std::isinf(decoded.get<double>()) && decoded.get<double>() < 0);
  } else {
    QCOMPARE(QString::fromStdString(decoded.dump()), QString::fromStdString(Value::parse(value.toStdString()).dump()));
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
  for (auto it = data.begin(); it != data.end(); ++it) keys.push_back(it.key());
  QCOMPARE(keys, (std::vector<std::string>{"z", "a"}));
  keys.clear();
  for (auto it = data["a"].begin(); it != data["a"].end(); ++it) keys.push_back(it.key());
  QCOMPARE(keys, (std::vector<std::string>{"y", "b"}));
  // And back: bytes survive the round trip.
  QCOMPARE(QString::fromStdString(fs::encodeValue(data["a"]["b"]).dump()), QStringLiteral(R"({"bytesValue":"AAEC"})"));
}

void FirestoreCodecTest::rejectsUnstorableValues_data() {
  QTest::addColumn<QString>("value");
  QTest::newRow("server time in a list") << QString::fromStdString(Value::array({cloud::serverTimestamp()}).dump());
  QTest::newRow("server time in a map in a list")
      << QString::fromStdString(Value::array({Value{{"at", cloud::serverTimestamp()}}}).dump());
  QTest::newRow("integer beyond 64 bits") << "18446744073709551615";
  QTest::newRow("list in a list") << "[1,[2]]";
}

void FirestoreCodecTest::rejectsUnstorableValues() {
  QFETCH(QString, value);
  try {
    fs::encodeValue(Value::parse(value.toStdString()));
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
  QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0) << "1970-01-01T00:00:00.000000Z";
  QTest::newRow("micros") << "2026-12-16T04:54:39.529927Z" << qint64(1797396879529927)
                          << "2026-12-16T04:54:39.529927Z";
  QTest::newRow("millis") << "2026-12-16T04:54:39.5Z" << qint64(1797396879500000) << "2026-12-16T04:54:39.500000Z";
  QTest::newRow("nanos dropped") << "2026-12-16T04:54:39.000000999Z" << qint64(1797396879000000)
                                 << "2026-12-16T04:54:39.000000Z";
  QTest::newRow("before 1970") << "1969-12-31T23:59:59.999999Z" << qint64(-1) << "1969-12-31T23:59:59.999999Z";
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
  QCOMPARE(at->toMSecsSinceEpoch(), micros >= 0 ? micros / 1000 : (micros - 999) / 1000);
}

void FirestoreCodecTest::rejectsMalformedTimestampText_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("no zone") << "2026-12-16T04:54:39";
  QTest::newRow("month 13") << "2026-13-16T04:54:39Z";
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
  QTest::newRow("simple") << "lastSeenAt" << "lastSeenAt";
  QTest::newRow("underscore start") << "_x1" << "_x1";
  QTest::newRow("leading digit") << "9f3a" << "`9f3a`";
  QTest::newRow("hyphen") << "user-app" << "`user-app`";
  QTest::newRow("dot inside") << "a.b" << "`a.b`";
  QTest::newRow("back-tick and backslash") << "a`b\\c" << "`a\\`b\\\\c`";
  QTest::newRow("Myanmar") << "ဇာတ်ကား" << "`ဇာတ်ကား`";
}

void FirestoreCodecTest::quotesFieldPathSegments() {
  QFETCH(QString, segment);
  QFETCH(QString, quoted);
  QCOMPARE(fs::quoteFieldPathSegment(segment), quoted);
}

void FirestoreCodecTest::buildsSetWrites_data() {
  QTest::addColumn<QString>("data");
  QTest::addColumn<bool>("merge");
  QTest::addColumn<QString>("write");
  const QString name = R"("name":"projects/demo-velmora/databases/(default)/documents/ads/a1")";
  QTest::newRow("replace") << R"({"title":"T","n":1})" << false
                           << R"({"update":{)" + name + R"(,"fields":{"title":{"stringValue":"T"},"n":{"integerValue":"1"}}}})";
  QTest::newRow("merge names the leaves of nested maps")
      << R"({"a":{"b":1,"c":{"d":true}},"e":"x"})" << true
      << R"({"update":{)" + name +
             R"(,"fields":{"a":{"mapValue":{"fields":{"b":{"integerValue":"1"},"c":{"mapValue":{"fields":{"d":{"booleanValue":true}}}}}}},"e":{"stringValue":"x"}}},)"
             R"("updateMask":{"fieldPaths":["a.b","a.c.d","e"]}})";
  QTest::newRow("merge: an empty map is a leaf")
      << R"({"devices":{}})" << true
      << R"({"update":{)" + name + R"(,"fields":{"devices":{"mapValue":{}}}},"updateMask":{"fieldPaths":["devices"]}})";
  QTest::newRow("merge quotes keys that are not simple names")
      << R"({"devices":{"9f-3a":{"at":1}}})" << true
      << R"({"update":{)" + name +
             R"(,"fields":{"devices":{"mapValue":{"fields":{"9f-3a":{"mapValue":{"fields":{"at":{"integerValue":"1"}}}}}}}}},)"
             R"("updateMask":{"fieldPaths":["devices.`9f-3a`.at"]}})";
  QTest::newRow("merge: lists and time stamps are leaves")
      << R"({"l":[1],"t":{"__cloud_type__":"timestamp","micros":0}})" << true
      << R"({"update":{)" + name +
             R"(,"fields":{"l":{"arrayValue":{"values":[{"integerValue":"1"}]}},"t":{"timestampValue":"1970-01-01T00:00:00.000000Z"}}},)"
             R"("updateMask":{"fieldPaths":["l","t"]}})";
  QTest::newRow("server time becomes a transform (replace)")
      << R"({"title":"T","meta":{"updatedAt":{"__cloud_type__":"serverTimestamp"}}})" << false
      << R"({"update":{)" + name + R"(,"fields":{"title":{"stringValue":"T"},"meta":{"mapValue":{"fields":{}}}}},)"
             R"("updateTransforms":[{"fieldPath":"meta.updatedAt","setToServerValue":"REQUEST_TIME"}]})";
  QTest::newRow("server time becomes a transform (merge), not a mask entry")
      << R"({"disabled":true,"disabledAt":{"__cloud_type__":"serverTimestamp"}})" << true
      << R"({"update":{)" + name + R"(,"fields":{"disabled":{"booleanValue":true}}},"updateMask":{"fieldPaths":["disabled"]},)"
             R"("updateTransforms":[{"fieldPath":"disabledAt","setToServerValue":"REQUEST_TIME"}]})";
  QTest::newRow("empty merge touches nothing")
      << R"({})" << true << R"({"update":{)" + name + R"(},"updateMask":{"fieldPaths":[]}})";
}

void FirestoreCodecTest::buildsSetWrites() {
  QFETCH(QString, data);
  QFETCH(bool, merge);
  QFETCH(QString, write);
  const Value built = fs::makeSetWrite(kDatabase, QStringLiteral("ads/a1"), Value::parse(data.toStdString()),
                                       cloud::SetOptions{merge});
  QCOMPARE(QString::fromStdString(built.dump()), write);
}

void FirestoreCodecTest::checksPaths_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("document");
  QTest::addColumn<QString>("normalised");  // empty: refused
  QTest::newRow("document") << "media/m1" << true << "media/m1";
  QTest::newRow("sub-collection document") << "/telegram_accounts/42/devices/d1/" << true
                                           << "telegram_accounts/42/devices/d1";
  QTest::newRow("collection as document") << "media" << true << "";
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
    QVERIFY2(normalised.isEmpty(), qPrintable(error.message()));
    QCOMPARE(error.code(), QStringLiteral("invalid-argument"));
  }
}

void FirestoreCodecTest::buildsQueries_data() {
  QTest::addColumn<int>("which");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QString>("body");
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
}

void FirestoreCodecTest::buildsQueries() {
  QFETCH(int, which);
  QFETCH(QString, parent);
  QFETCH(QString, body);
  cloud::Query query;
  switch (which) {
    case 0: query = cloud::Query(QStringLiteral("telegram_accounts")).orderBy(QStringLiteral("lastSeenAt"), true).limit(200); break;
    case 1: query = cloud::Query(QStringLiteral("telegram_accounts/42/devices")).orderBy(QStringLiteral("lastSeenAt"), true); break;
    case 2: query = cloud::Query(QStringLiteral("staff_roles")).whereEqualTo(QStringLiteral("role"), "moderator"); break;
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
  QTest::newRow("error without status uses its code") << 500 << QByteArray(R"({"error":{"code":401,"message":"m"}})")
                                                     << "unauthenticated" << "m";
  QTest::newRow("HTML gateway page") << 503 << QByteArray("<html>down</html>") << "unavailable"
                                     << "The database answered HTTP 503.";
  QTest::newRow("bare 412") << 412 << QByteArray() << "failed-precondition" << "The database answered HTTP 412.";
  QTest::newRow("unknown status") << 418 << QByteArray() << "unknown" << "The database answered HTTP 418.";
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

QTEST_GUILESS_MAIN(FirestoreCodecTest)
#include "tst_firestorecodec.moc"
