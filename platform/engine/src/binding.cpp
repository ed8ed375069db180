/*
 * Implements the application's binding as a single static object whose queries each look up the
 * running engine and answer null or empty when none runs. Services are found by scanning the
 * engine's registrars for a matching name. runApp places the root screen in the controller's view.
 */
#include "veneer/binding.h"

#include "enginestate.h"
#include "veneer/startuptrace.h"

namespace veneer {
namespace {
// Set by the first ensureInitialized and never cleared here.
bool initialized = false;
}

Binding& Binding::ensureInitialized() {
  static Binding binding;
  initialized = true;
  return binding;
}

bool Binding::isInitialized() { return initialized; }

void* Binding::service(const QString& registrarName) const {
  VeneerDesktopEngineState* engine = runningEngine();
  if (!engine) return nullptr;
  const std::string name = registrarName.toStdString();
  // This is a linear scan, and the first registrar with a matching name wins.
  for (const auto& registrar : engine->registrars) {
    if (registrar->name == name) return registrar->service;
  }
  return nullptr;
}

// Without a running view the screen has nowhere to go and is dropped.
void Binding::runApp(std::unique_ptr<QWidget> root) {
  VeneerDesktopEngineState* engine = runningEngine();
  if (!engine || !engine->controller || !engine->controller->view.widget) return;
  EngineView* view = engine->controller->view.widget;
  view->setRoot(std::move(root));
  traceStartupPhase("screen");
  // A frame is requested only when a next-frame callback is pending, so that callback fires even
  // while the window gets no paints.
  if (engine->nextFrame) view->requestFrame();
}

QWidget* Binding::viewWidget() const {
  VeneerDesktopEngineState* engine = runningEngine();
  return engine && engine->controller ? engine->controller->view.widget.data() : nullptr;
}

QStringList Binding::entryArguments() const {
  VeneerDesktopEngineState* engine = runningEngine();
  return engine ? engine->entryArguments : QStringList();
}

}  // namespace veneer
