// The Listen channel's hand-written wire decoder against protobuf's parse of
// the same bytes, protobuf being the trusted implementation: for every
// generated ListenResponse that protobuf accepts, the document decoded and
// the target ids read are what protobuf's message holds. The inputs split
// messages over several occurrences, send known fields with other wire
// types, put unknown fields and groups anywhere, repeat map keys and one-of
// members, pack and unpack target ids, and garble valid responses byte by
// byte.

#include <cmath>
#include <cstring>
#include <functional>

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <google/firestore/v1/firestore.pb.h>

#include "firestorewiredocument.h"
#include "wirebytes.h"
#include "cloud/valuekinds.h"

using cloud::Value;
namespace fs = cloud::firestore;
namespace v1 = google::firestore::v1;

namespace {

// kDatabase goes to the decoder, and kDocs is that database's document prefix. disagreement
// expects a document only when its name starts with kDocs and goes on past it.
const QString kDatabase = QStringLiteral("projects/p/databases/(default)");
const std::string kDocs = "projects/p/databases/(default)/documents/";

using namespace velmora::testing::wire;

// A message as a list of its encoded fields, so that a generator can split
// it, reorder nothing and insert fields between.
using Fields = std::vector<std::string>;

std::string joined(const Fields& fields) {
  std::string out;
  for (const std::string& field : fields) out += field;
  return out;
}

// Every choice draws from one seeded QRandomGenerator. A given seed therefore yields the same
// sequence of inputs on each run, so an input index reported in a failure names the same bytes
// again.
class Generator {
public:
  explicit Generator(quint32 seed) : m_random(seed) {}

  // below(n) yields 0 to n−1. chance(p) is true for p of the 100 outcomes; for example, chance(10)
  // holds when below(100) returns 0 to 9.
  int below(int n) { return int(m_random.bounded(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::string text() {
    // Some of these strings are empty or multi-byte UTF-8, so keys and names are sometimes empty
    // or non-ASCII.
    static const char* const kTexts[] = {"", "a", "title", "ရုပ်ရှင်", "é", "key with spaces", "z", "`q`"};
    return kTexts[below(int(std::size(kTexts)))];
  }
  // There are four equally likely kinds: 0 to 2, full 64 random bits, the negation of 0 to 999 as
  // unsigned (5 becomes 2^64−5, which takes ten varint bytes), or a value under 2^20.
  uint64_t anyVarint() {
    switch (below(4)) {
      case 0: return uint64_t(below(3));
      case 1: return m_random.generate64();
      case 2: return uint64_t(-int64_t(below(1000)));
      default: return uint64_t(below(1 << 20));
    }
  }
  // Returns bits rather than a double because fixed64Field takes an integer. The listed values
  // cover negative zero and infinity.
  uint64_t anyDoubleBits() {
    static const double kDoubles[] = {0.0, -0.0, 0.5, 16.8, -96.15, 1e300, std::numeric_limits<double>::infinity()};
    if (chance(15)) return m_random.generate64();  // NaNs and everything else
    double d = kDoubles[below(int(std::size(kDoubles)))];
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
  }

  // A field no message here knows, or a known number with another wire type
  // (protobuf keeps both as unknown fields); groups hold fields of their own.
  std::string unknownField(const std::vector<int>& known, int depth = 0) {
    // Half the time, when known is not empty, the number is a known one, so a known number may
    // arrive with a wire type the message does not declare. Otherwise the number is 20 to 219.
    const int number = chance(50) && !known.empty() ? known[size_t(below(int(known.size())))] : 20 + below(200);
    // The group case is drawn only at depth 0 or 1, so groups nest at most two deep. Their inner
    // fields get an empty known list and so use only numbers 20 to 219.
    switch (below(depth < 2 ? 5 : 4)) {
      case 0: return varintField(number, anyVarint());
      case 1: return fixed64Field(number, m_random.generate64());
      case 2: return fixed32Field(number, m_random.generate());
      case 3: return delimited(number, chance(50) ? text() : std::string("\x08\x01", 2));
      default: {
        std::string group = tag(number, 3);
        for (int i = below(3); i > 0; --i) group += unknownField({}, depth + 1);
        // The group closes with the end-group tag of the same number it opened with.
        return group + tag(number, 4);
      }
    }
  }

  // Fields with unknown ones put between, sometimes.
  Fields sprinkled(Fields fields, const std::vector<int>& known) {
    // Order is kept. Each field has a 10% chance of an unknown field just before it, and one more
    // may follow the last field.
    Fields out;
    for (std::string& field : fields) {
      if (chance(10)) out.push_back(unknownField(known));
      out.push_back(std::move(field));
    }
    if (chance(10)) out.push_back(unknownField(known));
    return out;
  }

  // A message field, its message sometimes split over two or three
  // occurrences (protobuf merges them).
  std::string messageField(int number, const Fields& fields) {
    // With fewer than two fields, or three times in four, the message goes as a single occurrence.
    if (fields.size() < 2 || !chance(25)) return delimited(number, joined(fields));
    // cut is 1 to size−1, so both parts hold fields. With 3 fields, below(2) gives a cut of 1 or
    // 2; because the rest recurses, three fields can end up as three occurrences.
    const size_t cut = size_t(1 + below(int(fields.size()) - 1));
    const Fields first(fields.begin(), fields.begin() + std::ptrdiff_t(cut));
    const Fields rest(fields.begin() + std::ptrdiff_t(cut), fields.end());
    return delimited(number, joined(first)) + messageField(number, rest);
  }

  Fields timestamp() {
    Fields fields;
    // Seconds and nanos are each present 80% of the time, and each value is in range 80% of the
    // time, else any varint.
    if (chance(80)) fields.push_back(varintField(1, chance(80) ? uint64_t(below(2000000000)) : anyVarint()));
    if (chance(80)) fields.push_back(varintField(2, chance(80) ? uint64_t(below(1000000000)) : anyVarint()));
    return sprinkled(fields, {1, 2});
  }

  // The fields of a Value message: one member, sometimes after others (the
  // last one wins), sometimes a member message sent twice (merged).
  Fields value(int depth) {
    Fields fields;
    // With 15% chance an earlier member precedes the real one, so the message holds two members
    // and the decoder must keep the later.
    if (chance(15)) {
      Fields before = valueMember(depth);
      fields.insert(fields.end(), before.begin(), before.end());
    }
    Fields member = valueMember(depth);
    fields.insert(fields.end(), member.begin(), member.end());
    return sprinkled(fields, {1, 2, 3, 5, 6, 8, 9, 10, 11, 17, 18});
  }

  Fields valueMember(int depth) {
    // From depth 4 only the first eight kinds are drawn; the array and map cases are left out,
    // which bounds the nesting.
    const int kinds = depth >= 4 ? 8 : 10;
    switch (below(kinds)) {
      case 0: return {varintField(11, chance(90) ? 0 : anyVarint())};
      case 1: return {varintField(1, chance(50) ? 1 : anyVarint())};
      case 2: return {varintField(2, anyVarint())};
      case 3: return {fixed64Field(3, anyDoubleBits())};
      case 4: return {delimited(17, text())};
      // Takes a prefix of length 0 to 3 of the three-byte string, so the bytes may be empty.
      case 5: return {delimited(18, std::string("\x00\x01\xff", 3).substr(0, size_t(below(4))))};
      case 6: return {delimited(5, kDocs + "media/" + text())};
      case 7: {
        // Picks either a timestamp message under 10 or, under 8, a message of two doubles, each
        // double present 80% of the time.
        if (chance(50)) return {messageField(10, timestamp())};
        Fields point;
        if (chance(80)) point.push_back(fixed64Field(1, anyDoubleBits()));
        if (chance(80)) point.push_back(fixed64Field(2, anyDoubleBits()));
        return {messageField(8, sprinkled(point, {1, 2}))};
      }
      case 8: {
        Fields elements;
        // Builds 0 to 3 elements, each a whole Value message under field 1 of the list.
        for (int i = below(4); i > 0; --i) elements.push_back(delimited(1, joined(value(depth + 1))));
        return {messageField(9, sprinkled(elements, {1}))};
      }
      // Map entries go one level deeper, as fields numbered 1 of the map message.
      default: return {messageField(6, sprinkled(entries(depth + 1, 1), {1}))};
    }
  }

  // Map entries {1: key, 2: value} as fields number `number`; keys repeat
  // now and then (the last value wins).
  Fields entries(int depth, int number) {
    Fields fields;
    // Makes 0 to 4 entries. text() has only eight values, so keys repeat often enough to test
    // last-wins.
    for (int i = below(5); i > 0; --i) {
      Fields entry;
      if (chance(95)) entry.push_back(delimited(1, text()));
      if (chance(95)) entry.push_back(messageField(2, value(depth)));
      // When both key and value are present, they are swapped one time in ten, so a value can come
      // before its key.
      if (entry.size() == 2 && chance(10)) std::swap(entry.front(), entry.back());
      fields.push_back(delimited(number, joined(sprinkled(entry, {1, 2}))));
    }
    return fields;
  }

  std::string targetIds(int number) {
    std::string out;
    // count is 0 to 3. In packed form a count of 0 still emits an empty delimited field.
    const int count = below(4);
    if (chance(50)) {
      // Unpacked form gives each id its own varint field; ids are 1 to 9 nine times in ten.
      for (int i = 0; i < count; ++i) out += varintField(number, chance(90) ? uint64_t(1 + below(9)) : anyVarint());
      return out;
    }
    std::string packed;
    for (int i = 0; i < count; ++i) packed += varint(chance(90) ? uint64_t(1 + below(9)) : anyVarint());
    return delimited(number, packed);
  }

  std::string documentChange() {
    Fields document;
    // One time in ten, a name from another project comes first. The name that usually follows
    // replaces it; when that name is missing, the document lies outside the database and no
    // document is expected. An empty text() gives a name equal to kDocs, which also expects none.
    if (chance(10)) document.push_back(delimited(1, "projects/other/databases/(default)/documents/a/b"));
    if (chance(95)) document.push_back(delimited(1, kDocs + "media/" + (chance(90) ? "m1" : text())));
    Fields fields = entries(1, 2);
    document.insert(document.end(), fields.begin(), fields.end());
    if (chance(50)) document.push_back(messageField(4, timestamp()));
    if (chance(20)) document.push_back(messageField(3, timestamp()));
    Fields change;
    // One time in twenty the change carries no document at all.
    if (chance(95)) change.push_back(messageField(1, sprinkled(document, {1, 2, 3, 4})));
    change.push_back(targetIds(5));
    if (chance(30)) change.push_back(targetIds(6));
    // A second run of ids under 5 goes at any position from 0 to size, possibly after the ids
    // under 6. The decoder must still list them the way idsOf does.
    if (chance(30)) change.insert(change.begin() + below(int(change.size()) + 1), targetIds(5));
    return joined(sprinkled(change, {1, 5, 6}));
  }

  // A ListenResponse: mostly a document change, sometimes another member
  // before or after it (the last member wins).
  std::string response() {
    Fields members;
    const auto other = [&]() -> std::string {
      switch (below(4)) {
        case 0: return messageField(2, sprinkled({varintField(1, uint64_t(below(5))), targetIds(2)}, {1, 2, 4}));
        case 1: return messageField(4, {delimited(1, kDocs + "media/m2"), targetIds(6)});
        case 2: return messageField(6, {delimited(1, kDocs + "media/m3"), targetIds(2)});
        default: return messageField(5, sprinkled({varintField(1, anyVarint()), varintField(2, 3)}, {1, 2}));
      }
    };
    if (chance(10)) members.push_back(other());
    const std::string change = documentChange();
    // One time in five, the change's bytes are cut at their byte midpoint and passed to
    // messageField as two parts. It either joins them back into one occurrence or, a quarter of
    // those times, sends each half as its own occurrence.
    members.push_back(chance(20) ? messageField(3, {change.substr(0, change.size() / 2), change.substr(change.size() / 2)})
                                 : delimited(3, change));
    if (chance(10)) members.push_back(other());
    return joined(sprinkled(members, {2, 3, 4, 5, 6}));
  }

  // A response with a byte changed, dropped or added.
  std::string garbled(std::string bytes) {
    if (bytes.empty()) return bytes;
    // at is 0 to size−1. One random byte there is replaced, erased, or inserted before.
    const size_t at = size_t(below(int(bytes.size())));
    switch (below(3)) {
      case 0: bytes[at] = char(m_random.bounded(256)); break;
      case 1: bytes.erase(at, 1); break;
      default: bytes.insert(at, 1, char(m_random.bounded(256)));
    }
    return bytes;
  }

private:
  QRandomGenerator m_random;
};

// Values compared whatever their maps' key order (protobuf's map has none),
// doubles by their bits (so that NaNs compare).
nlohmann::json canonical(const Value& value) {
  // Turns a Value into plain nlohmann::json so two values can be compared.
  switch (value.type()) {
    case Value::value_t::object: {
      nlohmann::json map = nlohmann::json::object();
      // The rebuilt object orders keys itself, so the order in which either side inserted them
      // does not matter. Recursion reaches nested maps and lists.
      for (auto it = value.begin(); it != value.end(); ++it) map[it.key()] = canonical(it.value());
      return map;
    }
    case Value::value_t::array: {
      nlohmann::json list = nlohmann::json::array();
      for (const Value& element : value) list.push_back(canonical(element));
      return list;
    }
    case Value::value_t::number_float: {
      // A double becomes {"double bits": bits}. NaNs with the same bits then compare equal, while
      // 0.0 and −0.0 differ.
      const double d = value.get<double>();
      uint64_t bits = 0;
      std::memcpy(&bits, &d, sizeof bits);
      return nlohmann::json{{"double bits", bits}};
    }
    case Value::value_t::binary: return nlohmann::json::binary(value.get_binary(), value.get_binary().subtype());
    // The remaining kinds round-trip through text into plain json.
    default: return nlohmann::json::parse(value.dump());
  }
}

// protobuf's message in the value model: what the decoder must yield.
Value fromMessage(const v1::Value& message) {
  // By the time this runs, protobuf has merged split members and applied last-wins to members and
  // map keys, so this only converts the result.
  switch (message.value_type_case()) {
    case v1::Value::kBooleanValue: return message.boolean_value();
    case v1::Value::kIntegerValue: return message.integer_value();
    case v1::Value::kDoubleValue: return message.double_value();
    case v1::Value::kTimestampValue:
      return cloud::timestampFromSecondsAndNanos(message.timestamp_value().seconds(),
                                                 message.timestamp_value().nanos());
    case v1::Value::kStringValue: return message.string_value();
    case v1::Value::kBytesValue: {
      const std::string& bytes = message.bytes_value();
      return Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    case v1::Value::kReferenceValue: return cloud::documentReference(message.reference_value());
    case v1::Value::kGeoPointValue:
      return cloud::geoPointValue(message.geo_point_value().latitude(), message.geo_point_value().longitude());
    case v1::Value::kArrayValue: {
      Value list = Value::array();
      for (const v1::Value& element : message.array_value().values()) list.push_back(fromMessage(element));
      return list;
    }
    case v1::Value::kMapValue: {
      Value map = Value::object();
      for (const auto& [key, element] : message.map_value().fields()) map[key] = fromMessage(element);
      return map;
    }
    // A Value with no member at all also lands here and yields null.
    default: return nullptr;  // null_value, or no member at all
  }
}

// Lists the ids that targetIdsNamedIn must return, in the same order. For a document change, every
// target id comes before every removed id, whatever their interleaving on the wire.
std::vector<int> idsOf(const v1::ListenResponse& response) {
  std::vector<int> ids;
  const auto add = [&](const auto& list) { ids.insert(ids.end(), list.begin(), list.end()); };
  switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: add(response.target_change().target_ids()); break;
    case v1::ListenResponse::kDocumentChange:
      add(response.document_change().target_ids());
      add(response.document_change().removed_target_ids());
      break;
    case v1::ListenResponse::kDocumentDelete: add(response.document_delete().removed_target_ids()); break;
    case v1::ListenResponse::kDocumentRemove: add(response.document_remove().removed_target_ids()); break;
    case v1::ListenResponse::kFilter:
      // The filter's id counts only when nonzero; sent twice, the last one is used, as protobuf
      // keeps it.
      if (response.filter().target_id() != 0) ids.push_back(response.filter().target_id());
      break;
    default: break;
  }
  return ids;
}

// Empty when the decoder yields what protobuf's parse holds; else what differs.
QString disagreement(const std::string& bytes, const v1::ListenResponse& parsed) {
  const std::optional<fs::ListenedDocument> ours = fs::decodeListenedDocument(bytes, kDatabase);
  // Both of our functions read the raw bytes, independently of protobuf's parse.
  const std::vector<int> ids = fs::targetIdsNamedIn(bytes);
  if (ids != idsOf(parsed)) return QStringLiteral("the target ids differ");
  const bool isChange = parsed.response_type_case() == v1::ListenResponse::kDocumentChange;
  // When the response is not a document change, this accessor gives protobuf's default instance.
  // Its name is empty, so inDatabase is false.
  const v1::Document& document = parsed.document_change().document();
  const bool inDatabase = document.name().rfind(kDocs, 0) == 0 && document.name().size() > kDocs.size();
  // Whenever protobuf holds no document for this database, any document we decoded counts as a
  // difference.
  if (!isChange || !inDatabase) return ours ? QStringLiteral("a document where protobuf holds none of ours") : QString();
  if (!ours) return QStringLiteral("no document where protobuf holds one");
  // The path is the name without its prefix; for example, kDocs + "media/m1" gives "media/m1".
  if (ours->snapshot.path.toStdString() != document.name().substr(kDocs.size())) return QStringLiteral("the path differs");
  Value expected = Value::object();
  for (const auto& [key, element] : document.fields()) expected[key] = fromMessage(element);
  if (canonical(ours->snapshot.data) != canonical(expected)) {
    return QStringLiteral("the fields differ: ours %1, protobuf's %2")
        .arg(QString::fromStdString(canonical(ours->snapshot.data).dump()),
             QString::fromStdString(canonical(expected).dump()));
  }
  // Protobuf merges a split update time, so seconds 9 and nanos 7 sent apart still give (9, 7).
  const std::optional<std::pair<std::int64_t, std::int32_t>> updateTime =
      document.has_update_time()
          ? std::optional(std::pair(document.update_time().seconds(), document.update_time().nanos()))
          : std::nullopt;
  if (ours->updateTime != updateTime) return QStringLiteral("the update time differs");
  return {};
}

}  // namespace

class FirestoreWireDocumentTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void decodesWhatProtobufParses_data();
  void decodesWhatProtobufParses();
  void casesProtobufMergesOrSkips_data();
  void casesProtobufMergesOrSkips();
};

void FirestoreWireDocumentTest::decodesWhatProtobufParses_data() {
  QTest::addColumn<bool>("garble");
  QTest::addColumn<int>("fewestAccepted");  // of 4,000: protobuf refuses many garbled ones
  QTest::newRow("generated responses") << false << 3000;
  QTest::newRow("generated responses, garbled") << true << 300;
}

void FirestoreWireDocumentTest::decodesWhatProtobufParses() {
  QFETCH(bool, garble);
  QFETCH(int, fewestAccepted);
  // Each row has its own fixed seed, so both rows see reproducible inputs.
  Generator generator(garble ? 2029 : 29);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string bytes = generator.response();
    if (garble) bytes = generator.garbled(std::move(bytes));
    v1::ListenResponse parsed;
    if (!parsed.ParseFromString(bytes)) continue;  // the stream's own failure, not the decoder's
    ++accepted;
    const QString differs = disagreement(bytes, parsed);
    // The failure message carries the input index and its bytes in hex.
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("input %1 (%2): %3")
                                               .arg(i)
                                               .arg(QString::fromLatin1(QByteArray::fromStdString(bytes).toHex()), differs)));
  }
  // The generator makes inputs protobuf accepts; garbling spoils many.
  QVERIFY2(accepted >= fewestAccepted, qPrintable(QString::number(accepted)));
}

void FirestoreWireDocumentTest::casesProtobufMergesOrSkips_data() {
  QTest::addColumn<QByteArray>("response");
  const std::string name = delimited(1, kDocs + "media/m1");
  // Builds one map entry of the document's fields under 2, with the key under 1 and the value
  // message under 2.
  const auto field = [](const std::string& key, const std::string& value) {
    return delimited(2, delimited(1, key) + delimited(2, value));
  };
  const std::string title = field("title", delimited(17, "T"));
  const auto row = [](const char* tagName, const std::string& bytes) {
    QTest::newRow(tagName) << QByteArray::fromStdString(bytes);
  };
  // The change arrives in two occurrences: one with the name, one with the title and target id 1.
  // The merged result holds all three.
  row("a document change split over two occurrences",
      delimited(3, delimited(1, name)) + delimited(3, delimited(1, title) + varintField(5, 1)));
  row("a document split inside its change", delimited(3, delimited(1, name) + varintField(5, 1) + delimited(1, title)));
  // Under "n", the number 17 comes as a varint and 2 comes delimited. In the generator these
  // numbers use the other wire type, so protobuf keeps both as unknown fields and "n" becomes
  // null.
  row("a known value field with another wire type",
      delimited(3, delimited(1, name + field("n", varintField(17, 4) + delimited(2, "xy")) + title) + varintField(5, 1)));
  // The two map occurrences merge into {"a": 1, "b": 2}.
  row("a map value sent twice is merged",
      delimited(3, delimited(1, name + field("m", delimited(6, delimited(1, delimited(1, "a") + delimited(2, varintField(2, 1)))) +
                                                     delimited(6, delimited(1, delimited(1, "b") + delimited(2, varintField(2, 2)))))) +
                       varintField(5, 1)));
  // The text member after the empty map wins, so "m" is "text".
  row("another member after a map value replaces it",
      delimited(3, delimited(1, name + field("m", delimited(6, "") + delimited(17, "text"))) + varintField(5, 1)));
  // "k" is 2.
  row("a repeated key keeps the last value",
      delimited(3, delimited(1, name + field("k", varintField(2, 1)) + field("k", varintField(2, 2))) + varintField(5, 1)));
  // The expected ids are 1, 2, 3, then 4.
  row("repeated target ids, packed and not",
      delimited(3, delimited(1, name) + varintField(5, 1) + delimited(5, varint(2) + varint(3)) + varintField(6, 4)));
  // The 5 inside the group must be skipped, leaving ids 7 and 8.
  row("an unknown group before the target ids",
      delimited(2, tag(9, 3) + varintField(1, 5) + tag(9, 4) + varintField(1, 1) + delimited(2, varint(7) + varint(8))));
  // Only the last id, 4, is expected.
  row("an existence filter's target id sent twice",
      delimited(5, varintField(1, 3) + varintField(2, 1) + varintField(1, 4)));
  // The later member wins, so no document is expected, and the ids are those of the second member:
  // 1.
  row("a document change followed by a target change", delimited(3, delimited(1, name) + varintField(5, 1)) +
                                                           delimited(2, varintField(1, 2) + varintField(2, 1)));
  row("an update time split", delimited(3, delimited(1, name + delimited(4, varintField(1, 9)) + delimited(4, varintField(2, 7))) +
                                           varintField(5, 1)));
}

void FirestoreWireDocumentTest::casesProtobufMergesOrSkips() {
  QFETCH(QByteArray, response);
  const std::string bytes = response.toStdString();
  v1::ListenResponse parsed;
  // These hand-built inputs must all parse; otherwise the row would test nothing.
  QVERIFY(parsed.ParseFromString(bytes));
  const QString differs = disagreement(bytes, parsed);
  QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QTEST_GUILESS_MAIN(FirestoreWireDocumentTest)
#include "tst_firestorewiredocument.moc"
