/*
 * Hands out one REST identity client per cloud app, kept in a map and made on the app's first
 * request; identityFor answers the same client through the AuthService interface.
 */
#include "identityservice.h"

#include "cloud/kit.h"
#include "identityrestclient.h"

namespace cloud {

IdentityService::IdentityService() = default;
IdentityService::~IdentityService() = default;

IdentityClient* IdentityService::identityFor(CloudApp* app) { return restClientFor(app); }

IdentityRestClient* IdentityService::restClientFor(CloudApp* app) {
  if (!app) return nullptr;
  auto& client = m_clients[app];
  // The API key and emulator host are read only when the client is made, so a later endpoint
  // change does not reach an app's existing client; a null app gets no client.
  if (!client) client = std::make_unique<IdentityRestClient>(app->options().apiKey, currentEndpoints().authEmulatorHost);
  return client.get();
}

}  // namespace cloud
