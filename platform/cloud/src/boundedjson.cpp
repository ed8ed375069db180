#include "boundedjson.h"

#include <utility>
#include <vector>

namespace cloud {


std::optional<Value> parseBoundedJson(QByteArrayView text, int maxDepth) {
  if (jsonTextNestsDeeperThan(std::string_view(text.data(), size_t(text.size())), maxDepth)) return std::nullopt;
  Value parsed = Value::parse(text.data(), text.data() + text.size(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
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
