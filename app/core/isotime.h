#pragma once
// The ISO-8601 UTC time text that documents of the mirrored-write road carry
// (createdAt, updatedAt of ads, notifications, update settings and home
// sections added by name): "2025-03-05T09:04:07.123Z", with three more
// microsecond digits ("...07.123456Z") only when the sub-millisecond part is
// not 0. Every field is zero-padded.

#include <chrono>

#include <QtCore/QString>

namespace velmora {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// The text of `time` (converted to UTC). Years outside 0..9999 are clamped
// to that range, so the text always has four year digits.
QString isoUtcTimeText(SystemTime time);

// The text of the current time.
QString currentIsoUtcTimeText();

}  // namespace velmora
