#include "boundedjson.h"

#include <utility>
#include <vector>

namespace cloud {

namespace {

// True when the text opens more than `maxDepth` arrays and objects at once.
// Brackets inside strings do not count; the text need not be valid JSON (the
// parser judges that afterwards).
bool textNestsDeeperThan(QByteArrayView text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

std::optional<Value> parseBoundedJson(QByteArrayView text, int maxDepth) {
  if (textNestsDeeperThan(text, maxDepth)) return std::nullopt;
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
