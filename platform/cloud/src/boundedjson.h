#pragma once
// JSON with a bounded nesting depth. nlohmann::json parses any depth, but
// copying, printing and comparing a value recurse once per level, so a reply
// nested some tens of thousands of levels deep would exhaust the stack long
// after it was parsed. Replies deeper than kMaxReplyDepth are refused as
// malformed; values the application hands over for writing are checked
// against kMaxValueDepth before anything walks them.

#include <optional>

#include <QtCore/QByteArrayView>

#include "cloud/value.h"

namespace cloud {

// Levels of arrays and objects a reply may have. A document's deepest
// field (the database allows 20 levels of maps and lists) takes three JSON
// levels per value level in the protocol's typed form, plus a few for the
// reply's envelope: 256 leaves room for that and stays far below what the
// stack holds.
inline constexpr int kMaxReplyDepth = 256;
// Levels of maps and lists in a value written by the application.
inline constexpr int kMaxValueDepth = 64;

// The parsed JSON text; none when it is not JSON or nests deeper than
// `maxDepth` levels.
std::optional<Value> parseBoundedJson(QByteArrayView text, int maxDepth = kMaxReplyDepth);

// True when `value` nests more than `maxDepth` levels of arrays and objects
// (a scalar has depth 0). Walks the value without recursion.
bool nestsDeeperThan(const Value& value, int maxDepth);

}  // namespace cloud
