/*
 * Sends document writes and the genre_sections read to the back-end with the signed-in user's
 * bearer token, turning a back-end that answers 500 or above, times out or cannot be reached into
 * a call of the caller's fallback, while any other refusal becomes an error; both calls await the
 * headers before sending, so a missing sign-in fails before any request goes out.
 */
#include "documentwriter.h"

#include "cloud/identity.h"
#include "cloudservices.h"
#include "errors.h"
#include "httpclient.h"
#include "studioclient.h"
#include "valuetext.h"

namespace velmora {

using namespace std::chrono_literals;

namespace {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

// Bearer token and JSON content type; "Sign-in required" without a user or token.
QCoro::Task<Headers> buildAuthHeaders() {
  // A missing identity client and a missing user both end in "Sign-in required".
  cloud::IdentityClient* identity = identityClient();
  cloud::UserPtr user = identity ? identity->currentUser() : nullptr;
  if (!user)
    throw MessageError(QStringLiteral("Sign-in required"));
  auto reading = user->getIdToken(false);
  const QString token = co_await std::move(reading);
  if (token.isEmpty())
    throw MessageError(QStringLiteral("Sign-in required"));
  co_return Headers{{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
}

}  // namespace

DocumentWriter& DocumentWriter::instance() {
  static DocumentWriter writer;
  return writer;
}

QCoro::Task<void> DocumentWriter::writeDocument(const QString& pathArg, const Value& fieldsArg,
                                                std::function<QCoro::Task<void>()> fallback, bool merge) {
  // Copies taken before the first suspension: the parameters are references, and the caller's
  // objects may be gone once the coroutine resumes.
  const QString path = pathArg;
  const Value fields = fieldsArg;
  HttpRequest request;
  auto authorizing = buildAuthHeaders();
  request.headers = co_await std::move(authorizing);
  request.method = "PUT";
  request.url = buildStudioUri(QStringLiteral("/v1/documents/") + encodeDocumentPath(path));
  Value body = Value::object();
  body["fields"] = fields;
  body["merge"] = merge;
  try {
    // Serialisation errors, such as text that is not valid UTF-8, become FormatError.
    request.body = QByteArray::fromStdString(body.dump());
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(QStringLiteral("Value cannot be encoded as JSON: %1").arg(QString::fromUtf8(e.what())));
  }
  request.timeout = studioTimeout(12s);

  // The outcome is kept in flags and the fallback awaited after the try block, because a coroutine
  // cannot co_await inside an exception handler.
  bool runFallback = false;
  int failedStatus = 0;
  std::exception_ptr unreachable;
  try {
    auto reading = HttpClient::sendOnce(std::move(request));
    const HttpResponse response = co_await std::move(reading);
    if (response.status >= 200 && response.status <= 299)
      co_return;
    // Covers 100 to 199 and 300 to 499: a 404 throws "VPS document write failed (404)." at once
    // without the fallback; it is neither a TimeoutError nor a ConnectionError, so the handlers
    // below let it through.
    if (response.status < 500)
      throw MessageError(QStringLiteral("VPS document write failed (%1).").arg(response.status));
    // A 503 goes on to the fallback, or without one to "VPS document write failed (503).".
    runFallback = true;
    failedStatus = response.status;
  } catch (const TimeoutError&) {
    runFallback = true;
    unreachable = std::current_exception();
  } catch (const ConnectionError&) {
    runFallback = true;
    unreachable = std::current_exception();
  }
  if (runFallback) {
    if (!fallback) {
      // Nothing to fall back on: the back-end's failure is the result.
      if (unreachable)
        std::rethrow_exception(unreachable);
      throw MessageError(QStringLiteral("VPS document write failed (%1).").arg(failedStatus));
    }
    auto writing = fallback();
    co_await std::move(writing);
  }
}

QCoro::Task<std::vector<Value>> DocumentWriter::readGenreSections(
    std::function<QCoro::Task<std::vector<Value>>()> fallback) {
  HttpRequest request;
  request.method = "GET";
  // The collection name goes through URI encoding; the limit of 500 caps how many rows one read
  // returns.
  request.url =
      buildStudioUri(QStringLiteral("/v1/collections/") + encodeUriComponent(QStringLiteral("genre_sections")) +
                     QStringLiteral("?limit=500"));
  auto authorizing = buildAuthHeaders();
  request.headers = co_await std::move(authorizing);
  request.timeout = studioTimeout(12s);
  HttpResponse response;
  bool unreachable = false;
  try {
    QCoro::Task<HttpResponse> sending = HttpClient::sendOnce(std::move(request));
    response = co_await std::move(sending);
  } catch (const TimeoutError&) {
    if (!fallback) throw;
    unreachable = true;
  } catch (const ConnectionError&) {
    if (!fallback) throw;
    unreachable = true;
  }
  // The back-end is down or unreachable: the caller reads the database itself.
  if (unreachable || (fallback && response.status >= 500)) {
    QCoro::Task<std::vector<Value>> reading = fallback();
    std::vector<Value> stored = co_await std::move(reading);
    co_return stored;
  }
  if (response.status != 200)
    throw MessageError(QStringLiteral("VPS collection read failed (%1).").arg(response.status));

  Value reply;
  const QString text = response.text();
  try {
    reply = parseJsonWithinNestingLimit(text.toStdString());
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(QStringLiteral("The reply is not JSON: %1").arg(QString::fromUtf8(e.what())));
  }
  // A reply of another shape says nothing about what is stored: taking it
  // for an empty collection would number a new row 0.
  const auto items = reply.is_object() ? reply.find("items") : reply.end();
  // Example: {"items":[{"id":1},3]} passes and yields one section, since items that are not
  // objects are skipped; {"items":{}} or a top-level array throws.
  if (!reply.is_object() || items == reply.end() || !items->is_array())
    throw FormatError(QStringLiteral("The back-end sent a collection reply without its list of items."));
  std::vector<Value> sections;
  for (const Value& item : *items) {
    if (item.is_object())
      sections.push_back(item);
  }
  co_return sections;
}

}  // namespace velmora
