#include "objectbuilder.h"

#include <string_view>
#include <unordered_map>

namespace cloud {

namespace {

// Below this many keys a plain search for repeats is cheaper than a hash.
constexpr size_t kHashedFrom = 16;

}  // namespace

Value ObjectBuilder::take() {
  std::vector<std::pair<std::string, Value>> entries = std::exchange(m_entries, {});
  const size_t count = entries.size();
  // Entries whose key came earlier: their value has moved to the first one.
  std::vector<bool> repeated;
  size_t repeats = 0;
  const auto markRepeat = [&](size_t first, size_t again) {
    entries[first].second = std::move(entries[again].second);
    if (repeated.empty()) repeated.resize(count, false);
    repeated[again] = true;
    ++repeats;
  };
  if (count < kHashedFrom) {
    for (size_t i = 1; i < count; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if ((repeated.empty() || !repeated[j]) && entries[j].first == entries[i].first) {
          markRepeat(j, i);
          break;
        }
      }
    }
  } else {
    // The keys stay where they are while the index points into them.
    std::unordered_map<std::string_view, size_t> firstAt;
    firstAt.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const auto [at, added] = firstAt.try_emplace(std::string_view(entries[i].first), i);
      if (!added) markRepeat(at->second, i);
    }
  }

  Value object = Value::object();
  auto& map = object.get_ref<Value::object_t&>();
  map.reserve(count - repeats);
  for (size_t i = 0; i < count; ++i) {
    if (!repeated.empty() && repeated[i]) continue;
    // Appended as they stand: the keys are known to be distinct.
    map.Value::object_t::Container::emplace_back(std::move(entries[i].first), std::move(entries[i].second));
  }
  return object;
}

}  // namespace cloud
