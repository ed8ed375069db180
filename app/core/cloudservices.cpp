/*
 * Holds the two cloud client pointers as plain globals that start null and change only through
 * setCloudServices, which replaces both together.
 */
#include "cloudservices.h"

namespace velmora {

namespace {
cloud::IdentityClient* g_identity = nullptr;
cloud::DocumentDatabase* g_database = nullptr;
}  // namespace

cloud::IdentityClient* identityClient() { return g_identity; }

cloud::DocumentDatabase* documentDatabase() { return g_database; }

void setCloudServices(cloud::IdentityClient* identity, cloud::DocumentDatabase* database) {
  g_identity = identity;
  g_database = database;
}

}  // namespace velmora
