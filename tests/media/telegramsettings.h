#pragma once
// The deployment's Telegram hosts as the tests expect them: the first post-link
// host is the canonical one.

#include "core/settings.h"

namespace velmora::testing {

inline void useDefaultTelegramSettings() {
  Settings replacement = settings();
  replacement.telegramPostLinkHosts = {QStringLiteral("t.me"), QStringLiteral("telegram.me"),
                                       QStringLiteral("telegram.dog")};
  replacement.telegramServiceDomain = QStringLiteral("telegram.org");
  overrideSettings(replacement);
}

}  // namespace velmora::testing
