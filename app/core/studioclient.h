#pragma once
// Client of the studio back-end: one function per call.

#include <chrono>
#include <memory>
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

// Every call fetches the current user's ID token (not force-refreshed) and
// sends it as a bearer token. Ids from outside are encoded as URI components
// in every path (GET, PUT and DELETE /media/, PUT /staff_roles/).
// Time-outs and transport failures arrive as TimeoutError / ConnectionError,
// a body that is not JSON as FormatError, unchanged.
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

// Parses studioApiBaseUrl + path; throws FormatError when that is not a URI.
QUrl buildStudioUri(const QString& path);
// Encodes as a URI component: everything but letters, digits and - _ . ! ~ * ' ( )
QString encodeUriComponent(const QString& text);
// Splits on "/", encodes each segment as a URI component, joins with "/".
QString encodeDocumentPath(const QString& path);

// The per-call time-outs (8 s role lookup, 12 s mirrored document access,
// 15 s item and statistics reads, 20 s search, delete and staff access, 25 s
// media save, 30 s moderator creation), multiplied by the time-out scale.
// The scale is 1 in the program; tests lower it (for example to 0.01) so that
// a server that never answers costs them milliseconds, not seconds.
std::chrono::milliseconds studioTimeout(std::chrono::milliseconds nominal);
void setStudioTimeoutScale(double scale);

}  // namespace velmora
