// What decoding a large document costs, against protobuf's own parse of the
// same bytes: a document of 10,000 fields and one with a 1 MB string field,
// as the Listen channel brings them (wire bytes of a ListenResponse) and as
// a REST read brings them (the JSON text of a Document). And what writing
// them costs: the Write message of a set and of a merge set made from the
// document's data and written as the JSON text of a commit, against
// protobuf's own serialization of the same Write message (as JSON text, the
// form a commit sends, and as wire bytes).
//
// Prints, per document and path, the median time (taken in turns) of our decoding and of
// protobuf's parse (ParseFromString for the wire, JsonStringToMessage for
// the JSON text), and their ratio; for the JSON text also the parse alone,
// ours and the JSON library's own. The document's keys are checked to come
// out in the order of the input.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QtCore/QByteArrayView>
#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>

#include <google/firestore/v1/firestore.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>
#include <google/protobuf/util/json_util.h>

#include "boundedjson.h"
#include "firestorecodec.h"
#include "firestorewiredocument.h"

namespace v1 = google::firestore::v1;
using cloud::Value;

namespace {

const QString kDatabase = QStringLiteral("projects/demo-velmora/databases/(default)");
const std::string kName = "projects/demo-velmora/databases/(default)/documents/media/big";

double timedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Median wall times of `rounds` runs of `ours` and of `theirs`, in
// milliseconds, taken in turns so that the machine's load weighs on both.
std::pair<double, double> pairedMediansMs(int rounds, const std::function<void()>& ours,
                                          const std::function<void()>& theirs) {
  std::vector<double> a;
  std::vector<double> b;
  for (int i = 0; i < rounds; ++i) {
    a.push_back(timedMs(ours));
    b.push_back(timedMs(theirs));
  }
  return {median(a), median(b)};
}

// Wire bytes written field by field, so that the fields' order is known
// (protobuf writes a map in an order of its own).
using google::protobuf::internal::WireFormatLite;

template <typename Write>
std::string written(Write&& write) {
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    write(coded);
  }
  return out;
}
std::string field(int number, const std::string& bytes) {
  return written([&](auto& coded) { WireFormatLite::WriteBytes(number, bytes, &coded); });
}
std::string intField(int number, int value) {
  return written([&](auto& coded) { WireFormatLite::WriteInt32(number, value, &coded); });
}

struct Document {
  const char* title;
  std::vector<std::pair<std::string, std::string>> fields;  // key, string value
};

std::string wireOf(const Document& document) {
  std::string body = field(1, kName);
  for (const auto& [key, text] : document.fields) body += field(2, field(1, key) + field(2, field(17, text)));
  return field(3, field(1, body) + intField(5, 1));  // DocumentChange {document, target_ids: [1]}
}

std::string jsonOf(const Document& document) {
  Value fields = Value::object();
  auto& map = fields.get_ref<Value::object_t&>();
  for (const auto& [key, text] : document.fields) map.Value::object_t::Container::emplace_back(key, Value{{"stringValue", text}});
  return Value{{"name", kName}, {"fields", std::move(fields)}, {"updateTime", "2026-12-16T05:00:00.000001Z"}}.dump();
}

bool keysInOrder(const Value& data, const Document& document) {
  if (data.size() != document.fields.size()) return false;
  size_t i = 0;
  for (auto it = data.begin(); it != data.end(); ++it, ++i) {
    if (it.key() != document.fields[i].first || *it != document.fields[i].second) return false;
  }
  return true;
}

void report(const char* title, const char* path, double ours, double protobuf, const char* who = "ours") {
  std::printf("%-28s %-9s %-7s %9.3f ms  protobuf %9.3f ms  ratio %.2fx\n", title, path, who, ours, protobuf,
              ours / protobuf);
}

Value dataOf(const Document& document) {
  Value data = Value::object();
  auto& map = data.get_ref<Value::object_t&>();
  for (const auto& [key, text] : document.fields) map.Value::object_t::Container::emplace_back(key, Value(text));
  return data;
}

// The set and the merge set of the document's data: our Write message made
// from the data and written as JSON text, against protobuf writing the same
// message (parsed from our text beforehand) as JSON text and as wire bytes.
int measureWrites(const Document& document, int rounds) {
  int failures = 0;
  const Value data = dataOf(document);
  for (const bool merge : {false, true}) {
    const char* path = merge ? "merge set" : "set";
    const auto encode = [&] {
      return cloud::firestore::makeSetWrite(kDatabase, QStringLiteral("media/big"), data, cloud::SetOptions{merge})
          .dump();
    };
    const std::string json = encode();
    v1::Write message;
    if (!google::protobuf::util::JsonStringToMessage(json, &message).ok() ||
        message.update().fields_size() != int(document.fields.size()) ||
        (merge && message.update_mask().field_paths_size() != int(document.fields.size()))) {
      std::printf("%s: the %s's Write message is not whole\n", document.title, path);
      ++failures;
    }
    const auto [ours, protobufJson] = pairedMediansMs(
        rounds, [&] { (void)encode(); },
        [&] {
          std::string text;
          if (!google::protobuf::util::MessageToJsonString(message, &text).ok()) std::abort();
        });
    report(document.title, path, ours, protobufJson, "JSON");
    const auto [oursAgain, protobufWire] = pairedMediansMs(
        rounds, [&] { (void)encode(); },
        [&] {
          std::string bytes;
          if (!message.SerializeToString(&bytes)) std::abort();
        });
    report(document.title, path, oursAgain, protobufWire, "wire");
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("rounds"), QStringLiteral("Runs per measurement (default 21)."), QStringLiteral("N"),
                    QStringLiteral("21")});
  parser.process(app);
  const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

  std::vector<Document> documents;
  Document many{"10,000 fields", {}};
  for (int i = 0; i < 10000; ++i) {
    // Keys in no sorted order, as a writer's map may hold them.
    many.fields.emplace_back("field" + std::to_string((i * 7919) % 10000), "value " + std::to_string(i));
  }
  documents.push_back(std::move(many));
  documents.push_back(Document{"one 1 MB string field", {{"poster", std::string(1024 * 1024, 'x')}}});

  int failures = 0;
  for (const Document& document : documents) {
    const std::string wire = wireOf(document);
    const auto decoded = cloud::firestore::decodeListenedDocument(wire, kDatabase);
    if (!decoded || !keysInOrder(decoded->snapshot.data, document)) {
      std::printf("%s: the wire decoding lost fields or their order\n", document.title);
      ++failures;
    }
    const auto [ours, protobuf] = pairedMediansMs(
        rounds, [&] { (void)cloud::firestore::decodeListenedDocument(wire, kDatabase); },
        [&] {
          v1::ListenResponse response;
          if (!response.ParseFromString(wire)) std::abort();
        });
    report(document.title, "wire", ours, protobuf);

    const std::string json = jsonOf(document);
    const auto read = [&] {
      const std::optional<Value> parsed = cloud::parseBoundedJson(QByteArrayView(json.data(), qsizetype(json.size())));
      if (!parsed) std::abort();
      return cloud::firestore::decodeDocument(*parsed, kDatabase);
    };
    if (!keysInOrder(read().snapshot.data, document)) {
      std::printf("%s: the JSON decoding lost fields or their order\n", document.title);
      ++failures;
    }
    const auto protobufParse = [&] {
      v1::Document message;
      if (!google::protobuf::util::JsonStringToMessage(json, &message).ok()) std::abort();
    };
    const auto [oursJson, protobufJson] = pairedMediansMs(rounds, [&] { (void)read(); }, protobufParse);
    report(document.title, "JSON", oursJson, protobufJson);
    // The parse alone, ours and the JSON library's own (which inserts every
    // key with a linear search), against the same protobuf figure.
    const auto [parseOnly, protobufAgain] = pairedMediansMs(
        rounds,
        [&] {
          if (!cloud::parseBoundedJson(QByteArrayView(json.data(), qsizetype(json.size())))) std::abort();
        },
        protobufParse);
    report(document.title, "JSON", parseOnly, protobufAgain, "parse");
    const auto [library, protobufOnceMore] = pairedMediansMs(
        std::min(rounds, 5),
        [&] {
          if (Value::parse(json).is_discarded()) std::abort();
        },
        protobufParse);
    report(document.title, "JSON", library, protobufOnceMore, "library");
    failures += measureWrites(document, rounds);
  }
  return failures == 0 ? 0 : 1;
}
