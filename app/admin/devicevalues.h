#pragma once
// Readers of stored numbers and times for the account and device screens.
// Nothing here has undefined behaviour on odd stored data: NaN, infinities
// and integers beyond 64 bits are "not a number", and times outside the
// calendar's range (more than 8,640,000,000,000,000 ms from 1970-01-01 UTC)
// are no time.

#include <optional>

#include <QtCore/QDateTime>

#include "cloud/value.h"

namespace velmora {

// Milliseconds since 1970-01-01 UTC that a date may lie from the epoch.
inline constexpr qint64 kMaxEpochMillis = 8'640'000'000'000'000LL;

// A database time stamp as its local date and time; none for anything else
// (missing, text, number, a time beyond the calendar's range).
std::optional<QDateTime> toDateTimeOrNull(const cloud::Value& value);

// The time stamp value of `millis` since 1970-01-01 UTC; none outside the
// calendar's range.
std::optional<cloud::Value> timestampFromEpochMillis(qint64 millis);

// An integer value that fits a signed 64-bit integer; none for every other
// value (a floating-point value, even 3.0, is no integer here).
std::optional<qint64> storedInteger(const cloud::Value& value);

// The integer 1 or the floating-point value 1.0.
bool isNumberOne(const cloud::Value& value);

// Stored values compared by value: numbers by their value (3 equals 3.0, two
// NaNs are the same stored value), maps by their keys whatever their order,
// lists element by element, time stamps by their instant.
bool sameStoredValue(const cloud::Value& a, const cloud::Value& b);

}  // namespace velmora
