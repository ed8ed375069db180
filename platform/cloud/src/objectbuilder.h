#pragma once
// Builds a map value key by key in time linear in its size. The value
// model's maps keep their keys in order and find a key by a linear search,
// so filling a map of n keys through operator[] costs n²/2 key comparisons:
// seconds for a document of 10,000 fields. Decoders add every key here and
// take the map once it is whole.

#include <string>
#include <utility>
#include <vector>

#include "cloud/value.h"

namespace cloud {

class ObjectBuilder {
public:
  void reserve(size_t count) { m_entries.reserve(count); }
  void add(std::string key, Value value) { m_entries.emplace_back(std::move(key), std::move(value)); }

  // The map, its keys in the order they were first added; a key added again
  // keeps its first place and takes the later value (as operator[] would).
  // The builder is empty afterwards.
  Value take();

private:
  std::vector<std::pair<std::string, Value>> m_entries;
};

}  // namespace cloud
