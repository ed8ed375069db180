#pragma once
// The cloud apps of the process, by name (CoreService).

#include <map>
#include <memory>

#include "cloud/core.h"

namespace cloud {

class CoreRegistry final : public CoreService {
public:
  CoreRegistry();
  ~CoreRegistry() override;
  CoreRegistry(const CoreRegistry&) = delete;
  CoreRegistry& operator=(const CoreRegistry&) = delete;

  QCoro::Task<CloudApp*> initializeApp(const QString& name, const AppOptions& options) override;
  CloudApp* app(const QString& name) const override;

private:
  class App;
  std::map<QString, std::unique_ptr<App>> m_apps;
};

}  // namespace cloud
