#include "firestorewiredocument.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

#include <google/firestore/v1/firestore.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "firestorecodec.h"
#include "cloud/valuekinds.h"
#include "objectbuilder.h"

namespace cloud::firestore {

namespace {

namespace v1 = google::firestore::v1;
using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

// Maps and lists deeper than this are refused (the database stores at most
// 20 levels of maps; protobuf's own parse stops at 100 nested messages, which
// is fewer value levels than this).
constexpr int kMaxDepth = 64;

// A length-delimited part of the response, read in place: decoding copies
// nothing but the keys and values it keeps.
struct Bytes {
  const uint8_t* data = nullptr;
  int size = 0;

  std::string text() const { return std::string(reinterpret_cast<const char*>(data), size_t(size)); }
};

// The occurrences of a message field since it was last cleared. protobuf
// merges them, which is what parsing their bytes one after the other does.
class Occurrences {
public:
  void add(const Bytes& bytes) {
    if (m_count++ == 0) {
      m_first = bytes;
    } else {
      m_more.push_back(bytes);
    }
  }
  void clear() {
    m_count = 0;
    m_more.clear();
  }
  bool empty() const { return m_count == 0; }

  // The occurrences as one message; `joined` keeps the bytes of one made of
  // several (rare: a writer splits a message only when it streams it).
  Bytes merged(std::deque<std::string>& joined) const {
    if (m_count <= 1) return m_first;
    std::string& all = joined.emplace_back(reinterpret_cast<const char*>(m_first.data), size_t(m_first.size));
    for (const Bytes& part : m_more) all.append(reinterpret_cast<const char*>(part.data), size_t(part.size));
    return Bytes{reinterpret_cast<const uint8_t*>(all.data()), int(all.size())};
  }

private:
  int m_count = 0;
  Bytes m_first;
  std::vector<Bytes> m_more;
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
// message; the callback reads the field (1), answers 0 to skip it as an
// unknown field (a group with all it holds), or -1 when it is malformed.
// False for a message protobuf would not parse.
template <typename F>
bool forEachField(const Bytes& bytes, F&& field) {
  CodedInputStream in(bytes.data, bytes.size);
  while (true) {
    const uint32_t tag = in.ReadTag();
    if (tag == 0) return in.CurrentPosition() == bytes.size;
    const int number = int(WireFormatLite::GetTagFieldNumber(tag));
    const auto type = WireFormatLite::GetTagWireType(tag);
    const int handled = field(in, number, type);
    if (handled < 0) return false;
    if (handled == 0 && !WireFormatLite::SkipField(&in, tag)) return false;
  }
}

constexpr auto kVarint = WireFormatLite::WIRETYPE_VARINT;
constexpr auto kFixed64 = WireFormatLite::WIRETYPE_FIXED64;
constexpr auto kDelimited = WireFormatLite::WIRETYPE_LENGTH_DELIMITED;

// An int32 as protobuf reads it from a varint: the low 32 bits.
std::int32_t int32Of(uint64_t varint) { return static_cast<std::int32_t>(static_cast<uint32_t>(varint)); }

double doubleOf(uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A message's string field `textField` (the last one sent) and the
// occurrences of its message field `messageField`; other fields skipped.
bool textAndMessage(const Bytes& bytes, int textField, int messageField, Bytes& text, Occurrences& message) {
  return forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (type != kDelimited || (number != textField && number != messageField)) return 0;
    Bytes part;
    if (!readBytes(in, bytes, part)) return -1;
    if (number == textField) {
      text = part;
    } else {
      message.add(part);
    }
    return 1;
  });
}

class Decoder {
public:
  // Value {11 null, 1 bool, 2 int64, 3 double, 10 Timestamp, 17 string,
  // 18 bytes, 5 reference, 8 LatLng, 9 ArrayValue, 6 MapValue}: one of them,
  // the last one sent; a message member sent again is merged into the one
  // held.
  bool value(const Bytes& bytes, int depth, Value& out) {
    if (depth > kMaxDepth) return false;
    out = nullptr;
    int member = 0;  // the one-of's member held; 0: none
    Occurrences message;
    const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
      switch (number) {
        case 11:
        case 1:
        case 2: {  // null_value, boolean_value, integer_value
          uint64_t v = 0;
          if (type != kVarint) return 0;
          if (!in.ReadVarint64(&v)) return -1;
          out = number == 11 ? Value(nullptr) : number == 1 ? Value(v != 0) : Value(static_cast<std::int64_t>(v));
          break;
        }
        case 3: {  // double_value
          uint64_t raw = 0;
          if (type != kFixed64) return 0;
          if (!in.ReadLittleEndian64(&raw)) return -1;
          out = doubleOf(raw);
          break;
        }
        case 17:
        case 18:
        case 5: {  // string_value, bytes_value, reference_value
          Bytes text;
          if (type != kDelimited) return 0;
          if (!readBytes(in, bytes, text)) return -1;
          if (number == 17) {
            out = text.text();
          } else if (number == 18) {
            out = Value::binary(std::vector<std::uint8_t>(text.data, text.data + text.size));
          } else {
            out = documentReference(std::string_view(reinterpret_cast<const char*>(text.data), size_t(text.size)));
          }
          break;
        }
        case 10:
        case 8:
        case 9:
        case 6: {  // timestamp_value, geo_point_value, array_value, map_value
          Bytes part;
          if (type != kDelimited) return 0;
          if (!readBytes(in, bytes, part)) return -1;
          if (member != number) message.clear();
          message.add(part);
          member = number;
          return 1;
        }
        default: return 0;
      }
      message.clear();
      member = number;
      return 1;
    });
    if (!ok) return false;
    if (message.empty()) return true;
    const Bytes whole = message.merged(m_joined);
    switch (member) {
      case 10: {
        const auto [seconds, nanos] = timestamp(whole);
        if (!seconds) return false;
        out = timestampFromSecondsAndNanos(*seconds, nanos);
        return true;
      }
      case 8: return geoPoint(whole, out);
      case 9: return array(whole, depth, out);
      case 6: return map(whole, depth, out);
      default: return true;
    }
  }

  // MapValue {1: repeated entry}; also a Document's fields (2: repeated
  // entry), with `entryField`.
  bool map(const Bytes& bytes, int depth, Value& out, int entryField = 1) {
    ObjectBuilder builder;
    const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
      if (number != entryField || type != kDelimited) return 0;
      Bytes part;
      if (!readBytes(in, bytes, part)) return -1;
      return entry(part, depth, builder) ? 1 : -1;
    });
    if (!ok) return false;
    out = builder.take();
    return true;
  }

  // A map entry {1: key, 2: value} into `map`; a key sent again replaces the
  // value, as in protobuf's map.
  bool entry(const Bytes& bytes, int depth, ObjectBuilder& map) {
    Bytes key;
    Occurrences value;
    if (!textAndMessage(bytes, 1, 2, key, value)) return false;
    Value decoded;  // null when the entry has no value
    if (!value.empty() && !this->value(value.merged(m_joined), depth + 1, decoded)) return false;
    map.add(key.text(), std::move(decoded));
    return true;
  }

  // ArrayValue {1: repeated Value}: each occurrence one element.
  bool array(const Bytes& bytes, int depth, Value& out) {
    Value elements = Value::array();
    const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
      if (number != 1 || type != kDelimited) return 0;
      Bytes part;
      if (!readBytes(in, bytes, part)) return -1;
      Value element;
      if (!value(part, depth + 1, element)) return -1;
      elements.push_back(std::move(element));
      return 1;
    });
    if (!ok) return false;
    out = std::move(elements);
    return true;
  }

  // Timestamp {1: int64 seconds, 2: int32 nanos}; no seconds when malformed.
  static std::pair<std::optional<std::int64_t>, std::int32_t> timestamp(const Bytes& bytes) {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
    const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
      if (type != kVarint || (number != 1 && number != 2)) return 0;
      uint64_t v = 0;
      if (!in.ReadVarint64(&v)) return -1;
      if (number == 1) {
        seconds = static_cast<std::int64_t>(v);
      } else {
        nanos = int32Of(v);
      }
      return 1;
    });
    if (!ok) return {std::nullopt, 0};
    return {seconds, nanos};
  }

  // LatLng {1: double latitude, 2: double longitude}.
  static bool geoPoint(const Bytes& bytes, Value& out) {
    double degrees[2] = {0, 0};
    const bool ok = forEachField(bytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
      if (type != kFixed64 || (number != 1 && number != 2)) return 0;
      uint64_t raw = 0;
      if (!in.ReadLittleEndian64(&raw)) return -1;
      degrees[number - 1] = doubleOf(raw);
      return 1;
    });
    if (!ok) return false;
    out = geoPointValue(degrees[0], degrees[1]);
    return true;
  }

  std::deque<std::string>& joined() { return m_joined; }

private:
  std::deque<std::string> m_joined;
};

// The one-of of a ListenResponse (2 target_change, 3 document_change,
// 4 document_delete, 5 filter, 6 document_remove): the member sent last,
// with its occurrences since another member was sent. False when the
// response does not parse as far as this reads it.
bool responseMember(const Bytes& response, int& member, Occurrences& occurrences) {
  member = 0;
  return forEachField(response, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (type != kDelimited || number < 2 || number > 6) return 0;
    Bytes part;
    if (!readBytes(in, response, part)) return -1;
    if (member != number) occurrences.clear();
    member = number;
    occurrences.add(part);
    return 1;
  });
}

Bytes bytesOf(const std::string& text) { return Bytes{reinterpret_cast<const uint8_t*>(text.data()), int(text.size())}; }

}  // namespace

std::optional<ListenedDocument> decodeListenedDocument(const std::string& responseBytes,
                                                       const QString& databaseName) {
  if (responseBytes.size() > size_t(std::numeric_limits<int>::max())) return std::nullopt;
  int member = 0;
  Occurrences change;
  if (!responseMember(bytesOf(responseBytes), member, change) ||
      member != v1::ListenResponse::kDocumentChangeFieldNumber) {
    return std::nullopt;
  }
  Decoder decoder;
  // DocumentChange {1: Document}.
  const Bytes changeBytes = change.merged(decoder.joined());
  Occurrences document;
  const bool changeOk =
      forEachField(changeBytes, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
        if (number != v1::DocumentChange::kDocumentFieldNumber || type != kDelimited) return 0;
        Bytes part;
        if (!readBytes(in, changeBytes, part)) return -1;
        document.add(part);
        return 1;
      });
  if (!changeOk) return std::nullopt;
  // Document {1: name, 2: repeated fields entry, 3: create_time, 4: update_time}.
  const Bytes documentBytes = document.merged(decoder.joined());
  Bytes name;
  Occurrences updateTime;
  if (!textAndMessage(documentBytes, v1::Document::kNameFieldNumber, v1::Document::kUpdateTimeFieldNumber, name,
                      updateTime)) {
    return std::nullopt;
  }
  ListenedDocument read;
  if (!decoder.map(documentBytes, 0, read.snapshot.data, v1::Document::kFieldsFieldNumber)) return std::nullopt;
  if (!updateTime.empty()) {
    const auto [seconds, nanos] = Decoder::timestamp(updateTime.merged(decoder.joined()));
    if (!seconds) return std::nullopt;
    read.updateTime.emplace(*seconds, nanos);
  }
  const QString path =
      documentPathOf(databaseName, QString::fromUtf8(reinterpret_cast<const char*>(name.data), name.size));
  if (path.isEmpty()) return std::nullopt;
  read.snapshot.path = path;
  read.snapshot.id = path.section(u'/', -1);
  read.snapshot.exists = true;
  return read;
}

std::vector<int> targetIdsNamedIn(const std::string& responseBytes) {
  std::vector<int> ids;
  if (responseBytes.size() > size_t(std::numeric_limits<int>::max())) return ids;
  int member = 0;
  Occurrences occurrences;
  // A response that does not parse further on still tells the member read so far.
  responseMember(bytesOf(responseBytes), member, occurrences);
  if (occurrences.empty()) return ids;
  // Per member: the repeated fields of target ids, and the singular one.
  std::vector<int> repeated;
  int singular = 0;
  switch (member) {
    case v1::ListenResponse::kTargetChangeFieldNumber: repeated = {v1::TargetChange::kTargetIdsFieldNumber}; break;
    case v1::ListenResponse::kDocumentChangeFieldNumber:
      repeated = {v1::DocumentChange::kTargetIdsFieldNumber, v1::DocumentChange::kRemovedTargetIdsFieldNumber};
      break;
    case v1::ListenResponse::kDocumentDeleteFieldNumber:
      repeated = {v1::DocumentDelete::kRemovedTargetIdsFieldNumber};
      break;
    case v1::ListenResponse::kDocumentRemoveFieldNumber:
      repeated = {v1::DocumentRemove::kRemovedTargetIdsFieldNumber};
      break;
    case v1::ListenResponse::kFilterFieldNumber: singular = v1::ExistenceFilter::kTargetIdFieldNumber; break;
    default: return ids;
  }
  std::deque<std::string> joined;
  const Bytes message = occurrences.merged(joined);
  // protobuf lists a message's repeated fields one after the other, each in
  // the order its values came.
  std::vector<std::vector<int>> lists(repeated.size());
  std::optional<int> last;
  forEachField(message, [&](CodedInputStream& in, int number, WireFormatLite::WireType type) -> int {
    if (number == singular && singular != 0) {
      uint64_t id = 0;
      if (type != kVarint) return 0;
      if (!in.ReadVarint64(&id)) return -1;
      last = int32Of(id);
      return 1;
    }
    const auto list = std::find(repeated.begin(), repeated.end(), number);
    if (list == repeated.end()) return 0;
    std::vector<int>& into = lists[size_t(list - repeated.begin())];
    uint64_t id = 0;
    if (type == kVarint) {
      if (!in.ReadVarint64(&id)) return -1;
      into.push_back(int32Of(id));
      return 1;
    }
    if (type != kDelimited) return 0;
    Bytes packed;
    if (!readBytes(in, message, packed)) return -1;
    CodedInputStream run(packed.data, packed.size);
    while (run.CurrentPosition() < packed.size) {
      if (!run.ReadVarint64(&id)) return -1;
      into.push_back(int32Of(id));
    }
    return 1;
  });
  for (const std::vector<int>& list : lists) ids.insert(ids.end(), list.begin(), list.end());
  // proto3 tells a singular id of 0 from none no more than protobuf does.
  if (last && *last != 0) ids.push_back(*last);
  return ids;
}

}  // namespace cloud::firestore
