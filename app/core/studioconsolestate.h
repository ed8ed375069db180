#pragma once
// The console's state: owner of every form field, draft, busy flag, save
// queue and the page-refresh counter, for the whole run of the program.

#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/value.h"
#include "textfield.h"

namespace velmora {

class SaveQueue;
using Value = cloud::Value;

class StudioConsoleState final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StudioConsoleState)

public:
  explicit StudioConsoleState(bool cloudReady = false, QObject* parent = nullptr);
  ~StudioConsoleState() override;

  bool cloudReady() const { return m_cloudReady; }
  // False once the console that owns the state is gone (disposal).
  bool mounted() const { return m_mounted; }
  void setMounted(bool mounted) { m_mounted = mounted; }

  // Media editor ------------------------------------------------------------
  TextField title;
  TextField genreText{QStringLiteral("Action")};
  TextField quality{QStringLiteral("1080p")};
  TextField description;
  TextField posterUrl;
  TextField posterBase64;
  TextField streamUrl;
  TextField downloadUrl;
  TextField watchLinks;
  TextField downloadLinks;
  TextField telegramUrl;
  TextField telegramChat;
  TextField telegramMessageId;
  TextField ingestBaseUrl;
  TextField episodes;
  QString mediaType = QStringLiteral("movie");         // "movie" or "series"
  QString seriesStatus = QStringLiteral("ongoing");    // "ongoing" or "completed"
  std::optional<QString> mediaEditingId;
  std::optional<Value> loadedMediaRecord;               // object
  // What the form's fields were opened from (mediaStoredContent of the
  // record) and what its last save sent: a save finding the stored item
  // different from both refuses, another operator having changed it.
  std::optional<Value> mediaOpenedContent;
  std::optional<Value> mediaSentContent;
  QStringList selectedGenres{QStringLiteral("Action")};
  bool mediaSaving = false;
  std::unique_ptr<SaveQueue> mediaSaveQueue;
  std::optional<QString> pendingNewMediaId;

  // Home sections -------------------------------------------------------------
  TextField newGenre;

  // Ads -------------------------------------------------------------------------
  TextField adTitle;
  TextField adSubtitle;
  TextField adImageUrl;
  TextField adImageBase64;
  TextField adActionUrl;
  std::optional<QString> editedAdId;
  // The edited ad's texts as opened (or last written, or last refused over):
  // an update finding the stored ad different writes nothing.
  std::optional<Value> editedAdOpenedContent;
  // The id drawn for the new ad of the form and the form it was drawn for:
  // pressed again after a save whose outcome is unknown (a reset, a time-out,
  // a failure after the write landed), the same form writes the same
  // document instead of a second ad.
  std::optional<QString> pendingNewAdId;
  std::optional<QString> pendingNewAdFingerprint;

  // Notifications -----------------------------------------------------------------
  TextField notificationName;
  TextField notificationImageUrl;
  TextField notificationLink;
  TextField notificationMediaId;
  bool notificationPublishing = false;
  std::optional<QString> pendingNotificationId;
  std::optional<QString> lastNotificationFingerprint;
  std::unique_ptr<SaveQueue> notificationSaveQueue;

  // User-app update ------------------------------------------------------------------
  TextField updateVersion{QStringLiteral("1.0.22")};
  TextField updateBuildNumber{QStringLiteral("2033")};
  TextField updatePhoneLink;
  TextField updateTvLink;
  TextField updateTabletLink;
  TextField updateLegacyLink;
  TextField updateWindowsLink;
  TextField updateWebLink;
  TextField updateLinuxLink;
  TextField updateMacosLink;
  TextField updateIosLink;
  TextField updateReleaseNotes;

  // Page refresh -----------------------------------------------------------------------
  CounterValue sectionRefreshCounter;

  // Tells the open screens that non-text fields (type, status, genres, ids,
  // busy flags) changed; text fields notify by themselves.
  void notifyChanged() { Q_EMIT changed(); }

Q_SIGNALS:
  void changed();

private:
  bool m_cloudReady;
  bool m_mounted = true;
};

}  // namespace velmora
