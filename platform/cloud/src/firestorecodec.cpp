/*
 * Converts between the in-memory value model and the JSON messages of the Firestore REST protocol,
 * in both directions. Plain encoding walks values recursively through encodeAt and encodeFieldsAt,
 * which share a nesting depth that is checked against kMaxValueDepth. Document writes go instead
 * through encodeObjectForWrite, which splits data into typed fields, a leaf-path update mask and
 * server-time transforms for makeSetWrite. Decoding goes through decodeValue and decodeFields,
 * which answer default values for payloads of the wrong type, while decodeDocument throws on a
 * malformed document. Paths, field paths, time-stamp texts, query bodies and error replies are
 * also formatted and checked here, and rejected input is reported as a CloudError built by
 * makeError.
 */
#include "firestorecodec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QTime>
#include <QtCore/QTimeZone>

#include "boundedjson.h"
#include "cloud/valuekinds.h"
#include "objectbuilder.h"

namespace cloud::firestore {

namespace {

// Timestamps travel as signed microsecond counts since the Unix epoch; this factor splits them
// into whole seconds and a six-digit fraction.
constexpr std::int64_t kMicrosPerSecond = 1000000;
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999999Z.
constexpr std::int64_t kFirstStorableMicros = -62135596800LL * kMicrosPerSecond;
// Inclusive bounds used by isStorableTimestamp; the last one adds 999999 so that the whole final
// second counts as storable.
constexpr std::int64_t kLastStorableMicros = 253402300799LL * kMicrosPerSecond + 999999;

// Integer division rounded toward negative infinity, unlike C++ '/', which truncates toward zero.
// Example: floorDiv(-1, 1000000) has q 0, a nonzero remainder -1 and signs that differ, so it
// answers -1. formatTimestampText relies on this so that times before 1970 fall in the earlier
// second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Leading and trailing slashes are stripped before splitting, so "/a/b/" yields ["a","b"]. Inner
// doubled slashes stay as empty segments for checkedPath to reject. An empty or all-slash path
// gives an empty list.
QStringList splitPath(const QString& path) {
  QString trimmed = path;
  while (trimmed.startsWith(u'/')) trimmed.remove(0, 1);
  while (trimmed.endsWith(u'/')) trimmed.chop(1);
  if (trimmed.isEmpty()) return {};
  return trimmed.split(u'/');
}

QString checkedPath(const QString& path, bool document) {
  const QStringList segments = splitPath(path);
  // Segments alternate collection and document ids, so a document path has an even count and a
  // collection path an odd one; an empty list fails both. Example: "users/u1" has two segments and
  // is valid only as a document.
  const bool evenCount = segments.size() % 2 == 0;
  if (segments.isEmpty() || evenCount != document) {
    throw makeError(QStringLiteral("invalid-argument"),
                    (document ? QStringLiteral("Invalid document path \"%1\": it needs an even number of segments.")
                              : QStringLiteral("Invalid collection path \"%1\": it needs an odd number of segments."))
                        .arg(path));
  }
  // Doubled inner slashes, as in "a//b/c", pass the parity check with four segments but are caught
  // here by the empty second segment.
  for (const QString& segment : segments) {
    if (segment.isEmpty()) {
      throw makeError(QStringLiteral("invalid-argument"),
                      QStringLiteral("Invalid path \"%1\": it has an empty segment.").arg(path));
    }
  }
  // The answer is rejoined without outer slashes, so "/users/u1/" normalises to "users/u1".
  return segments.join(u'/');
}

// Only maps and lists count toward the limit, so a scalar may sit one level deeper than the
// deepest allowed container. Top-level data is level 1, and a map inside one of its fields is
// level 2.
void checkDepth(const Value& value, int depth) {
  if (value.is_structured() && depth > kMaxValueDepth) {
    throw makeError(QStringLiteral("invalid-argument"),
                    QStringLiteral("Maps and lists may not nest more than %1 levels deep.").arg(kMaxValueDepth));
  }
}

// Forward declarations, because encodeAt and encodeFieldsAt call each other.
Value encodeAt(const Value& value, int depth);
Value encodeFieldsAt(const Value& data, int depth);

// Server-time markers only become write transforms when encodeObjectForWrite extracts them; every
// other encoding route calls this to refuse them.
void rejectServerTimestampsIn(const Value& value) {
  if (isServerTimestamp(value)) {
    throw makeError(QStringLiteral("invalid-argument"),
                    QStringLiteral("The server time stamp is only supported as a document field, not inside a list."));
  }
}

// A double as the protocol's JSON writes it ("NaN" and the infinities as texts).
Value doubleJson(double number) {
  // JSON has no literal for these values, so they go as the texts that decodeDouble recognises,
  // and finite numbers stay numbers.
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  return number;
}

Value encodeDouble(double number) { return Value{{"doubleValue", doubleJson(number)}}; }

// Accepts a number or one of the three special texts. Other strings go through std::stod, and
// anything unparsable or of another type decodes as 0.0 rather than throwing.
double decodeDouble(const Value& number) {
  if (number.is_number()) return number.get<double>();
  if (number.is_string()) {
    const std::string& text = number.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    try {
      return std::stod(text);
    } catch (const std::exception&) {
    }
  }
  return 0.0;
}

// Appends an entry to a map under construction. The value model finds a key
// by a linear search, so filling a map through operator[] is quadratic in its
// width; the keys of a map being encoded are known to be distinct.
void appendEntry(Value& map, const std::string& key, Value value) {
  // Calls the underlying container's emplace_back directly, so no search for an existing key is
  // made; callers must pass keys not yet in the map.
  map.get_ref<Value::object_t&>().Value::object_t::Container::emplace_back(key, std::move(value));
}

// Simple means a letter or underscore followed by letters, digits or underscores, such as "_a1";
// "1a", "a-b" and "" are not simple and get quoted.
bool isSimpleSegment(std::string_view segment) {
  if (segment.empty()) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(segment.front())) return false;
  return std::all_of(segment.begin() + 1, segment.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// A field path segment, quoted with back-ticks unless it is a simple name.
void appendSegment(std::string& path, std::string_view segment) {
  if (isSimpleSegment(segment)) {
    path += segment;
    return;
  }
  // Example: "x`y" becomes "`x\`y`" and "a b" becomes "`a b`". Backslash and back-tick are escaped
  // so that the closing back-tick stays unambiguous.
  path += '`';
  for (const char c : segment) {
    if (c == '\\' || c == '`') path += '\\';
    path += c;
  }
  path += '`';
}

// What a write makes of document data: the typed fields, the leaf paths
// (the update mask of a merge) and the server-time fields (transforms).
struct WriteParts {
  Value fields = Value::object();
  // Dotted, quoted paths of the leaves written, in walk order; makeSetWrite moves them into the
  // update mask when merging.
  std::vector<std::string> mask;
  // Dotted, quoted paths of the server-time markers; each becomes one REQUEST_TIME transform.
  std::vector<std::string> transforms;
};

// Walks the map `data` at nesting level `depth` whose path is `prefix`, and
// answers its typed fields. A map made only of server-time fields is left
// out of the fields, as the official SDKs do: its transforms create it.
Value encodeObjectForWrite(const Value& data, int depth, const std::string& prefix, WriteParts& parts) {
  // Same depth rule as encodeAt, so a write and a plain encode reject the same nesting.
  checkDepth(data, depth);
  Value fields = Value::object();
  // Reserves room for every key up front; the result may end up smaller when markers or
  // marker-only maps are left out.
  fields.get_ref<Value::object_t&>().reserve(data.size());
  for (auto it = data.begin(); it != data.end(); ++it) {
    // Each entry's path extends its parent's: prefix "a" and key "b c" give "a.`b c`".
    std::string path = prefix;
    if (!path.empty()) path += '.';
    appendSegment(path, it.key());
    const Value& value = it.value();
    // A marker adds no field and no mask entry; its transform alone sets the field.
    if (isServerTimestamp(value)) {
      parts.transforms.push_back(std::move(path));
      continue;
    }
    // Non-empty maps are walked rather than encoded whole, so their leaves enter the mask one by
    // one, and the map's own path never does. Example: {"a": {"b": 1, "t": marker}} gives the mask
    // ["a.b"], the transform ["a.t"] and a field a that holds only b.
    if (value.is_object() && !value.empty()) {
      Value nested = encodeObjectForWrite(value, depth + 1, path, parts);
      // If every field of the nested map was a marker, nested is empty and the key is dropped from
      // the fields entirely.
      if (!nested.empty()) appendEntry(fields, it.key(), Value{{"mapValue", Value{{"fields", std::move(nested)}}}});
      continue;
    }
    // Leaves are encoded whole and recorded in the mask, including empty maps and lists; an empty
    // map becomes {"mapValue": {}} with its own path in the mask.
    appendEntry(fields, it.key(), encodeAt(value, depth + 1));
    parts.mask.push_back(std::move(path));
  }
  return fields;
}

// Answers a copy of the write, with the currentDocument precondition added only when one is given.
Value precondition(const Value& write, const Value& precondition) {
  Value result = write;
  if (!precondition.is_null()) result["currentDocument"] = precondition;
  return result;
}

}  // namespace

// Every error carries the plugin name as its origin, alongside the code and the message.
CloudError makeError(const QString& code, const QString& message) {
  return CloudError(QString::fromLatin1(kPluginName), code, message);
}

CloudError malformedReply() {
  return makeError(QStringLiteral("unknown"), QStringLiteral("The database sent an unexpected reply."));
}

bool isStorableTimestamp(std::int64_t micros) {
  return micros >= kFirstStorableMicros && micros <= kLastStorableMicros;
}

// Example: -1 microseconds gives seconds -1 and fraction (-1 + 1000000) % 1000000 = 999999, hence
// "1969-12-31T23:59:59.999999Z".
QString formatTimestampText(std::int64_t micros) {
  // Both parts without overflow for any 64-bit count: the fraction is the
  // non-negative remainder, the seconds are rounded down.
  const std::int64_t seconds = floorDiv(micros, kMicrosPerSecond);
  const std::int64_t fraction = (micros % kMicrosPerSecond + kMicrosPerSecond) % kMicrosPerSecond;
  const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
  // The fraction is zero-padded to six digits, so 5 microseconds print as ".000005".
  return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'.' +
         QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + u'Z';
}

std::optional<std::int64_t> parseTimestampText(const QString& text) {
  // Groups 1 to 6 hold the date and time and group 7 an optional fraction of up to nine digits.
  // Group 8 holds a Z, and groups 9 to 11 hold the sign, hours and minutes of an offset. The T and
  // the Z may be lower case.
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
  // QDate and QTime reject impossible values such as month 13 or hour 25, which the pattern alone
  // lets through.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // The clock fields are first read as UTC; any offset is removed afterwards.
  std::int64_t seconds = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
  if (match.capturedLength(9) > 0) {
    const int offset = match.captured(10).toInt() * 3600 + match.captured(11).toInt() * 60;
    // A positive offset means local time is ahead of UTC, so it is subtracted: "01:00:00+01:00" is
    // 00:00:00 UTC.
    seconds += match.captured(9) == u"+" ? -offset : offset;
  }
  std::int64_t fraction = 0;
  if (match.capturedLength(7) > 0) {
    // Pads, then cuts to six digits: ".5" becomes "500000" and ".123456789" becomes "123456", so
    // nanoseconds are dropped without rounding.
    const QString digits = (match.captured(7) + QStringLiteral("000000")).left(6);
    fraction = digits.toLongLong();
  }
  // The fraction is never negative and is added after the seconds, matching how
  // formatTimestampText splits a count.
  return seconds * kMicrosPerSecond + fraction;
}

namespace {

Value encodeAt(const Value& value, int depth) {
  // The check runs on every value, so a map or list deeper than kMaxValueDepth fails before its
  // contents are looked at.
  checkDepth(value, depth);
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      // A discarded value is encoded the same way as null.
      return Value{{"nullValue", nullptr}};
    case Value::value_t::boolean:
      return Value{{"booleanValue", value.get<bool>()}};
    case Value::value_t::number_integer:
      // Integers travel as decimal text in the protocol: 3 becomes {"integerValue": "3"}.
      return Value{{"integerValue", std::to_string(value.get<std::int64_t>())}};
    case Value::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Unsigned values above the signed 64-bit maximum cannot be sent as integerValue; values up
      // to it are written like signed ones.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw makeError(QStringLiteral("invalid-argument"),
                        QStringLiteral("The integer %1 does not fit in 64 bits.").arg(number));
      }
      return Value{{"integerValue", std::to_string(number)}};
    }
    case Value::value_t::number_float:
      return encodeDouble(value.get<double>());
    case Value::value_t::string:
      return Value{{"stringValue", value.get_ref<const std::string&>()}};
    // Binary values carry the value model's special kinds as well as raw bytes. The tests run in
    // this order: a server-time marker is refused first, and whatever no test claims is encoded as
    // base64 bytes.
    case Value::value_t::binary: {
      rejectServerTimestampsIn(value);
      if (const auto name = referenceNameOf(value)) return Value{{"referenceValue", *name}};
      if (const auto point = geoPointOf(value)) {
        return Value{{"geoPointValue",
                      Value{{"latitude", doubleJson(point->latitude)}, {"longitude", doubleJson(point->longitude)}}}};
      }
      if (const auto micros = timestampMicrosOf(value)) {
        // The range check keeps formatTimestampText within the years 1 to 9999, the range the
        // database stores.
        if (!isStorableTimestamp(*micros)) {
          throw makeError(QStringLiteral("invalid-argument"),
                          QStringLiteral("The time stamp (%1 microseconds since 1970) is outside the years 1 to 9999.")
                              .arg(*micros));
        }
        return Value{{"timestampValue", formatTimestampText(*micros).toStdString()}};
      }
      const auto& bytes = value.get_binary();
      const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
      return Value{{"bytesValue", raw.toBase64().toStdString()}};
    }
    case Value::value_t::array: {
      Value values = Value::array();
      for (const Value& element : value) {
        // Server-time markers and lists placed directly inside a list are refused, though a list
        // inside a map inside a list is encoded.
        rejectServerTimestampsIn(element);
        if (element.is_array()) {
          throw makeError(QStringLiteral("invalid-argument"), QStringLiteral("Nested lists are not supported."));
        }
        // Elements sit one level deeper than their list, so a list at depth d has its maps checked
        // at depth d+1.
        values.push_back(encodeAt(element, depth + 1));
      }
      Value array = Value::object();
      // An empty list becomes {"arrayValue": {}} with no "values" key; decodeValue reads a missing
      // key as an empty list.
      if (!values.empty()) array["values"] = std::move(values);
      return Value{{"arrayValue", std::move(array)}};
    }
    case Value::value_t::object: {
      Value map = Value::object();
      // An empty map likewise becomes {"mapValue": {}}. The fields are encoded at the map's own
      // depth because encodeFieldsAt adds one for each entry.
      if (!value.empty()) map["fields"] = encodeFieldsAt(value, depth);
      return Value{{"mapValue", std::move(map)}};
    }
  }
  return Value{{"nullValue", nullptr}};
}

// The fields of the map `data`, itself at nesting level `depth`.
Value encodeFieldsAt(const Value& data, int depth) {
  Value fields = Value::object();
  fields.get_ref<Value::object_t&>().reserve(data.size());
  for (auto it = data.begin(); it != data.end(); ++it) {
    // Unlike encodeObjectForWrite, plain encoding refuses markers in any field, top level
    // included.
    rejectServerTimestampsIn(it.value());
    appendEntry(fields, it.key(), encodeAt(it.value(), depth + 1));
  }
  return fields;
}

}  // namespace

// The top-level value is level 1, so encodeValue counts depth the same way as document writes.
Value encodeValue(const Value& value) { return encodeAt(value, 1); }

Value encodeFields(const Value& data) {
  // Checks the map itself at level 1 before its entries, which encodeFieldsAt places at level 2.
  checkDepth(data, 1);
  return encodeFieldsAt(data, 1);
}

Value decodeValue(const Value& message) {
  // A typed value message has one key naming its kind, and only the first key is read. Non-objects
  // and empty objects decode as null.
  if (!message.is_object() || message.empty()) return nullptr;
  const auto it = message.begin();
  const std::string& kind = it.key();
  const Value& payload = it.value();
  if (kind == "nullValue") return nullptr;
  // Each branch answers a default of its kind for a payload of the wrong type (false, 0, "", an
  // empty list or map) rather than throwing.
  if (kind == "booleanValue") return payload.is_boolean() ? payload.get<bool>() : false;
  if (kind == "integerValue") {
    // Integers normally come as decimal text, but a bare JSON integer is accepted too; unparsable
    // text gives 0.
    if (payload.is_number_integer()) return payload.get<std::int64_t>();
    if (payload.is_string()) {
      try {
        return static_cast<std::int64_t>(std::stoll(payload.get_ref<const std::string&>()));
      } catch (const std::exception&) {
      }
    }
    return std::int64_t{0};
  }
  if (kind == "doubleValue") return decodeDouble(payload);
  if (kind == "stringValue") return payload.is_string() ? payload : Value("");
  if (kind == "timestampValue") {
    const auto micros = payload.is_string() ? parseTimestampText(fromStd(payload.get_ref<const std::string&>()))
                                            : std::nullopt;
    // Text that parseTimestampText rejects decodes as null, not as epoch zero.
    return micros ? timestampFromMicros(*micros) : Value(nullptr);
  }
  if (kind == "bytesValue") {
    // A non-string payload decodes as zero bytes.
    const QByteArray raw = QByteArray::fromBase64(
        payload.is_string() ? QByteArray::fromStdString(payload.get_ref<const std::string&>()) : QByteArray());
    return Value::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()));
  }
  if (kind == "referenceValue") {
    return documentReference(payload.is_string() ? std::string_view(payload.get_ref<const std::string&>())
                                                 : std::string_view());
  }
  if (kind == "geoPointValue") {
    const auto degrees = [&](const char* key) {
      // A coordinate that is missing or of the wrong type decodes as 0.0; "NaN" and the infinities
      // come back through decodeDouble.
      const auto found = payload.is_object() ? payload.find(key) : payload.end();
      return payload.is_object() && found != payload.end() ? decodeDouble(*found) : 0.0;
    };
    return geoPointValue(degrees("latitude"), degrees("longitude"));
  }
  if (kind == "arrayValue") {
    Value array = Value::array();
    if (payload.is_object()) {
      const auto values = payload.find("values");
      if (values != payload.end() && values->is_array()) {
        // Elements decode recursively, so a malformed element becomes null in place and the list
        // keeps its length.
        for (const Value& element : *values) array.push_back(decodeValue(element));
      }
    }
    return array;
  }
  if (kind == "mapValue") {
    if (payload.is_object()) {
      const auto fields = payload.find("fields");
      if (fields != payload.end()) return decodeFields(*fields);
    }
    return Value::object();
  }
  // An unrecognised kind decodes as null.
  return nullptr;
}

Value decodeFields(const Value& fields) {
  // Non-object input gives an empty map; entries go through ObjectBuilder in the reply's key
  // order.
  if (!fields.is_object()) return Value::object();
  ObjectBuilder data;
  data.reserve(fields.size());
  for (auto it = fields.begin(); it != fields.end(); ++it) data.add(it.key(), decodeValue(it.value()));
  return data.take();
}

QString quoteFieldPathSegment(const QString& segment) {
  std::string quoted;
  // Converts to UTF-8 for appendSegment, which tests single bytes, so a segment containing
  // non-ASCII letters is always quoted.
  appendSegment(quoted, segment.toStdString());
  return fromStd(quoted);
}

QString encodeDottedFieldPath(const QString& dotted) {
  if (dotted.isEmpty()) throw makeError(QStringLiteral("invalid-argument"), QStringLiteral("Empty field path."));
  // Splitting on every dot means a part cannot contain a literal dot. Each part is quoted
  // separately: "a.b c" becomes "a.`b c`".
  QStringList segments = dotted.split(u'.');
  for (QString& segment : segments) {
    if (segment.isEmpty()) {
      throw makeError(QStringLiteral("invalid-argument"),
                      QStringLiteral("Invalid field path \"%1\": it has an empty segment.").arg(dotted));
    }
    segment = quoteFieldPathSegment(segment);
  }
  return segments.join(u'.');
}

QString checkedDocumentPath(const QString& path) { return checkedPath(path, true); }
QString checkedCollectionPath(const QString& path) { return checkedPath(path, false); }

QString parentCollectionOf(const QString& documentPath) {
  // Example: "a/1/b/2" gives "a/1/b". A path without a slash, such as the top-level collection
  // "users", gives an empty text, which queryParentPath reads as the database root.
  const qsizetype slash = documentPath.lastIndexOf(u'/');
  return slash < 0 ? QString() : documentPath.left(slash);
}

QString documentName(const QString& databaseName, const QString& documentPath) {
  return databaseName + QStringLiteral("/documents/") + documentPath;
}

QString documentPathOf(const QString& databaseName, const QString& name) {
  const QString prefix = databaseName + QStringLiteral("/documents/");
  // The prefix must match exactly, database name included, so a name from another database gives
  // an empty text.
  return name.startsWith(prefix) ? name.mid(prefix.size()) : QString();
}

ReadDocument decodeDocument(const Value& document, const QString& databaseName) {
  if (!document.is_object()) throw malformedReply();
  const auto name = document.find("name");
  if (name == document.end() || !name->is_string()) throw malformedReply();
  ReadDocument read;
  // The path is the part after "<database>/documents/"; an empty answer means the name lies
  // outside this database, and the reply is rejected.
  read.snapshot.path = documentPathOf(databaseName, fromStd(name->get_ref<const std::string&>()));
  if (read.snapshot.path.isEmpty()) throw malformedReply();
  // The id is the last path segment: "d1" for "users/u1/devices/d1".
  read.snapshot.id = read.snapshot.path.section(u'/', -1);
  read.snapshot.exists = true;
  const auto fields = document.find("fields");
  if (fields != document.end() && !fields->is_object()) throw malformedReply();
  // A document without "fields" exists with an empty map; a "fields" member that is not an object
  // has already failed above.
  read.snapshot.data = fields != document.end() ? decodeFields(*fields) : Value::object();
  const auto updateTime = document.find("updateTime");
  if (updateTime != document.end()) {
    if (!updateTime->is_string()) throw malformedReply();
    // Kept verbatim as the server's text; when it is absent, updateTime stays empty.
    read.updateTime = fromStd(updateTime->get_ref<const std::string&>());
  }
  return read;
}

// A snapshot of a document known not to exist: its path and id are set, with no data and no update
// time.
ReadDocument missingDocument(const QString& documentPath) {
  ReadDocument read;
  read.snapshot.path = documentPath;
  read.snapshot.id = documentPath.section(u'/', -1);
  read.snapshot.exists = false;
  return read;
}

Value makeSetWrite(const QString& databaseName, const QString& documentPath, const Value& data, SetOptions options,
                   const Value& currentDocument) {
  if (!data.is_object()) {
    throw makeError(QStringLiteral("invalid-argument"), QStringLiteral("Document data must be a map of fields."));
  }
  WriteParts parts;
  // Top-level data is level 1; parts collects the mask and the transforms during the same walk.
  Value fields = encodeObjectForWrite(data, 1, std::string(), parts);

  Value document = Value::object();
  document["name"] = documentName(databaseName, documentPath).toStdString();
  // An empty fields member is left out, so data holding only markers gives a document name with no
  // fields, plus transforms.
  if (!fields.empty()) document["fields"] = std::move(fields);
  Value write = Value::object();
  write["update"] = std::move(document);
  // Without merge there is no update mask, and the update replaces the whole stored document. With
  // merge only the masked paths change: a merge of {"a": {"b": 1}} updates a.b and keeps a's other
  // fields.
  if (options.merge) {
    Value paths = Value::array();
    paths.get_ref<Value::array_t&>().reserve(parts.mask.size());
    for (std::string& path : parts.mask) paths.push_back(std::move(path));
    write["updateMask"] = Value{{"fieldPaths", std::move(paths)}};
  }
  // One transform for each marker path, each setting that field to the commit's request time.
  if (!parts.transforms.empty()) {
    Value list = Value::array();
    for (std::string& path : parts.transforms) {
      list.push_back(Value{{"fieldPath", std::move(path)}, {"setToServerValue", "REQUEST_TIME"}});
    }
    write["updateTransforms"] = std::move(list);
  }
  return precondition(write, currentDocument);
}

Value makeDeleteWrite(const QString& databaseName, const QString& documentPath, const Value& currentDocument) {
  // The precondition, when one is given, is passed through unchanged.
  return precondition(Value{{"delete", documentName(databaseName, documentPath).toStdString()}}, currentDocument);
}

Value makeVerifyWrite(const QString& databaseName, const QString& documentPath, const Value& currentDocument) {
  // A verify changes nothing and only checks its precondition at commit time, which is why its
  // precondition has no default.
  return precondition(Value{{"verify", documentName(databaseName, documentPath).toStdString()}}, currentDocument);
}

// Verify writes and writes outside the database give an empty path and are skipped. Each path
// appears once, in the order of its first write.
QStringList writtenDocumentPaths(const Value& writes, const QString& databaseName) {
  QStringList paths;
  for (const Value& write : writes) {
    QString name;
    if (const auto update = write.find("update"); update != write.end()) {
      name = fromStd(update->value("name", std::string()));
    } else if (const auto remove = write.find("delete"); remove != write.end() && remove->is_string()) {
      name = fromStd(remove->get<std::string>());
    }
    const QString path = documentPathOf(databaseName, name);
    if (!path.isEmpty() && !paths.contains(path)) paths.append(path);
  }
  return paths;
}

Value encodeRunQuery(const Query& query) {
  // The collection path is checked first. Only its last segment goes in "from"; the rest is the
  // parent the request is sent to (see queryParentPath).
  const QString collection = checkedCollectionPath(query.collectionPath);
  Value structured = Value::object();
  // A null selectedFields asks for whole documents, while a present but empty list sends an empty
  // select.
  if (query.selectedFields) {
    Value fields = Value::array();
    for (const QString& field : *query.selectedFields)
      fields.push_back(Value{{"fieldPath", encodeDottedFieldPath(field).toStdString()}});
    structured["select"] = Value{{"fields", std::move(fields)}};
  }
  structured["from"] = Value::array({Value{{"collectionId", collection.section(u'/', -1).toStdString()}}});

  Value filters = Value::array();
  for (const Query::Filter& filter : query.filters) {
    Value field{{"fieldPath", encodeDottedFieldPath(filter.field).toStdString()}};
    // The protocol expresses equality with null or NaN as unary filters, so these two cases are
    // split off before the value is encoded.
    if (filter.value.is_null()) {
      filters.push_back(Value{{"unaryFilter", Value{{"op", "IS_NULL"}, {"field", field}}}});
    } else if (filter.value.is_number_float() && std::isnan(filter.value.get<double>())) {
      filters.push_back(Value{{"unaryFilter", Value{{"op", "IS_NAN"}, {"field", field}}}});
    } else {
      if (isServerTimestamp(filter.value)) {
        throw makeError(QStringLiteral("invalid-argument"),
                        QStringLiteral("The server time stamp cannot be used in a query."));
      }
      filters.push_back(
          Value{{"fieldFilter", Value{{"field", field}, {"op", "EQUAL"}, {"value", encodeValue(filter.value)}}}});
    }
  }
  // One filter is sent bare, several are combined with AND, and none leaves out "where".
  if (filters.size() == 1) {
    structured["where"] = filters[0];
  } else if (filters.size() > 1) {
    structured["where"] = Value{{"compositeFilter", Value{{"op", "AND"}, {"filters", std::move(filters)}}}};
  }

  if (!query.orders.empty()) {
    Value orders = Value::array();
    for (const Query::Order& order : query.orders) {
      orders.push_back(Value{{"field", Value{{"fieldPath", encodeDottedFieldPath(order.field).toStdString()}}},
                             {"direction", order.descending ? "DESCENDING" : "ASCENDING"}});
    }
    structured["orderBy"] = std::move(orders);
  }
  if (query.limitCount) {
    // A limit of zero is accepted and sent as it is.
    if (*query.limitCount < 0) {
      throw makeError(QStringLiteral("invalid-argument"), QStringLiteral("A query limit cannot be negative."));
    }
    structured["limit"] = *query.limitCount;
  }
  return Value{{"structuredQuery", std::move(structured)}};
}

// The parent is the collection path minus its last segment: "users/u1/devices" is sent to
// "users/u1", and "users" to the database root.
QString queryParentPath(const Query& query) { return parentCollectionOf(checkedCollectionPath(query.collectionPath)); }

QString queryKey(const Query& query) {
  // The body's "from" holds only the collection id, so the full checked path is prepended to keep
  // "a/1/c" and "b/2/c" apart; equal queries dump to equal text.
  return checkedCollectionPath(query.collectionPath) + u'|' + QString::fromStdString(encodeRunQuery(query).dump());
}

// Any status text is accepted and only lower-cased and hyphenated, so statuses missing from
// codeFromHttpStatus still pass through as codes.
QString codeFromStatusText(const QString& status) { return status.toLower().replace(u'_', u'-'); }

QString codeFromHttpStatus(int httpStatus) {
  // Unlisted statuses, 200 included, fall back to "unknown"; 502 and 503 share "unavailable".
  switch (httpStatus) {
    case 400: return QStringLiteral("invalid-argument");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 409: return QStringLiteral("aborted");
    case 412: return QStringLiteral("failed-precondition");
    case 416: return QStringLiteral("out-of-range");
    case 429: return QStringLiteral("resource-exhausted");
    case 499: return QStringLiteral("cancelled");
    case 500: return QStringLiteral("internal");
    case 501: return QStringLiteral("unimplemented");
    case 502:
    case 503: return QStringLiteral("unavailable");
    case 504: return QStringLiteral("deadline-exceeded");
    default: return QStringLiteral("unknown");
  }
}

CloudError errorFromReply(int httpStatus, const QByteArray& body) {
  // An unparsable or empty body becomes a null value, for which errorFromReplyValue answers a code
  // from the HTTP status alone.
  const std::optional<Value> reply = parseBoundedJson(body);
  return errorFromReplyValue(httpStatus, reply ? *reply : Value());
}

CloudError errorFromReplyValue(int httpStatus, const Value& reply) {
  // :batchGet and :runQuery stream their answers as a list; an error may
  // arrive as its last element.
  const Value& answer = reply.is_array() && !reply.empty() ? reply.back() : reply;
  const QString fallback = QStringLiteral("The database answered HTTP %1.").arg(httpStatus);
  // Order of preference: the status text, then a numeric code mapped as if it were an HTTP status,
  // then the reply's own HTTP status. A missing or blank message falls back to "The database
  // answered HTTP <n>.".
  const auto error = answer.is_object() ? answer.find("error") : answer.end();
  if (!answer.is_object() || error == answer.end() || !error->is_object()) {
    return makeError(codeFromHttpStatus(httpStatus), fallback);
  }
  const auto status = error->find("status");
  const auto code = error->find("code");
  const auto text = error->find("message");
  const QString message =
      text != error->end() && text->is_string() ? fromStd(text->get_ref<const std::string&>()).trimmed() : QString();
  QString errorCode;
  if (status != error->end() && status->is_string() && !status->get_ref<const std::string&>().empty()) {
    errorCode = codeFromStatusText(fromStd(status->get_ref<const std::string&>()));
  } else if (code != error->end() && code->is_number_integer() && code->get<std::int64_t>() >= 0 &&
             code->get<std::int64_t>() <= 999) {
    errorCode = codeFromHttpStatus(static_cast<int>(code->get<std::int64_t>()));
  } else {
    errorCode = codeFromHttpStatus(httpStatus);
  }
  return makeError(errorCode, message.isEmpty() ? fallback : message);
}

bool isRetryableTransactionError(const QString& code) {
  // Codes not listed here, such as "not-found" or "invalid-argument", end the transaction on its
  // first failure.
  static const QStringList retryable = {
      QStringLiteral("aborted"),           QStringLiteral("failed-precondition"), QStringLiteral("already-exists"),
      QStringLiteral("cancelled"),         QStringLiteral("unknown"),             QStringLiteral("deadline-exceeded"),
      QStringLiteral("resource-exhausted"), QStringLiteral("internal"),           QStringLiteral("unavailable"),
      QStringLiteral("unauthenticated")};
  return retryable.contains(code);
}

}  // namespace cloud::firestore
