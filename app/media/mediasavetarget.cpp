/*
 * Connects the media save queue to the studio back-end. New ids come from the document database,
 * and each save is forwarded to putMediaItem with the stored identity client, HTTP client and base
 * URL.
 */
#include "mediasavetarget.h"

#include <stdexcept>

#include "cloud/database.h"
#include "core/httpclient.h"
#include "core/studioclient.h"

namespace velmora {

MediaSaveTarget::MediaSaveTarget(cloud::DocumentDatabase* database, cloud::IdentityClient* identity,
                                 std::unique_ptr<HttpClient> http, QString studioApiBaseUrl)
    : m_database(database), m_identity(identity), m_http(std::move(http)),
      m_studioApiBaseUrl(std::move(studioApiBaseUrl)) {}

MediaSaveTarget::~MediaSaveTarget() = default;

QString MediaSaveTarget::newDocumentId() {
  // With no database, no id can be made, so asking for one throws logic_error.
  if (!m_database) {
    throw std::logic_error("the cloud database is not ready");
  }
  return m_database->autoId();
}

QCoro::Task<void> MediaSaveTarget::save(const QString& documentId, const Value& payload, bool create) {
  auto writing = putMediaItem(m_identity, *m_http, m_studioApiBaseUrl, documentId, payload, create);
  co_await std::move(writing);
}

}  // namespace velmora
