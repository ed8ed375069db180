#pragma once
// Points the studio back-end's base URL of the settings in force at a test's
// server (or at the local stack's), the other settings kept.

#include "core/settings.h"

namespace velmora::testing {

inline void useStudioAt(const QString& baseUrl) {
  Settings replacement = settings();
  replacement.studioApiBaseUrl = baseUrl;
  overrideSettings(replacement);
}

}  // namespace velmora::testing
