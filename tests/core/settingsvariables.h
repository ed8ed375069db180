#pragma once
// The environment variables that the deployment settings read (settings.h),
// for tests that start each case from none of them.

namespace velmora::testing {

inline constexpr const char* kSettingsVariables[] = {
    "VELMORA_SETTINGS_FILE", "VELMORA_STUDIO_API_BASE_URL", "VELMORA_OWNER_ACCOUNT_EMAIL", "VELMORA_CLOUD_API_KEY",
    "VELMORA_CLOUD_APP_ID", "VELMORA_CLOUD_MESSAGING_SENDER_ID", "VELMORA_CLOUD_PROJECT_ID",
    "VELMORA_CLOUD_AUTH_DOMAIN", "VELMORA_CLOUD_STORAGE_BUCKET", "VELMORA_TELEGRAM_POST_LINK_HOSTS",
    "VELMORA_TELEGRAM_SERVICE_DOMAIN"};

}  // namespace velmora::testing
