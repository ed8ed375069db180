#include "firestorewiredocument.h"

#include <cstring>
#include <limits>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "firestorecodec.h"
#include "objectbuilder.h"

namespace cloud::firestore {

namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

// Maps and lists deeper than this are refused (the database stores at most
// 20 levels of maps).
constexpr int kMaxDepth = 64;

// A length-delimited part of the response, read in place: decoding copies
// nothing but the keys and values it keeps.
struct Bytes {
  const uint8_t* data = nullptr;
  int size = 0;

  std::string text() const { return std::string(reinterpret_cast<const char*>(data), size_t(size)); }
};

// The next length-delimited field of `in`, which reads `buffer`.
bool readBytes(CodedInputStream& in, const Bytes& buffer, Bytes& out) {
  uint32_t length = 0;
  if (!in.ReadVarint32(&length) || length > uint32_t(buffer.size)) return false;
  const int at = in.CurrentPosition();
  if (!in.Skip(int(length))) return false;
  out = Bytes{buffer.data + at, int(length)};
  return true;
}

// Runs `field(in, number, wireType)` for every field of a length-delimited
// message; the callback reads the field (1), answers 0 to skip it, or -1
// when it is malformed.
template <typename F>
bool forEachField(const Bytes& bytes, F&& field) {
  CodedInputStream in(bytes.data, bytes.size);
  while (true) {
    const uint32_t tag = in.ReadTag();
    if (tag == 0) return in.CurrentPosition() == bytes.size;
    const int number = int(WireFormatLite::GetTagFieldNumber(tag));
    const auto type = WireFormatLite::GetTagWireType(tag);
    int handled = field(in, number, type);
    if (handled < 0) return false;
    if (handled == 0 && !WireFormatLite::SkipField(&in, tag)) return false;
  }
}

bool decodeValueBytes(const Bytes& bytes, const QString& databaseName, int depth, Value& out);
bool decodeMapBytes(const Bytes& bytes, const QString& databaseName, int depth, Value& out);

// One map entry {1: key, 2: value} into `map`.
bool decodeEntry(const Bytes& entry, const QString& databaseName, int depth, ObjectBuilder& map) {
  std::string key;
  Value value;  // null when the entry has no value
  const bool ok = forEachField(entry, [&](CodedInputStream& in, int n, WireFormatLite::WireType t) -> int {
    if (t != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || (n != 1 && n != 2)) return 0;
    Bytes part;
    if (!readBytes(in, entry, part)) return -1;
    if (n == 1) {
      key = part.text();
      return 1;
    }
    return decodeValueBytes(part, databaseName, depth + 1, value) ? 1 : -1;
  });
  if (!ok) return false;
  map.add(std::move(key), std::move(value));
  return true;
}

// MapValue {1: repeated entry}.
bool decodeMapBytes(const Bytes& bytes, const QString& databaseName, int depth, Value& out) {
  ObjectBuilder map;
  const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (number != 1 || type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return 0;
    Bytes entry;
    if (!readBytes(in, bytes, entry)) return -1;
    return decodeEntry(entry, databaseName, depth, map) ? 1 : -1;
  });
  if (!ok) return false;
  out = map.take();
  return true;
}

bool decodeValueBytes(const Bytes& bytes, const QString& databaseName, int depth, Value& out) {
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
        Bytes message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, bytes, message)) return -1;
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
        Bytes text;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, bytes, text)) return -1;
        if (number == 17) {
          out = text.text();
        } else if (number == 18) {
          out = Value::binary(std::vector<std::uint8_t>(text.data, text.data + text.size));
        } else {
          const QString name = QString::fromUtf8(reinterpret_cast<const char*>(text.data), text.size);
          const QString path = documentPathOf(databaseName, name);
          out = (path.isEmpty() ? name : path).toStdString();
        }
        return 1;
      }
      case 8: {  // geo_point_value
        Bytes message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, bytes, message)) return -1;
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
        Bytes message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, bytes, message)) return -1;
        Value array = Value::array();
        const bool ok = forEachField(message, [&](CodedInputStream& inner, int n, WireFormatLite::WireType t) -> int {
          if (n != 1 || t != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return 0;
          Bytes element;
          if (!readBytes(inner, message, element)) return -1;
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
        Bytes message;
        if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || !readBytes(in, bytes, message)) return -1;
        return decodeMapBytes(message, databaseName, depth, out) ? 1 : -1;
      }
      default: return 0;
    }
  });
}

// The length-delimited field `wanted` of a message (the last one when it
// repeats, as protobuf merges); none when absent or malformed.
std::optional<Bytes> subMessage(const Bytes& bytes, int wanted) {
  std::optional<Bytes> found;
  const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (number != wanted || type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return 0;
    Bytes part;
    if (!readBytes(in, bytes, part)) return -1;
    found = part;
    return 1;
  });
  return ok ? found : std::nullopt;
}

}  // namespace

std::optional<DocumentSnapshot> decodeListenedDocument(const std::string& responseBytes, const QString& databaseName) {
  if (responseBytes.size() > size_t(std::numeric_limits<int>::max())) return std::nullopt;
  const Bytes response{reinterpret_cast<const uint8_t*>(responseBytes.data()), int(responseBytes.size())};
  // ListenResponse {3: DocumentChange {1: Document {1: name, 2: fields}}}.
  const std::optional<Bytes> change = subMessage(response, 3);
  if (!change) return std::nullopt;
  const std::optional<Bytes> document = subMessage(*change, 1);
  if (!document) return std::nullopt;
  QString name;
  ObjectBuilder data;
  const bool ok = forEachField(*document, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED || (number != 1 && number != 2)) return 0;
    Bytes part;
    if (!readBytes(in, *document, part)) return -1;
    if (number == 1) {
      name = QString::fromUtf8(reinterpret_cast<const char*>(part.data), part.size);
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
  snapshot.data = data.take();
  return snapshot;
}

}  // namespace cloud::firestore
