#pragma once
// Small readers and writers of the value model that every logic file shares:
// the text form of a stored value, the strict integer reader and the compact
// JSON writer whose byte count the size guards measure.

#include <optional>
#include <string_view>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

// A text unchanged; a missing or null value the empty text; any other value
// printed (numbers in decimal, booleans as true/false, lists and maps as
// compact JSON).
QString textForm(const Value& value);

// The element `key` of a map; null when `map` is not a map or has no such key.
const Value& valueAt(const Value& map, std::string_view key);

// Whether `map` is a map holding `key` with a value other than null.
bool hasValueAt(const Value& map, std::string_view key);

// Decimal digits with an optional leading "+" or "-", nothing else (no blanks,
// no prefix), whose value fits a signed 64-bit integer.
std::optional<qint64> readInteger(QStringView text);

// A number (integer or real) truncated toward zero and clamped to the range
// of int; 0 for a value that is not a number, and for NaN. Counts and offsets
// from outside are read this way, so that a huge value stays the largest one.
int clampedInt(const Value& number);

// Compact JSON in UTF-8: no white space between tokens; only quotes,
// backslashes and control characters (below U+0020) escaped; "/" and every
// non-ASCII character written as itself.
QByteArray compactJson(const Value& value);

// The same text as a QString.
QString compactJsonText(const Value& value);

// The deepest nesting of lists and maps that a JSON text from outside (a
// service's reply, a pasted draft) may have. Copying, printing and destroying
// a value recurse once per level, so a far deeper text would exhaust the
// stack; nothing the console reads or stores comes near this.
inline constexpr int kJsonNestingLimit = 128;

// Parses a JSON text as the value reader does (its syntax errors are thrown as
// its own exceptions), refusing first with a FormatError a text nested deeper
// than kJsonNestingLimit.
Value parseJsonWithinNestingLimit(std::string_view text);

// A Qt text as a value (UTF-8 string).
inline Value textValue(const QString& text) { return Value(text.toStdString()); }

}  // namespace velmora
