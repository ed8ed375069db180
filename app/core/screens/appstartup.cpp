#include "appstartup.h"

#include <memory>
#include <stdexcept>

#include "cloud/core.h"
#include "cloudservices.h"
#include "sessionnotice.h"
#include "settings.h"
#include "studioadminapp.h"
#include "veneer/binding.h"

namespace velmora {

QCoro::Task<cloud::CloudApp*> initializeCloudApp() {
  veneer::Binding& binding = veneer::Binding::ensureInitialized();
  auto* core = binding.serviceAs<cloud::CoreService>(QString::fromLatin1(cloud::kCorePluginName));
  if (!core) throw std::runtime_error("the cloud core plugin is not registered");
  const QString appName = QString::fromLatin1(cloud::kDefaultAppName);
  const auto options = settings().cloudAppOptions;
  auto initializing = core->initializeApp(appName, options);
  cloud::CloudApp* app = co_await std::move(initializing);
  if (!app) throw std::runtime_error("the cloud core gave no app");

  auto* auth = binding.serviceAs<cloud::AuthService>(QString::fromLatin1(cloud::kAuthPluginName));
  auto* firestore = binding.serviceAs<cloud::FirestoreService>(QString::fromLatin1(cloud::kFirestorePluginName));
  if (!auth || !firestore) throw std::runtime_error("the identity or database plugin is not registered");
  cloud::IdentityClient* identity = auth->identityFor(app);
  cloud::DocumentDatabase* database = firestore->databaseFor(app);
  if (!identity || !database) throw std::runtime_error("the cloud clients are not available");
  setCloudServices(identity, database);
  // Before any gate follows the account, so a session ended from outside is
  // noted before the sign-in screen that follows is made.
  followSessionEnds(identity);
  co_return app;
}

QCoro::Task<bool> initializeCloud() {
  try {
    // The studio back-end belongs to the deployment as the options do: a
    // console that names none (the Windows folder before velmora.ini does) is
    // not configured either.
    if (settings().studioApiBaseUrl.isEmpty()) throw std::runtime_error("no studio back-end URL is configured");
    auto writing = initializeCloudApp();
    co_await std::move(writing);
    co_return true;
  } catch (...) {
    setCloudServices(nullptr, nullptr);
    co_return false;
  }
}

QCoro::Task<void> main() {
  veneer::Binding& binding = veneer::Binding::ensureInitialized();
  auto reading = initializeCloud();
  const bool cloudReady = co_await std::move(reading);
  binding.runApp(std::make_unique<StudioAdminApp>(cloudReady));
}

}  // namespace velmora
