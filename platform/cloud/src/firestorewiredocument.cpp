#include "firestorewiredocument.h"

#include <cstring>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "firestorecodec.h"

namespace cloud::firestore {

namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

// Maps and lists deeper than this are refused (the database stores at most
// 20 levels of maps).
constexpr int kMaxDepth = 64;

bool readBytes(CodedInputStream& in, std::string& out) {
  uint32_t length = 0;
  return in.ReadVarint32(&length) && in.ReadString(&out, int(length));
}

// Runs `field(number, wireType)` for every field of a length-delimited
// message; the callback reads the field or answers false to skip it.
template <typename F>
bool forEachField(const std::string& bytes, F&& field) {
  CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
  while (true) {
    const uint32_t tag = in.ReadTag();
    if (tag == 0) return in.CurrentPosition() == int(bytes.size());
    const int number = int(WireFormatLite::GetTagFieldNumber(tag));
    const auto type = WireFormatLite::GetTagWireType(tag);
    int handled = field(in, number, type);
    if (handled < 0) return false;
    if (handled == 0 && !WireFormatLite::SkipField(&in, tag)) return false;
  }
}

bool decodeValueBytes(const std::string& bytes, const QString& databaseName, int depth, Value& out);
bool decodeMapBytes(const std::string& bytes, const QString& databaseName, int depth, Value& out);

// One map entry {1: key, 2: value} into `map`.
bool decodeEntry(const std::string& entry, const QString& databaseName, int depth, Value& map) {
  std::string key;
  Value value;  // null when the entry has no value
  const bool ok = forEachField(entry, [&](CodedInputStream& in, int n, WireFormatLite::WireType t) -> int {
    if (t != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || (n != 1 && n != 2)) return 0;
    std::string part;
    if (!readBytes(in, part)) return -1;
    if (n == 1) {
      key = std::move(part);
      return 1;
    }
    return decodeValueBytes(part, databaseName, depth + 1, value) ? 1 : -1;
  });
  if (!ok) return false;
  map[key] = std::move(value);
  return true;
}

// MapValue {1: repeated entry}.
bool decodeMapBytes(const std::string& bytes, const QString& databaseName, int depth, Value& out) {
  out = Value::object();
  return forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (number != 1 || type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return 0;
    std::string entry;
    if (!readBytes(in, entry)) return -1;
    return decodeEntry(entry, databaseName, depth, out) ? 1 : -1;
  });
}

bool decodeValueBytes(const std::string& bytes, const QString& databaseName, int depth, Value& out) {
  if (depth > kMaxDepth) return false;
  out = nullptr;
  return forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    switch (number) {
      case 11: {  // null_value
        uint64_t ignored = 0;
        if (type != WireFormatLite::WIRETYPE_VARINT || !in.ReadVarint64(&ignored)) return -1;
        out = nullptr;
        return 1;
      }
      case 1: {  // boolean_value
        uint64_t v = 0;
        if (type != WireFormatLite::WIRETYPE_VARINT || !in.ReadVarint64(&v)) return -1;
        out = v != 0;
        return 1;
      }
      case 2: {  // integer_value
        uint64_t v = 0;
        if (type != WireFormatLite::WIRETYPE_VARINT || !in.ReadVarint64(&v)) return -1;
        out = static_cast<std::int64_t>(v);
        return 1;
      }
      case 3: {  // double_value
        uint64_t raw = 0;
        if (type != WireFormatLite::WIRETYPE_FIXED64 || !in.ReadLittleEndian64(&raw)) return -1;
        double v = 0;
        std::memcpy(&v, &raw, sizeof v);
        out = v;
        return 1;
      }
      case 10: {  // timestamp_value
        std::string message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, message)) return -1;
        std::int64_t seconds = 0;
        std::int64_t nanos = 0;
        const bool ok = forEachField(message, [&](CodedInputStream& inner, int n, WireFormatLite::WireType t) -> int {
          if (t != WireFormatLite::WIRETYPE_VARINT || (n != 1 && n != 2)) return 0;
          uint64_t v = 0;
          if (!inner.ReadVarint64(&v)) return -1;
          (n == 1 ? seconds : nanos) = static_cast<std::int64_t>(v);
          return 1;
        });
        if (!ok) return -1;
        out = timestampFromMicros(seconds * 1000000 + nanos / 1000);
        return 1;
      }
      case 17:    // string_value
      case 18:    // bytes_value
      case 5: {   // reference_value
        std::string text;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, text)) return -1;
        if (number == 17) {
          out = std::move(text);
        } else if (number == 18) {
          out = Value::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
        } else {
          const QString name = QString::fromStdString(text);
          const QString path = documentPathOf(databaseName, name);
          out = (path.isEmpty() ? name : path).toStdString();
        }
        return 1;
      }
      case 8: {  // geo_point_value
        std::string message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, message)) return -1;
        double latitude = 0;
        double longitude = 0;
        const bool ok = forEachField(message, [&](CodedInputStream& inner, int n, WireFormatLite::WireType t) -> int {
          if (t != WireFormatLite::WIRETYPE_FIXED64 || (n != 1 && n != 2)) return 0;
          uint64_t raw = 0;
          if (!inner.ReadLittleEndian64(&raw)) return -1;
          std::memcpy(n == 1 ? &latitude : &longitude, &raw, sizeof raw);
          return 1;
        });
        if (!ok) return -1;
        out = Value::object();
        out["latitude"] = latitude;
        out["longitude"] = longitude;
        return 1;
      }
      case 9: {  // array_value: ArrayValue {1: repeated Value}
        std::string message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, message)) return -1;
        Value array = Value::array();
        const bool ok = forEachField(message, [&](CodedInputStream& inner, int n, WireFormatLite::WireType t) -> int {
          if (n != 1 || t != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return 0;
          std::string element;
          if (!readBytes(inner, element)) return -1;
          Value value;
          if (!decodeValueBytes(element, databaseName, depth + 1, value)) return -1;
          array.push_back(std::move(value));
          return 1;
        });
        if (!ok) return -1;
        out = std::move(array);
        return 1;
      }
      case 6: {  // map_value: MapValue {1: map<string, Value>}
        std::string message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, message)) return -1;
        return decodeMapBytes(message, databaseName, depth, out) ? 1 : -1;
      }
      default: return 0;
    }
  });
}

// The length-delimited field `number` of a message; none when absent.
std::optional<std::string> subMessage(const std::string& bytes, int wanted) {
  std::optional<std::string> found;
  const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (number != wanted || type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return 0;
    std::string part;
    if (!readBytes(in, part)) return -1;
    found = std::move(part);
    return 1;
  });
  return ok ? found : std::nullopt;
}

}  // namespace

std::optional<DocumentSnapshot> decodeListenedDocument(const std::string& responseBytes, const QString& databaseName) {
  // ListenResponse {3: DocumentChange {1: Document {1: name, 2: fields}}}.
  const std::optional<std::string> change = subMessage(responseBytes, 3);
  if (!change) return std::nullopt;
  const std::optional<std::string> document = subMessage(*change, 1);
  if (!document) return std::nullopt;
  QString name;
  Value data = Value::object();
  const bool ok = forEachField(*document, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || (number != 1 && number != 2)) return 0;
    std::string part;
    if (!readBytes(in, part)) return -1;
    if (number == 1) {
      name = QString::fromStdString(part);
      return 1;
    }
    // One map entry {1: key, 2: value} per field.
    return decodeEntry(part, databaseName, 1, data) ? 1 : -1;
  });
  if (!ok) return std::nullopt;
  const QString path = documentPathOf(databaseName, name);
  if (path.isEmpty()) return std::nullopt;
  DocumentSnapshot snapshot;
  snapshot.path = path;
  snapshot.id = path.section(u'/', -1);
  snapshot.exists = true;
  snapshot.data = std::move(data);
  return snapshot;
}

}  // namespace cloud::firestore
