#include "boundedjson.h"

#include <utility>
#include <vector>

#include "objectbuilder.h"

namespace cloud {

namespace {

// Builds the parsed value as the library's own parser does, except that
// objects are filled through ObjectBuilder: the library's parser inserts each
// key with the map's operator[], a linear search, which makes an object of n
// keys cost n²/2 comparisons (a document of 10,000 fields, minutes under a
// sanitizer).
class LinearDomBuilder {
public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  bool null() { return add(Value(nullptr)); }
  bool boolean(bool value) { return add(Value(value)); }
  bool number_integer(number_integer_t value) { return add(Value(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Value(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Value(value)); }
  bool string(string_t& value) { return add(Value(std::move(value))); }
  bool binary(binary_t& value) { return add(Value::binary(std::move(value))); }
  bool start_object(std::size_t) {
    m_open.emplace_back();
    m_open.back().isObject = true;
    return true;
  }
  bool key(string_t& name) {
    m_open.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    m_open.emplace_back();
    m_open.back().array = Value::array();
    return true;
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  Value take() { return std::move(m_root); }

private:
  struct Open {
    bool isObject = false;
    ObjectBuilder object;
    std::string key;  // of the object's next value
    Value array;
  };

  bool add(Value value) {
    if (m_open.empty()) {
      m_root = std::move(value);
    } else if (Open& open = m_open.back(); open.isObject) {
      open.object.add(std::move(open.key), std::move(value));
    } else {
      open.array.push_back(std::move(value));
    }
    return true;
  }
  bool close() {
    Open& open = m_open.back();
    Value value = open.isObject ? open.object.take() : std::move(open.array);
    m_open.pop_back();
    return add(std::move(value));
  }

  std::vector<Open> m_open;
  Value m_root;
};

}  // namespace


std::optional<Value> parseBoundedJson(QByteArrayView text, int maxDepth) {
  if (jsonTextNestsDeeperThan(std::string_view(text.data(), size_t(text.size())), maxDepth)) return std::nullopt;
  LinearDomBuilder builder;
  if (!Value::sax_parse(text.data(), text.data() + text.size(), &builder)) return std::nullopt;
  return builder.take();
}

bool nestsDeeperThan(const Value& value, int maxDepth) {
  // Containers still to look into, with the depth of their elements.
  std::vector<std::pair<const Value*, int>> pending;
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    if (depth > maxDepth) return true;
    for (const Value& element : *container) {
      if (element.is_structured()) pending.emplace_back(&element, depth + 1);
    }
  }
  return false;
}

}  // namespace cloud
