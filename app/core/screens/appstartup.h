#pragma once
// Where the application code begins: the entry routine and the cloud start-up.

#include <qcoro/qcorotask.h>

namespace cloud {
class CloudApp;
}

namespace velmora {

// Initialises the binding, starts the cloud once and runs StudioAdminApp.
// Completes once the root application runs.
QCoro::Task<void> main();

// cloudReady: true when the default cloud app started; false on any failure
// (no message, no retry), and when the settings name no studio back-end.
QCoro::Task<bool> initializeCloud();

// Initialises the default cloud app "[DEFAULT]" from CloudAppOptions through
// the cloud core plugin's service, then hands the identity and database
// clients of that app to the application (setCloudServices). Throws when the
// plugin is missing or the start-up fails.
QCoro::Task<cloud::CloudApp*> initializeCloudApp();

}  // namespace velmora
