#pragma once
// Deployment settings: compiled-in defaults (CMake cache options) overridden at
// run time by the settings file (VELMORA_SETTINGS_FILE, else "velmora.ini"
// beside the program) and by the environment.
//
//   setting              file key                    environment
//   studioApiBaseUrl     [studio] apiBaseUrl         VELMORA_STUDIO_API_BASE_URL
//   ownerAccountEmail    [studio] ownerAccountEmail  VELMORA_OWNER_ACCOUNT_EMAIL
//   CloudAppOptions      [cloud] apiKey, appId, ...  VELMORA_CLOUD_API_KEY, ..._APP_ID, ..._MESSAGING_SENDER_ID,
//                                                    ..._PROJECT_ID, ..._AUTH_DOMAIN, ..._STORAGE_BUCKET
//   telegram hosts       [telegram] postLinkHosts    VELMORA_TELEGRAM_POST_LINK_HOSTS (comma-separated)
//   telegram domain      [telegram] serviceDomain    VELMORA_TELEGRAM_SERVICE_DOMAIN

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/core.h"

namespace velmora {

using CloudAppOptions = cloud::AppOptions;

struct Settings {
  QString studioApiBaseUrl;   // ends in "/api/studio", no trailing "/"
  QString ownerAccountEmail;  // lower case; empty turns the owner shortcut off
  CloudAppOptions cloudAppOptions;
  QStringList telegramPostLinkHosts;  // three hosts, the first is canonical
  QString telegramServiceDomain;
};

// The settings in force (read once, then cached).
const Settings& settings();
// Reads the defaults, the settings file and the environment afresh.
Settings loadSettings();
// Replaces the settings in force (tests).
void overrideSettings(const Settings& replacement);

}  // namespace velmora
