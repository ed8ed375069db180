#pragma once
// The database's document references and geo points in the value model
// (cloud/value.h). Like time stamps they ride on binary values with a
// subtype of their own, which JSON text never produces, so that a value read
// keeps its kind when it is written back, as the official SDKs' own
// DocumentReference and GeoPoint do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QtCore/QString>

#include "cloud/value.h"

namespace cloud {

inline constexpr std::uint64_t kReferenceSubtype = 0x7266;  // "rf"
inline constexpr std::uint64_t kGeoPointSubtype = 0x6770;   // "gp"

// A reference to a document, as the database stores it: the document's full
// resource name ("projects/p/databases/(default)/documents/media/m1"), held
// as its UTF-8 bytes. A reference read is written back as the same name,
// whichever database it names.
Value documentReference(std::string_view resourceName);
bool isDocumentReference(const Value& value);
// The resource name; none for any other value.
std::optional<std::string> referenceNameOf(const Value& value);
// The document's path inside its database ("media/m1"): what follows
// "/documents/" in the name (the whole name when it has no such part); none
// for any other value.
std::optional<QString> referencePathOf(const Value& value);

// A point on the globe, in degrees, as the database stores it: the two
// doubles' bits, eight bytes each, most significant first.
struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
};
Value geoPointValue(double latitude, double longitude);
bool isGeoPoint(const Value& value);
std::optional<GeoPoint> geoPointOf(const Value& value);

// A time stamp from a protocol message's seconds and nanoseconds (rounded
// towards zero to microseconds), saturated at the ends of the 64-bit
// microsecond range.
Value timestampFromSecondsAndNanos(std::int64_t seconds, std::int32_t nanos);

}  // namespace cloud
