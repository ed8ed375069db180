#pragma once

#include <memory>

#include <QtCore/QString>

#include "core/savequeue.h"

namespace cloud {
class DocumentDatabase;
class IdentityClient;
}  // namespace cloud

namespace velmora {

class HttpClient;

// The media save queue's target: new ids are auto ids of the collection
// `media`; a save is PUT /media/<id> through the studio back-end with this
// target's identity client, its own long-lived HTTP client and base URL.
class MediaSaveTarget final : public SaveTarget {
public:
  MediaSaveTarget(cloud::DocumentDatabase* database, cloud::IdentityClient* identity, std::unique_ptr<HttpClient> http,
                  QString studioApiBaseUrl);
  ~MediaSaveTarget() override;

  QString newDocumentId() override;
  QCoro::Task<void> save(const QString& documentId, const Value& payload, bool create) override;

private:
  cloud::DocumentDatabase* m_database;
  cloud::IdentityClient* m_identity;
  std::unique_ptr<HttpClient> m_http;
  QString m_studioApiBaseUrl;
};

}  // namespace velmora
