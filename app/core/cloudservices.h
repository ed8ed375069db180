#pragma once
// The cloud clients of the default cloud app, as the application uses them.
// main() fills them in after the cloud start-up succeeded; tests fill them in
// directly from the cloud kit. Null while the cloud is not ready.

namespace cloud {
class IdentityClient;
class DocumentDatabase;
}  // namespace cloud

namespace velmora {

cloud::IdentityClient* identityClient();
cloud::DocumentDatabase* documentDatabase();
void setCloudServices(cloud::IdentityClient* identity, cloud::DocumentDatabase* database);

}  // namespace velmora
