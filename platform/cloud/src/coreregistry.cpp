/*
 * Holds the process's cloud apps by name, each an App owned by the map that keeps only its name
 * and options. initializeApp checks the required options, then answers the app already under that
 * name or registers a new one; app() only looks up, answering null for an unknown name. Both read
 * an empty name as kDefaultAppName, so they resolve to the same entry.
 */
#include "coreregistry.h"

#include <QtCore/QStringList>

namespace cloud {
namespace {

constexpr const char* kCorePlugin = "firebase_core";

}  // namespace

class CoreRegistry::App final : public CloudApp {
public:
  App(QString name, AppOptions options) : m_name(std::move(name)), m_options(std::move(options)) {}
  QString name() const override { return m_name; }
  const AppOptions& options() const override { return m_options; }

private:
  QString m_name;
  AppOptions m_options;
};

CoreRegistry::CoreRegistry() = default;
CoreRegistry::~CoreRegistry() = default;

QCoro::Task<CloudApp*> CoreRegistry::initializeApp(const QString& name, const AppOptions& options) {
  const QString appName = name.isEmpty() ? QString::fromLatin1(kDefaultAppName) : name;
  QStringList missing;
  // Options are trimmed, so whitespace counts as missing, and all missing ones are gathered first:
  // an empty appId and projectId give a message ending "lack appId, projectId".
  if (options.apiKey.trimmed().isEmpty()) missing << QStringLiteral("apiKey");
  if (options.appId.trimmed().isEmpty()) missing << QStringLiteral("appId");
  if (options.projectId.trimmed().isEmpty()) missing << QStringLiteral("projectId");
  if (!missing.isEmpty()) {
    throw CloudError(QString::fromLatin1(kCorePlugin), QStringLiteral("invalid-argument"),
                     QStringLiteral("The options of app %1 lack %2.").arg(appName, missing.join(QStringLiteral(", "))));
  }
  if (const auto it = m_apps.find(appName); it != m_apps.end()) {
    const AppOptions& existing = it->second->options();
    // Only apiKey and storageBucket are compared, so a repeat call matching those two gets the
    // existing app with its first options, whatever its other fields hold.
    if (existing.apiKey == options.apiKey && existing.storageBucket == options.storageBucket) co_return it->second.get();
    throw CloudError(QString::fromLatin1(kCorePlugin), QStringLiteral("duplicate-app"),
                     QStringLiteral("An app named %1 already exists with other options.").arg(appName));
  }
  auto [it, inserted] = m_apps.emplace(appName, std::make_unique<App>(appName, options));
  co_return it->second.get();
}

CloudApp* CoreRegistry::app(const QString& name) const {
  const auto it = m_apps.find(name.isEmpty() ? QString::fromLatin1(kDefaultAppName) : name);
  return it == m_apps.end() ? nullptr : it->second.get();
}

}  // namespace cloud
