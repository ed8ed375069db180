#pragma once
// Client of the studio back-end: one function per call.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"
#include "errors.h"

namespace cloud {
class IdentityClient;
class User;
}  // namespace cloud

namespace velmora {

class HttpClient;
using Value = cloud::Value;

// A refused or malformed reply, or a missing account or token. Reads as its
// message wherever it is written into a longer text.
class StudioApiError : public MessageError {
public:
  explicit StudioApiError(const QString& message, std::optional<int> statusCode = std::nullopt)
      : MessageError(message), m_statusCode(statusCode) {}
  std::optional<int> statusCode() const { return m_statusCode; }

private:
  std::optional<int> m_statusCode;
};

struct MediaTotals {
  int total = 0;
  int movies = 0;
  int series = 0;
};

struct CreatedModerator {
  QString uid;
  QString email;
  QString setupLink;
};

enum class AdminStaffRole { administrator, moderator };
QString toString(AdminStaffRole role);  // "AdminStaffRole.administrator"

QCoro::Task<Value> fetchMediaItem(const QString& id);
QCoro::Task<Value> searchMedia(int offset, bool ongoingOnly, const QString& query);
QCoro::Task<Value> fetchMediaStats();
QCoro::Task<MediaTotals> loadMediaTotals();
QCoro::Task<void> deleteMediaItem(const QString& id);
// The media save target's request: its identity client, long-lived HTTP
// client and base URL.
QCoro::Task<void> putMediaItem(cloud::IdentityClient* identity, HttpClient& http, const QString& baseUrl,
                               const QString& documentId, const Value& payload, bool create);
QCoro::Task<CreatedModerator> createModerator(const QString& email);
QCoro::Task<void> setStaffAccess(bool active, const QString& email, const QString& documentId);
// GET /me: the role the back-end reports; never fails (none on any failure).
QCoro::Task<std::optional<AdminStaffRole>> fetchStaffRole(std::shared_ptr<cloud::User> user);

QUrl buildStudioUri(const QString& path);
// Encodes as a URI component: everything but letters, digits and - _ . ! ~ * ' ( )
QString encodeUriComponent(const QString& text);
QString encodeDocumentPath(const QString& path);

}  // namespace velmora
