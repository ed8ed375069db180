#pragma once
// The application side of the engine: what the application library sees.
//
// The engine runs the application's entry routine on the UI thread's event
// loop. The routine makes sure the binding is initialised, does its start-up
// (asynchronously if it likes) and hands the engine its root screen with
// runApp(). Native services registered by the host's plugins are found by the
// registrar name they were registered under; a plugin that was never
// registered is simply absent (null).

#include <memory>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "veneer/veneer_desktop.h"

class QWidget;

namespace veneer {

class VENEER_EXPORT Binding final {
public:
  // The process's binding; valid only while an engine runs the application.
  static Binding& ensureInitialized();
  static bool isInitialized();

  // The service that the plugin registered under `registrarName` published,
  // or null. The caller knows the service's interface type from the name.
  void* service(const QString& registrarName) const;

  template <typename T>
  T* serviceAs(const QString& registrarName) const {
    return static_cast<T*>(service(registrarName));
  }

  // Makes `root` the screen shown in the engine's view (replacing any earlier
  // one). The engine owns it from here on.
  void runApp(std::unique_ptr<QWidget> root);

  // The view's content widget (parent of the root screen); null before the
  // view exists.
  QWidget* viewWidget() const;

  // The entry arguments the host passed to the engine (UTF-8, in order).
  QStringList entryArguments() const;

private:
  Binding() = default;
};

}  // namespace veneer
