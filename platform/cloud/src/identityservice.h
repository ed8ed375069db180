#pragma once
// AuthService: one identity client per cloud app, made on first use against
// the endpoints in force at that moment.

#include <map>
#include <memory>

#include "cloud/core.h"

namespace cloud {

class IdentityRestClient;

class IdentityService final : public AuthService {
public:
  IdentityService();
  ~IdentityService() override;
  IdentityService(const IdentityService&) = delete;
  IdentityService& operator=(const IdentityService&) = delete;

  IdentityClient* identityFor(CloudApp* app) override;
  IdentityRestClient* restClientFor(CloudApp* app);

private:
  std::map<CloudApp*, std::unique_ptr<IdentityRestClient>> m_clients;
};

}  // namespace cloud
