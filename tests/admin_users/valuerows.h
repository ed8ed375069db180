#pragma once
// Stored values as test-table cells, written as JSON. In this notation a time
// stamp is {"__cloud_type__": "timestamp", "micros": N} and the server-time
// marker {"__cloud_type__": "serverTimestamp"}; json() turns them into the
// database client's own values and dump() writes those back the same way, so
// tables stay readable text.

#include <optional>

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include "cloud/value.h"

Q_DECLARE_METATYPE(cloud::Value)
Q_DECLARE_METATYPE(std::optional<cloud::Value>)

namespace userstest {

inline cloud::Value fromNotation(const cloud::Value& value) {
  if (value.is_object()) {
    const auto tag = value.find("__cloud_type__");
    if (tag != value.end() && *tag == "serverTimestamp") return cloud::serverTimestamp();
    if (tag != value.end() && *tag == "timestamp") return cloud::timestampFromMicros(value.at("micros").get<qint64>());
    cloud::Value out = cloud::Value::object();
    for (const auto& [key, element] : value.items()) out[key] = fromNotation(element);
    return out;
  }
  if (value.is_array()) {
    cloud::Value out = cloud::Value::array();
    for (const auto& element : value) out.push_back(fromNotation(element));
    return out;
  }
  return value;
}

inline cloud::Value toNotation(const cloud::Value& value) {
  if (cloud::isServerTimestamp(value)) return cloud::Value{{"__cloud_type__", "serverTimestamp"}};
  if (const auto micros = cloud::timestampMicrosOf(value)) {
    return cloud::Value{{"__cloud_type__", "timestamp"}, {"micros", *micros}};
  }
  if (value.is_object()) {
    cloud::Value out = cloud::Value::object();
    for (const auto& [key, element] : value.items()) out[key] = toNotation(element);
    return out;
  }
  if (value.is_array()) {
    cloud::Value out = cloud::Value::array();
    for (const auto& element : value) out.push_back(toNotation(element));
    return out;
  }
  return value;
}

inline cloud::Value json(const char* text) { return fromNotation(cloud::Value::parse(text)); }

inline QString dump(const cloud::Value& value) { return QString::fromStdString(toNotation(value).dump()); }

// A time stamp value `micros` microseconds after 1970-01-01 UTC.
inline cloud::Value stamp(qint64 micros) { return cloud::timestampFromMicros(micros); }

}  // namespace userstest
