/*
 * Wraps each studio back-end call as a coroutine that builds a URL, attaches the current ID token
 * as a bearer header and checks the reply. Almost every call goes through sendAuthorized: it gets
 * the token from requireIdToken and sends once. On a 401 it renews the token and resends exactly
 * once, rebuilding the request through the caller's maker. makeRequest scales each nominal
 * time-out by the process-wide g_timeoutScale. Non-2xx statuses become StudioApiError carrying the
 * status, and JSON replies must be objects before fields are read. fetchStaffRole sends directly,
 * without the retry, and turns every failure into no role.
 */
#include "studioclient.h"

#include <functional>

#include "cloud/identity.h"
#include "cloudservices.h"
#include "sessionnotice.h"
#include "httpclient.h"
#include "settings.h"
#include "valuetext.h"

namespace velmora {

using namespace std::chrono_literals;

namespace {

// Process-wide and read by studioTimeout for every request; setStudioTimeoutScale keeps it
// positive.
double g_timeoutScale = 1.0;

// The texts a call passes as its no-user and no-token messages, so each call chooses what a
// signed-out operator reads.
const QString kSignInAgain = QStringLiteral("Sign in again.");
const QString kSignInAgainToContinue = QStringLiteral("Sign in again to continue.");

// The current user's ID token, not force-refreshed. No user or an empty token
// fails with the caller's texts; a failing token request reaches the caller.
QCoro::Task<QString> requireIdToken(cloud::IdentityClient* identity, QString noUserText, QString noTokenText) {
  // A null identity client is treated as no signed-in user.
  cloud::UserPtr user = identity ? identity->currentUser() : nullptr;
  if (!user)
    throw StudioApiError(noUserText);
  // False reuses a cached token; a forced refresh happens only in sendAuthorized after a 401.
  auto reading = user->getIdToken(false);
  const QString token = co_await std::move(reading);
  if (token.isEmpty())
    throw StudioApiError(noTokenText);
  co_return token;
}


using RequestMaker = std::function<HttpRequest(const QString& token)>;
using RequestSender = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

// The default sender for calls made with the shared identity client; putMediaItem sends through
// its own HttpClient instead.
QCoro::Task<HttpResponse> sendOnceRequest(HttpRequest request) { return HttpClient::sendOnce(std::move(request)); }

// Sends the request that `make` builds for the current ID token. A 401 means
// the back-end no longer takes that token (revoked or expired on its side):
// the token is renewed once and the request sent again with it. A renewal
// the identity service refuses for good has signed the account out (the
// sign-in screen then says why) and fails with the no-user text; any other
// failure of the renewal leaves the 401 to the caller.
QCoro::Task<HttpResponse> sendAuthorized(cloud::IdentityClient* identity, QString noUserText, QString noTokenText,
                                         RequestMaker make, RequestSender send) {
  // No user or an empty token throws here, before anything is sent.
  auto reading = requireIdToken(identity, noUserText, noTokenText);
  const QString token = co_await std::move(reading);
  auto sending = send(make(token));
  HttpResponse response = co_await std::move(sending);
  // Only a 401 starts a renewal; a 403 or 5xx goes straight back to the caller.
  if (response.status != 401) co_return response;
  // The user is read again: if the account signed out while the first request ran, the 401 is
  // returned as it is.
  cloud::UserPtr user = identity ? identity->currentUser() : nullptr;
  if (!user) co_return response;
  QString renewed;
  std::optional<QString> refusedCode;
  try {
    auto renewing = user->getIdToken(true);
    renewed = co_await std::move(renewing);
  } catch (const cloud::CloudError& error) {
    // Only codes that identityCodeEndsSession accepts count as a refusal; any other CloudError
    // leaves renewed empty, so the first 401 is returned. Exceptions of other types propagate.
    if (identityCodeEndsSession(error.code())) refusedCode = error.code();
  }
  if (refusedCode) {
    // The code is recorded before throwing, so the sign-in screen can say why; status 401 lets
    // callers tell this apart from other failures.
    noteSessionEnded(*refusedCode);
    throw StudioApiError(noUserText, 401);
  }
  if (renewed.isEmpty()) co_return response;
  // make runs again with the new token, rebuilding headers and body; this second reply is returned
  // whatever its status, so there is at most one retry.
  auto again = send(make(renewed));
  co_return co_await std::move(again);
}

QCoro::Task<HttpResponse> sendAuthorized(const QString& signInText, RequestMaker make) {
  // One text serves both the no-user and the empty-token case.
  return sendAuthorized(identityClient(), signInText, signInText, std::move(make), sendOnceRequest);
}

QByteArray encodeJson(const Value& value) {
  try {
    // dump throws a nlohmann type error for a string that is not valid UTF-8; that becomes a
    // FormatError.
    return QByteArray::fromStdString(value.dump());
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(QStringLiteral("Value cannot be encoded as JSON: %1").arg(QString::fromUtf8(e.what())));
  }
}

Value decodeJson(const HttpResponse& response) {
  const QString text = response.text();
  try {
    // Any nlohmann exception from parsing becomes a FormatError that carries the parser's text.
    return parseJsonWithinNestingLimit(text.toStdString());
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(QStringLiteral("The reply is not JSON: %1").arg(QString::fromUtf8(e.what())));
  }
}

HttpRequest makeRequest(const QByteArray& method, const QUrl& url, const QString& token,
                        std::chrono::milliseconds nominalTimeout, const std::optional<Value>& body = std::nullopt) {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers.emplace_back("Authorization", "Bearer " + token.toUtf8());
  // Only requests with a body get a Content-Type header, so GET and DELETE send none.
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = encodeJson(*body);
  }
  // The time-out is scaled here, so the retry built by the same maker gets the same scaled value.
  request.timeout = studioTimeout(nominalTimeout);
  return request;
}

// Any 2xx counts, e.g. a 204 from a delete with an empty body.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// A text member of a reply: `absent` when it is missing or null; any other
// kind of value makes the reply malformed.
QString replyText(const Value& object, const char* key, const QString& absent) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return absent;
  if (!it->is_string())
    throw StudioApiError(QStringLiteral("Invalid server response."));
  return cloud::toQt(it->get<std::string>());
}

int countOf(const Value& object, const char* key) {
  const auto it = object.find(key);
  // A missing or null total reads as 0, so stats without "series" give series 0; a string or any
  // other non-number throws TypeError.
  if (it == object.end() || it->is_null())
    return 0;
  if (!it->is_number())
    throw TypeError(QStringLiteral("The media total \"%1\" is not a number.").arg(QLatin1String(key)));
  return clampedInt(*it);
}

// Encodes every byte outside `keep` as %XX (upper-case hex) of its UTF-8 form.
template <typename Keep>
QString percentEncode(const QString& text, Keep keep, bool spaceAsPlus = false) {
  // Each byte splits into two hex digits: 0xC3 gives 0xC3 >> 4 = 12 ("C") and 0xC3 & 0xF = 3, so
  // "%C3"; "é" (UTF-8 C3 A9) becomes "%C3%A9".
  static const char* hex = "0123456789ABCDEF";
  const QByteArray bytes = text.toUtf8();
  QByteArray out;
  // At most three output bytes per input byte.
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (keep(u)) {
      out.append(c);
    } else if (spaceAsPlus && u == ' ') {
      out.append('+');
    } else {
      out.append('%');
      out.append(hex[u >> 4]);
      out.append(hex[u & 0xF]);
    }
  }
  // The output holds only ASCII, so decoding it as Latin-1 loses nothing.
  return QString::fromLatin1(out);
}

// A plain ASCII range check, not locale-dependent, so every byte at or above 0x80 is encoded.
bool isAlnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A query parameter: letters, digits and - . _ ~ stay, blanks become "+".
QString encodeQueryValue(const QString& text) {
  // "new york" becomes "new+york", while "a+b" becomes "a%2Bb" because "+" is not kept.
  return percentEncode(
      text, [](unsigned char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }, true);
}

}  // namespace

std::chrono::milliseconds studioTimeout(std::chrono::milliseconds nominal) {
  if (g_timeoutScale == 1.0)
    return nominal;
  // At scale 0.01 a 15 s time-out becomes 150 ms; the floor of 1 ms keeps a tiny scale from giving
  // zero.
  return std::chrono::milliseconds(std::max<qint64>(1, qRound64(double(nominal.count()) * g_timeoutScale)));
}

// Zero, a negative scale or NaN (NaN > 0 is false) all reset it to 1.0.
void setStudioTimeoutScale(double scale) { g_timeoutScale = scale > 0 ? scale : 1.0; }

QString toString(AdminStaffRole role) {
  switch (role) {
    case AdminStaffRole::administrator:
      return QStringLiteral("AdminStaffRole.administrator");
    case AdminStaffRole::moderator:
      return QStringLiteral("AdminStaffRole.moderator");
  }
  // Reached only for a value outside the enum.
  return {};
}

QString encodeUriComponent(const QString& text) {
  // "/" is not kept, so "a/b" becomes "a%2Fb"; encodeDocumentPath exists to keep the separators.
  return percentEncode(text, [](unsigned char c) {
    switch (c) {
      case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        return true;
      default:
        return isAlnum(c);
    }
  });
}

QString encodeDocumentPath(const QString& path) {
  // "staff roles/x y" becomes "staff%20roles/x%20y"; empty segments stay empty, so "a//b" keeps
  // its double slash.
  QStringList segments = path.split(QLatin1Char('/'));
  for (QString& segment : segments)
    segment = encodeUriComponent(segment);
  return segments.join(QLatin1Char('/'));
}

QUrl buildStudioUri(const QString& path) {
  // The path is appended raw, so callers encode ids before passing them; the scheme check rejects
  // a relative result, e.g. an empty base URL.
  const QString text = settings().studioApiBaseUrl + path;
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty())
    throw FormatError(QStringLiteral("Invalid studio address: %1").arg(text));
  return url;
}

QCoro::Task<Value> fetchMediaItem(const QString& idArg) {
  // The argument is copied into the coroutine frame before the first suspension, so a caller's
  // temporary can go away while the call runs; the other calls do the same.
  const QString id = idArg;
  const QUrl url = buildStudioUri("/media/" + encodeUriComponent(id));
  // The maker captures the URL by value, so sendAuthorized can rebuild the request for its retry.
  auto sending = sendAuthorized(kSignInAgain, [url](const QString& token) { return makeRequest("GET", url, token, 15s); });
  const HttpResponse response = co_await std::move(sending);
  if (!isSuccess(response.status))
    throw StudioApiError(QStringLiteral("Could not load this media item."), response.status);
  Value item = decodeJson(response);
  if (!item.is_object())
    throw StudioApiError(QStringLiteral("Invalid media response."));
  co_return item;
}

QCoro::Task<Value> searchMedia(int offset, bool ongoingOnly, const QString& queryArg) {
  const QString query = queryArg;
  // The page size is fixed at 50 and the query is trimmed before encoding, so "  x " sends q=x.
  const QString parameters = QStringLiteral("q=%1&limit=50&offset=%2&ongoing_only=%3")
                                 .arg(encodeQueryValue(query.trimmed()))
                                 .arg(offset)
                                 .arg(ongoingOnly ? QStringLiteral("true") : QStringLiteral("false"));
  const QUrl url = buildStudioUri("/media/search?" + parameters);
  auto sending =
      sendAuthorized(kSignInAgainToContinue, [url](const QString& token) { return makeRequest("GET", url, token, 20s); });
  const HttpResponse response = co_await std::move(sending);
  if (!isSuccess(response.status))
    throw StudioApiError(QStringLiteral("Could not search the complete media library."), response.status);
  Value result = decodeJson(response);
  if (!result.is_object())
    throw StudioApiError(QStringLiteral("Invalid search response."));
  co_return result;
}

QCoro::Task<Value> fetchMediaStats() {
  const QUrl url = buildStudioUri("/media/stats");
  auto sending = sendAuthorized(kSignInAgain, [url](const QString& token) { return makeRequest("GET", url, token, 15s); });
  const HttpResponse response = co_await std::move(sending);
  if (!isSuccess(response.status))
    throw StudioApiError(QStringLiteral("Could not load media totals."), response.status);
  Value stats = decodeJson(response);
  if (!stats.is_object())
    throw StudioApiError(QStringLiteral("Invalid media totals response."));
  co_return stats;
}

QCoro::Task<MediaTotals> loadMediaTotals() {
  auto reading = fetchMediaStats();
  const Value stats = co_await std::move(reading);
  MediaTotals totals;
  // Each total is read on its own; a non-number in any of them fails the whole load.
  totals.total = countOf(stats, "total");
  totals.movies = countOf(stats, "movies");
  totals.series = countOf(stats, "series");
  co_return totals;
}

QCoro::Task<void> deleteMediaItem(const QString& idArg) {
  const QString id = idArg;
  const QUrl url = buildStudioUri("/media/" + encodeUriComponent(id));
  auto sending =
      sendAuthorized(kSignInAgain, [url](const QString& token) { return makeRequest("DELETE", url, token, 20s); });
  const HttpResponse response = co_await std::move(sending);
  if (!isSuccess(response.status))
    throw StudioApiError(QStringLiteral("Delete failed. Please retry."), response.status);
}

QCoro::Task<void> putMediaItem(cloud::IdentityClient* identity, HttpClient& http, const QString& baseUrlArg,
                               const QString& documentIdArg, const Value& payloadArg, bool create) {
  const QString baseUrl = baseUrlArg;
  const QString documentId = documentIdArg;
  // Timestamps are removed from a copy, leaving the caller's payload untouched; a payload that is
  // not an object is sent as it is.
  Value copy = payloadArg;
  if (copy.is_object()) {
    copy.erase("createdAt");
    copy.erase("updatedAt");
  }
  // Shown when the token comes back empty; kSignInAgain covers a missing user.
  const QString unverified = QStringLiteral("Could not verify your account.");

  Value body = Value::object();
  body["create"] = create;
  body["payload"] = std::move(copy);
  // The URL comes from the caller's base rather than the settings, with the same checks
  // buildStudioUri makes.
  const QString text = baseUrl + "/media/" + encodeUriComponent(documentId);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty())
    throw FormatError(QStringLiteral("Invalid studio address: %1").arg(text));
  // The client is captured by pointer, so http must outlive the whole call, including a retry.
  HttpClient* client = &http;
  auto sending = sendAuthorized(
      identity, kSignInAgain, unverified,
      [url, body](const QString& token) { return makeRequest("PUT", url, token, 25s, body); },
      [client](HttpRequest request) { return client->send(std::move(request)); });
  const HttpResponse response = co_await std::move(sending);
  if (isSuccess(response.status))
    co_return;

  QString message = QStringLiteral("Save failed. Please retry.");
  try {
    const Value reply = decodeJson(response);
    if (reply.is_object()) {
      const auto detail = reply.find("detail");
      // Only a non-empty string detail replaces the general text.
      if (detail != reply.end() && detail->is_string() && !detail->get<std::string>().empty())
        message = cloud::toQt(detail->get<std::string>());
    }
  } catch (const std::exception&) {
    // An unreadable reply keeps the general text.
  }
  throw StudioApiError(message, response.status);
}

QCoro::Task<CreatedModerator> createModerator(const QString& emailArg) {
  const QString email = emailArg;
  Value body = Value::object();
  body["email"] = cloud::toStd(email.trimmed().toLower());
  const QUrl url = buildStudioUri("/moderators");
  auto sending = sendAuthorized(kSignInAgainToContinue,
                                [url, body](const QString& token) { return makeRequest("POST", url, token, 30s, body); });
  const HttpResponse response = co_await std::move(sending);

  if (!isSuccess(response.status)) {
    QString message = QStringLiteral("Could not create the moderator account.");
    try {
      const Value reply = decodeJson(response);
      if (reply.is_object()) {
        const auto detail = reply.find("detail");
        if (detail != reply.end() && detail->is_string())
          message = cloud::toQt(detail->get<std::string>());
      }
    } catch (const std::exception&) {
      // An unreadable reply keeps the general text.
    }
    throw StudioApiError(message, response.status);
  }

  // On success the body must be a JSON object; unlike on the failure path, a body that is not JSON
  // throws FormatError here.
  const Value reply = decodeJson(response);
  if (!reply.is_object())
    throw StudioApiError(QStringLiteral("Invalid server response."));
  CreatedModerator created;
  created.uid = replyText(reply, "uid", QString());
  // A missing or null email falls back to the address as the caller passed it, not the trimmed,
  // lower-cased form sent.
  created.email = replyText(reply, "email", email);
  created.setupLink = replyText(reply, "setupLink", QString());
  co_return created;
}

QCoro::Task<void> setStaffAccess(bool active, const QString& emailArg, const QString& documentIdArg) {
  const QString email = emailArg;
  const QString documentId = documentIdArg;
  Value body = Value::object();
  // The address is sent as given, not trimmed or lowered.
  body["email"] = cloud::toStd(email);
  body["active"] = active;
  // The id is encoded as one component, so a "/" inside it becomes "%2F" rather than a path
  // separator.
  const QUrl url = buildStudioUri("/staff_roles/" + encodeUriComponent(documentId));
  auto sending = sendAuthorized(kSignInAgainToContinue,
                                [url, body](const QString& token) { return makeRequest("PUT", url, token, 20s, body); });
  const HttpResponse response = co_await std::move(sending);
  if (!isSuccess(response.status))
    throw StudioApiError(QStringLiteral("Could not update moderator access on the server."), response.status);
}

QCoro::Task<std::optional<AdminStaffRole>> fetchStaffRole(std::shared_ptr<cloud::User> user) {
  if (!user)
    co_return std::nullopt;
  try {
    // No sendAuthorized here: the token comes from the given user, and a 401 is not retried.
    auto reading = user->getIdToken(false);
    const QString token = co_await std::move(reading);
    if (token.isEmpty())
      co_return std::nullopt;
    HttpRequest request = makeRequest("GET", buildStudioUri("/me"), token, 8s);
    auto sending = HttpClient::sendOnce(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    // Only exactly 200 counts; any other status, another 2xx included, gives no role.
    if (response.status != 200)
      co_return std::nullopt;
    const Value reply = decodeJson(response);
    if (!reply.is_object())
      co_return std::nullopt;
    const auto role = reply.find("role");
    if (role == reply.end() || !role->is_string())
      co_return std::nullopt;
    const std::string name = role->get<std::string>();
    if (name == "moderator")
      co_return AdminStaffRole::moderator;
    if (name == "administrator")
      co_return AdminStaffRole::administrator;
    co_return std::nullopt;
  } catch (...) {
    // Any failure on the way means no role from the back-end.
  }
  co_return std::nullopt;
}

}  // namespace velmora
